#include "platform/web/detail/FormCycle.h"

#include <functional>

#include "platform/web/detail/Renderer.h"

namespace detail {

namespace {

void ErrorBanner(const TIWAppForm& form, std::string& out, bool oob) {
  THtml h(out);
  h.Open("div").Attr("id", "zam-error").Attr("class", "zam-error").Attr("role", "alert");
  if (oob) h.Attr("hx-swap-oob", "true");
  h.Flag("hidden", form.ErrorMessage().empty()).End().Text(form.ErrorMessage()).Close("div");
}

void Scripts(const TIWAppForm& form, TRenderer& renderer, std::string& out) {
  // The controls' browser-side scripts, registered by element id for the framework script.
  for (int i = 0; i < form.ComponentCount(); ++i) {
    auto* c = dynamic_cast<const TIWControl*>(form.Components(i));
    if (!c) continue;
    for (const auto& [event, script] : c->ScriptEvents().Items()) {
      out += "zam.on(" + JsString(c->HTMLName()) + "," + JsString(LowerCase(event)) +
             ",function(event){" + script + "\n});\n";
    }
  }
}

}  // namespace

std::string TFormCycle::Page(TIWAppForm& form, const std::string& csrf, const std::string& nonce) {
  TRenderer renderer(form);
  std::string out;
  out.reserve(4096);
  THtml h(out);
  out += "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">";
  out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">";
  out +=
      "<meta name=\"htmx-config\" content='{\"allowEval\":false,\"includeIndicatorStyles\":false,"
      "\"historyEnabled\":false,\"selfRequestsOnly\":true,\"inlineScriptNonce\":\"" +
      nonce + "\"}'>";
  h.Open("title").End().Text(form.Title()).Close("title");
  out +=
      "<link rel=\"icon\" href=\"data:,\"><link rel=\"stylesheet\" href=\"/assets/zam-web.css\">";
  out += "<script src=\"/assets/htmx.min.js\"></script>";
  out += "<script src=\"/assets/idiomorph-ext.min.js\"></script>";
  out += "<script src=\"/assets/zam-web.js\"></script>";
  out += "</head>";
  h.Open("body").Attr("hx-ext", "morph");
  if (form.Color() != clNone) h.Attr("style", "background-color:" + ColorToCss(form.Color()) + ";");
  h.End();
  h.Open("div").Attr("id", "zam-lock").Attr("class", "zam-lock").Attr("aria-hidden", "true");
  h.Flag("hidden", !form.LockUntilLoaded()).End().Close("div");
  if (const TIWApplication* app = form.GetWebApplication(); app && !app->ProductName().empty()) {
    h.Open("header").Attr("class", "zam-apphead").End();
    h.Open("span").Attr("class", "zam-product").End().Text(app->ProductName()).Close("span");
    if (!app->UserName().empty())
      h.Open("span")
          .Attr("class", "zam-who")
          .End()
          .Text("Signed in as " + app->UserName())
          .Close("span");
    h.Close("header");
  }
  h.Open("form")
      .Attr("id", "zam-form")
      .Attr("class", "zam-form")
      .Attr("action", TIWApplication::EventPath)
      .Attr("method", "post")
      .Attr("data-lock", form.LockOnSubmit() ? "1" : "0")
      .Attr("hx-sync", "this:queue all")
      .Attr("autocomplete", "off");
  if (form.OnPush()) h.Attr("data-zam-push", TIWApplication::PushPath);
  h.End();
  h.Open("input").Attr("type", "hidden").Attr("name", "_form").Attr("value", form.FormId()).End();
  h.Open("input").Attr("type", "hidden").Attr("name", "_csrf").Attr("value", csrf).End();
  // One landmark holds the whole form, so that nothing of it stands outside a region.
  h.Open("main").Attr("id", "zam-main").Attr("class", "zam-main").End();
  ErrorBanner(form, out, false);
  renderer.RenderChildren(nullptr, out);
  h.Close("main");
  h.Close("form");
  h.Open("script").Attr("nonce", nonce).End();
  Scripts(form, renderer, out);
  h.Close("script");
  out += "</body></html>";
  renderer.MarkAllSent();
  form.FErrorSent = form.ErrorMessage();
  form.FTopLevelHash = renderer.TopLevelHash();
  return out;
}

bool TFormCycle::Changes(TIWAppForm& form, std::string& out) {
  TRenderer renderer(form);
  if (renderer.TopLevelHash() != form.FTopLevelHash) return false;
  if (form.ErrorMessage() != form.FErrorSent) {
    ErrorBanner(form, out, true);
    form.FErrorSent = form.ErrorMessage();
  }
  renderer.Changes(nullptr, out);
  return true;
}

TIWControl* TFormCycle::FindControl(const TIWAppForm& form, std::string_view name) {
  if (name.empty()) return nullptr;
  for (int i = 0; i < form.ComponentCount(); ++i) {
    auto* c = dynamic_cast<TIWControl*>(form.Components(i));
    if (c && SameText(c->HTMLName(), name)) return c;
  }
  return nullptr;
}

void TFormCycle::ApplyValues(TIWAppForm& form, const TIWEvent& event) {
  for (int i = 0; i < form.ComponentCount(); ++i) {
    auto* c = dynamic_cast<TIWControl*>(form.Components(i));
    if (!c || !c->PostsValue() || !c->EffectiveVisible() || !c->EffectiveEnabled()) continue;
    const std::string name = c->HTMLName();
    std::vector<std::string> values;
    for (const auto& [key, value] : event.Values)
      if (key == name) values.push_back(value);
    if (values.empty()) continue;
    c->ApplyValue(values);
    // The browser shows what it posted: nothing to send back for it. A renderer per value,
    // since applying one runs the control's code, which may add or move controls.
    TRenderer(form).RefreshHashes(*c);
  }
}

bool TFormCycle::Dispatch(TIWControl& control, const TIWEvent& event) {
  return control.HandleEvent(event.Kind, event.Arg);
}

}  // namespace detail
