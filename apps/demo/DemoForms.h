// Small helpers the demo's forms share: making named controls and the banner.
#pragma once

#include "platform/web/MakeControl.h"
#include "platform/web/Web.h"

// The demo's name in titles and banners.
inline constexpr const char* kDemoTitle = "Norvel IW Security demo";

// The banner colour of the package's forms.
inline constexpr TColor kDemoBannerColor = 16311509;
// Colours of secondary text and of refusals, dark enough to read on white.
inline constexpr TColor kDemoNoteColor = 0x595959;
inline constexpr TColor kDemoRefusalColor = 0x0000B4;

inline TIWLabel* DemoText(TIWAppForm* form, const char* name, TIWControl* parent,
                          const std::string& text) {
  TIWLabel* l = MakeControl<TIWLabel>(form, name, parent);
  l->SetCaption(text);
  return l;
}

// A top-aligned banner region (rgBanner) with a bold title label (lbTitle), the form's heading.
inline TIWRegion* DemoBanner(TIWAppForm* form, TIWLabel*& title, const std::string& text) {
  TIWRegion* banner = MakeControl<TIWRegion>(form, "rgBanner", nullptr);
  banner->SetAlign(alTop);
  banner->SetColor(kDemoBannerColor);
  banner->SetLayout(rlHorizontal);
  title = DemoText(form, "lbTitle", banner, text);
  title->Font().SetBold(true);
  title->SetHeadingLevel(1);
  return banner;
}
