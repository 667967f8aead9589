// Controls that track their looks keep their elements' hashes between answers: whatever any
// property change does to any element must reach the browser all the same. The same changes
// run once with the hashes kept and once with every element rendered for every answer, and
// the answers must be the same, byte for byte.
#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <regex>

#include "platform/rtl/TypeInfo.h"
#include "tests/platform/web/WebTestForms.h"

namespace {

struct TStep {
  std::string What;
  std::string Body;
};

// A changed value of a scalar property; Empty when the kind is not one to change.
TVariant Other(const TPropInfo& p, const TVariant& now) {
  switch (p.Kind) {
    case TPropKind::Integer:
      return TVariant(now.AsInteger() + 1);
    case TPropKind::Boolean:
      return TVariant(!now.AsBoolean());
    case TPropKind::String:
      return TVariant(now.AsString() + "X");
    case TPropKind::Enum:
      return TVariant(static_cast<int64_t>((now.AsInteger() + 1) % p.EnumNames.size()));
    default:
      return {};
  }
}

class TLooksRun {
 public:
  explicit TLooksRun(bool keepHashes) : s([] { return CreateIWForm<TProbeForm>(); }) {
    s.Load();
    form = static_cast<TProbeForm*>(s.ActiveForm());
    form->SetKeepsElementHashes(keepHashes);
    lbName = form->Add<TIWLabel>("lbName", form->rgBox);
    lbName->SetCaption("Name");
    lbName->SetFocusControl(form->edText);
    edNote = form->Add<TIWEdit>("edNote", form->rgBox);
    lbNote = form->Add<TIWLabel>("lbNote", form->rgBox);
    edNote->SetErrorNote(lbNote);
    rgInner = form->Add<TIWRegion>("rgInner", form->rgBox);
    cbFlag = form->Add<TIWCheckBox>("cbFlag", rgInner);
    imPic = form->Add<TIWImageFile>("imPic", rgInner);
    rgPick = form->Add<TIWRadioGroup>("rgPick", rgInner);
    rgPick->Items().Add("one");
    rgPick->Items().Add("two");
    tcTabs = form->Add<TIWTabControl>("tcTabs", form->rgBox);
    tpFirst = form->Add<TIWTabPage>("tpFirst", tcTabs);
    tpSecond = form->Add<TIWTabPage>("tpSecond", tcTabs);
    tpFirst->SetTitle("First");
    tpSecond->SetTitle("Second");
    lbInPage = form->Add<TIWLabel>("lbInPage", tpSecond);
    lbTree = form->Add<TIWLabel>("lbTree", form->rgBox);
    lbTree->SetFocusControl(form->tvTree);
    form->tvTree->Items().Add()->SetCaption("row");
    Step("the new controls");
  }

  // Every streamed property of every control but the button that sends the events: changed,
  // an answer, changed back, an answer.
  void EveryProperty() {
    const std::vector<TIWControl*> controls{
        form->rgBox, form->btFail, form->edText, form->lbOut, lbName,  edNote,   lbNote,   rgInner,
        cbFlag,      imPic,        rgPick,       tcTabs,      tpFirst, tpSecond, lbInPage, lbTree};
    for (TIWControl* c : controls) {
      for (const TPropInfo* p : c->ClassInfo().Properties()) {
        const std::string what = c->Name() + "." + p->Name;
        if (p->Kind == TPropKind::Object) {
          TPersistent* sub = p->GetObject(*c);
          if (!sub) continue;
          for (const TPropInfo* q : sub->ClassInfo().Properties())
            Scalar(*sub, *q, what + "." + q->Name);
        } else if (p->Kind == TPropKind::Event) {
          if (p->EventType != &typeid(TNotifyEvent) || p->EventAssigned(*c)) continue;
          p->SetEvent(*c, std::any(TNotifyEvent([](TObject*) {})));
          Step(what + " set");
          p->SetEvent(*c, std::any(TNotifyEvent()));
          Step(what + " cleared");
        } else {
          Scalar(*c, *p, what);
        }
      }
    }
  }

  // Changes of one control that show in another's element, and values the browser posts.
  void AcrossControls() {
    const std::vector<std::pair<std::string, std::function<void()>>> changes = {
        {"the error note says something", [&] { lbNote->SetCaption("Too short"); }},
        {"the error note hidden", [&] { lbNote->SetVisible(false); }},
        {"the error note's region hidden", [&] { lbNote->SetParent(rgInner); }},
        {"the named edit renamed", [&] { form->edText->SetName("edRenamed"); }},
        {"the label names nothing", [&] { lbName->SetFocusControl(nullptr); }},
        {"the label names the check box", [&] { lbName->SetFocusControl(cbFlag); }},
        {"the tree's label hidden", [&] { lbTree->SetVisible(false); }},
        {"the second page hidden", [&] { tpSecond->SetVisible(false); }},
        {"the second page back, shown",
         [&] {
           tpSecond->SetVisible(true);
           tcTabs->SetActivePage(1);
         }},
        {"a page's font", [&] { tcTabs->ActiveTabFont().SetBold(true); }},
        {"a region freed", [&] { delete rgInner; }},
        {"a label added to a page", [&] { form->Add<TIWLabel>("lbLate", tpFirst); }},
        {"a control freed that a label named", [&] { delete cbFlag; }},
    };
    for (const auto& [what, change] : changes) {
      change();
      Step(what);
    }
    s.SetValue("TCTABS", "0");
    Step("the first tab chosen in the browser");
    s.SetValue("EDNOTE", "typed");
    Step("text typed in the browser");
    edNote->SetText("typed");
    Step("the same text set by the server");
    edNote->SetPasswordPrompt(true);
    edNote->SetText("");
    Step("a masked entry emptied");
  }

  void Scalar(TObject& target, const TPropInfo& p, const std::string& what) {
    if (!p.GetValue || !p.SetValue) return;
    const TVariant was = p.GetValue(target);
    const TVariant other = Other(p, was);
    if (other.IsEmpty()) return;
    p.SetValue(target, other);
    Step(what + " changed");
    p.SetValue(target, was);
    Step(what + " back");
  }

  // A page (a top-level control renamed) differs by its nonce alone.
  void Step(const std::string& what) {
    // What comes before the nonce stops short of its characters ('-' is one of them).
    static const std::regex nonce("(nonce[^-_A-Za-z0-9]+)[-_A-Za-z0-9]+", std::regex::icase);
    steps.push_back({what, std::regex_replace(s.Click("btGo").Body, nonce, "$1N")});
  }

  TIWTestSession s;
  TProbeForm* form = nullptr;
  TIWLabel* lbName = nullptr;
  TIWEdit* edNote = nullptr;
  TIWLabel* lbNote = nullptr;
  TIWRegion* rgInner = nullptr;
  TIWCheckBox* cbFlag = nullptr;
  TIWImageFile* imPic = nullptr;
  TIWRadioGroup* rgPick = nullptr;
  TIWTabControl* tcTabs = nullptr;
  TIWTabPage* tpFirst = nullptr;
  TIWTabPage* tpSecond = nullptr;
  TIWLabel* lbInPage = nullptr;
  TIWLabel* lbTree = nullptr;
  std::vector<TStep> steps;
};

std::vector<TStep> Answers(bool tracking) {
  TLooksRun run(tracking);
  run.EveryProperty();
  run.AcrossControls();
  return std::move(run.steps);
}

TEST(LooksTracking, AnswersAreTheSameAsWithEveryElementRendered) {
  const std::vector<TStep> rendered = Answers(false);
  const std::vector<TStep> kept = Answers(true);
  ASSERT_EQ(kept.size(), rendered.size());
  int sent = 0;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(kept[i].Body, rendered[i].Body) << kept[i].What;
    if (!kept[i].Body.empty()) ++sent;
  }
  // Most changes show: the comparison is not one of empty answers.
  EXPECT_GT(sent, static_cast<int>(kept.size()) * 3 / 4) << sent << " of " << kept.size();
}

TEST(LooksTracking, NothingIsSentTwice) {
  TLooksRun run(true);
  run.form->lbOut->SetCaption("once");
  EXPECT_TRUE(Contains(run.s.Click("btGo").Body, ">once<"));
  EXPECT_EQ(run.s.Click("btGo").Body, "");
  run.form->lbOut->SetCaption("once");  // the same value: nothing to send
  EXPECT_EQ(run.s.Click("btGo").Body, "");
}

}  // namespace
