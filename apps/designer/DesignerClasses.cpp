#include "DesignerClasses.h"

#include "core/FormPolicy.h"
#include "core/SecurityManager.h"
#include "package/design/PaletteClasses.h"
#include "platform/data/DataSource.h"
#include "platform/data/SqliteConnection.h"
#include "platform/data/SqliteTable.h"
#include "platform/forms/FormClasses.h"
#include "platform/web/AppForm.h"
#include "platform/web/WebClasses.h"

void RegisterDesignerClasses(TClassRegistry& classes) {
  RegisterFormClasses(classes);
  RegisterWebClasses(classes);
  for (const TClassInfo* c :
       {&TSqliteConnection::StaticClassInfo(), &TSqliteTable::StaticClassInfo(),
        &TDataSource::StaticClassInfo(), &TzamSecurityManager::StaticClassInfo(),
        &TzamFormPolicy::StaticClassInfo(), &SecurityDlgClass(), &FormPolicyDlgClass(),
        &ChangePasswordDlgClass()})
    classes.Register(*c);
}

std::unique_ptr<TComponent> CreateDesignRoot(const std::string& className,
                                             const TClassRegistry& classes) {
  const TClassInfo* info = classes.Find(className);
  std::unique_ptr<TComponent> root;
  if (info && info->Name() == "TForm") {  // the dialog model's form: it makes itself
    root.reset(info->Create(nullptr));
  } else if (info && info == &TIWAppForm::StaticClassInfo()) {
    // Outside a running application a web form belongs to nobody: the designer owns it.
    root = std::make_unique<TIWAppForm>(nullptr);
  } else {
    throw Exception("unknown form class " + className +
                    " (a form file holds a TForm or a TIWAppForm)");
  }
  root->SetDesigning(true);
  return root;
}

std::string NewComponentName(const TComponent& root, const TClassInfo& cls) {
  std::string base = cls.Name();
  if (base.size() > 1 && (base[0] == 'T' || base[0] == 't')) base.erase(0, 1);
  for (int n = 1;; ++n) {
    const std::string name = base + std::to_string(n);
    if (!root.FindComponent(name) && !SameText(name, root.Name())) return name;
  }
}
