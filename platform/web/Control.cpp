#include "platform/web/Control.h"

#include <atomic>

#include "platform/rtl/TypeInfo.h"
#include "platform/web/AppForm.h"
#include "platform/web/StdCtrls.h"
#include "platform/web/detail/Renderer.h"

const TClassInfo& TIWScriptEvents::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TIWScriptEvents>("TIWScriptEvents", &TPersistent::StaticClassInfo())
          .String("onClick", &TIWScriptEvents::OnClick, &TIWScriptEvents::SetOnClick)
          .Build();
  return info;
}

const std::string& TIWScriptEvents::Value(std::string_view event) const {
  static const std::string none;
  for (const auto& [name, script] : FItems)
    if (SameText(name, event)) return script;
  return none;
}

void TIWScriptEvents::SetValue(std::string_view event, const std::string& script) {
  for (auto it = FItems.begin(); it != FItems.end(); ++it) {
    if (SameText(it->first, event)) {
      if (script == it->second) return;
      if (script.empty())
        FItems.erase(it);
      else
        it->second = script;
      if (FSink) FSink->Changed();
      return;
    }
  }
  if (script.empty()) return;
  FItems.emplace_back(std::string(event), script);
  if (FSink) FSink->Changed();
}

void TIWScriptEvents::Assign(const TPersistent& source) {
  const auto* s = dynamic_cast<const TIWScriptEvents*>(&source);
  if (!s) AssignError(source);
  FItems = s->FItems;
  if (FSink) FSink->Changed();
}

void TIWRenderContext::Children(const TIWControl& container) {
  FRenderer.RenderChildren(&container, Out());
}

const std::vector<TIWControl*>* TIWRenderContext::ChildrenOf(const TIWControl& container) const {
  if (container.Owner() != &FRenderer.FForm) return nullptr;
  return &FRenderer.ChildrenOf(&container);
}

bool TIWRenderContext::SelfOnly() const {
  return FRenderer.FSelfOnly;
}

void TIWRenderContext::OpenRoot(const TIWControl& control, std::string_view tag,
                                std::string_view cssClass, std::string_view extraStyle) {
  std::string style = control.Font().Css();
  if (control.Color() != clNone) style += "background-color:" + ColorToCss(control.Color()) + ";";
  if (control.Width() > 0) style += "width:" + std::to_string(control.Width()) + "px;";
  if (control.Height() > 0) style += "height:" + std::to_string(control.Height()) + "px;";
  style += extraStyle;
  FHtml.Open(tag).Attr("id", control.HTMLName());
  if (!cssClass.empty()) FHtml.Attr("class", cssClass);
  if (!style.empty()) FHtml.Attr("style", style);
  if (!control.Hint().empty()) FHtml.Attr("title", control.Hint());
  if (!control.ScriptEvents().Empty()) FHtml.Attr("data-zam-script", "1");
}

void TIWControl::RenderInvisible(TIWRenderContext& ctx) const {
  ctx.Html().Open("div").Attr("id", HTMLName()).Flag("hidden").End().Close("div");
}

void TIWRenderContext::AccessibleName(const TIWControl& control) {
  if (control.Form() == &FRenderer.FForm) {
    if (const TIWLabel* label = FRenderer.LabelOf(control)) {
      FHtml.Attr("aria-labelledby", label->HTMLName());
      return;
    }
  } else if (const TIWAppForm* form = control.Form()) {
    for (int i = 0; i < form->ComponentCount(); ++i) {
      const auto* label = dynamic_cast<const TIWLabel*>(form->Components(i));
      if (label && label->FocusControl() == &control && label->Visible()) {
        FHtml.Attr("aria-labelledby", label->HTMLName());
        return;
      }
    }
  }
  if (!control.Hint().empty()) FHtml.Attr("aria-label", control.Hint());
}

namespace {
std::atomic<unsigned> gUnnamedCounter{0};
std::atomic<std::uint64_t> gLooksClock{0};
}  // namespace

TIWControl::TIWControl(TComponent* owner) : TComponent(owner) {}

TIWControl::~TIWControl() = default;

const TClassInfo& TIWControl::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TIWControl>("TIWControl", &TComponent::StaticClassInfo())
          .Boolean("Visible", &TIWControl::Visible, &TIWControl::SetVisible, true)
          .Boolean("Enabled", &TIWControl::Enabled, &TIWControl::SetEnabled, true)
          .Component<TIWControl>("Parent", &TIWControl::Parent, &TIWControl::SetParent)
          .Object<TIWFont>("Font", [](TIWControl& c) { return &c.Font(); })
          .Integer("Color", &TIWControl::Color, &TIWControl::SetColor, clNone)
          .String("Hint", &TIWControl::Hint, &TIWControl::SetHint)
          .Integer("Width", &TIWControl::Width, &TIWControl::SetWidth)
          .Integer("Height", &TIWControl::Height, &TIWControl::SetHeight)
          .Object<TIWScriptEvents>("ScriptEvents", [](TIWControl& c) { return &c.ScriptEvents(); })
          .NoFactory()
          .Build();
  return info;
}

void TIWControl::SetParent(TIWControl* parent) {
  if (parent == FParent) return;
  if (parent) {
    if (parent == this || !parent->IsContainer())
      throw EComponentError("TIWControl.SetParent: " + parent->Name() + " cannot hold controls");
    for (const TIWControl* p = parent; p; p = p->Parent())
      if (p == this) throw EComponentError("TIWControl.SetParent: a control cannot hold itself");
  }
  FParent = parent;
  if (TIWAppForm* form = Form()) form->ShapeChanged();
}

void TIWControl::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == FParent) FParent = nullptr;
}

const std::string& TIWControl::HTMLName() const {
  if (!FHtmlName.empty()) return FHtmlName;
  if (!Name().empty()) {
    FHtmlName = UpperCase(Name());
  } else {
    // A control without a name gets an id of its own the first time it is asked for one.
    auto& self = const_cast<TIWControl&>(*this);
    if (self.FUnnamedId == 0) self.FUnnamedId = ++gUnnamedCounter;
    FHtmlName = "ZC" + std::to_string(self.FUnnamedId);
  }
  return FHtmlName;
}

void TIWControl::SetName(const std::string& name) {
  TComponent::SetName(name);
  FHtmlName.clear();
  // The id shows in the element, in its container's list of what it holds and in the
  // elements of its labels.
  ShownChanged();
}

void TIWControl::LooksChanged() {
  FOwnLooks = gLooksClock.fetch_add(1, std::memory_order_relaxed) + 1;
}

void TIWControl::ShownChanged() {
  LooksChanged();
  if (TIWAppForm* form = Form()) ++form->FLooks;
}

TIWAppForm* TIWControl::Form() const {
  return dynamic_cast<TIWAppForm*>(Owner());
}

bool TIWControl::EffectiveVisible() const {
  for (const TIWControl* c = this; c; c = c->Parent())
    if (!c->Visible()) return false;
  return true;
}

bool TIWControl::EffectiveEnabled() const {
  for (const TIWControl* c = this; c; c = c->Parent())
    if (!c->Enabled()) return false;
  return true;
}
