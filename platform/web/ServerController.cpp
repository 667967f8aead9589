#include "platform/web/ServerController.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>

#include "platform/web/WebAssets.h"
#include "platform/web/http/Csrf.h"
#include "platform/web/http/InternalFiles.h"

namespace {

std::string PageCsp(const std::string& nonce) {
  return "default-src 'self'; script-src 'self' 'nonce-" + nonce +
         "'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; connect-src 'self'; "
         "object-src 'none'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'";
}

void Refresh(THttpResponse& response, int status = 200) {
  response.SetStatus(status);
  response.SetHeader("HX-Refresh", "true");
  response.SetContentType("text/html; charset=utf-8");
}

}  // namespace

TWebServerConfig WithHandlerPool(TWebServerConfig config) {
  if (config.HandlerThreads == 0)
    config.HandlerThreads = std::max(2u, std::thread::hardware_concurrency());
  return config;
}

TIWServer::TIWServer(TWebServerConfig config, TIWFormFactory mainForm)
    : FMainForm(std::move(mainForm)),
      FSessions(config.Session),
      FHttp(WithHandlerPool(std::move(config)),
            [this](const THttpRequest& rq, THttpResponse& rs) { Handle(rq, rs); }) {
  RegisterWebAssets();
}

TIWServer::~TIWServer() {
  FHttp.Stop();
}

void TIWServer::Start() {
  FHttp.Start();
}
std::uint16_t TIWServer::Port() const {
  return FHttp.Port();
}
void TIWServer::Stop() {
  FHttp.Stop();
}
void TIWServer::RunUntilSignal() {
  FHttp.RunUntilSignal();
}

void TIWServer::Handle(const THttpRequest& request, THttpResponse& response) {
  if (gInternalFiles.Serve(request, response)) return;
  const std::string& path = request.Path();
  if (path == TIWApplication::EventPath) {
    if (request.Method() != "POST") {
      SetErrorPage(response, 405);
      response.SetHeader("Allow", "POST");
      return;
    }
    HandleEvent(request, response);
    return;
  }
  if (path == "/" || path == "/index.html") {
    if (request.Method() != "GET" && request.Method() != "HEAD") {
      SetErrorPage(response, 405);
      response.SetHeader("Allow", "GET, HEAD");
      return;
    }
    HandlePage(request, response);
    return;
  }
  SetErrorPage(response, 404);
}

TIWApplication& TIWServer::AppOf(TWebSession& session) {
  if (auto* state = session.StateAs<TIWSessionState>()) return state->App();
  auto app = std::make_unique<TIWApplication>(FMainForm);
  app->SetCsrfToken(session.CsrfToken());
  if (FOnNewSession) FOnNewSession(*app);
  TIWApplication& result = *app;
  session.SetState(std::make_unique<TIWSessionState>(std::move(app)));
  return result;
}

bool TIWServer::Admit(TWebSession& session) {
  if (!FOnRequest) return true;
  {
    std::lock_guard lock(session.RequestMutex());
    auto* state = session.StateAs<TIWSessionState>();
    if (!state || FOnRequest(state->App())) return true;
  }
  FSessions.Remove(session.Id());
  return false;
}

void TIWServer::AfterRequest(TWebSession& session, TIWApplication& app, const THttpRequest& request,
                             THttpResponse& response, bool newSession) {
  if (app.Terminated()) {
    FSessions.Remove(session.Id());
    FSessions.ClearCookie(request, response);
    return;
  }
  // Whether someone is signed in decides what the store may evict: a flood of anonymous
  // page loads never pushes a signed-in user out.
  FSessions.SetSignedIn(session, !app.UserName().empty());
  const bool renewed = app.TakeRenewSessionId() && FSessions.Renew(session);
  if (newSession || renewed) FSessions.SetCookie(session, request, response);
  if (renewed) {
    // The page on screen holds the old token: the browser loads it again with the new one.
    app.SetCsrfToken(session.CsrfToken());
    if (response.Headers().Get("HX-Refresh").empty()) response.SetHeader("HX-Refresh", "true");
  }
}

void TIWServer::HandlePage(const THttpRequest& request, THttpResponse& response) {
  bool isNew = false;
  TWebSessionPtr session = FSessions.FindFromRequest(request);
  if (session && !Admit(*session)) session = nullptr;
  const std::string address = ClientAddress(request, FHttp.Config().TrustedProxies);
  if (!session) {
    TNewSession created = FSessions.CreateFor(address);
    if (created.Refusal == TSessionRefusal::TooManyFromAddress) {
      SetErrorPage(response, 429, "Too many new sessions from your address; try again later.");
      response.SetHeader("Retry-After", std::to_string(created.RetryAfter.count()));
      return;
    }
    session = std::move(created.Session);
    if (!session) {
      SetErrorPage(response, 503, "Too many sessions; try again later.");
      return;
    }
    isNew = true;
  }
  std::lock_guard lock(session->RequestMutex());
  TIWApplication& app = AppOf(*session);
  app.SetClientAddress(address);
  TIWAnswer answer = app.HandlePage();
  response.SetHtml(std::move(answer.Body), answer.Status);
  response.SetHeader("Content-Security-Policy", PageCsp(answer.Nonce));
  AfterRequest(*session, app, request, response, isNew);
}

void TIWServer::HandleEvent(const THttpRequest& request, THttpResponse& response) {
  TWebSessionPtr session = FSessions.FindFromRequest(request);
  if (!session) {
    // Expired or unknown: the page loads again and starts a new session.
    Refresh(response, 403);
    return;
  }
  if (!RequestAllowed(*session, request)) {
    SetErrorPage(response, 403, "The request did not come from this application's page.");
    return;
  }
  if (!Admit(*session)) {
    FSessions.ClearCookie(request, response);
    Refresh(response);
    return;
  }
  TIWEvent event;
  for (const auto& [name, value] : request.FormFields()) {
    if (name == "_form")
      event.FormId = value;
    else if (name == "_ctl")
      event.Control = value;
    else if (name == "_kind")
      event.Kind = value;
    else if (name == "_arg")
      event.Arg = value;
    else if (name != "_csrf")
      event.Values.emplace_back(name, value);
  }
  std::lock_guard lock(session->RequestMutex());
  TIWApplication& app = AppOf(*session);
  app.SetClientAddress(ClientAddress(request, FHttp.Config().TrustedProxies));
  TIWAnswer answer = app.HandleEvent(event);
  if (answer.Kind == TIWAnswer::akReload || app.Terminated()) {
    Refresh(response);
  } else {
    response.SetHtml(std::move(answer.Body), answer.Status);
  }
  AfterRequest(*session, app, request, response, false);
}
