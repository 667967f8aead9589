#include "platform/forms/Form.h"

namespace {
TModalHost* gModalHost = nullptr;
}

std::string ModalResultName(TModalResult result) {
  static const char* const names[] = {"mrNone",   "mrOk",  "mrCancel", "mrAbort", "mrRetry",
                                      "mrIgnore", "mrYes", "mrNo",     "mrClose"};
  if (result >= 0 && result <= mrClose) return names[result];
  return IntToStr(result);
}

TModalHost* GetModalHost() {
  return gModalHost;
}

TModalHost* SetModalHost(TModalHost* host) {
  TModalHost* previous = gModalHost;
  gModalHost = host;
  return previous;
}

TForm::TForm(TComponent* owner) : TComponent(owner) {}

const TClassInfo& TForm::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TForm>("TForm", &TComponent::StaticClassInfo())
          .String("Caption", &TForm::Caption, &TForm::SetCaption)
          .Enum("BorderStyle", &TForm::BorderStyle, &TForm::SetBorderStyle,
                {"bsNone", "bsSingle", "bsSizeable", "bsDialog"}, bsSizeable)
          .Enum("Position", &TForm::Position, &TForm::SetPosition,
                {"poDesigned", "poScreenCenter", "poOwnerFormCenter"}, poDesigned)
          .Integer("Color", &TForm::Color, &TForm::SetColor, clBtnFace)
          .Integer("ClientWidth", &TForm::ClientWidth, &TForm::SetClientWidth, 0)
          .Integer("ClientHeight", &TForm::ClientHeight, &TForm::SetClientHeight, 0)
          .Event("OnCreate", &TForm::OnCreate, &TForm::SetOnCreate)
          .Event("OnShow", &TForm::OnShow, &TForm::SetOnShow)
          .Event("OnClose", &TForm::OnClose, &TForm::SetOnClose)
          .Build();
  return info;
}

void TForm::DoCreate() {
  if (FOnCreate) FOnCreate(this);
}

TModalResult TForm::ShowModal() {
  TModalHost* host = gModalHost;
  if (!host) throw Exception("Cannot show a modal dialog without a modal host");
  if (FShowing) throw Exception("Cannot make a visible window modal");
  struct Showing {
    bool& flag;
    explicit Showing(bool& f) : flag(f) { flag = true; }
    ~Showing() { flag = false; }
  } showing(FShowing);
  FModalResult = mrNone;
  if (FOnShow) FOnShow(this);
  TModalResult result = host->RunModal(*this);
  if (result == mrNone) result = FModalResult;
  if (result == mrNone) result = mrCancel;
  FModalResult = result;
  if (FOnClose) FOnClose(this);
  return result;
}
