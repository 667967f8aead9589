#include "apps/demo/DemoFormFile.h"

#include <span>

#include "core/FormPolicy.h"
#include "core/SecurityManager.h"
#include "package/policy/uIWFormPolicyDlg.h"
#include "platform/data/DataSource.h"
#include "platform/data/SqliteConnection.h"
#include "platform/data/SqliteTable.h"
#include "platform/rtl/Resources.h"
#include "platform/rtl/Streaming.h"
#include "platform/web/WebClasses.h"

std::span<const TResourceEntry> DemoFormFiles();  // generated from apps/demo/*.json

namespace {

const TClassRegistry& Classes() {
  static const TClassRegistry classes = [] {
    TClassRegistry r;
    RegisterWebClasses(r);
    for (const TClassInfo* c :
         {&TSqliteConnection::StaticClassInfo(), &TSqliteTable::StaticClassInfo(),
          &TDataSource::StaticClassInfo(), &TzamSecurityManager::StaticClassInfo(),
          &TzamFormPolicy::StaticClassInfo(), &TzamIWFormPolicyDlg::StaticClassInfo()})
      r.Register(*c);
    return r;
  }();
  return classes;
}

}  // namespace

std::string DemoFormFilePath(std::string_view name) {
  std::string path = "apps/demo/";
  path.append(name);
  return path;
}

void ReadDemoFormFile(std::string_view name, TComponent& root) {
  const TResourceEntry* file = FindResource(DemoFormFiles(), name);
  if (!file) throw Exception(DemoFormFilePath(name) + ": not built into the demo");
  try {
    ReadComponentFromText(file->Bytes, root, Classes());
  } catch (const EStreamError& e) {
    throw Exception(DemoFormFilePath(name) + ": " + e.Message());
  }
}
