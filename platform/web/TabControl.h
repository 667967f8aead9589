// A tab control and its pages. The pages are the TIWTabPage controls whose Parent is the tab
// control, in component order. Switching tabs happens in the browser without a round trip;
// the chosen page comes back with the next event (ActivePage).
#pragma once

#include "platform/web/Control.h"

class TIWTabPage : public TIWControl {
 public:
  explicit TIWTabPage(TComponent* owner) : TIWControl(owner) {}
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  // The text of the page's tab.
  const std::string& Title() const { return FTitle; }
  // Shown in the tab control's element.
  void SetTitle(const std::string& title);
  // The browser tells the server when it shows this page (an event of kind "tab" on the tab
  // control, whose answer brings what changed): for a page brought up to date only while it
  // is in view.
  bool TellsShown() const { return FTellsShown; }
  void SetTellsShown(bool on);
  bool IsContainer() const override { return true; }

 protected:
  void RenderHtml(TIWRenderContext& ctx) const override;
  bool TracksLooks() const override;
  // Whether it is the page shown is its tab control's.
  std::uint64_t LooksStamp() const override;

 private:
  friend class TIWTabControl;
  std::string FTitle;
  bool FTellsShown = false;
  mutable bool FActive = false;  // set by the tab control while it renders
};

class TIWTabControl : public TIWControl {
 public:
  explicit TIWTabControl(TComponent* owner)
      : TIWControl(owner), FActiveFont(&FTabsSink), FInactiveFont(&FTabsSink) {}
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  // Index into Pages(); an index past the visible pages shows the first visible page.
  int ActivePage() const { return FActivePage; }
  void SetActivePage(int index) { SetLook(FActivePage, index); }
  std::vector<TIWTabPage*> Pages() const;
  // The page shown, as far as the server knows (the browser's choice comes with its events).
  TIWTabPage* ShownPage() const;
  int PageCount() const { return static_cast<int>(Pages().size()); }
  // Tab colours: the chosen tab and the others (clNone keeps the style sheet's).
  TIWFont& ActiveTabFont() { return FActiveFont; }
  TIWFont& InactiveTabFont() { return FInactiveFont; }
  TColor ActiveTabColor() const { return FActiveColor; }
  void SetActiveTabColor(TColor c) { SetLook(FActiveColor, c); }
  TColor InactiveTabColor() const { return FInactiveColor; }
  void SetInactiveTabColor(TColor c) { SetLook(FInactiveColor, c); }
  bool IsContainer() const override { return true; }

 protected:
  void RenderHtml(TIWRenderContext& ctx) const override;
  bool PostsValue() const override { return true; }
  void ApplyValue(const std::vector<std::string>& values) override;
  // "tab": the browser shows a page that tells it (the page came with the event's values).
  bool HandleEvent(std::string_view kind, std::string_view arg) override;
  bool TracksLooks() const override;

 private:
  int EffectiveActive(const std::vector<TIWTabPage*>& pages) const;

  struct TTabsSink final : detail::TChangeSink {
    explicit TTabsSink(TIWTabControl& tabs) : Tabs(tabs) {}
    void Changed() override { Tabs.LooksChanged(); }
    TIWTabControl& Tabs;
  };
  TTabsSink FTabsSink{*this};
  TIWFont FActiveFont;
  TIWFont FInactiveFont;
  TColor FActiveColor = clNone;
  TColor FInactiveColor = clNone;
  int FActivePage = 0;
};
