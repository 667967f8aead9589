#include "platform/web/StdCtrls.h"

#include <typeinfo>

#include "platform/rtl/TypeInfo.h"
#include "platform/web/AppForm.h"

namespace {

const char* AlignClass(TIWAlign a) {
  switch (a) {
    case alTop:
      return " zam-top";
    case alBottom:
      return " zam-bottom";
    case alLeft:
      return " zam-left";
    case alRight:
      return " zam-right";
    case alClient:
      return " zam-client";
    default:
      return "";
  }
}

// Cuts UTF-8 text to at most `limit` UTF-16 code units, the unit the browser's maxlength
// counts, so that whatever the browser let through is kept whole: a character outside the
// BMP (a four-byte sequence) is two units, every other character one. Never splits a
// character; one that would go past the limit is dropped whole.
std::string CutToUtf16Units(std::string text, std::size_t limit) {
  // Each unit is at least one byte, so text of no more bytes than the limit fits.
  if (text.size() <= limit) return text;
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) == 0x80) continue;  // continuation byte: belongs to the character before
    units += c >= 0xF0 ? 2 : 1;
    if (units > limit) {
      text.resize(i);
      break;
    }
  }
  return text;
}

}  // namespace

// ---- TIWRegion

const TClassInfo& TIWRegion::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TIWRegion>("TIWRegion", &TIWControl::StaticClassInfo())
          .Enum("Align", &TIWRegion::Align, &TIWRegion::SetAlign,
                {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"})
          .Enum("Layout", &TIWRegion::Layout, &TIWRegion::SetLayout, {"rlVertical", "rlHorizontal"})
          .Boolean("Border", &TIWRegion::Border, &TIWRegion::SetBorder)
          .Build();
  return info;
}

bool TIWRegion::TracksLooks() const {
  return typeid(*this) == typeid(TIWRegion);
}

void TIWRegion::RenderHtml(TIWRenderContext& ctx) const {
  std::string cls = FLayout == rlHorizontal ? "zam-region zam-row" : "zam-region zam-col";
  cls += AlignClass(FAlign);
  if (FBorder) cls += " zam-border";
  ctx.OpenRoot(*this, "div", cls);
  ctx.Html().End();
  ctx.Children(*this);
  ctx.Html().Close("div");
}

// ---- TIWLabel

const TClassInfo& TIWLabel::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TIWLabel>("TIWLabel", &TIWControl::StaticClassInfo())
          .String("Caption", &TIWLabel::Caption, &TIWLabel::SetCaption)
          .Boolean("RawText", &TIWLabel::RawText, &TIWLabel::SetRawText)
          .Component<TIWControl>("FocusControl", &TIWLabel::FocusControl,
                                 &TIWLabel::SetFocusControl)
          .Integer("HeadingLevel", &TIWLabel::HeadingLevel, &TIWLabel::SetHeadingLevel)
          .Boolean("Live", &TIWLabel::Live, &TIWLabel::SetLive)
          .Build();
  return info;
}

void TIWLabel::Notification(TComponent* component, TOperation operation) {
  TIWControl::Notification(component, operation);
  if (operation == opRemove && component == FFocusControl) {
    FFocusControl = nullptr;
    LooksChanged();
  }
}

void TIWLabel::SetFocusControl(TIWControl* control) {
  if (control == FFocusControl) return;
  FFocusControl = control;
  if (TIWAppForm* form = Form()) form->ShapeChanged();
  LooksChanged();
}

bool TIWLabel::TracksLooks() const {
  // What a control says its labels name may hang on more than its looks (a data-aware
  // entry's dataset): only a control that tracks its own vouches for it, and only one of
  // this form, whose renames this form hears of.
  return typeid(*this) == typeid(TIWLabel) &&
         (!FFocusControl || (FFocusControl->TracksLooks() && FFocusControl->Owner() == Owner()));
}

void TIWLabel::RenderHtml(TIWRenderContext& ctx) const {
  const std::string target = FFocusControl ? FFocusControl->LabelTarget() : std::string();
  std::string heading = "h";
  heading += std::to_string(FHeadingLevel);
  const std::string tag = FHeadingLevel > 0 ? heading : !target.empty() ? "label" : "span";
  std::string cls = Enabled() ? "zam-label" : "zam-label zam-disabled";
  if (FHeadingLevel > 0) cls += " zam-heading";
  ctx.OpenRoot(*this, tag, cls);
  if (!target.empty() && FHeadingLevel == 0) ctx.Html().Attr("for", target);
  if (FLive) ctx.Html().Attr("aria-live", "polite");
  ctx.Html().End();
  if (FRawText)
    ctx.Html().Raw(FCaption);
  else
    ctx.Html().Text(FCaption);
  ctx.Html().Close(tag);
}

void TIWLabel::RenderInvisible(TIWRenderContext& ctx) const {
  if (!FLive) return TIWControl::RenderInvisible(ctx);
  ctx.Html()
      .Open("span")
      .Attr("id", HTMLName())
      .Attr("class", "zam-label")
      .Attr("aria-live", "polite")
      .End()
      .Close("span");
}

// ---- TIWButton

const TClassInfo& TIWButton::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TIWButton>("TIWButton", &TIWControl::StaticClassInfo())
          .String("Caption", &TIWButton::Caption, &TIWButton::SetCaption)
          .Event("OnClick", &TIWButton::OnClick, &TIWButton::SetOnClick)
          .Boolean("Cancel", &TIWButton::Cancel, &TIWButton::SetCancel)
          .Boolean("Primary", &TIWButton::Primary, &TIWButton::SetPrimary)
          .Build();
  return info;
}

bool TIWButton::TracksLooks() const {
  return typeid(*this) == typeid(TIWButton);
}

void TIWButton::RenderHtml(TIWRenderContext& ctx) const {
  ctx.OpenRoot(*this, "button", FPrimary ? "zam-button zam-primary" : "zam-button");
  ctx.Html().Attr("type", "button").Flag("disabled", !Enabled());
  if (FOnClick) ctx.Html().Attr("data-zam-ev", "click");
  if (FCancel) ctx.Html().Attr("data-zam-cancel", "1");
  ctx.Html().End().Text(FCaption).Close("button");
}

bool TIWButton::HandleEvent(std::string_view kind, std::string_view) {
  if (kind != "click" || !FOnClick) return false;
  FOnClick(this);
  return true;
}

// ---- TIWEdit

const TClassInfo& TIWEdit::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TIWEdit>("TIWEdit", &TIWControl::StaticClassInfo())
          .String("Text", &TIWEdit::Text, &TIWEdit::SetText)
          .Boolean("PasswordPrompt", &TIWEdit::PasswordPrompt, &TIWEdit::SetPasswordPrompt)
          .Integer("MaxLength", &TIWEdit::MaxLength, &TIWEdit::SetMaxLength)
          .Boolean("ReadOnly", &TIWEdit::ReadOnly, &TIWEdit::SetReadOnly)
          .Boolean("SubmitOnAsyncEvent", &TIWEdit::SubmitOnAsyncEvent,
                   &TIWEdit::SetSubmitOnAsyncEvent, true)
          .String("Placeholder", &TIWEdit::Placeholder, &TIWEdit::SetPlaceholder)
          .Boolean("ClearOnEscape", &TIWEdit::ClearOnEscape, &TIWEdit::SetClearOnEscape)
          .String("AutoComplete", &TIWEdit::AutoComplete, &TIWEdit::SetAutoComplete)
          .Component<TIWLabel>("ErrorNote", &TIWEdit::ErrorNote, &TIWEdit::SetErrorNote)
          .Event("OnAsyncKeyUp", &TIWEdit::OnAsyncKeyUp, &TIWEdit::SetOnAsyncKeyUp)
          .Event("OnSubmit", &TIWEdit::OnSubmit, &TIWEdit::SetOnSubmit)
          .Build();
  return info;
}

void TIWEdit::SetText(const std::string& text) {
  // The page never holds a masked entry's text, so a change of it alone would not re-send
  // the element; counting the emptyings makes the element differ, and the browser's entry
  // is morphed empty.
  if (FPasswordPrompt && text.empty() && !FText.empty()) ++FClears;
  SetLook(FText, text);
}

void TIWEdit::SetErrorNote(TIWLabel* note) {
  if (note == FErrorNote) return;
  if (FErrorNote) FErrorNote->RemoveFreeNotification(this);
  FErrorNote = note;
  if (FErrorNote) FErrorNote->FreeNotification(this);
  LooksChanged();
}

void TIWEdit::Notification(TComponent* component, TOperation operation) {
  TIWControl::Notification(component, operation);
  if (operation == opRemove && component == FErrorNote) {
    FErrorNote = nullptr;
    LooksChanged();
  }
}

bool TIWEdit::TracksLooks() const {
  // Subclasses show other text or lock the entry by other state (a dataset's). A note of
  // another form would be shown or hidden unheard of.
  return typeid(*this) == typeid(TIWEdit) && (!FErrorNote || FErrorNote->Owner() == Owner());
}

std::uint64_t TIWEdit::LooksStamp() const {
  const std::uint64_t own = TIWControl::LooksStamp();
  const std::uint64_t note = FErrorNote ? FErrorNote->LooksStamp() : 0;
  return own > note ? own : note;
}

std::string TIWEdit::LabelTarget() const {
  return ShowsAsLabel() ? std::string() : HTMLName() + "_in";
}

void TIWEdit::RenderHtml(TIWRenderContext& ctx) const {
  if (ShowsAsLabel()) {
    ctx.OpenRoot(*this, "span", "zam-edit-label");
    ctx.Html().End().Text(FPasswordPrompt ? std::string() : Text()).Close("span");
    return;
  }
  // The wrapper carries the id the framework swaps; the input inside carries the value.
  ctx.OpenRoot(*this, "span", "zam-edit");
  ctx.Html().End();
  THtml& h = ctx.Html();
  h.Open("input")
      .Attr("id", HTMLName() + "_in")
      .Attr("name", HTMLName())
      .Attr("type", FPasswordPrompt ? "password" : "text");
  if (!FPasswordPrompt) h.Attr("value", Text());
  if (FPasswordPrompt && FClears) h.Attr("data-zam-cleared", static_cast<long long>(FClears));
  if (FMaxLength > 0) h.Attr("maxlength", FMaxLength);
  if (!Hint().empty()) h.Attr("aria-label", Hint());
  if (FErrorNote && FErrorNote->EffectiveVisible() && !FErrorNote->Caption().empty())
    h.Attr("aria-invalid", "true").Attr("aria-describedby", FErrorNote->HTMLName());
  if (!FPlaceholder.empty()) h.Attr("placeholder", FPlaceholder);
  if (FClearOnEscape) h.Attr("data-zam-escape", "1");
  h.Flag("readonly", !Editable()).Flag("disabled", !Enabled());
  if (FOnAsyncKeyUp) h.Attr("data-zam-keyup", FSubmitOnAsyncEvent ? "1" : "0");
  if (FOnSubmit) h.Attr("data-zam-submit", "1");
  h.Attr("autocomplete", !FAutoComplete.empty() ? FAutoComplete
                         : FPasswordPrompt      ? "new-password"
                                                : "off");
  h.End();
  h.Close("span");
}

void TIWEdit::ApplyValue(const std::vector<std::string>& values) {
  if (!Editable() || ShowsAsLabel()) return;
  std::string text = values.back();
  if (FMaxLength > 0) text = CutToUtf16Units(std::move(text), static_cast<std::size_t>(FMaxLength));
  if (text != Text()) SetText(text);
}

bool TIWEdit::HandleEvent(std::string_view kind, std::string_view arg) {
  // A read-only entry takes no input, so it has no keys or submits to report either: a post
  // of one comes from a page older than the change that locked it, or from no browser.
  if (!Editable() || ShowsAsLabel()) return false;
  if (kind == "keyup" && FOnAsyncKeyUp) {
    TStringList params;
    params.Add("key=" + std::string(arg));
    FOnAsyncKeyUp(this, &params);
    return true;
  }
  if (kind == "submit" && FOnSubmit) {
    FOnSubmit(this);
    return true;
  }
  return false;
}

// ---- TIWCheckBox

const TClassInfo& TIWCheckBox::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TIWCheckBox>("TIWCheckBox", &TIWControl::StaticClassInfo())
          .String("Caption", &TIWCheckBox::Caption, &TIWCheckBox::SetCaption)
          .Boolean("Checked", &TIWCheckBox::Checked, &TIWCheckBox::SetChecked)
          .Boolean("ReadOnly", &TIWCheckBox::ReadOnly, &TIWCheckBox::SetReadOnly)
          .Event("OnClick", &TIWCheckBox::OnClick, &TIWCheckBox::SetOnClick)
          .Build();
  return info;
}

bool TIWCheckBox::TracksLooks() const {
  return typeid(*this) == typeid(TIWCheckBox);
}

void TIWCheckBox::RenderHtml(TIWRenderContext& ctx) const {
  ctx.OpenRoot(*this, "span", "zam-check");
  ctx.Html().Attr("data-zam-change", FOnClick ? "click" : "").End();
  THtml& h = ctx.Html();
  const bool locked = !Enabled() || !Editable();
  h.Open("label").End();
  // The hidden field makes a cleared box post "0"; a ticked one posts "0" then "1".
  if (!locked)
    h.Open("input").Attr("type", "hidden").Attr("name", HTMLName()).Attr("value", "0").End();
  h.Open("input")
      .Attr("id", HTMLName() + "_in")
      .Attr("type", "checkbox")
      .Attr("name", HTMLName())
      .Attr("value", "1")
      .Flag("checked", Checked())
      .Flag("disabled", locked)
      .End();
  h.Raw(" ").Text(FCaption).Close("label").Close("span");
}

void TIWCheckBox::ApplyValue(const std::vector<std::string>& values) {
  if (!Editable()) return;
  const bool checked = values.back() == "1";
  if (checked != Checked()) SetChecked(checked);
}

bool TIWCheckBox::HandleEvent(std::string_view kind, std::string_view) {
  // A read-only box is rendered disabled: a click on it cannot have come from its page.
  if (kind != "click" || !FOnClick || !Editable()) return false;
  FOnClick(this);
  return true;
}

// ---- TIWRadioGroup

TIWRadioGroup::TIWRadioGroup(TComponent* owner)
    : TIWControl(owner), FItems(std::make_unique<TStringList>()) {}

const TClassInfo& TIWRadioGroup::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TIWRadioGroup>("TIWRadioGroup", &TIWControl::StaticClassInfo())
          .Object<TStrings>("Items", [](TIWRadioGroup& g) { return &g.Items(); })
          .Integer("ItemIndex", &TIWRadioGroup::ItemIndex, &TIWRadioGroup::SetItemIndex, -1)
          .Boolean("Editable", &TIWRadioGroup::Editable, &TIWRadioGroup::SetEditable, true)
          .Boolean("RawText", &TIWRadioGroup::RawText, &TIWRadioGroup::SetRawText)
          .Enum("Layout", &TIWRadioGroup::Layout, &TIWRadioGroup::SetLayout,
                {"rlVertical", "rlHorizontal"})
          .Event("OnClick", &TIWRadioGroup::OnClick, &TIWRadioGroup::SetOnClick)
          .Build();
  return info;
}

void TIWRadioGroup::SetItemIndex(int index) {
  FItemIndex = index >= 0 && index < FItems->Count() ? index : -1;
}

void TIWRadioGroup::RenderHtml(TIWRenderContext& ctx) const {
  const bool locked = !Enabled() || !FEditable;
  ctx.OpenRoot(*this, "fieldset",
               FLayout == rlHorizontal ? "zam-radio zam-row" : "zam-radio zam-col");
  ctx.Html().Attr("role", "radiogroup").Flag("disabled", locked);
  ctx.AccessibleName(*this);
  if (FOnClick) ctx.Html().Attr("data-zam-change", "click");
  ctx.Html().End();
  THtml& h = ctx.Html();
  for (int i = 0; i < FItems->Count(); ++i) {
    h.Open("label").End();
    h.Open("input")
        .Attr("type", "radio")
        .Attr("name", HTMLName())
        .Attr("value", i)
        .Flag("checked", i == FItemIndex)
        .Flag("disabled", locked)
        .End();
    h.Raw(" ");
    if (FRawText)
      AppendMarkupWithAlt(h.Out(), FItems->Strings(i));
    else
      h.Text(FItems->Strings(i));
    h.Close("label");
  }
  h.Close("fieldset");
}

void TIWRadioGroup::ApplyValue(const std::vector<std::string>& values) {
  if (!FEditable) return;
  const int64_t index = StrToIntDef(values.back(), -1);
  if (index >= 0 && index < FItems->Count()) SetLook(FItemIndex, static_cast<int>(index));
}

bool TIWRadioGroup::HandleEvent(std::string_view kind, std::string_view) {
  if (kind != "click" || !FOnClick || !FEditable) return false;
  FOnClick(this);
  return true;
}

// ---- TIWFileReference, TIWImageFile

const TClassInfo& TIWFileReference::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TIWFileReference>("TIWFileReference", &TPersistent::StaticClassInfo())
          .String("URL", &TIWFileReference::URL, &TIWFileReference::SetURL)
          .String("Filename", &TIWFileReference::Filename, &TIWFileReference::SetFilename)
          .Build();
  return info;
}

void TIWFileReference::SetURL(const std::string& url) {
  if (url == FURL) return;
  FURL = url;
  if (FSink) FSink->Changed();
}

void TIWFileReference::SetFilename(const std::string& name) {
  if (name == FFilename) return;
  FFilename = name;
  if (FSink) FSink->Changed();
}

std::string TIWFileReference::Location() const {
  if (!FURL.empty()) return FURL;
  if (!FFilename.empty()) return "/files/" + FFilename;
  return {};
}

void TIWFileReference::Assign(const TPersistent& source) {
  const auto* s = dynamic_cast<const TIWFileReference*>(&source);
  if (!s) AssignError(source);
  FURL = s->FURL;
  FFilename = s->FFilename;
  if (FSink) FSink->Changed();
}

const TClassInfo& TIWImageFile::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TIWImageFile>("TIWImageFile", &TIWControl::StaticClassInfo())
          .Object<TIWFileReference>("ImageFile", [](TIWImageFile& i) { return &i.ImageFile(); })
          .String("AltText", &TIWImageFile::AltText, &TIWImageFile::SetAltText)
          .Event("OnClick", &TIWImageFile::OnClick, &TIWImageFile::SetOnClick)
          .Build();
  return info;
}

bool TIWImageFile::TracksLooks() const {
  return typeid(*this) == typeid(TIWImageFile);
}

void TIWImageFile::RenderHtml(TIWRenderContext& ctx) const {
  ctx.OpenRoot(*this, "img", "zam-image");
  const std::string src = FImageFile.Location();
  if (!src.empty()) ctx.Html().Attr("src", src);
  ctx.Html().Attr("alt", FAltText);
  if (FOnClick && Enabled()) ctx.Html().Attr("data-zam-ev", "click");
  ctx.Html().End();
}

bool TIWImageFile::HandleEvent(std::string_view kind, std::string_view) {
  if (kind != "click" || !FOnClick) return false;
  FOnClick(this);
  return true;
}
