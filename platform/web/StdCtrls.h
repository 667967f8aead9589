// The standard web controls: regions, labels, buttons, edits, check boxes, radio groups and
// image files. Properties follow the getter X() / setter SetX(v) convention; events are
// std::functions, "assigned" when not empty.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/rtl/Strings.h"
#include "platform/web/Control.h"

enum TIWAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TIWRegionLayout { rlVertical, rlHorizontal };

// A container: the controls whose Parent it is stand inside it, one below the other
// (rlVertical) or side by side (rlHorizontal). Aligned regions of the form stack at the top,
// fill the middle (alClient) or stay at the bottom.
class TIWRegion : public TIWControl {
 public:
  explicit TIWRegion(TComponent* owner) : TIWControl(owner) {}
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  TIWAlign Align() const { return FAlign; }
  void SetAlign(TIWAlign align) { SetLook(FAlign, align); }
  TIWRegionLayout Layout() const { return FLayout; }
  void SetLayout(TIWRegionLayout layout) { SetLook(FLayout, layout); }
  // A solid one-pixel border.
  bool Border() const { return FBorder; }
  void SetBorder(bool border) { SetLook(FBorder, border); }
  bool IsContainer() const override { return true; }

 protected:
  void RenderHtml(TIWRenderContext& ctx) const override;
  bool TracksLooks() const override;

 private:
  TIWAlign FAlign = alNone;
  TIWRegionLayout FLayout = rlVertical;
  bool FBorder = false;
};

// Text. The caption is escaped unless RawText is set, in which case it is markup the
// application vouches for.
class TIWLabel : public TIWControl {
 public:
  explicit TIWLabel(TComponent* owner) : TIWControl(owner) {}
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& caption) { SetLook(FCaption, caption); }
  // Alias of Caption for code that treats a label as text.
  const std::string& Text() const { return FCaption; }
  void SetText(const std::string& text) { SetLook(FCaption, text); }
  bool RawText() const { return FRawText; }
  void SetRawText(bool raw) { SetLook(FRawText, raw); }
  // The control this label names: an input gets <label for=...>, any other control (a
  // tree, a radio group) takes the label's text as its accessible name. nullptr: plain text.
  TIWControl* FocusControl() const { return FFocusControl; }
  void SetFocusControl(TIWControl* control);
  // 1..6: the label is a heading of that level (the form's title is level 1); 0: text.
  int HeadingLevel() const { return FHeadingLevel; }
  void SetHeadingLevel(int level) { SetLook(FHeadingLevel, level >= 0 && level <= 6 ? level : 0); }
  // A message for the person using the form (a refusal, a result): a live region, so screen
  // readers read it out whenever it appears or its text changes. While invisible it stays in
  // the page as an empty region, since a region that comes with its text is not read out.
  bool Live() const { return FLive; }
  void SetLive(bool on) { SetLook(FLive, on); }

 protected:
  void RenderHtml(TIWRenderContext& ctx) const override;
  void RenderInvisible(TIWRenderContext& ctx) const override;
  void Notification(TComponent* component, TOperation operation) override;
  // Its element shows what the control it names says its label names (LabelTarget).
  bool TracksLooks() const override;

 private:
  std::string FCaption;
  TIWControl* FFocusControl = nullptr;
  int FHeadingLevel = 0;
  bool FRawText = false;
  bool FLive = false;
};

// A push button. A click reaches the server (OnClick) unless the button's onClick script
// returns false, and only while the button is visible and enabled.
class TIWButton : public TIWControl {
 public:
  explicit TIWButton(TComponent* owner) : TIWControl(owner) {}
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& caption) { SetLook(FCaption, caption); }
  const TNotifyEvent& OnClick() const { return FOnClick; }
  // Whether there is a handler shows in the element.
  void SetOnClick(TNotifyEvent handler) {
    FOnClick = std::move(handler);
    LooksChanged();
  }
  // Escape pressed anywhere on the page clicks this button (a dialog's Cancel).
  bool Cancel() const { return FCancel; }
  void SetCancel(bool on) { SetLook(FCancel, on); }
  // Drawn as the form's main command (OK). Presentation only: Enter is not bound to it.
  bool Primary() const { return FPrimary; }
  void SetPrimary(bool on) { SetLook(FPrimary, on); }

 protected:
  void RenderHtml(TIWRenderContext& ctx) const override;
  bool TracksLooks() const override;
  bool HandleEvent(std::string_view kind, std::string_view arg) override;

 private:
  std::string FCaption;
  TNotifyEvent FOnClick;
  bool FCancel = false;
  bool FPrimary = false;
};

// Handler of asynchronous events: the sender and the event's parameters (name=value lines).
using TIWAsyncEvent = std::function<void(TObject* Sender, TStringList* EventParams)>;

// A one-line text entry. The browser's text comes back with every event of the form.
// OnAsyncKeyUp is raised after key releases (shortly after typing pauses), without locking
// the page; with SubmitOnAsyncEvent the form's values are applied first.
class TIWEdit : public TIWControl {
 public:
  explicit TIWEdit(TComponent* owner) : TIWControl(owner) {}
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  virtual std::string Text() const { return FText; }
  virtual void SetText(const std::string& text);
  // Masked entry. Its text is never written into the page; emptying it on the server empties
  // the browser's entry with the next answer too.
  bool PasswordPrompt() const { return FPasswordPrompt; }
  void SetPasswordPrompt(bool on) { SetLook(FPasswordPrompt, on); }
  // In UTF-16 code units, as the browser's maxlength counts (a character outside the BMP is
  // two); 0: no limit. Longer posted text is cut there, never inside a character.
  int MaxLength() const { return FMaxLength; }
  void SetMaxLength(int length) { SetLook(FMaxLength, length); }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool on) { SetLook(FReadOnly, on); }
  bool SubmitOnAsyncEvent() const { return FSubmitOnAsyncEvent; }
  void SetSubmitOnAsyncEvent(bool on) { SetLook(FSubmitOnAsyncEvent, on); }
  const TIWAsyncEvent& OnAsyncKeyUp() const { return FOnAsyncKeyUp; }
  // Whether there is a handler shows in the element (so for the other events).
  void SetOnAsyncKeyUp(TIWAsyncEvent handler) {
    FOnAsyncKeyUp = std::move(handler);
    LooksChanged();
  }
  // Grey text shown while the entry is empty.
  const std::string& Placeholder() const { return FPlaceholder; }
  void SetPlaceholder(const std::string& text) { SetLook(FPlaceholder, text); }
  // Escape empties the entry in the browser and sends that as a key-up at once.
  bool ClearOnEscape() const { return FClearOnEscape; }
  void SetClearOnEscape(bool on) { SetLook(FClearOnEscape, on); }
  // Raised when Enter is pressed in the entry.
  const TNotifyEvent& OnSubmit() const { return FOnSubmit; }
  void SetOnSubmit(TNotifyEvent handler) {
    FOnSubmit = std::move(handler);
    LooksChanged();
  }
  // The browser's autocomplete token ("username", "current-password", ...); "" keeps the
  // default: "new-password" for a masked entry, "off" otherwise.
  const std::string& AutoComplete() const { return FAutoComplete; }
  void SetAutoComplete(const std::string& token) { SetLook(FAutoComplete, token); }
  // The label that says what is wrong with the entry's text: while it shows a text, the
  // entry is marked invalid and described by it. nullptr: none.
  TIWLabel* ErrorNote() const { return FErrorNote; }
  void SetErrorNote(TIWLabel* note);
  std::string LabelTarget() const override;

 protected:
  void RenderHtml(TIWRenderContext& ctx) const override;
  void Notification(TComponent* component, TOperation operation) override;
  bool PostsValue() const override { return !FReadOnly; }
  void ApplyValue(const std::vector<std::string>& values) override;
  bool HandleEvent(std::string_view kind, std::string_view arg) override;
  bool TracksLooks() const override;
  // Its element shows whether its error note has a text.
  std::uint64_t LooksStamp() const override;
  // Whether the entry can be typed into now (data-aware entries also ask their dataset).
  virtual bool Editable() const { return !FReadOnly; }
  // The text to show as plain text instead of an entry, or false to show an entry.
  virtual bool ShowsAsLabel() const { return false; }

 private:
  std::string FText;
  TNotifyEvent FOnSubmit;
  TIWAsyncEvent FOnAsyncKeyUp;
  int FMaxLength = 0;
  unsigned FClears = 0;  // server-side emptyings of a masked entry: each re-sends the element
  bool FPasswordPrompt = false;
  bool FReadOnly = false;
  bool FSubmitOnAsyncEvent = true;
  bool FClearOnEscape = false;
  std::string FPlaceholder;
  std::string FAutoComplete;
  TIWLabel* FErrorNote = nullptr;
};

class TIWCheckBox : public TIWControl {
 public:
  explicit TIWCheckBox(TComponent* owner) : TIWControl(owner) {}
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& caption) { SetLook(FCaption, caption); }
  virtual bool Checked() const { return FChecked; }
  virtual void SetChecked(bool checked) { SetLook(FChecked, checked); }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool on) { SetLook(FReadOnly, on); }
  // Raised when the box is ticked or cleared in the browser.
  const TNotifyEvent& OnClick() const { return FOnClick; }
  void SetOnClick(TNotifyEvent handler) {
    FOnClick = std::move(handler);
    LooksChanged();
  }
  std::string LabelTarget() const override { return HTMLName() + "_in"; }

 protected:
  void RenderHtml(TIWRenderContext& ctx) const override;
  bool TracksLooks() const override;
  bool PostsValue() const override { return true; }
  void ApplyValue(const std::vector<std::string>& values) override;
  bool HandleEvent(std::string_view kind, std::string_view arg) override;
  virtual bool Editable() const { return !FReadOnly; }

 private:
  std::string FCaption;
  TNotifyEvent FOnClick;
  bool FChecked = false;
  bool FReadOnly = false;
};

// A set of radio buttons, one per line of Items; ItemIndex -1 means none is chosen.
// With RawText the item texts are markup the application vouches for (icons in captions).
// The choice can change only while the group is both Enabled and Editable.
class TIWRadioGroup : public TIWControl {
 public:
  explicit TIWRadioGroup(TComponent* owner);
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  TStrings& Items() { return *FItems; }
  const TStrings& Items() const { return *FItems; }
  int ItemIndex() const { return FItemIndex; }
  // Values outside -1..Items().Count()-1 become -1.
  void SetItemIndex(int index);
  bool Editable() const { return FEditable; }
  void SetEditable(bool on) { SetLook(FEditable, on); }
  bool RawText() const { return FRawText; }
  void SetRawText(bool raw) { SetLook(FRawText, raw); }
  TIWRegionLayout Layout() const { return FLayout; }
  void SetLayout(TIWRegionLayout layout) { SetLook(FLayout, layout); }
  const TNotifyEvent& OnClick() const { return FOnClick; }
  void SetOnClick(TNotifyEvent handler) { FOnClick = std::move(handler); }

 protected:
  void RenderHtml(TIWRenderContext& ctx) const override;
  bool PostsValue() const override { return FEditable; }
  void ApplyValue(const std::vector<std::string>& values) override;
  bool HandleEvent(std::string_view kind, std::string_view arg) override;

 private:
  std::unique_ptr<TStringList> FItems;
  TNotifyEvent FOnClick;
  int FItemIndex = -1;
  TIWRegionLayout FLayout = rlVertical;
  bool FEditable = true;
  bool FRawText = false;
};

// Where an image comes from: a URL ("/files/user.gif"), or a file name served under /files/.
class TIWFileReference : public TPersistent {
 public:
  explicit TIWFileReference(detail::TChangeSink* sink = nullptr) : FSink(sink) {}
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  const std::string& URL() const { return FURL; }
  void SetURL(const std::string& url);
  const std::string& Filename() const { return FFilename; }
  void SetFilename(const std::string& name);
  // The address the page uses: URL, else "/files/" + Filename, else "".
  std::string Location() const;
  void Assign(const TPersistent& source) override;

 private:
  detail::TChangeSink* FSink;
  std::string FURL;
  std::string FFilename;
};

class TIWImageFile : public TIWControl {
 public:
  explicit TIWImageFile(TComponent* owner) : TIWControl(owner), FImageFile(&FFileSink) {}
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  TIWFileReference& ImageFile() { return FImageFile; }
  const TIWFileReference& ImageFile() const { return FImageFile; }
  // The image's text for screen readers; "" marks it as decoration.
  const std::string& AltText() const { return FAltText; }
  void SetAltText(const std::string& text) { SetLook(FAltText, text); }
  const TNotifyEvent& OnClick() const { return FOnClick; }
  void SetOnClick(TNotifyEvent handler) {
    FOnClick = std::move(handler);
    LooksChanged();
  }

 protected:
  void RenderHtml(TIWRenderContext& ctx) const override;
  bool HandleEvent(std::string_view kind, std::string_view arg) override;
  bool TracksLooks() const override;

 private:
  struct TFileSink final : detail::TChangeSink {
    explicit TFileSink(TIWImageFile& image) : Image(image) {}
    void Changed() override { Image.LooksChanged(); }
    TIWImageFile& Image;
  };
  TFileSink FFileSink{*this};
  TIWFileReference FImageFile;
  std::string FAltText;
  TNotifyEvent FOnClick;
};
