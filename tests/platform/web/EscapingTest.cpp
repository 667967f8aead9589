// Every text reaches the page escaped, except what is markup by definition: tree item
// captions, radio items and labels with RawText.
#include <gtest/gtest.h>

#include "tests/platform/web/WebTestForms.h"

namespace {

const std::string kEvil = "<script>alert(\"x\")</script>";
const std::string kEscaped = "&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;";

class TEscapeForm : public TProbeForm {
 public:
  explicit TEscapeForm(TComponent* owner) : TProbeForm(owner) {
    SetTitle(kEvil);
    lbOut->SetCaption(kEvil);
    btGo->SetCaption(kEvil);
    btGo->SetHint(kEvil);
    edText->SetText(kEvil);
    auto* rg = Add<TIWRadioGroup>("rgPlain");
    rg->Items().Add(kEvil);
    auto* tabs = Add<TIWTabControl>("tabs");
    auto* page = Add<TIWTabPage>("page1", tabs);
    page->SetTitle(kEvil);
    auto* check = Add<TIWCheckBox>("cbCheck");
    check->SetCaption(kEvil);
    auto* img = Add<TIWImageFile>("imgPic");
    img->ImageFile().SetURL("/files/a.gif\"onerror=\"x");
    img->SetAltText(kEvil);

    auto* raw = Add<TIWRadioGroup>("rgRaw");
    raw->SetRawText(true);
    raw->Items().Add("<img src=\"/files/disable.gif\"> Set policy type as enable/disable");
    auto* rawLabel = Add<TIWLabel>("lbRaw");
    rawLabel->SetRawText(true);
    rawLabel->SetCaption("<b>bold</b>");
    tvTree->Items().Add()->SetCaption("<span style=\"background-color:blue\">x</span>");
  }
};

TEST(Escaping, TextIsEscapedEverywhereButInMarkupProperties) {
  TIWTestSession s([] { return CreateIWForm<TEscapeForm>(); });
  s.Load();
  const std::string& page = s.Page();
  EXPECT_FALSE(Contains(page, kEvil));
  // title, label, button caption and hint, edit value, radio item, tab title, check box, alt
  std::size_t count = 0;
  for (std::size_t at = page.find(kEscaped); at != std::string::npos;
       at = page.find(kEscaped, at + 1))
    ++count;
  EXPECT_EQ(count, 9u);
  EXPECT_TRUE(Contains(page, "src=\"/files/a.gif&quot;onerror=&quot;x\""));
  EXPECT_TRUE(Contains(
      page, "<img alt=\"\" src=\"/files/disable.gif\"> Set policy type as enable/disable"));
  EXPECT_TRUE(Contains(page, "<b>bold</b>"));
  EXPECT_TRUE(
      Contains(page, "<span class=\"zam-cap\"><span style=\"background-color:blue\">x</span>"));
}

TEST(Escaping, PasswordTextNeverReachesThePage) {
  TIWTestSession s([] { return CreateIWForm<TProbeForm>(); });
  s.Load();
  auto* form = static_cast<TProbeForm*>(s.ActiveForm());
  form->edText->SetPasswordPrompt(true);
  form->edText->SetText("secret-word");
  s.Load();
  EXPECT_FALSE(Contains(s.Page(), "secret-word"));
  EXPECT_TRUE(Contains(s.Page(), "type=\"password\""));
  // The typed password still comes back to the server.
  s.KeyUp("edText", "typed-secret");
  EXPECT_EQ(form->edText->Text(), "typed-secret");
}

TEST(Escaping, ScriptsAreJavaScriptStringsThatCannotCloseTheirElement) {
  EXPECT_EQ(JsString("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(JsString("</script>"), "\"\\u003c/script\\u003e\"");
  EXPECT_EQ(JsString("x\ny"), "\"x\\u000ay\"");
}

}  // namespace
