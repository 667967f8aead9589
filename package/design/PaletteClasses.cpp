#include "package/design/PaletteClasses.h"

#include "package/password/uIWChangePasswordDlg.h"
#include "package/policy/uIWFormPolicyDlg.h"
#include "package/security/uIWSecDlg.h"

const TClassInfo& SecurityDlgClass() { return TzamIWSecurityDlg::StaticClassInfo(); }

const TClassInfo& FormPolicyDlgClass() { return TzamIWFormPolicyDlg::StaticClassInfo(); }

const TClassInfo& ChangePasswordDlgClass() { return TzamIWChangePasswordDlg::StaticClassInfo(); }
