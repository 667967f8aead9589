// What the page tells screen readers and keyboards: one main landmark, headings, the names of
// trees and radio groups, pictures in markup marked as decoration, the dialog keys, the
// browser's autocomplete tokens, messages as live regions, and entries marked invalid while
// their note shows.
#include <gtest/gtest.h>

#include "platform/web/Html.h"
#include "tests/platform/web/WebTestForms.h"

namespace {

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(Accessibility, PicturesInMarkupWithoutAltGetAnEmptyOne) {
  const struct {
    const char* Markup;
    const char* Shown;
  } cases[] = {
      {R"(<img src="/files/hide.gif"> Hide)", R"(<img alt="" src="/files/hide.gif"> Hide)"},
      {R"(<IMG src="a.gif">)", R"(<IMG alt="" src="a.gif">)"},
      {R"(<img src="a.gif" alt="A"> and <img src="b.gif">)",
       R"(<img src="a.gif" alt="A"> and <img alt="" src="b.gif">)"},
      {R"(<img alt src="a.gif">)", R"(<img alt src="a.gif">)"},
      {R"(<img data-alt="x" src="a.gif">)", R"(<img alt="" data-alt="x" src="a.gif">)"},
      {R"(<imgx src="a.gif"> <img>)", R"(<imgx src="a.gif"> <img alt="">)"},
      {"no pictures <b>here</b>", "no pictures <b>here</b>"},
      {"<img", R"(<img alt="")"},
  };
  for (const auto& c : cases) {
    std::string out;
    AppendMarkupWithAlt(out, c.Markup);
    EXPECT_EQ(out, c.Shown) << c.Markup;
  }
}

TEST(Accessibility, EveryPageHasOneMainLandmarkAndAHeaderOnlyWhenNamed) {
  TIWTestSession s([] { return CreateIWForm<TProbeForm>(); });
  s.Load();
  EXPECT_EQ(Count(s.Page(), "<main "), 1u);
  EXPECT_FALSE(Contains(s.Page(), "<header"));

  s.ActiveForm()->GetWebApplication()->SetProductName("Product & Co");
  s.Load();
  EXPECT_TRUE(Contains(s.Page(), R"(<span class="zam-product">Product &amp; Co</span>)"));
  EXPECT_FALSE(Contains(s.Page(), "zam-who"));
  s.ActiveForm()->GetWebApplication()->SetUserName("ann");
  s.Load();
  EXPECT_TRUE(Contains(s.Page(), R"(<span class="zam-who">Signed in as ann</span>)"));
  // The header stands before the form's landmark, not in it.
  EXPECT_LT(s.Page().find("<header"), s.Page().find("<main "));
}

TEST(Accessibility, HeadingsTreeAndGroupNamesAndDialogButtons) {
  TIWTestSession s([] { return CreateIWForm<TProbeForm>(); });
  s.Load();
  auto* form = static_cast<TProbeForm*>(s.ActiveForm());
  form->lbOut->SetCaption("Title");
  form->lbOut->SetHeadingLevel(1);
  auto* lbTree = form->Add<TIWLabel>("lbTree");
  lbTree->SetCaption("Users");
  lbTree->SetFocusControl(form->tvTree);
  auto* rg = form->Add<TIWRadioGroup>("rgKind");
  rg->SetHint("Kind");
  form->btGo->SetPrimary(true);
  form->btClose->SetCancel(true);
  s.Load();
  const std::string& page = s.Page();
  EXPECT_TRUE(Contains(page, R"(<h1 id="LBOUT" class="zam-label zam-heading">Title</h1>)"));
  // A label of a control that is no input names it through aria-labelledby.
  EXPECT_TRUE(Contains(page, R"(<span id="LBTREE" class="zam-label">Users</span>)"));
  EXPECT_TRUE(
      Contains(page, R"(role="tree" tabindex="0" data-zam-tree="1" aria-labelledby="LBTREE")"));
  EXPECT_TRUE(Contains(page, R"(role="radiogroup" aria-label="Kind")"));
  EXPECT_TRUE(Contains(page, R"(<button id="BTGO" class="zam-button zam-primary")"));
  EXPECT_TRUE(Contains(page, R"(data-zam-ev="click" data-zam-cancel="1">)"));

  // Without its label the tree falls back to its hint.
  lbTree->SetFocusControl(nullptr);
  form->tvTree->SetHint("Tree");
  s.Load();
  EXPECT_TRUE(Contains(s.Page(), R"(data-zam-tree="1" aria-label="Tree")"));
}

TEST(Accessibility, AutocompleteTokensByDefaultAndAsSet) {
  TIWTestSession s([] { return CreateIWForm<TProbeForm>(); });
  s.Load();
  auto* form = static_cast<TProbeForm*>(s.ActiveForm());
  auto* masked = form->Add<TIWEdit>("edMasked");
  masked->SetPasswordPrompt(true);
  auto* current = form->Add<TIWEdit>("edCurrent");
  current->SetPasswordPrompt(true);
  current->SetAutoComplete("current-password");
  auto* user = form->Add<TIWEdit>("edUser");
  user->SetAutoComplete("username");
  s.Load();
  const struct {
    const char* Id;
    const char* Token;
  } cases[] = {{"EDTEXT_in", "off"},
               {"EDMASKED_in", "new-password"},
               {"EDCURRENT_in", "current-password"},
               {"EDUSER_in", "username"}};
  for (const auto& c : cases) {
    const std::size_t at = s.Page().find(std::string("id=\"") + c.Id + "\"");
    ASSERT_NE(at, std::string::npos) << c.Id;
    const std::string input = s.Page().substr(at, s.Page().find('>', at) - at);
    EXPECT_TRUE(Contains(input, std::string("autocomplete=\"") + c.Token + "\"")) << input;
  }
}

TEST(Accessibility, AnEntryIsInvalidAndDescribedOnlyWhileItsNoteShows) {
  TIWTestSession s([] { return CreateIWForm<TProbeForm>(); });
  s.Load();
  auto* form = static_cast<TProbeForm*>(s.ActiveForm());
  auto* note = form->Add<TIWLabel>("lbNote", form->rgBox);
  note->SetLive(true);
  form->edText->SetErrorNote(note);
  form->btGo->SetOnClick([note](TObject*) {
    note->SetCaption("Too short.");
    note->SetVisible(true);
  });
  form->btFail->SetOnClick([note](TObject*) { note->SetVisible(false); });
  const std::string invalid = R"(aria-invalid="true" aria-describedby="LBNOTE")";
  const std::string region = R"(<span id="LBNOTE" class="zam-label" aria-live="polite">)";
  note->SetVisible(false);
  s.Load();
  EXPECT_FALSE(Contains(s.Page(), invalid));
  // A hidden message stays in the page as an empty live region, for its text to be read out.
  EXPECT_TRUE(Contains(s.Page(), region + "</span>"));

  const TIWAnswer& shown = s.Click("BTGO");
  EXPECT_TRUE(Contains(shown.Body, invalid));
  // (An answer's element carries its swap first: the rest of the tag stays as on the page.)
  EXPECT_TRUE(Contains(shown.Body, R"(class="zam-label" aria-live="polite">Too short.</span>)"));
  const TIWAnswer& hidden = s.Click("BTFAIL");
  EXPECT_TRUE(Contains(hidden.Body, R"(id="EDTEXT_in")"));
  EXPECT_FALSE(Contains(hidden.Body, invalid));
  EXPECT_TRUE(Contains(hidden.Body, R"(class="zam-label" aria-live="polite"></span>)"));

  // The note goes with its form's components; the entry forgets it.
  delete note;
  s.Load();
  EXPECT_EQ(form->edText->ErrorNote(), nullptr);
}

}  // namespace
