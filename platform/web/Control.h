// TIWControl: the base of every visible web control.
//
// A control is a component owned by its form (the form's FindComponent finds it by name) and
// placed in a container (a region or a tab page; none means the form itself) through Parent.
// It renders one HTML element whose id is its HTMLName(). The framework re-renders a control
// into an answer only when its element came out different from what the browser last got
// (trees track their items themselves; see TreeView.h). Finding that out means rendering
// every control of the form for every answer, unless the control's class says its element
// reads nothing but state whose every change is reported (TracksLooks): such a control's
// element is rendered again only after a change of its own (LooksChanged), of a control it
// shows something of (LooksStamp), or of what any element may show of other controls
// (ShownChanged: visibility, names).
//
// The server trusts nothing the browser sends: values and events reach a control only while
// it and every container above it are visible and enabled.
//
// Thread safety: none; a control belongs to its session's request thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/web/Graphics.h"
#include "platform/web/Html.h"

class TIWAppForm;
class TIWControl;

// Browser-side scripts of a control, by DOM event name ("onClick", case ignored). A click
// script that returns false stops the click from reaching the server: a confirm box is
// `return confirm("Really?");`. Scripts are the developer's own code, never user text.
// The events the framework's browser script runs stream as properties ("ScriptEvents":
// { "onClick": "..." } in a form file): today that is onClick alone.
class TIWScriptEvents : public TPersistent {
 public:
  explicit TIWScriptEvents(detail::TChangeSink* sink = nullptr) : FSink(sink) {}
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  // The script of the event, or "" when none.
  const std::string& Value(std::string_view event) const;
  // Sets (or, with an empty script, removes) the script of the event.
  void SetValue(std::string_view event, const std::string& script);
  const std::vector<std::pair<std::string, std::string>>& Items() const { return FItems; }
  bool Empty() const { return FItems.empty(); }
  void Assign(const TPersistent& source) override;
  const std::string& OnClick() const { return Value("onClick"); }
  void SetOnClick(const std::string& script) { SetValue("onClick", script); }

 private:
  detail::TChangeSink* FSink;
  std::vector<std::pair<std::string, std::string>> FItems;
};

namespace detail {
class TRenderer;
class TFormCycle;
}  // namespace detail

// What a control's RenderHtml writes into; children of containers are rendered through it.
class TIWRenderContext {
 public:
  THtml& Html() { return FHtml; }
  std::string& Out() { return FHtml.Out(); }
  // Renders the children of a container at this point.
  void Children(const TIWControl& container);
  // The controls standing directly in `container`, in component order, when the form
  // being rendered owns it (from the renderer's index); nullptr otherwise.
  const std::vector<TIWControl*>* ChildrenOf(const TIWControl& container) const;
  // True while only the control's own element is wanted (children left out).
  bool SelfOnly() const;
  // Writes `<tag id=.. class=".." style=".." title=".."` for the control (no ">").
  void OpenRoot(const TIWControl& control, std::string_view tag, std::string_view cssClass,
                std::string_view extraStyle = {});
  // Writes the control's accessible name: aria-labelledby naming the label whose
  // FocusControl it is, else aria-label from its Hint, else nothing.
  void AccessibleName(const TIWControl& control);

 private:
  friend class detail::TRenderer;
  TIWRenderContext(std::string& out, detail::TRenderer& renderer)
      : FHtml(out), FRenderer(renderer) {}
  THtml FHtml;
  detail::TRenderer& FRenderer;
};

class TIWControl : public TComponent {
 public:
  explicit TIWControl(TComponent* owner);
  ~TIWControl() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  bool Visible() const { return FVisible; }
  void SetVisible(bool visible) {
    if (visible != FVisible) {
      FVisible = visible;
      ShownChanged();
    }
  }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool enabled) { SetLook(FEnabled, enabled); }
  // The container the control stands in; nullptr: the form. REQUIRES: a container control
  // (region, tab page) of the same form.
  TIWControl* Parent() const { return FParent; }
  void SetParent(TIWControl* parent);
  TIWFont& Font() { return FFont; }
  const TIWFont& Font() const { return FFont; }
  // Background colour; clNone keeps the page's.
  TColor Color() const { return FColor; }
  void SetColor(TColor color) { SetLook(FColor, color); }
  // Tooltip text.
  const std::string& Hint() const { return FHint; }
  void SetHint(const std::string& hint) { SetLook(FHint, hint); }
  // Pixels; 0 sizes the control to its content.
  int Width() const { return FWidth; }
  void SetWidth(int width) { SetLook(FWidth, width); }
  int Height() const { return FHeight; }
  void SetHeight(int height) { SetLook(FHeight, height); }
  TIWScriptEvents& ScriptEvents() { return FScriptEvents; }
  const TIWScriptEvents& ScriptEvents() const { return FScriptEvents; }

  // The id (and input name) of the control's element: the upper-cased Name, or a generated
  // id for a control without a name.
  const std::string& HTMLName() const;
  void SetName(const std::string& name) override;
  // The form that owns the control, or nullptr.
  TIWAppForm* Form() const;
  // True when the control and every container above it are visible (enabled).
  bool EffectiveVisible() const;
  bool EffectiveEnabled() const;
  // Makes the next answer carry the control's element whole, with its children, whatever
  // the browser has: cheaper than the changes of a control that tracks its parts (a tree)
  // when nearly all of them changed.
  void Invalidate() { FSentHash = 0; }
  // Something this control's element shows changed: a control that tracks its looks is
  // rendered again for the next answer. Every setter of such state calls it (SetLook does);
  // so must code that writes such state directly (a posted value, a render that changes
  // what the next one shows).
  void LooksChanged();
  // The same for state other controls' elements show too (whether it is visible, its id,
  // a tab page's title): every control of the form that tracks its looks is rendered again.
  void ShownChanged();
  // True when RenderHtml and RenderInvisible read nothing but state whose every change is
  // reported: the properties of this class and of the base (LooksChanged), other controls'
  // visibility and names (ShownChanged) or other state of controls LooksStamp names, and
  // which controls the form has where. The renderer then keeps the element's hash until one
  // of those moves. Classes that override it answer true for their own exact class only
  // (typeid), since a subclass may render more.
  virtual bool TracksLooks() const { return false; }
  // Moves whenever this control's looks change (LooksChanged), and, for a control whose
  // element shows state of another (an edit its error note's text), when that one's do.
  virtual std::uint64_t LooksStamp() const { return FOwnLooks; }
  // Containers render the controls whose Parent they are.
  virtual bool IsContainer() const { return false; }
  // The id of the element a <label for=...> names, or "" when the control has none (its
  // labels name it through aria-labelledby instead).
  virtual std::string LabelTarget() const { return {}; }

 protected:
  void Notification(TComponent* component, TOperation operation) override;

  // Assigns, and calls LooksChanged() when the value differs.
  template <class T, class V>
  void SetLook(T& field, V&& value) {
    if (field == value) return;
    field = std::forward<V>(value);
    LooksChanged();
  }

  // Writes the control's element (called only while it is visible).
  virtual void RenderHtml(TIWRenderContext& ctx) const = 0;
  // Writes what stands for the control while it is invisible: by default an empty hidden
  // element with its id, for the framework to swap when it shows again.
  virtual void RenderInvisible(TIWRenderContext& ctx) const;
  // True for controls whose element posts a value under HTMLName().
  virtual bool PostsValue() const { return false; }
  // The values posted under HTMLName(), in order (untrusted). Called before the event's
  // handler, only while the control is visible and enabled.
  virtual void ApplyValue(const std::vector<std::string>& values) {}
  // An event the browser sent for this control; false when the control has no such event
  // (or no such item), so the framework ignores it.
  virtual bool HandleEvent(std::string_view kind, std::string_view arg) { return false; }
  // True for events that only fetch what the browser asked to see (a tree's children): they
  // apply no posted values and run no OnRender; the answer carries what they changed.
  virtual bool IsLightEvent(std::string_view kind) const { return false; }
  // Called after each answer was built, so controls that track their parts (trees) can
  // forget what they sent.
  virtual void Sent() {}
  // Called when the control's own element is as the browser has it: writes the changes of
  // parts the control tracks itself (tree items). Returns false when the control must be
  // re-rendered whole instead.
  virtual bool RenderChanges(std::string& out) { return true; }

 private:
  friend class detail::TRenderer;
  friend class detail::TFormCycle;
  friend class TIWRenderContext;

  // The font and the scripts tell the control of their changes.
  struct TLooksSink final : detail::TChangeSink {
    explicit TLooksSink(TIWControl& control) : Control(control) {}
    void Changed() override { Control.LooksChanged(); }
    TIWControl& Control;
  };

  TIWControl* FParent = nullptr;
  TLooksSink FLooksSink{*this};
  TIWFont FFont{&FLooksSink};
  TIWScriptEvents FScriptEvents{&FLooksSink};
  std::string FHint;
  TColor FColor = clNone;
  int FWidth = 0;
  int FHeight = 0;
  bool FVisible = true;
  bool FEnabled = true;
  unsigned FUnnamedId = 0;
  // HTMLName, made on the first question after each rename: every answer asks for the id of
  // every control it compares, several times over.
  mutable std::string FHtmlName;
  std::size_t FSentHash = 0;  // hash of the element as last sent, children left out
  // When its looks last changed, on a clock of the process, so that a later change of any
  // control is a later stamp (LooksStamp: the latest of several).
  std::uint64_t FOwnLooks = 0;
  // The element's hash as last made, for a control that tracks its looks, with its stamp
  // and the form's counts of shown state and of shape it was made at (TRenderer::SelfHash);
  // 0: none kept.
  std::size_t FLooksHash = 0;
  std::uint64_t FLooksStamp = 0;
  std::uint64_t FLooksAt = 0;
  std::uint64_t FLooksShape = 0;
};
