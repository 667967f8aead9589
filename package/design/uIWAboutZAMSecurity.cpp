#include "package/design/uIWAboutZAMSecurity.h"

#include <memory>

#include "package/design/PaletteResources.h"
#include "platform/forms/Shell.h"
#include "platform/rtl/MakeComponent.h"

// --- TVersionEditor ---

bool TVersionEditor::AllEqual() const {
  if (PropCount() == 1) return true;
  const std::string first = GetStrValueAt(0);
  for (int i = 1; i < PropCount(); ++i)
    if (GetStrValueAt(i) != first) return false;
  return true;
}

void TVersionEditor::Edit() {
  auto dialog = std::make_unique<TfrmAboutZamUtilities>(nullptr);
  dialog->ShowModal();
}

TPropertyAttributes TVersionEditor::GetAttributes() const {
  return paDialog | paMultiSelect | paRevertable;
}

std::string TVersionEditor::GetValue() const {
  return kPackageVersion;
}

void TVersionEditor::SetValue(const std::string&) {}

// --- TfrmAboutZamUtilities ---

namespace {
TLabel* Link(TForm* form, const char* name, const std::string& caption) {
  TLabel* l = MakeComponent<TLabel>(form, name);
  l->SetCaption(caption);
  l->Font().Color = clBlue;
  l->Font().Underline = true;
  return l;
}
}  // namespace

const TClassInfo& TfrmAboutZamUtilities::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TfrmAboutZamUtilities>("TfrmAboutZamUtilities", &TForm::StaticClassInfo())
          .NoFactory()
          .Build();
  return info;
}

TfrmAboutZamUtilities::TfrmAboutZamUtilities(TComponent* owner) : TForm(owner) {
  SetCaption(std::string("About the ") + kProductTitle);
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetColor(clWhite);
  SetClientWidth(360);
  SetClientHeight(260);

  btnOK = MakeComponent<TButton>(this, "btnOK");
  btnOK->SetCaption("OK");
  btnOK->SetDefault(true);
  btnOK->SetModalResult(mrOk);
  labTitle = MakeComponent<TLabel>(this, "labTitle");
  labTitle->SetCaption(std::string(kProductTitle) + " ");
  labTitle->Font().Size = 14;
  labTitle->Font().Bold = true;
  Bevel1 = MakeComponent<TBevel>(this, "Bevel1");
  Bevel1->SetShape(bsTopLine);
  Label4 = MakeComponent<TLabel>(this, "Label4");
  Label4->SetCaption("Visit us on the web for news, updates and documentation:");
  Label1 = Link(this, "Label1", kMakerWebSite);
  Label3 = MakeComponent<TLabel>(this, "Label3");
  Label3->SetCaption("For technical support, email:");
  Label5 = Link(this, "Label5", kSupportMail);
  Label6 = MakeComponent<TLabel>(this, "Label6");
  Label6->SetCaption("For sales information, email:");
  Label7 = Link(this, "Label7", kSalesMail);
  Label8 = MakeComponent<TLabel>(this, "Label8");
  Label8->SetCaption("Copyright (c) Norvel Software. All rights reserved.");
  Image1 = MakeComponent<TImage>(this, "Image1");
  if (const TResourceEntry* logo = FindResource(PaletteResources(), kSecurityDlgBitmap))
    Image1->SetPicture(std::string(logo->Bytes));

  Label1->SetOnClick([this](TObject* s) { Label1Click(s); });
  Label5->SetOnClick([this](TObject* s) { Label5Click(s); });
  Label7->SetOnClick([this](TObject* s) { Label7Click(s); });
  SetOnCreate([this](TObject* s) { FormCreate(s); });
  DoCreate();
}

void TfrmAboutZamUtilities::FormCreate(TObject*) {
  labTitle->SetCaption(labTitle->Caption() + kPackageVersion);
}

void TfrmAboutZamUtilities::Label1Click(TObject*) {
  ShellOpen(kMakerWebSite);
}

void TfrmAboutZamUtilities::Label5Click(TObject*) {
  ShellOpen(std::string("mailto:") + kSupportMail);
}

void TfrmAboutZamUtilities::Label7Click(TObject*) {
  ShellOpen(std::string("mailto:") + kSalesMail);
}
