#include "DesignerSession.h"

#include <algorithm>
#include <fstream>
#include <iomanip>
#include <istream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>

#include "core/FormPolicy.h"
#include "core/SecurityManager.h"
#include "package/design/PaletteClasses.h"
#include "platform/data/DataSource.h"
#include "platform/data/SqliteConnection.h"
#include "platform/data/SqliteTable.h"
#include "platform/forms/FormClasses.h"
#include "platform/ide/DesignRegistry.h"
#include "platform/rtl/CompilerWarnings.h"
#include "platform/rtl/Streaming.h"

namespace {

const char* const kHelp =
    "commands:\n"
    "  components                      list the form's components\n"
    "  props NAME                      a component's properties, values and editors\n"
    "  values NAME PROP                the values a property's editor offers\n"
    "  set NAME PROP VALUE...          set a property through its editor\n"
    "  edit NAME PROP                  open a property's editor (its dialog)\n"
    "  verbs NAME                      a component editor's verbs\n"
    "  verb NAME N                     run verb N of a component's editor\n"
    "  dblclick NAME                   what double-click on the component does\n"
    "  help | quit\n"
    "PROP may name a sub-property: UserBindary.UserNameField\n";

std::string Attributes(TPropertyAttributes a) {
  std::string r;
  const std::pair<TPropertyAttribute, const char*> names[] = {
      {paValueList, "list"},    {paSortList, "sorted"},   {paDialog, "dialog"},
      {paSubProperties, "sub"}, {paMultiSelect, "multi"}, {paReadOnly, "readonly"}};
  ZAM_GCC_IGNORE_BEGIN("-Wrestrict")  // GCC 12 false positive: "," + string
  for (auto [flag, name] : names)
    if (a & flag) r += (r.empty() ? "" : ",") + std::string(name);
  ZAM_GCC_IGNORE_END
  return r;
}

std::string Join(const std::vector<std::string>& words, size_t from) {
  std::string r;
  for (size_t i = from; i < words.size(); ++i) r += (i > from ? " " : "") + words[i];
  return r;
}

void Require(const std::vector<std::string>& words, size_t count, const char* usage) {
  if (words.size() < count) throw Exception(std::string("usage: ") + usage);
}

}  // namespace

void RegisterDesignerClasses(TClassRegistry& classes) {
  RegisterFormClasses(classes);
  for (const TClassInfo* c :
       {&TSqliteConnection::StaticClassInfo(), &TSqliteTable::StaticClassInfo(),
        &TDataSource::StaticClassInfo(), &TzamSecurityManager::StaticClassInfo(),
        &TzamFormPolicy::StaticClassInfo(), &SecurityDlgClass(), &FormPolicyDlgClass(),
        &ChangePasswordDlgClass()})
    classes.Register(*c);
}

TDesignerSession::TDesignerSession(std::string path, const TClassRegistry& classes,
                                   std::ostream& out)
    : FPath(std::move(path)), FOut(out) {
  try {
    std::ifstream file(FPath, std::ios::binary);
    if (!file) throw Exception("the file cannot be opened");
    std::stringstream text;
    text << file.rdbuf();
    nlohmann::json j;
    try {
      j = nlohmann::json::parse(text.str());
    } catch (const nlohmann::json::exception& e) {
      throw Exception(std::string("not a form file (") + e.what() + ")");
    }
    if (!j.is_object() || !j.contains("class") || !j["class"].is_string())
      throw Exception("not a form file (no root class)");
    const std::string cls = j["class"].get<std::string>();
    const TClassInfo* info = classes.Find(cls);
    if (!info || !info->CanCreate()) throw Exception("unknown form class " + cls);
    FRoot.reset(info->Create(nullptr));
    ReadComponent(j, *FRoot, classes);
  } catch (const Exception& e) {
    FRoot.reset();
    throw Exception("Cannot read " + FPath + ": " + e.Message());
  }
  FRoot->SetDesigning(true);
  FDesigner = std::make_unique<TFormDesigner>(FRoot.get());
}

TDesignerSession::~TDesignerSession() = default;

TComponent& TDesignerSession::Find(const std::string& name) const {
  if (SameText(name, FRoot->Name())) return *FRoot;
  if (TComponent* c = FRoot->FindComponent(name)) return *c;
  throw Exception("No component named " + name);
}

bool TDesignerSession::Run(const std::vector<std::string>& words) {
  if (words.empty()) return true;
  if (words[0] == "quit" || words[0] == "exit") return false;
  FLastFailed = true;
  try {
    Dispatch(words);
    FLastFailed = false;
  } catch (const Exception& e) {
    FOut << "error: " << e.Message() << '\n';
  } catch (const std::exception& e) {
    FOut << "error: " << e.what() << '\n';
  }
  // Also after a failed command: an editor may have changed the form before it failed.
  try {
    SaveIfModified();
  } catch (const Exception& e) {
    FLastFailed = true;
    FOut << "error: the form could not be saved: " << e.Message() << '\n';
  }
  return true;
}

void TDesignerSession::Interact(std::istream& in) {
  std::string line;
  for (;;) {
    FOut << "designer> " << std::flush;
    if (!std::getline(in, line)) {
      FOut << '\n';
      return;
    }
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    if (!Run(w)) return;
  }
}

void TDesignerSession::Dispatch(const std::vector<std::string>& w) {
  const std::string& cmd = w[0];
  TDesignRegistry& registry = DesignRegistry();
  if (cmd == "help") {
    FOut << kHelp;
  } else if (cmd == "components") {
    ListComponents();
  } else if (cmd == "props") {
    Require(w, 2, "props NAME");
    ListProperties(Find(w[1]));
  } else if (cmd == "values" || cmd == "set" || cmd == "edit") {
    Require(w, 3, "values|set|edit NAME PROP [VALUE...]");
    TComponent& c = Find(w[1]);
    auto editor = FindPropertyEditor(FDesigner.get(), {&c}, w[2]);
    if (!editor) throw Exception("No property " + w[2] + " on " + c.Name());
    if (cmd == "values") {
      std::vector<std::string> values;
      editor->GetValues([&](const std::string& v) { values.push_back(v); });
      if (editor->GetAttributes() & paSortList)
        std::stable_sort(
            values.begin(), values.end(),
            [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
      for (const std::string& v : values) FOut << v << '\n';
      if (values.empty()) FOut << "(no values)\n";
    } else if (cmd == "set") {
      editor->SetValue(Join(w, 3));
      FOut << c.Name() << '.' << w[2] << " = " << editor->GetValue() << '\n';
    } else {
      editor->Edit();
      FOut << c.Name() << '.' << w[2] << " = " << editor->GetValue() << '\n';
    }
  } else if (cmd == "verbs" || cmd == "verb" || cmd == "dblclick") {
    Require(w, cmd == "verb" ? 3 : 2, "verbs NAME | verb NAME N | dblclick NAME");
    TComponent& c = Find(w[1]);
    auto editor = registry.CreateComponentEditor(&c, FDesigner.get());
    if (cmd == "verbs") {
      for (int i = 0; i < editor->GetVerbCount(); ++i)
        FOut << i << "  " << editor->GetVerb(i) << '\n';
      if (editor->GetVerbCount() == 0) FOut << "(no verbs)\n";
    } else if (cmd == "verb") {
      const int index = static_cast<int>(StrToInt(w[2]));
      if (index < 0 || index >= editor->GetVerbCount())
        throw Exception("No verb " + w[2] + " on " + c.Name());
      editor->ExecuteVerb(index);
      FOut << "done: " << editor->GetVerb(index) << '\n';
    } else {
      editor->Edit();
      FOut << "done\n";
    }
  } else {
    throw Exception("Unknown command " + cmd + " (try help)");
  }
}

void TDesignerSession::ListComponents() {
  FOut << FRoot->Name() << " (" << FRoot->ClassName() << ")\n";
  for (int i = 0; i < FRoot->ComponentCount(); ++i) {
    TComponent* c = FRoot->Components(i);
    FOut << "  " << std::left << std::setw(24) << c->Name() << c->ClassName();
    auto editor = DesignRegistry().CreateComponentEditor(c, FDesigner.get());
    if (editor->GetVerbCount() > 0) FOut << "  [" << editor->GetVerbCount() << " verb(s)]";
    FOut << '\n';
  }
}

void TDesignerSession::ListProperties(TComponent& c) {
  FOut << c.Name() << " (" << c.ClassName() << ")\n";
  std::function<void(std::vector<std::unique_ptr<TPropertyEditor>>, const std::string&)> print;
  print = [&](std::vector<std::unique_ptr<TPropertyEditor>> editors, const std::string& prefix) {
    for (auto& e : editors) {
      const std::string name = prefix + e->GetName();
      const std::string editorName =
          DesignRegistry().PropertyEditorFor(e->GetComponent(0)->ClassInfo(), e->PropInfo()).Name;
      FOut << "  " << std::left << std::setw(40) << name << ' ' << std::setw(24) << e->GetValue()
           << " [" << editorName;
      const std::string attrs = Attributes(e->GetAttributes());
      if (!attrs.empty()) FOut << ": " << attrs;
      FOut << "]\n";
      if (e->GetAttributes() & paSubProperties) {
        std::vector<std::unique_ptr<TPropertyEditor>> subs;
        e->GetProperties([&](std::unique_ptr<TPropertyEditor> s) { subs.push_back(std::move(s)); });
        print(std::move(subs), name + ".");
      }
    }
  };
  print(GetComponentProperties(FDesigner.get(), {&c}), "");
}

void TDesignerSession::SaveIfModified() {
  if (!FDesigner->IsModified()) return;
  SaveComponentToFile(*FRoot, FPath);
  FDesigner->ClearModified();
  FOut << "saved " << FPath << '\n';
}
