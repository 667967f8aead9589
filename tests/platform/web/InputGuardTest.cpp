// What a browser posts for a control it could not have used: a value or an event of a
// control that is disabled, hidden or read-only, or that sits in a disabled or hidden region
// or tab page, changes nothing and runs nothing. One table over every input control kind;
// the plain "usable" row of each kind shows the same post does get through otherwise.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/Field.h"
#include "platform/data/SqliteTable.h"
#include "tests/platform/web/WebTestForms.h"

namespace {

enum class TState { Usable, Disabled, Hidden, ReadOnly, InDisabledBox, InHiddenBox };
enum class TBox { Region, TabPage };

const char* StateName(TState s) {
  switch (s) {
    case TState::Usable:
      return "usable";
    case TState::Disabled:
      return "disabled";
    case TState::Hidden:
      return "hidden";
    case TState::ReadOnly:
      return "read-only";
    case TState::InDisabledBox:
      return "in a disabled container";
    case TState::InHiddenBox:
      return "in a hidden container";
  }
  return "?";
}

// One control kind under test: made on the form inside `parent`, with what the browser would
// post for it (its value and its events) and how to read whether any of it arrived.
struct TTarget {
  TIWControl* Control = nullptr;
  std::vector<std::string> Values;  // posted under the control's HTMLName
  struct TEvent {
    std::string Kind;
    std::string Arg;
  };
  std::vector<TEvent> Events;
  std::function<bool()> ValueTaken;    // the posted value reached the control
  std::function<void()> MakeReadOnly;  // empty: the kind has no read-only state
};

// A form with a region and a tab control holding a tab page; targets go on the form or in
// one of the two containers. btOther, always usable, carries posts of values.
class TGuardForm : public TProbeForm {
 public:
  explicit TGuardForm(TComponent* owner) : TProbeForm(owner, &Log) {
    btOther = Add<TIWButton>("btOther");
    btOther->SetOnClick([](TObject*) {});
    rgHolder = Add<TIWRegion>("rgHolder");
    tcHolder = Add<TIWTabControl>("tcHolder");
    tpFirst = Add<TIWTabPage>("tpFirst", tcHolder);
    tpHolder = Add<TIWTabPage>("tpHolder", tcHolder);
  }
  std::vector<std::string> Log;
  TIWButton* btOther;
  TIWRegion* rgHolder;
  TIWTabControl* tcHolder;
  TIWTabPage* tpFirst;
  TIWTabPage* tpHolder;
};

// Data-aware kinds need a record to edit: one row of a real SQLite table in memory. Its
// parts are components of the form, which frees them.
struct TRecord {
  explicit TRecord(TComponent* owner) {
    db = new TSqliteConnection(owner);  // owned by the form
    db->SetDatabaseName(":memory:");
    db->ExecSQL(
        "CREATE TABLE t (name VARCHAR(40), flag VARCHAR(5)); "
        "INSERT INTO t VALUES ('ada', 'false');");
    table = new TSqliteTable(owner);  // owned by the form
    table->SetConnection(db);
    table->SetTableName("t");
    table->Open();
    ds = new TDataSource(owner);  // owned by the form
    ds->SetDataSet(table);
  }
  TSqliteConnection* db;
  TSqliteTable* table;
  TDataSource* ds;
};

using TMaker = std::function<TTarget(TGuardForm&, TIWControl* parent)>;

struct TKind {
  const char* Name;
  TMaker Make;
};

std::vector<TKind> Kinds() {
  std::vector<TKind> kinds;
  kinds.push_back({"edit", [](TGuardForm& f, TIWControl* parent) {
                     auto* c = f.Add<TIWEdit>("edTarget", parent);
                     c->SetText("before");
                     c->SetOnAsyncKeyUp([&f](TObject*, TStringList*) { f.Note("edit keyup"); });
                     c->SetOnSubmit([&f](TObject*) { f.Note("edit submit"); });
                     TTarget t;
                     t.Control = c;
                     t.Values = {"after"};
                     t.Events = {{"keyup", "a"}, {"submit", ""}};
                     t.ValueTaken = [c] { return c->Text() == "after"; };
                     t.MakeReadOnly = [c] { c->SetReadOnly(true); };
                     return t;
                   }});
  kinds.push_back({"password edit", [](TGuardForm& f, TIWControl* parent) {
                     auto* c = f.Add<TIWEdit>("edTarget", parent);
                     c->SetPasswordPrompt(true);
                     c->SetOnSubmit([&f](TObject*) { f.Note("password submit"); });
                     TTarget t;
                     t.Control = c;
                     t.Values = {"secret"};
                     t.Events = {{"submit", ""}};
                     t.ValueTaken = [c] { return c->Text() == "secret"; };
                     t.MakeReadOnly = [c] { c->SetReadOnly(true); };
                     return t;
                   }});
  kinds.push_back({"check box", [](TGuardForm& f, TIWControl* parent) {
                     auto* c = f.Add<TIWCheckBox>("cbTarget", parent);
                     c->SetOnClick([&f](TObject*) { f.Note("check box click"); });
                     TTarget t;
                     t.Control = c;
                     t.Values = {"0", "1"};
                     t.Events = {{"click", ""}};
                     t.ValueTaken = [c] { return c->Checked(); };
                     t.MakeReadOnly = [c] { c->SetReadOnly(true); };
                     return t;
                   }});
  kinds.push_back({"radio group", [](TGuardForm& f, TIWControl* parent) {
                     auto* c = f.Add<TIWRadioGroup>("rgTarget", parent);
                     c->Items().Add("one");
                     c->Items().Add("two");
                     c->SetItemIndex(0);
                     c->SetOnClick([&f](TObject*) { f.Note("radio click"); });
                     TTarget t;
                     t.Control = c;
                     t.Values = {"1"};
                     t.Events = {{"click", ""}};
                     t.ValueTaken = [c] { return c->ItemIndex() == 1; };
                     t.MakeReadOnly = [c] { c->SetEditable(false); };
                     return t;
                   }});
  kinds.push_back({"button", [](TGuardForm& f, TIWControl* parent) {
                     auto* c = f.Add<TIWButton>("btTarget", parent);
                     c->SetOnClick([&f](TObject*) { f.Note("button click"); });
                     TTarget t;
                     t.Control = c;
                     t.Events = {{"click", ""}};
                     return t;
                   }});
  kinds.push_back({"image", [](TGuardForm& f, TIWControl* parent) {
                     auto* c = f.Add<TIWImageFile>("imTarget", parent);
                     c->ImageFile().SetURL("/x.png");
                     c->SetOnClick([&f](TObject*) { f.Note("image click"); });
                     TTarget t;
                     t.Control = c;
                     t.Events = {{"click", ""}};
                     return t;
                   }});
  kinds.push_back({"tree", [](TGuardForm& f, TIWControl* parent) {
                     auto* c = f.Add<TIWTreeView>("tvTarget", parent);
                     TIWTreeViewItem* branch = c->Items().Add();
                     branch->SetCaption("branch");
                     c->Items().Add(branch)->SetCaption("leaf");
                     c->SetOnTreeItemClick(
                         [&f](TObject*, TIWTreeViewItem*) { f.Note("tree item click"); });
                     TTarget t;
                     t.Control = c;
                     t.Values = {std::to_string(branch->Id())};  // the branch opened
                     const std::string id = std::to_string(branch->Id());
                     t.Events = {{"item", id}, {"expand", id}};
                     t.ValueTaken = [branch] { return branch->Expanded(); };
                     return t;
                   }});
  kinds.push_back({"tab control", [](TGuardForm& f, TIWControl* parent) {
                     auto* c = f.Add<TIWTabControl>("tcTarget", parent);
                     f.Add<TIWTabPage>("tpTargetA", c);
                     f.Add<TIWTabPage>("tpTargetB", c);
                     TTarget t;
                     t.Control = c;
                     t.Values = {"1"};
                     t.ValueTaken = [c] { return c->ActivePage() == 1; };
                     return t;
                   }});
  kinds.push_back({"data-aware edit", [](TGuardForm& f, TIWControl* parent) {
                     TRecord rec(&f);
                     auto* c = f.Add<TIWDBEdit>("edTarget", parent);
                     c->SetDataSource(rec.ds);
                     c->SetDataField("name");
                     c->SetOnSubmit([&f](TObject*) { f.Note("data-aware edit submit"); });
                     TTarget t;
                     t.Control = c;
                     t.Values = {"grace"};
                     t.Events = {{"submit", ""}};
                     TSqliteTable* table = rec.table;
                     t.ValueTaken = [table] {
                       return table->FieldByName("name")->AsString() == "grace";
                     };
                     t.MakeReadOnly = [c] { c->SetAutoEditable(false); };
                     return t;
                   }});
  kinds.push_back({"data-aware check box", [](TGuardForm& f, TIWControl* parent) {
                     TRecord rec(&f);
                     auto* c = f.Add<TIWDBCheckBox>("cbTarget", parent);
                     c->SetDataSource(rec.ds);
                     c->SetDataField("flag");
                     c->SetOnClick([&f](TObject*) { f.Note("data-aware check box click"); });
                     TTarget t;
                     t.Control = c;
                     t.Values = {"0", "1"};
                     t.Events = {{"click", ""}};
                     TSqliteTable* table = rec.table;
                     t.ValueTaken = [table] {
                       return table->FieldByName("flag")->AsString() == "true";
                     };
                     t.MakeReadOnly = [c] { c->SetAutoEditable(false); };
                     return t;
                   }});
  return kinds;
}

struct TCase {
  std::string Kind;
  TState State;
  TBox Box;
};

// Runs one case: loads the page, puts the control in its state, and posts first its value
// with a click on btOther, then each of its own events with its value.
void RunCase(const TKind& kind, TState state, TBox box) {
  SCOPED_TRACE(std::string(kind.Name) + ", " + StateName(state) + ", " +
               (box == TBox::Region ? "region" : "tab page"));
  TIWTestSession s([] { return CreateIWForm<TGuardForm>(); });
  s.Load();
  auto* form = static_cast<TGuardForm*>(s.ActiveForm());
  TIWControl* container = box == TBox::Region ? static_cast<TIWControl*>(form->rgHolder)
                                              : static_cast<TIWControl*>(form->tpHolder);
  TTarget target = kind.Make(*form, container);
  // The page the browser has shows the control usable: the state changes afterwards, as a
  // rights check or a handler on the server would change it under a page already loaded.
  s.Load();
  switch (state) {
    case TState::Usable:
      break;
    case TState::Disabled:
      target.Control->SetEnabled(false);
      break;
    case TState::Hidden:
      target.Control->SetVisible(false);
      break;
    case TState::ReadOnly:
      target.MakeReadOnly();
      break;
    case TState::InDisabledBox:
      container->SetEnabled(false);
      break;
    case TState::InHiddenBox:
      container->SetVisible(false);
      break;
  }
  const bool usable = state == TState::Usable;
  const std::string name = target.Control->HTMLName();

  if (!target.Values.empty()) {
    TIWEvent e;
    e.Control = form->btOther->HTMLName();
    e.Kind = "click";
    for (const std::string& v : target.Values) e.Values.emplace_back(name, v);
    s.Post(e);
    EXPECT_EQ(target.ValueTaken(), usable) << "value posted with another control's click";
  }
  for (const TTarget::TEvent& ev : target.Events) {
    form->Log.clear();
    TIWEvent e;
    e.Control = name;
    e.Kind = ev.Kind;
    e.Arg = ev.Arg;
    for (const std::string& v : target.Values) e.Values.emplace_back(name, v);
    s.Post(e);
    ASSERT_EQ(s.ActiveForm(), form);
    std::vector<std::string> ran;
    for (const std::string& line : form->Log)
      if (line != "render") ran.push_back(line);
    if (usable) {
      // A light event (a tree's expand) runs no application handler even when usable.
      if (ev.Kind != "expand") {
        EXPECT_EQ(ran.size(), 1u) << "event " << ev.Kind;
      }
    } else {
      EXPECT_TRUE(ran.empty()) << "event " << ev.Kind << " ran " << (ran.empty() ? "" : ran[0]);
    }
  }
}

TEST(InputGuard, ValuesAndEventsOfControlsTheUserCannotUseAreDropped) {
  const std::vector<TKind> kinds = Kinds();
  int cases = 0;
  for (const TKind& kind : kinds) {
    for (TState state : {TState::Usable, TState::Disabled, TState::Hidden, TState::ReadOnly,
                         TState::InDisabledBox, TState::InHiddenBox}) {
      for (TBox box : {TBox::Region, TBox::TabPage}) {
        if (state == TState::ReadOnly) {
          // Only kinds that can be read-only; Make is called to ask.
          TIWTestSession probe([] { return CreateIWForm<TGuardForm>(); });
          probe.Load();
          auto* f = static_cast<TGuardForm*>(probe.ActiveForm());
          if (!kind.Make(*f, f->rgHolder).MakeReadOnly) continue;
        }
        RunCase(kind, state, box);
        ++cases;
      }
    }
  }
  // Ten kinds, five states each in a region and in a tab page, read-only for six of them.
  EXPECT_EQ(cases, 10 * 5 * 2 + 6 * 2);
}

}  // namespace
