// Browser events as the server decodes them: each line of the input is one posted form body
// (application/x-www-form-urlencoded), decoded by the request's form parser and the event
// decoder, then run by a fresh session's application against a form with one control of
// every kind that takes input: form id, control ids, item ids and indexes, values.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/web/Application.h"
#include "platform/web/TabControl.h"
#include "platform/web/Web.h"
#include "platform/web/http/HttpTypes.h"
#include "platform/web/http/detail/HttpText.h"

namespace {

class TFuzzForm : public TIWAppForm {
 public:
  explicit TFuzzForm(TComponent* owner) : TIWAppForm(owner) {
    auto* region = Add<TIWRegion>("rgBox");
    auto* edit = Add<TIWEdit>("edText", region);
    edit->SetMaxLength(8);
    edit->SetOnAsyncKeyUp([this](TObject*, TStringList* params) { SetTitle(params->Text()); });
    edit->SetOnSubmit([edit](TObject*) { edit->SetText(Trim(edit->Text())); });
    Add<TIWEdit>("edLocked", region)->SetReadOnly(true);
    auto* hidden = Add<TIWEdit>("edHidden", region);
    hidden->SetVisible(false);
    auto* check = Add<TIWCheckBox>("cbOn", region);
    check->SetOnClick([hidden](TObject*) { hidden->SetVisible(!hidden->Visible()); });
    auto* radio = Add<TIWRadioGroup>("rgPick");
    radio->Items().Add("one");
    radio->Items().Add("two");
    radio->SetOnClick([this, radio](TObject*) { SetTitle(std::to_string(radio->ItemIndex())); });
    auto* go = Add<TIWButton>("btGo");
    go->SetOnClick([](TObject*) { CreateIWForm<TFuzzForm>()->Show(); });
    Add<TIWButton>("btClose")->SetOnClick([this](TObject*) { Release(); });
    Add<TIWButton>("btFail")->SetOnClick([](TObject*) { throw Exception("refused <here>"); });
    Add<TIWButton>("btOff")->SetEnabled(false);
    auto* tabs = Add<TIWTabControl>("tcPages");
    Add<TIWTabPage>("tpOne", tabs)->SetTitle("One");
    Add<TIWTabPage>("tpTwo", tabs)->SetVisible(false);
    Add<TIWTabPage>("tpThree", tabs)->SetTitle("Three");
    auto* tree = Add<TIWTreeView>("tvTree", tabs->Pages().front());
    for (int i = 0; i < 3; ++i) {
      TIWTreeViewItem* top = tree->Items().Add();
      top->SetCaption("top " + std::to_string(i));
      for (int k = 0; k < 3; ++k) tree->Items().Add(top)->SetCaption("leaf");
      if (i == 1) top->SetExpanded(true);
    }
    tree->SetOnTreeItemClick([tree](TObject*, TIWTreeViewItem* item) {
      tree->SetSelected(item);
      if (item->Parent() && item->Index() % 2) item->Free();  // handlers may remove items
    });
  }

  template <class T>
  T* Add(const char* name, TIWControl* parent = nullptr) {
    T* c = new T(this);
    c->SetName(name);
    c->SetParent(parent);
    return c;
  }
};

// UTF-16 code units of well-formed UTF-8 text.
std::size_t Utf16Units(std::string_view s) {
  std::size_t units = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) units += c >= 0xF0 ? 2 : 1;
  return units;
}

// What an edit with a maximum length holds after any post: whole characters, within it.
void CheckEdits(const TIWApplication& app) {
  for (const TIWAppForm* form : app.FormStack()) {
    const auto* edit = dynamic_cast<const TIWEdit*>(form->FindComponent("edText"));
    if (!edit) continue;
    if (!detail::IsValidUtf8(edit->Text()) || Utf16Units(edit->Text()) > 8) {
      std::fprintf(stderr,
                   "violated: an edit's text is cut to whole characters within its "
                   "maximum length\n");
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  TIWApplication app([] { return CreateIWForm<TFuzzForm>(); });
  app.SetCsrfToken("token");
  app.HandlePage();
  for (int n = 0; n < 16 && !input.empty(); ++n) {
    const std::size_t eol = input.find('\n');
    THttpRequest request;
    request.SetMethod("POST");
    request.SetTarget(TIWApplication::EventPath);
    request.Headers().Add("Content-Type", "application/x-www-form-urlencoded");
    request.SetBody(std::string(input.substr(0, eol)));
    input.remove_prefix(eol == std::string_view::npos ? input.size() : eol + 1);
    if (!request.Prepare()) continue;  // the server answers 400; no event
    const TIWAnswer answer = app.HandleEvent(DecodeEvent(request.FormFields()));
    if (answer.Kind == TIWAnswer::akReload) app.HandlePage();
    CheckEdits(app);
  }
  return 0;
}
