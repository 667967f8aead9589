#include "DesignerSession.h"

#include <algorithm>
#include <filesystem>
#include <iomanip>
#include <istream>
#include <ostream>
#include <sstream>

#include "DesignForm.h"
#include "DesignerClasses.h"
#include "Palette.h"
#include "platform/data/DataSet.h"
#include "platform/data/SqliteConnection.h"
#include "platform/ide/DesignRegistry.h"
#include "platform/rtl/CompilerWarnings.h"
#include "platform/rtl/Streaming.h"

namespace {

const char* const kHelp =
    "commands:\n"
    "  components                      list the form's components\n"
    "  props [NAME]                    properties, values and editors (of the selection)\n"
    "  values [NAME] PROP              the values a property's editor offers\n"
    "  set [NAME] PROP VALUE...        set a property through its editor\n"
    "  edit [NAME] PROP                open a property's editor: its dialog, or its list\n"
    "  select [NAME...]                select components (none: show the selection)\n"
    "  verbs NAME                      a component editor's verbs\n"
    "  verb NAME N                     run verb N of a component's editor\n"
    "  dblclick NAME                   what double-click on the component does\n"
    "  add CLASS [NAME]                place a component (named as the IDE would)\n"
    "  remove NAME...                  remove components\n"
    "  palette [--png FILE]            the palette's pages and classes (or its picture)\n"
    "  save                            write the form file\n"
    "  undo                            take back the last change\n"
    "  help | quit\n"
    "Without NAME, a property command acts on the selection; with several selected, a value\n"
    "shows only when all of them hold it. PROP may name a sub-property:\n"
    "UserBindary.UserNameField\n";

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

std::vector<std::string> Values(TPropertyEditor& editor) {
  std::vector<std::string> values;
  editor.GetValues([&](const std::string& v) { values.push_back(v); });
  if (editor.GetAttributes() & paSortList)
    std::stable_sort(values.begin(), values.end(), [](const std::string& a, const std::string& b) {
      return CompareText(a, b) < 0;
    });
  return values;
}

// The common value, as the inspector shows it; where the inspector leaves the field blank
// because the selected objects differ, a blank would read as an empty value here.
std::string Shown(const TPropertyEditor& editor) {
  return editor.AllEqual() ? editor.GetValue() : std::string("(values differ)");
}

// The names of the form's datasets and connections that are closed now.
std::vector<std::string> ClosedData(const TComponent& root) {
  std::vector<std::string> names;
  for (int i = 0; i < root.ComponentCount(); ++i) {
    const TComponent* c = root.Components(i);
    const auto* ds = dynamic_cast<const TDataSet*>(c);
    const auto* db = dynamic_cast<const TDbConnection*>(c);
    if ((ds && !ds->Active()) || (db && !db->Connected())) names.push_back(c->Name());
  }
  return names;
}

// Closes again those of `names` that a command opened without being asked to: an editor opens
// tables to list or store its values, and the file would otherwise say Active and Connected,
// so that whatever reads it next opens the database at once. A command that names Active or
// Connected is the developer's own choice.
void CloseWhatACommandOpened(TComponent& root, const std::vector<std::string>& names,
                             const std::vector<std::string>& words) {
  for (const std::string& w : words) {
    const std::string prop = w.substr(w.rfind('.') == std::string::npos ? 0 : w.rfind('.') + 1);
    if (SameText(prop, "Active") || SameText(prop, "Connected")) return;
  }
  for (const std::string& name : names)  // the tables first, then their connections
    if (auto* ds = dynamic_cast<TDataSet*>(root.FindComponent(name)); ds && ds->Active())
      ds->Close();
  for (const std::string& name : names)
    if (auto* db = dynamic_cast<TDbConnection*>(root.FindComponent(name)); db && db->Connected())
      db->Close();
}

}  // namespace

TDesignerSession::TDesignerSession(std::string path, const TClassRegistry& classes,
                                   std::istream& in, std::ostream& out, TSaving saving)
    : FPath(std::move(path)), FClasses(classes), FIn(in), FOut(out), FSaving(saving) {
  FRoot = LoadDesignForm(FPath, FClasses);
  FDesigner = std::make_unique<TFormDesigner>(FRoot.get());
  FSavedText = Text();
}

TDesignerSession::~TDesignerSession() = default;

std::string TDesignerSession::Text() const {
  try {
    return WriteComponentToString(*FRoot);
  } catch (const Exception&) {
    return std::string();  // not writable as it stands: counts as changed
  }
}

bool TDesignerSession::Unsaved() const {
  return Text() != FSavedText;
}

TComponent& TDesignerSession::Find(const std::string& name) const {
  if (SameText(name, FRoot->Name())) return *FRoot;
  if (TComponent* c = FRoot->FindComponent(name)) return *c;
  throw Exception("No component named " + name);
}

std::string TDesignerSession::DatabaseHint() const {
  // A relative DatabaseName is found from where the host was started, which is easy to miss.
  std::string hint;
  for (int i = 0; i < FRoot->ComponentCount(); ++i) {
    const auto* db = dynamic_cast<const TSqliteConnection*>(FRoot->Components(i));
    if (!db || db->DatabaseName().empty() ||
        std::filesystem::path(db->DatabaseName()).is_absolute())
      continue;
    std::error_code ec;
    hint.append("(").append(db->Name()).append("'s database ").append(db->DatabaseName());
    hint.append(" is looked for in ").append(std::filesystem::current_path(ec).string());
    hint.append(": start the designer in another folder, or set ").append(db->Name());
    hint.append(" DatabaseName PATH)\n");
  }
  return hint;
}

bool TDesignerSession::Run(const std::vector<std::string>& words) {
  if (words.empty()) return true;
  if (words[0] == "quit" || words[0] == "exit") {
    FLastFailed = false;
    return !ConfirmQuit();
  }
  FLastFailed = true;
  const int changesBefore = FDesigner->ModifiedCount();
  const std::string before = words[0] == "undo" ? std::string() : Text();
  const std::vector<std::string> closed = ClosedData(*FRoot);
  try {
    Dispatch(words);
    FLastFailed = false;
  } catch (const EDatabaseError& e) {
    FOut << "error: " << e.Message() << '\n' << DatabaseHint();
  } catch (const Exception& e) {
    FOut << "error: " << e.Message() << '\n';
  } catch (const std::exception& e) {
    FOut << "error: " << e.what() << '\n';
  }
  try {
    if (words[0] != "undo") CloseWhatACommandOpened(*FRoot, closed, words);
  } catch (const Exception& e) {
    FOut << "error: " << e.Message() << '\n';
  }
  // Also after a failed command: an editor may have changed the form before it failed.
  if (words[0] != "undo" && FDesigner->ModifiedCount() > changesBefore) {
    FUndo.push_back(before);
    if (FSaving == TSaving::EachChange) {
      try {
        Save();
      } catch (const Exception& e) {
        FLastFailed = true;
        FOut << "error: the form could not be saved: " << e.Message() << '\n';
      }
    }
  }
  return true;
}

void TDesignerSession::Interact() {
  std::string line;
  for (;;) {
    FOut << "designer> " << std::flush;
    if (!std::getline(FIn, line)) {
      FOut << '\n';
      if (Unsaved()) FOut << "The changes to " << FPath << " were not saved.\n";
      return;
    }
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    if (!Run(w)) return;
  }
}

bool TDesignerSession::ConfirmQuit() {
  while (Unsaved()) {
    FOut << "Save the changes to " << FPath << "? (yes, no, cancel) " << std::flush;
    std::string answer;
    if (!std::getline(FIn, answer)) {
      FOut << "\nThe changes to " << FPath << " were not saved.\n";
      return true;
    }
    answer = LowerCase(Trim(answer));
    if (answer == "y" || answer == "yes") {
      try {
        Save();
        return true;
      } catch (const Exception& e) {
        FOut << "error: " << e.Message() << '\n';
        return false;  // back at the prompt, the changes still there
      }
    }
    if (answer == "n" || answer == "no") return true;
    if (answer == "c" || answer == "cancel" || answer.empty()) return false;
  }
  return true;
}

void TDesignerSession::Dispatch(const std::vector<std::string>& w) {
  const std::string& cmd = w[0];
  if (cmd == "help") {
    FOut << kHelp;
  } else if (cmd == "components") {
    ListComponents();
  } else if (cmd == "props") {
    size_t next = 0;
    ListProperties(Targets(w, 1, 0, next));
  } else if (cmd == "values" || cmd == "set" || cmd == "edit") {
    PropertyCommand(w);
  } else if (cmd == "select") {
    Select(w);
  } else if (cmd == "verbs" || cmd == "verb" || cmd == "dblclick") {
    ComponentEditorCommand(w);
  } else if (cmd == "add") {
    Add(w);
  } else if (cmd == "remove") {
    Remove(w);
  } else if (cmd == "palette") {
    if (w.size() >= 3 && w[1] == "--png") {
      WritePalettePng(w[2]);
      FOut << "wrote " << w[2] << '\n';
    } else if (w.size() == 1) {
      PrintPalette(FOut);
    } else {
      throw Exception("usage: palette [--png FILE]");
    }
  } else if (cmd == "save") {
    Save();
  } else if (cmd == "undo") {
    Undo();
  } else {
    throw Exception("Unknown command " + cmd + " (try help)");
  }
}

std::vector<TPersistent*> TDesignerSession::Targets(const std::vector<std::string>& w, size_t at,
                                                    size_t minRest, size_t& next) const {
  const bool named = w.size() > at + minRest;
  if (named) {
    const bool isComponent =
        SameText(w[at], FRoot->Name()) || FRoot->FindComponent(w[at]) != nullptr;
    if (isComponent || FSelection.empty()) {
      next = at + 1;
      return {&Find(w[at])};
    }
  }
  if (FSelection.empty())
    throw Exception(named || minRest > 0 ? "usage: " + w[0] + " NAME PROP ... (or select first)"
                                         : "usage: " + w[0] + " NAME (or select first)");
  next = at;
  std::vector<TPersistent*> targets;
  for (const std::string& name : FSelection) targets.push_back(&Find(name));
  return targets;
}

std::string TDesignerSession::Names(const std::vector<TPersistent*>& targets) const {
  std::string r;
  for (TPersistent* t : targets) r += (r.empty() ? "" : ", ") + static_cast<TComponent*>(t)->Name();
  return r;
}

void TDesignerSession::PropertyCommand(const std::vector<std::string>& w) {
  const std::string& cmd = w[0];
  size_t next = 0;
  const std::vector<TPersistent*> targets = Targets(w, 1, cmd == "set" ? 2 : 1, next);
  if (w.size() <= next)
    throw Exception("usage: " + cmd + " [NAME] PROP" + (cmd == "set" ? " VALUE..." : ""));
  const std::string& prop = w[next];
  auto editor = FindPropertyEditor(FDesigner.get(), targets, prop);
  if (editor && targets.size() > 1 && SameText(prop, "Name"))
    throw Exception("Several components cannot share one name; select one to rename it");
  if (!editor)
    throw Exception("No property " + prop + " on " + Names(targets) +
                    (targets.size() > 1 ? " that all of them share" : ""));
  std::string label = targets.size() == 1 ? Names(targets) : std::string(1, '(');
  if (targets.size() > 1) label.append(Names(targets)).append(")");
  label.append(".").append(prop);
  if (cmd == "values") {
    const std::vector<std::string> values = Values(*editor);
    for (const std::string& v : values) FOut << v << '\n';
    if (values.empty()) FOut << "(no values)\n";
  } else if (cmd == "set") {
    editor->SetValue(Join(w, next + 1));
    FOut << label << " = " << Shown(*editor) << '\n';
  } else {
    const TPropertyAttributes attrs = editor->GetAttributes();
    if (!(attrs & paDialog) && (attrs & paValueList) &&
        editor->PropInfo().Kind != TPropKind::Event) {
      EditValueList(*editor, label);
      return;
    }
    editor->Edit();
    FOut << label << " = " << Shown(*editor) << '\n';
  }
}

void TDesignerSession::EditValueList(TPropertyEditor& editor, const std::string& label) {
  const std::vector<std::string> values = Values(editor);
  if (values.empty()) {
    FOut << label << " offers no values; type one with: set " << label << " VALUE\n";
    return;
  }
  const std::string current = Shown(editor);
  FOut << label << " = " << current << '\n';
  for (size_t i = 0; i < values.size(); ++i)
    FOut << std::setw(4) << i + 1 << "  " << values[i]
         << (SameText(values[i], current) ? "  (current)" : "") << '\n';
  FOut << "Choose a number or type a value (an empty line cancels): " << std::flush;
  std::string answer;
  if (!std::getline(FIn, answer) || Trim(answer).empty()) {
    FOut << "\ncancelled: " << label << " stays " << current << '\n';
    return;
  }
  answer = Trim(answer);
  std::string chosen = answer;
  if (std::all_of(answer.begin(), answer.end(), [](unsigned char c) { return std::isdigit(c); })) {
    const size_t n = std::stoul(answer.substr(0, 9));
    if (n < 1 || n > values.size())
      throw Exception("There is no entry " + answer + "; choose 1 to " +
                      std::to_string(values.size()));
    chosen = values[n - 1];
  }
  editor.SetValue(chosen);
  FOut << label << " = " << Shown(editor) << '\n';
}

void TDesignerSession::ComponentEditorCommand(const std::vector<std::string>& w) {
  const std::string& cmd = w[0];
  Require(w, cmd == "verb" ? 3 : 2, "verbs NAME | verb NAME N | dblclick NAME");
  TComponent& c = Find(w[1]);
  auto editor = DesignRegistry().CreateComponentEditor(&c, FDesigner.get());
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

void TDesignerSession::ListProperties(const std::vector<TPersistent*>& targets) {
  if (targets.size() == 1)
    FOut << Names(targets) << " (" << targets[0]->ClassName() << ")\n";
  else
    FOut << targets.size() << " selected: " << Names(targets) << '\n';
  std::function<void(std::vector<std::unique_ptr<TPropertyEditor>>, const std::string&)> print;
  print = [&](std::vector<std::unique_ptr<TPropertyEditor>> editors, const std::string& prefix) {
    for (auto& e : editors) {
      const std::string name = prefix + e->GetName();
      const std::string editorName =
          DesignRegistry().PropertyEditorFor(e->GetComponent(0)->ClassInfo(), e->PropInfo()).Name;
      std::string value = Shown(*e);
      // A handler the form's class does not have yet: the name is kept for when it is written.
      if (e->PropInfo().Kind == TPropKind::Event && e->AllEqual() && !value.empty() &&
          !FRoot->ClassInfo().FindMethod(value))
        value += " (not written yet)";
      FOut << "  " << std::left << std::setw(40) << name << ' ' << std::setw(24) << value << " ["
           << editorName;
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
  std::vector<std::unique_ptr<TPropertyEditor>> editors =
      GetComponentProperties(FDesigner.get(), targets);
  // As in the inspector, a name belongs to one component: not shown for several.
  if (targets.size() > 1)
    std::erase_if(editors, [](const auto& e) { return SameText(e->GetName(), "Name"); });
  print(std::move(editors), "");
}

void TDesignerSession::Select(const std::vector<std::string>& w) {
  if (w.size() > 1) {
    std::vector<std::string> names;
    for (size_t i = 1; i < w.size(); ++i) {
      TComponent& c = Find(w[i]);
      if (std::none_of(names.begin(), names.end(),
                       [&](const std::string& n) { return SameText(n, c.Name()); }))
        names.push_back(c.Name());
    }
    FSelection = std::move(names);
  }
  if (FSelection.empty()) {
    FOut << "nothing selected\n";
    return;
  }
  FOut << "selected:";
  for (const std::string& n : FSelection) FOut << ' ' << n;
  FOut << '\n';
}

void TDesignerSession::Add(const std::vector<std::string>& w) {
  Require(w, 2, "add CLASS [NAME]");
  const TClassInfo* cls = FClasses.Find(w[1]);
  if (!cls || !cls->InheritsFrom(TComponent::StaticClassInfo()))
    throw Exception("unknown class " + w[1] + " (palette lists the package's)");
  if (!cls->CanCreate()) throw Exception(cls->Name() + " cannot be placed on a form");
  const std::string name = w.size() > 2 ? w[2] : NewComponentName(*FRoot, *cls);
  if (FRoot->FindComponent(name) || SameText(name, FRoot->Name()))
    throw Exception("A component named " + name + " already exists");
  std::unique_ptr<TComponent> made(cls->Create(nullptr));
  made->SetName(name);  // refuses a name that is no identifier before the form holds it
  FRoot->InsertComponent(made.release());
  FDesigner->Modified();
  FOut << "added " << name << " (" << cls->Name() << ")\n";
}

void TDesignerSession::Remove(const std::vector<std::string>& w) {
  Require(w, 2, "remove NAME...");
  std::vector<TComponent*> doomed;
  for (size_t i = 1; i < w.size(); ++i) {
    TComponent& c = Find(w[i]);
    if (&c == FRoot.get()) throw Exception("The form itself cannot be removed");
    if (std::find(doomed.begin(), doomed.end(), &c) == doomed.end()) doomed.push_back(&c);
  }
  for (TComponent* c : doomed) {
    const std::string name = c->Name();
    std::erase_if(FSelection, [&](const std::string& n) { return SameText(n, name); });
    delete c;  // its owner and whoever refers to it hear of it and let go
    FOut << "removed " << name << '\n';
  }
  FDesigner->Modified();
}

void TDesignerSession::Save() {
  FSavedText = SaveDesignForm(*FRoot, FPath, FClasses);
  FDesigner->ClearModified();
  FOut << "saved " << FPath << '\n';
}

void TDesignerSession::Undo() {
  if (FUndo.empty()) throw Exception("Nothing to undo");
  const std::string text = FUndo.back();
  Replace(text);
  FUndo.pop_back();
  FOut << "undone" << (Unsaved() ? "" : " (the form is as saved)") << '\n';
}

void TDesignerSession::Replace(const std::string& text) {
  std::unique_ptr<TComponent> root = ReadDesignForm(text, FClasses);
  FDesigner = std::make_unique<TFormDesigner>(root.get());
  FRoot = std::move(root);
  std::erase_if(FSelection, [&](const std::string& n) {
    return !SameText(n, FRoot->Name()) && !FRoot->FindComponent(n);
  });
}
