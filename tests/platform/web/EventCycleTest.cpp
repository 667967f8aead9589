// One request cycle: posted values, the handler, OnRender, and the answer; and the events
// the server refuses to act on.
#include <gtest/gtest.h>

#include <functional>

#include "tests/platform/web/WebTestForms.h"

namespace {

class EventCycle : public ::testing::Test {
 protected:
  EventCycle() : s([this] { return CreateIWForm<TProbeForm>(&log); }) {
    s.Load();
    form = static_cast<TProbeForm*>(s.ActiveForm());
    log.clear();
  }
  std::vector<std::string> log;
  TIWTestSession s;
  TProbeForm* form = nullptr;
};

TEST_F(EventCycle, ValuesAreAppliedThenTheHandlerRunsThenOnRender) {
  s.SetValue("edText", "typed");
  form->SetOnRender([this](TObject*) { log.push_back("render:" + form->edText->Text()); });
  const TIWAnswer& a = s.Click("btGo");
  EXPECT_EQ(a.Kind, TIWAnswer::akChanges);
  EXPECT_EQ(log, (std::vector<std::string>{"click:typed", "render:typed"}));
}

TEST_F(EventCycle, AnswerCarriesOnlyWhatChanged) {
  form->btGo->SetOnClick([this](TObject*) { form->lbOut->SetCaption("done"); });
  const TIWAnswer& a = s.Click("btGo");
  EXPECT_TRUE(Contains(a.Body, "id=\"LBOUT\""));
  EXPECT_TRUE(Contains(a.Body, ">done<"));
  EXPECT_FALSE(Contains(a.Body, "BTGO"));
  EXPECT_FALSE(Contains(a.Body, "RGBOX"));
  // Nothing changed the second time.
  EXPECT_EQ(s.Click("btGo").Body, "");
}

TEST_F(EventCycle, ValueTheBrowserPostedIsNotSentBack) {
  const TIWAnswer& a = s.KeyUp("edText", "abc");
  EXPECT_EQ(log, (std::vector<std::string>{"keyup:abc", "render"}));
  EXPECT_FALSE(Contains(a.Body, "EDTEXT"));
  // But a handler's change of it is.
  form->btGo->SetOnClick([this](TObject*) { form->edText->SetText("reset"); });
  EXPECT_TRUE(Contains(s.Click("btGo").Body, "value=\"reset\""));
}

TEST_F(EventCycle, RefusedEventsRunNoHandler) {
  form->btGo->SetEnabled(false);
  struct Case {
    const char* what;
    std::function<void(TIWEvent&)> tweak;
  };
  const Case cases[] = {
      {"form that is not the active one", [](TIWEvent& e) { e.FormId = "F999"; }},
      {"unknown control", [](TIWEvent& e) { e.Control = "NOSUCH"; }},
      {"disabled control", [](TIWEvent&) {}},
      {"hidden control",
       [this](TIWEvent& e) {
         form->btGo->SetEnabled(true);
         form->btGo->SetVisible(false);
       }},
      {"control inside a hidden region",
       [this](TIWEvent& e) {
         form->btGo->SetVisible(true);
         form->rgBox->SetVisible(false);
       }},
  };
  s.Load();
  form = static_cast<TProbeForm*>(s.ActiveForm());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TIWEvent e;
    e.FormId = s.PageFormId();
    e.Control = "BTGO";
    e.Kind = "click";
    e.Values = {{"EDTEXT", "sneaky"}};
    c.tweak(e);
    log.clear();
    s.Post(e);
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& l) { return l.rfind("click", 0) == 0; }),
              0);
    EXPECT_NE(form->edText->Text(), "sneaky");
    EXPECT_EQ(s.ActiveForm(), form);
  }
}

// The form keeps its index of controls between answers; what changes the index between two
// answers must still reach the browser.
TEST_F(EventCycle, ControlsAddedMovedOrNamedBetweenAnswersAreSent) {
  s.Click("btGo");  // an answer made with the index as it was
  struct TCase {
    const char* what;
    std::function<void()> change;
    std::vector<std::string> sent;
  };
  TIWRegion* second = nullptr;
  const std::vector<TCase> cases = {
      {"a new region in the box",
       [&] {
         second = form->Add<TIWRegion>("rgSecond", form->rgBox);
         form->Add<TIWLabel>("lbInside", second)->SetCaption("inside");
       },
       {"id=\"RGBOX\"", "id=\"RGSECOND\"", ">inside<"}},
      {"a label moved into it",
       [&] { form->lbOut->SetParent(second); },
       {"id=\"RGBOX\"", "id=\"RGSECOND\"", "id=\"LBOUT\""}},
      {"the label naming the tree",
       [&] { form->lbOut->SetFocusControl(form->tvTree); },
       {"aria-labelledby=\"LBOUT\""}},
      {"the label freed",
       [&] {
         delete form->lbOut;
         form->lbOut = nullptr;
       },
       {"id=\"RGSECOND\"", "id=\"TVTREE\""}},
  };
  for (const TCase& c : cases) {
    form->btGo->SetOnClick([&](TObject*) { c.change(); });
    const std::string body = s.Click("btGo").Body;
    for (const std::string& part : c.sent)
      EXPECT_TRUE(Contains(body, part)) << c.what << ": " << body;
    if (!form->lbOut) {
      EXPECT_FALSE(Contains(body, "LBOUT")) << body;
    }
  }
  form->btGo->SetOnClick([](TObject*) {});
  EXPECT_EQ(s.Click("btGo").Body, "");
}

// Whatever a handler changes of a control reaches the browser in the next answer, for every
// kind of control and the properties every control has, and nothing is sent once it is there.
TEST_F(EventCycle, EveryKindOfPropertyChangeReachesTheBrowser) {
  auto* inner = form->Add<TIWRegion>("rgInner", form->rgBox);
  auto* check = form->Add<TIWCheckBox>("cbFlag", form->rgBox);
  auto* radio = form->Add<TIWRadioGroup>("rgPick", form->rgBox);
  radio->Items().Add("one");
  radio->Items().Add("two");
  auto* image = form->Add<TIWImageFile>("imPic", form->rgBox);
  auto* tabs = form->Add<TIWTabControl>("tcTabs", form->rgBox);
  auto* first = form->Add<TIWTabPage>("tpFirst", tabs);
  auto* second = form->Add<TIWTabPage>("tpSecond", tabs);
  first->SetTitle("First");
  second->SetTitle("Second");
  form->tvTree->Items().Add()->SetCaption("row one");
  s.Click("btGo");  // the new controls reach the browser
  ASSERT_EQ(s.Click("btGo").Body, "");
  struct TCase {
    const char* what;
    std::function<void()> change;
    std::string sent;
  };
  const std::vector<TCase> cases = {
      {"label caption", [&] { form->lbOut->SetCaption("new text"); }, ">new text<"},
      {"label font", [&] { form->lbOut->Font().SetBold(true); }, "font-weight:bold"},
      {"button caption", [&] { form->btFail->SetCaption("Press"); }, ">Press<"},
      {"button enabled", [&] { form->btFail->SetEnabled(false); }, " disabled"},
      {"edit text", [&] { form->edText->SetText("from server"); }, "value=\"from server\""},
      {"edit length", [&] { form->edText->SetMaxLength(5); }, "maxlength=\"5\""},
      {"check box", [&] { check->SetChecked(true); }, "checked"},
      {"radio group", [&] { radio->SetItemIndex(1); }, "checked"},
      {"image", [&] { image->SetAltText("a picture"); }, "alt=\"a picture\""},
      {"tab title", [&] { second->SetTitle("Later"); }, ">Later<"},
      {"active tab", [&] { tabs->SetActivePage(1); }, "id=\"TCTABS\""},
      {"tree row", [&] { form->tvTree->Items()[0]->SetCaption("row changed"); }, "row changed"},
      {"hidden region", [&] { inner->SetVisible(false); }, "id=\"RGINNER\" hidden"},
      {"hint", [&] { check->SetHint("a tip"); }, "title=\"a tip\""},
      {"colour", [&] { image->SetColor(0x0000FF); }, "background-color:"},
      {"width", [&] { radio->SetWidth(120); }, "width:120px"},
      {"script", [&] { check->ScriptEvents().SetOnClick("return true;"); }, "data-zam-script"},
  };
  for (const TCase& c : cases) {
    form->btGo->SetOnClick([&](TObject*) { c.change(); });
    const std::string body = s.Click("btGo").Body;
    EXPECT_TRUE(Contains(body, c.sent)) << c.what << ": " << body;
    form->btGo->SetOnClick([](TObject*) {});
    EXPECT_EQ(s.Click("btGo").Body, "") << c.what;
  }
}

TEST_F(EventCycle, DisabledControlIsSentAgainAsItReallyIs) {
  form->btGo->SetEnabled(false);
  s.Load();
  form->btGo->SetCaption("still off");
  TIWEvent e;
  e.Control = "BTGO";
  e.Kind = "click";
  const TIWAnswer& a = s.Post(e);
  EXPECT_EQ(a.Kind, TIWAnswer::akChanges);
  EXPECT_TRUE(Contains(a.Body, "id=\"BTGO\""));
  EXPECT_TRUE(Contains(a.Body, "disabled"));
}

TEST_F(EventCycle, UnknownKindsAndTreeItemsAreIgnored) {
  TIWTreeViewItem* item = form->tvTree->Items().Add();
  s.Load();
  const std::pair<const char*, const char*> events[] = {
      {"dance", ""}, {"item", "999"}, {"item", "x1"}, {"item", ""}, {"item", "-1"}};
  for (const auto& [kind, arg] : events) {
    SCOPED_TRACE(std::string(kind) + " " + arg);
    TIWEvent e;
    e.Control = kind == std::string("dance") ? "BTGO" : "TVTREE";
    e.Kind = kind;
    e.Arg = arg;
    log.clear();
    s.Post(e);
    EXPECT_EQ(log, (std::vector<std::string>{"render"}));
  }
  s.ClickItem("tvTree", *item);
  EXPECT_EQ(log.back(), "render");
  EXPECT_EQ(log[log.size() - 2], "item:0");
}

TEST_F(EventCycle, HandlerExceptionShowsAnEscapedBannerAndTheFormStays) {
  const TIWAnswer& a = s.Click("btFail");
  EXPECT_EQ(s.ActiveForm(), form);
  EXPECT_EQ(form->ErrorMessage(), "Broken <thing> & more");
  EXPECT_TRUE(Contains(a.Body, "id=\"zam-error\""));
  EXPECT_TRUE(Contains(a.Body, "Broken &lt;thing&gt; &amp; more"));
  EXPECT_FALSE(Contains(a.Body, "<thing>"));
  // The next event clears the banner.
  const TIWAnswer& b = s.Click("btGo");
  EXPECT_TRUE(Contains(b.Body, "id=\"zam-error\""));
  EXPECT_TRUE(Contains(b.Body, "hidden"));
  EXPECT_EQ(form->ErrorMessage(), "");
}

// A launcher's Execute raises either before it shows its form (a precondition) or after
// (the new form's set-up failed): the banner belongs to the form the user then looks at.
TEST_F(EventCycle, HandlerExceptionIsShownOnTheFormTheAnswerShows) {
  struct TCase {
    const char* name;
    bool showFirst;
  };
  for (const TCase& c : {TCase{"before showing", false}, TCase{"after showing", true}}) {
    SCOPED_TRACE(c.name);
    TIWAppForm* shown = nullptr;
    form->btGo->SetOnClick([&](TObject*) {
      if (c.showFirst) {
        shown = CreateIWForm<TProbeForm>();
        shown->Show();
      }
      throw Exception("Execute failed");
    });
    const TIWAnswer& a = s.Click("btGo");
    if (!c.showFirst) {
      EXPECT_EQ(a.Kind, TIWAnswer::akChanges);
      EXPECT_EQ(s.ActiveForm(), form);
      EXPECT_TRUE(Contains(a.Body, "Execute failed"));
      continue;
    }
    EXPECT_EQ(a.Kind, TIWAnswer::akReload);
    ASSERT_EQ(s.ActiveForm(), shown);
    EXPECT_EQ(s.PageFormId(), shown->FormId());
    EXPECT_TRUE(Contains(s.Page(), ">Execute failed</div>"));
    EXPECT_EQ(form->ErrorMessage(), "");
    // Back on the host form, nothing stale is shown.
    s.Click("btClose");
    ASSERT_EQ(s.ActiveForm(), form);
    EXPECT_FALSE(Contains(s.Page(), "Execute failed"));
  }
}

TEST_F(EventCycle, RenderExceptionIsShownToo) {
  form->SetOnRender([](TObject*) { throw EDatabaseError("Field 'nope' not found"); });
  const TIWAnswer& a = s.Click("btGo");
  EXPECT_EQ(a.Kind, TIWAnswer::akChanges);
  EXPECT_TRUE(Contains(a.Body, "Field &#39;nope&#39; not found"));
}

TEST_F(EventCycle, ANewTitleOrTopLevelControlNeedsThePageAgain) {
  form->btGo->SetOnClick([this](TObject*) { form->SetTitle("Renamed"); });
  EXPECT_EQ(s.Click("btGo").Kind, TIWAnswer::akReload);
  EXPECT_TRUE(Contains(s.Page(), "<title>Renamed</title>"));
  form->btGo->SetOnClick([this](TObject*) { form->Add<TIWLabel>("lbNew")->SetCaption("new"); });
  EXPECT_EQ(s.Click("btGo").Kind, TIWAnswer::akReload);
  EXPECT_TRUE(Contains(s.Page(), ">new</span>"));
  // Inside a region, a new control re-sends the region only.
  form->btGo->SetOnClick(
      [this](TObject*) { form->Add<TIWLabel>("lbInside", form->rgBox)->SetCaption("inside"); });
  const TIWAnswer& a = s.Click("btGo");
  EXPECT_EQ(a.Kind, TIWAnswer::akChanges);
  EXPECT_TRUE(Contains(a.Body, "<div hx-swap-oob=\"morph\" id=\"RGBOX\""));
  EXPECT_TRUE(Contains(a.Body, ">inside</span>"));
}

TEST_F(EventCycle, ShowingAnotherFormAnswersWithAReload) {
  form->btGo->SetOnClick([](TObject*) { CreateIWForm<TProbeForm>()->Show(); });
  const TIWAnswer& a = s.Click("btGo");
  EXPECT_EQ(a.Kind, TIWAnswer::akReload);
  EXPECT_NE(s.ActiveForm(), form);
  EXPECT_EQ(s.PageFormId(), s.ActiveForm()->FormId());
  // An event from the old page is stale now.
  TIWEvent stale;
  stale.FormId = form->FormId();
  stale.Control = "BTGO";
  stale.Kind = "click";
  EXPECT_EQ(s.App().HandleEvent(stale).Kind, TIWAnswer::akReload);
}

}  // namespace
