// The class records of the three launchers that Register puts on the palette. Kept apart so
// that uIWSecuReg does not include the launchers' web modules.
#pragma once

#include "platform/rtl/TypeInfo.h"

const TClassInfo& SecurityDlgClass();        // TzamIWSecurityDlg
const TClassInfo& FormPolicyDlgClass();      // TzamIWFormPolicyDlg
const TClassInfo& ChangePasswordDlgClass();  // TzamIWChangePasswordDlg
