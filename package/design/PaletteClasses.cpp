#include "package/design/PaletteClasses.h"

#include "platform/rtl/Classes.h"

// Each launcher's own class record once its module exists; until then a record of the same
// name that cannot be created, so that the palette lists the launcher all the same.
#if __has_include("package/security/uIWSecDlg.h")
#include "package/security/uIWSecDlg.h"
const TClassInfo& SecurityDlgClass() {
  return TzamIWSecurityDlg::StaticClassInfo();
}
#else
const TClassInfo& SecurityDlgClass() {
  static const TClassInfo info("TzamIWSecurityDlg", &TComponent::StaticClassInfo(), {}, {}, {});
  return info;
}
#endif

#if __has_include("package/policy/uIWFormPolicyDlg.h")
#include "package/policy/uIWFormPolicyDlg.h"
const TClassInfo& FormPolicyDlgClass() {
  return TzamIWFormPolicyDlg::StaticClassInfo();
}
#else
const TClassInfo& FormPolicyDlgClass() {
  static const TClassInfo info("TzamIWFormPolicyDlg", &TComponent::StaticClassInfo(), {}, {}, {});
  return info;
}
#endif

#if __has_include("package/password/uIWChangePasswordDlg.h")
#include "package/password/uIWChangePasswordDlg.h"
const TClassInfo& ChangePasswordDlgClass() {
  return TzamIWChangePasswordDlg::StaticClassInfo();
}
#else
const TClassInfo& ChangePasswordDlgClass() {
  static const TClassInfo info("TzamIWChangePasswordDlg", &TComponent::StaticClassInfo(), {}, {},
                               {});
  return info;
}
#endif
