// The Version property editor and the About box it opens.
#pragma once

#include <string>

#include "platform/forms/ExtCtrls.h"
#include "platform/forms/StdCtrls.h"
#include "platform/ide/PropertyEditor.h"

// The package version every Version property shows.
inline constexpr const char* kPackageVersion = "2.4.2.2";
// The texts that name the product and its maker.
inline constexpr const char* kProductTitle = "Norvel IW Security";
inline constexpr const char* kMakerWebSite = "https://www.example.com/";
inline constexpr const char* kSupportMail = "support@example.com";
inline constexpr const char* kSalesMail = "sales@example.com";

// Shows the package version instead of the property's text, takes no input, and opens the
// About box from the inspector's ellipsis button.
class TVersionEditor : public TPropertyEditor {
 public:
  static constexpr const char* EditorName = "TVersionEditor";
  using TPropertyEditor::TPropertyEditor;

  // One object: true. Several: true only when each one's Version text equals the first's.
  bool AllEqual() const override;
  // Shows a new About box modally and frees it, also when showing raised.
  void Edit() override;
  TPropertyAttributes GetAttributes() const override;  // paDialog, paMultiSelect, paRevertable
  std::string GetValue() const override;               // always kPackageVersion
  void SetValue(const std::string& value) override;    // drops the text
};

class TfrmAboutZamUtilities : public TForm {
 public:
  explicit TfrmAboutZamUtilities(TComponent* owner);

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  TButton* btnOK;
  TLabel* labTitle;
  TBevel* Bevel1;
  TLabel* Label4;
  TLabel* Label1;
  TLabel* Label3;
  TLabel* Label5;
  TLabel* Label6;
  TLabel* Label7;
  TLabel* Label8;
  TImage* Image1;

  void FormCreate(TObject* Sender);   // appends the version to the title
  void Label1Click(TObject* Sender);  // opens the maker's web site
  void Label5Click(TObject* Sender);  // opens a mail to support
  void Label7Click(TObject* Sender);  // opens a mail to sales
};
