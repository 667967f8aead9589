// The class records of the three launchers that Register puts on the palette. Kept apart so
// that registration does not need the launchers' web modules at compile time of uIWSecuReg.
#pragma once

#include "platform/rtl/TypeInfo.h"

const TClassInfo& SecurityDlgClass();        // TzamIWSecurityDlg
const TClassInfo& FormPolicyDlgClass();      // TzamIWFormPolicyDlg
const TClassInfo& ChangePasswordDlgClass();  // TzamIWChangePasswordDlg
