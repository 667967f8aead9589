// The demo's order form as a form file (apps/demo/OrderForm.json) holds the form the demo
// builds in code: the same components of the same classes with the same property values.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "apps/demo/BusinessForm.h"
#include "core/FormPolicy.h"
#include "core/SecurityManager.h"
#include "package/design/PaletteClasses.h"
#include "platform/data/DataSource.h"
#include "platform/data/SqliteConnection.h"
#include "platform/data/SqliteTable.h"
#include "platform/rtl/Collection.h"
#include "platform/rtl/Streaming.h"
#include "platform/web/WebClasses.h"

namespace {

// Every difference between what a and b stream, as "where: a vs b" lines. Events are left
// out: the demo binds its handlers in code, the file names them.
void Compare(const TPersistent& a, const TPersistent& b, const std::string& where,
             std::vector<std::string>& out) {
  if (a.ClassName() != b.ClassName()) {
    out.push_back(where + ": " + a.ClassName() + " vs " + b.ClassName());
    return;
  }
  for (const TPropInfo* p : a.ClassInfo().Properties()) {
    const std::string at = where + "." + p->Name;
    switch (p->Kind) {
      case TPropKind::Event:
        break;
      case TPropKind::Component: {
        const TComponent* x = p->GetComponent(a);
        const TComponent* y = p->GetComponent(b);
        const std::string nx = x ? x->Name() : "", ny = y ? y->Name() : "";
        if (nx != ny) out.push_back(at + ": " + nx + " vs " + ny);
        break;
      }
      case TPropKind::Object: {
        const TPersistent* x = p->GetObject(a);
        const TPersistent* y = p->GetObject(b);
        if (!x || !y) break;
        const auto* cx = dynamic_cast<const TCollection*>(x);
        const auto* cy = dynamic_cast<const TCollection*>(y);
        if (cx && cy) {
          if (cx->Count() != cy->Count()) {
            out.push_back(at + ": " + std::to_string(cx->Count()) + " items vs " +
                          std::to_string(cy->Count()));
            break;
          }
          for (int i = 0; i < cx->Count(); ++i)
            Compare(*cx->Items(i), *cy->Items(i), at + "[" + std::to_string(i) + "]", out);
          break;
        }
        Compare(*x, *y, at, out);
        break;
      }
      default:
        if (p->GetValue(a).AsString() != p->GetValue(b).AsString())
          out.push_back(at + ": " + p->GetValue(a).AsString() + " vs " + p->GetValue(b).AsString());
    }
  }
}

TEST(OrderFormFile, HoldsTheFormTheDemoBuilds) {
  TzamSecurityManager manager(nullptr);
  TDemoBusinessForm demo(nullptr, manager);

  TClassRegistry classes;
  RegisterWebClasses(classes);
  for (const TClassInfo* c :
       {&TSqliteConnection::StaticClassInfo(), &TSqliteTable::StaticClassInfo(),
        &TDataSource::StaticClassInfo(), &TzamSecurityManager::StaticClassInfo(),
        &TzamFormPolicy::StaticClassInfo(), &FormPolicyDlgClass()})
    classes.Register(*c);
  TIWAppForm file(nullptr);
  file.SetDesigning(true);  // its handlers are the demo's code, named in the file
  LoadComponentFromFile(std::string(ZAM_SOURCE_DIR) + "/apps/demo/OrderForm.json", file, classes);

  std::vector<std::string> differences;
  EXPECT_EQ(file.Name(), demo.Name());
  EXPECT_EQ(file.Title(), demo.Title());
  for (int i = 0; i < demo.ComponentCount(); ++i) {
    const TComponent* c = demo.Components(i);
    const TComponent* f = file.FindComponent(c->Name());
    if (!f) {
      differences.push_back(c->Name() + ": not in the file");
      continue;
    }
    if (c->ClassName() == "TzamFormPolicy") continue;  // the demo's points at its own store
    Compare(*c, *f, c->Name(), differences);
  }
  EXPECT_EQ(differences, std::vector<std::string>{});
  // The file's own store stands in for the demo's: the policy is wired to it.
  auto* policy = dynamic_cast<TzamFormPolicy*>(file.FindComponent("FormPolicy1"));
  ASSERT_NE(policy, nullptr);
  ASSERT_NE(policy->SecurityManager(), nullptr);
  EXPECT_EQ(policy->SecurityManager()->Name(), "SecurityManager1");
  EXPECT_EQ(file.FindComponent("btSave")->EventMethodName("OnClick"), "btSaveClick");
}

}  // namespace
