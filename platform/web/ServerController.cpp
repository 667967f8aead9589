#include "platform/web/ServerController.h"

#include <algorithm>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "platform/rtl/Heap.h"
#include "platform/web/WebAssets.h"
#include "platform/web/http/Csrf.h"
#include "platform/web/http/EventStream.h"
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
            THttpAsyncHandler([this](THttpRequest rq, THttpResponder respond) {
              HandleAsync(std::move(rq), std::move(respond));
            })) {
  RegisterWebAssets();
  // Icons, scripts, their 304s and the health checks are answered on the network thread: the
  // hand-off to the handler pool and back would cost more than the answer itself.
  FHttp.SetStaticAnswers([this](const THttpRequest& request, THttpResponse& response) {
    if (FHttp.Config().HealthChecks && FHealth.Answer(request, response)) return true;
    return gInternalFiles.Serve(request, response, FHttp.Config().Gzip);
  });
}

TIWServer::~TIWServer() {
  FAlive->store(false);
  FHttp.Stop();
  FHealth.Stop();
}

void TIWServer::Start() {
  KeepLargeBlocksMapped();
  if (FHttp.Config().HealthChecks) FHealth.Start();
  FHttp.Start();
}
std::uint16_t TIWServer::Port() const {
  return FHttp.Port();
}
void TIWServer::Stop() {
  FHttp.Stop();
  FHealth.Stop();
}
void TIWServer::RunUntilSignal() {
  FHttp.RunUntilSignal();
}

void TIWServer::Handle(const THttpRequest& request, THttpResponse& response) {
  std::promise<THttpResponse> answer;
  std::future<THttpResponse> answered = answer.get_future();
  auto once = std::make_shared<std::once_flag>();
  THttpResponder respond;
  respond.Send = [&answer, once](THttpResponse r) {
    std::call_once(*once, [&] { answer.set_value(std::move(r)); });
  };
  respond.Fail = [&answer, once](std::exception_ptr error) {
    std::call_once(*once, [&] { answer.set_exception(error); });
  };
  HandleAsync(request, respond);
  response = answered.get();
}

void TIWServer::HandleAsync(THttpRequest request, THttpResponder respond) {
  THttpResponse response;
  if (gInternalFiles.Serve(request, response, FHttp.Config().Gzip))
    return respond.Send(std::move(response));
  const std::string& path = request.Path();
  if (path == TIWApplication::EventPath) {
    if (request.Method() != "POST") {
      SetErrorPage(response, 405);
      response.SetHeader("Allow", "POST");
      return respond.Send(std::move(response));
    }
    return HandleEvent(std::make_shared<const THttpRequest>(std::move(request)), respond);
  }
  if (path == TIWApplication::PushPath) {
    if (request.Method() != "GET") {
      SetErrorPage(response, 405);
      response.SetHeader("Allow", "GET");
      return respond.Send(std::move(response));
    }
    return HandlePushStream(request, respond);
  }
  if (path == "/" || path == "/index.html") {
    if (request.Method() != "GET" && request.Method() != "HEAD") {
      SetErrorPage(response, 405);
      response.SetHeader("Allow", "GET, HEAD");
      return respond.Send(std::move(response));
    }
    return HandlePage(std::make_shared<const THttpRequest>(std::move(request)), respond);
  }
  SetErrorPage(response, 404);
  respond.Send(std::move(response));
}

void TIWServer::InOrder(const TWebSessionPtr& session, TWebSession::TWork work) {
  if (TWebSession::TWork now = session->Enqueue(std::move(work))) RunTurns(session, std::move(now));
}

void TIWServer::RunTurns(const TWebSessionPtr& session, TWebSession::TWork work) {
  for (;;) {
    work();
    TWebSession::TWork next = session->Next();
    if (!next) return;
    // The session's next request goes to the back of the pool's queue rather than running
    // here at once, so that a session with a long queue takes its turn with the others.
    if (FHttp.Post([this, session, next]() { RunTurns(session, next); })) return;
    work = std::move(next);
  }
}

TIWApplication& TIWServer::AppOf(const TWebSessionPtr& ptr) {
  TWebSession& session = *ptr;
  if (auto* state = session.StateAs<TIWSessionState>()) return state->App();
  auto app = std::make_unique<TIWApplication>(FMainForm);
  app->SetCsrfToken(session.CsrfToken());
  std::weak_ptr<TWebSession> weak = ptr;
  app->SetWaker([this, alive = FAlive, weak] {
    if (alive->load()) Wake(weak);
  });
  if (FOnNewSession) FOnNewSession(*app);
  TIWApplication& result = *app;
  session.SetState(std::make_unique<TIWSessionState>(std::move(app)));
  return result;
}

bool TIWServer::AdmitLocked(TWebSession& session) {
  if (!FOnRequest) return true;
  auto* state = session.StateAs<TIWSessionState>();
  return !state || FOnRequest(state->App());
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

void TIWServer::HandlePage(const TRequestPtr& request, const THttpResponder& respond, bool fresh) {
  TWebSessionPtr session = fresh ? nullptr : FSessions.FindFromRequest(*request);
  bool isNew = false;
  if (!session) {
    THttpResponse response;
    if (Draining()) {
      // Short and plain: a proxy in front may show it as is, or try another instance.
      response.SetStatus(503);
      response.SetContentType("text/plain; charset=utf-8");
      response.SetHeader("Retry-After", "5");
      response.SetBody("This server is shutting down. Try again in a moment.\n");
      return respond.Send(std::move(response));
    }
    const std::string address = ClientAddress(*request, FHttp.Config().TrustedProxies);
    TNewSession created = FSessions.CreateFor(address);
    if (created.Refusal == TSessionRefusal::TooManyFromAddress) {
      SetErrorPage(response, 429, "Too many new sessions from your address; try again later.");
      response.SetHeader("Retry-After", std::to_string(created.RetryAfter.count()));
      return respond.Send(std::move(response));
    }
    session = std::move(created.Session);
    if (!session) {
      SetErrorPage(response, 503, "Too many sessions; try again later.");
      return respond.Send(std::move(response));
    }
    isNew = true;
  }
  InOrder(session, [this, session, isNew, request, respond] {
    try {
      PageTurn(session, isNew, request, respond);
    } catch (...) {
      respond.Fail(std::current_exception());
    }
  });
}

void TIWServer::PageTurn(const TWebSessionPtr& session, bool isNew, const TRequestPtr& request,
                         const THttpResponder& respond) {
  std::unique_lock lock(session->RequestMutex());
  if (!isNew && !AdmitLocked(*session)) {
    // The sign-in no longer holds: this page load starts a new session, which nothing else
    // can hold yet, so its turn comes at once (on this thread).
    lock.unlock();
    FSessions.Remove(session->Id());
    HandlePage(request, respond, true);
    return;
  }
  THttpResponse response;
  TIWApplication& app = AppOf(session);
  app.SetClientAddress(ClientAddress(*request, FHttp.Config().TrustedProxies));
  TIWAnswer answer = app.HandlePage();
  response.SetHtml(std::move(answer.Body), answer.Status);
  response.SetHeader("Content-Security-Policy", PageCsp(answer.Nonce));
  AfterRequest(*session, app, *request, response, isNew);
  lock.unlock();
  respond.Send(std::move(response));
}

void TIWServer::HandleEvent(const TRequestPtr& request, const THttpResponder& respond) {
  TWebSessionPtr session = FSessions.FindFromRequest(*request);
  if (!session) {
    // Expired or unknown: the page loads again and starts a new session.
    THttpResponse response;
    Refresh(response, 403);
    return respond.Send(std::move(response));
  }
  InOrder(session, [this, session, request, respond] {
    try {
      EventTurn(session, request, respond);
    } catch (...) {
      respond.Fail(std::current_exception());
    }
  });
}

void TIWServer::EventTurn(const TWebSessionPtr& session, const TRequestPtr& request,
                          const THttpResponder& respond) {
  THttpResponse response;
  // Checked in the request's turn: an earlier request of the session may have renewed the
  // token (a sign-in), and the page that sent this one then holds a token worth nothing.
  if (!RequestAllowed(*session, *request)) {
    SetErrorPage(response, 403, "The request did not come from this application's page.");
    return respond.Send(std::move(response));
  }
  std::unique_lock lock(session->RequestMutex());
  if (!AdmitLocked(*session)) {
    lock.unlock();
    FSessions.Remove(session->Id());
    FSessions.ClearCookie(*request, response);
    Refresh(response);
    return respond.Send(std::move(response));
  }
  const TIWEvent event = DecodeEvent(request->FormFields());
  TIWApplication& app = AppOf(session);
  app.SetClientAddress(ClientAddress(*request, FHttp.Config().TrustedProxies));
  TIWAnswer answer = app.HandleEvent(event);
  if (answer.Kind == TIWAnswer::akReload || app.Terminated()) {
    Refresh(response);
  } else {
    response.SetHtml(std::move(answer.Body), answer.Status);
  }
  AfterRequest(*session, app, *request, response, false);
  lock.unlock();
  respond.Send(std::move(response));
}

// --- Pushes ---------------------------------------------------------------------------------

void TIWServer::HandlePushStream(const THttpRequest& request, const THttpResponder& respond) {
  THttpResponse response;
  TWebSessionPtr session = FSessions.FindFromRequest(request);
  // A page cannot set headers on an event stream: the token comes in the query. Any answer but
  // a stream stops the browser from trying again (the page loads again on its next event).
  if (!session || !StreamAllowed(*session, request)) {
    SetErrorPage(response, 403, "The request did not come from this application's page.");
    return respond.Send(std::move(response));
  }
  // Read without the request lock: the state is set once, in the session's first turn, and a
  // page that opens a stream was the answer of a later one.
  auto* state = session->StateAs<TIWSessionState>();
  std::shared_ptr<TPushChannel> channel = state ? state->Push() : nullptr;
  if (!channel) {
    SetErrorPage(response, 409, "The page has not been loaded in this session.");
    return respond.Send(std::move(response));
  }
  auto stream = std::make_shared<THttpEventStream>();
  response.SetContentType("text/event-stream; charset=utf-8");
  response.SetHeader("X-Accel-Buffering", "no");
  response.SetEventStream(stream);
  respond.Send(std::move(response));
  channel->Open(stream);
  // What changed while no page listened (push turns wait for one) is worked out now.
  Wake(session);
}

void TIWServer::Wake(const std::weak_ptr<TWebSession>& weak) {
  TWebSessionPtr session = weak.lock();
  if (!session) return;
  // Read without the request lock: the state is set once, before the first form exists, and
  // only a form of the session wakes it.
  auto* state = session->StateAs<TIWSessionState>();
  if (!state || !state->Push()->Ask()) return;
  // Never on the waking thread: it may hold the locks of the data that changed.
  const bool posted =
      FHttp.Post([this, session] { InOrder(session, [this, session] { PushTurn(session); }); });
  if (!posted) state->Push()->Begin();
}

void TIWServer::PushTurn(const TWebSessionPtr& session) {
  std::unique_lock lock(session->RequestMutex());
  auto* state = session->StateAs<TIWSessionState>();
  if (!state) return;
  state->Push()->Begin();
  // Nobody to tell: the turn runs when a page opens its stream.
  if (!state->Push()->Connected()) return;
  // A sign-in that no longer holds is ended by the page's next request.
  if (!AdmitLocked(*session)) return;
  TIWApplication& app = state->App();
  bool tell = false;
  try {
    tell = app.HandlePush();
  } catch (const std::exception&) {
    // The page's next event shows what is wrong; a push has nobody to answer.
    tell = true;
  }
  std::shared_ptr<TPushChannel> channel = state->Push();
  lock.unlock();
  if (tell) channel->Nudge();
}
