#include "platform/web/TestSession.h"

TIWTestSession::TIWTestSession(TIWFormFactory mainForm)
    : FApp(std::make_unique<TIWApplication>(std::move(mainForm))), FScope(*FApp) {
  FApp->SetCsrfToken("test-csrf-token");
}

TIWTestSession::~TIWTestSession() = default;

const TIWAnswer& TIWTestSession::Load() {
  FAnswer = FApp->HandlePage();
  FPage = FAnswer.Body;
  FValues.clear();
  TIWAppForm* form = FApp->ActiveForm();
  FPageFormId = form ? form->FormId() : std::string();
  return FAnswer;
}

void TIWTestSession::SetValue(std::string_view name, std::string value) {
  FValues[UpperCase(name)] = std::move(value);
}

const TIWAnswer& TIWTestSession::Click(std::string_view control) {
  TIWEvent e;
  e.Control = UpperCase(control);
  e.Kind = "click";
  return Post(std::move(e));
}

const TIWAnswer& TIWTestSession::KeyUp(std::string_view edit, std::string text) {
  SetValue(edit, std::move(text));
  TIWEvent e;
  e.Control = UpperCase(edit);
  e.Kind = "keyup";
  return Post(std::move(e));
}

const TIWAnswer& TIWTestSession::ClickItem(std::string_view tree, const TIWTreeViewItem& item) {
  TIWEvent e;
  e.Control = UpperCase(tree);
  e.Kind = "item";
  e.Arg = std::to_string(item.Id());
  return Post(std::move(e));
}

const TIWAnswer& TIWTestSession::ExpandItem(std::string_view tree, const TIWTreeViewItem& item) {
  TIWEvent e;
  e.Control = UpperCase(tree);
  e.Kind = "expand";
  e.Arg = std::to_string(item.Id());
  return Post(std::move(e));
}

const TIWAnswer& TIWTestSession::MoreRows(std::string_view tree, int total) {
  TIWEvent e;
  e.Control = UpperCase(tree);
  e.Kind = "more";
  e.Arg = std::to_string(total);
  return Post(std::move(e));
}

const TIWAnswer& TIWTestSession::MoreRows(std::string_view tree, int from, int to) {
  TIWEvent e;
  e.Control = UpperCase(tree);
  e.Kind = "more";
  e.Arg = std::to_string(from) + "-" + std::to_string(to);
  return Post(std::move(e));
}

const TIWAnswer& TIWTestSession::SeekRow(std::string_view tree, int from, std::string_view text) {
  TIWEvent e;
  e.Control = UpperCase(tree);
  e.Kind = "seek";
  e.Arg = std::to_string(from);
  e.Arg.append(":").append(text);
  return Post(std::move(e));
}

const TIWAnswer& TIWTestSession::Post(TIWEvent event) {
  if (FPage.empty()) Load();
  if (event.FormId.empty()) event.FormId = FPageFormId;
  if (event.Values.empty())
    for (const auto& [name, value] : FValues) event.Values.emplace_back(name, value);
  TIWAnswer answer = FApp->HandleEvent(event);
  if (answer.Kind == TIWAnswer::akReload) {
    Load();
    FAnswer.Kind = TIWAnswer::akReload;  // the page is in Page()
    return FAnswer;
  }
  FAnswer = std::move(answer);
  return FAnswer;
}
