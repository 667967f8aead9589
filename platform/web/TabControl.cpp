#include "platform/web/TabControl.h"

#include <typeinfo>

#include "platform/rtl/TypeInfo.h"
#include "platform/web/AppForm.h"
#include "platform/web/detail/Renderer.h"

const TClassInfo& TIWTabPage::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TIWTabPage>("TIWTabPage", &TIWControl::StaticClassInfo())
          .String("Title", &TIWTabPage::Title, &TIWTabPage::SetTitle)
          .Build();
  return info;
}

bool TIWTabPage::TracksLooks() const {
  // Whether it is shown is the tab control's, which tracks its looks: it sets it afresh
  // whenever they changed (LooksStamp), before its pages are compared.
  return typeid(*this) == typeid(TIWTabPage);
}

void TIWTabPage::SetTitle(const std::string& title) {
  if (title == FTitle) return;
  FTitle = title;
  ShownChanged();
}

void TIWTabPage::SetTellsShown(bool on) {
  if (on == FTellsShown) return;
  FTellsShown = on;
  ShownChanged();
}

std::uint64_t TIWTabPage::LooksStamp() const {
  const std::uint64_t own = TIWControl::LooksStamp();
  const std::uint64_t tabs = Parent() ? Parent()->LooksStamp() : 0;
  return own > tabs ? own : tabs;
}

void TIWTabPage::RenderHtml(TIWRenderContext& ctx) const {
  ctx.OpenRoot(*this, "div", "zam-tabpage zam-col");
  ctx.Html().Attr("role", "tabpanel").Attr("aria-labelledby", HTMLName() + "_tab");
  ctx.Html().Flag("hidden", !FActive).End();
  ctx.Children(*this);
  ctx.Html().Close("div");
}

const TClassInfo& TIWTabControl::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TIWTabControl>("TIWTabControl", &TIWControl::StaticClassInfo())
          .Integer("ActivePage", &TIWTabControl::ActivePage, &TIWTabControl::SetActivePage)
          .Object<TIWFont>("ActiveTabFont", [](TIWTabControl& t) { return &t.ActiveTabFont(); })
          .Object<TIWFont>("InactiveTabFont", [](TIWTabControl& t) { return &t.InactiveTabFont(); })
          .Integer("ActiveTabColor", &TIWTabControl::ActiveTabColor,
                   &TIWTabControl::SetActiveTabColor, clNone)
          .Integer("InactiveTabColor", &TIWTabControl::InactiveTabColor,
                   &TIWTabControl::SetInactiveTabColor, clNone)
          .Build();
  return info;
}

bool TIWTabControl::TracksLooks() const {
  return typeid(*this) == typeid(TIWTabControl);
}

std::vector<TIWTabPage*> TIWTabControl::Pages() const {
  std::vector<TIWTabPage*> pages;
  if (const TIWAppForm* form = dynamic_cast<const TIWAppForm*>(Owner())) {
    // The form's index of its controls: each form asks for the page in view on every push.
    const detail::TRenderer renderer(*form);
    for (TIWControl* c : renderer.ChildrenOf(this))
      if (auto* p = dynamic_cast<TIWTabPage*>(c)) pages.push_back(p);
  } else if (TComponent* owner = Owner()) {
    for (int i = 0; i < owner->ComponentCount(); ++i) {
      auto* p = dynamic_cast<TIWTabPage*>(owner->Components(i));
      if (p && p->Parent() == this) pages.push_back(p);
    }
  }
  return pages;
}

int TIWTabControl::EffectiveActive(const std::vector<TIWTabPage*>& pages) const {
  if (FActivePage >= 0 && FActivePage < static_cast<int>(pages.size()) &&
      pages[FActivePage]->Visible())
    return FActivePage;
  for (int i = 0; i < static_cast<int>(pages.size()); ++i)
    if (pages[i]->Visible()) return i;
  return -1;
}

void TIWTabControl::RenderHtml(TIWRenderContext& ctx) const {
  // Every answer compares the tab control's element: its pages from the renderer's index
  // spare a cast of each of the form's components.
  std::vector<TIWTabPage*> pages;
  if (const std::vector<TIWControl*>* children = ctx.ChildrenOf(*this)) {
    for (TIWControl* c : *children)
      if (auto* p = dynamic_cast<TIWTabPage*>(c)) pages.push_back(p);
  } else {
    pages = Pages();
  }
  const int active = EffectiveActive(pages);
  ctx.OpenRoot(*this, "div", "zam-tabs");
  ctx.Html().Attr("data-zam-tabs", "1").End();
  THtml& h = ctx.Html();
  h.Open("input").Attr("type", "hidden").Attr("name", HTMLName()).Attr("value", active).End();
  h.Open("div").Attr("class", "zam-tabbar").Attr("role", "tablist").End();
  const std::string activeStyle =
      FActiveFont.Css() +
      (FActiveColor != clNone ? "background-color:" + ColorToCss(FActiveColor) + ";" : "");
  const std::string inactiveStyle =
      FInactiveFont.Css() +
      (FInactiveColor != clNone ? "background-color:" + ColorToCss(FInactiveColor) + ";" : "");
  for (int i = 0; i < static_cast<int>(pages.size()); ++i) {
    const TIWTabPage* p = pages[i];
    if (!p->Visible()) continue;
    h.Open("button")
        .Attr("type", "button")
        .Attr("id", p->HTMLName() + "_tab")
        .Attr("class", "zam-tab")
        .Attr("role", "tab")
        .Attr("data-zam-page", i)
        .Attr("aria-controls", p->HTMLName())
        .Attr("aria-selected", i == active ? "true" : "false")
        .Attr("tabindex", i == active ? 0 : -1)
        .Attr("data-on-style", activeStyle)
        .Attr("data-off-style", inactiveStyle)
        .Attr("style", i == active ? activeStyle : inactiveStyle)
        .Flag("data-zam-tell", p->TellsShown())
        .End()
        .Text(p->Title())
        .Close("button");
  }
  h.Close("div");
  for (int i = 0; i < static_cast<int>(pages.size()); ++i) pages[i]->FActive = (i == active);
  ctx.Children(*this);
  ctx.Html().Close("div");
}

TIWTabPage* TIWTabControl::ShownPage() const {
  const std::vector<TIWTabPage*> pages = Pages();
  const int active = EffectiveActive(pages);
  return active >= 0 && active < static_cast<int>(pages.size()) ? pages[active] : nullptr;
}

bool TIWTabControl::HandleEvent(std::string_view kind, std::string_view) {
  return kind == "tab";
}

void TIWTabControl::ApplyValue(const std::vector<std::string>& values) {
  const int64_t index = StrToIntDef(values.back(), -1);
  const std::vector<TIWTabPage*> pages = Pages();
  if (index >= 0 && index < static_cast<int64_t>(pages.size()) && pages[index]->Visible())
    SetLook(FActivePage, static_cast<int>(index));
}
