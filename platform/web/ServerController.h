// TIWServer: the web application's server. It owns the HTTP server and the session store,
// gives every new browser session a TIWApplication showing the main form, and routes
// requests: internal files (icons, the framework's scripts), page loads (GET /), events
// (POST /zam/event, with the session's CSRF token and an Origin check) and a page's push
// stream (GET /zam/push, under the same rules; see PushChannel.h). A session's application
// is woken from any thread through its Waker(): a push turn then runs in the session's order.
//
// Requests of one session run one at a time and in the order they came, queued on the
// session (TWebSession::Enqueue): a handler thread never waits for another request of the
// same session, so one client sending many requests at once holds one thread and the
// others go on serving other sessions. Sessions run in parallel on the server's threads. A session
// ends when it expires, when the application calls TIWApplication::Terminate, or when the store
// evicts it; its forms go with it. After each request the store is told whether the application has
// a user (UserName not empty): only sessions without one are evicted to make room, and new sessions
// per client address are limited (TWebSessionConfig), a page load past the limit being answered
// 429.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/web/Application.h"
#include "platform/web/PushChannel.h"
#include "platform/web/http/HealthRoutes.h"
#include "platform/web/http/HttpServer.h"
#include "platform/web/http/SessionStore.h"

// What a session keeps: its application, and its push connection (PushChannel.h).
class TIWSessionState : public TSessionState {
 public:
  explicit TIWSessionState(std::unique_ptr<TIWApplication> app)
      : FPush(std::make_shared<TPushChannel>()), FApp(std::move(app)) {}
  TIWApplication& App() { return *FApp; }
  // Shared with the wake-ups, which may come after the session has gone.
  const std::shared_ptr<TPushChannel>& Push() const { return FPush; }

 private:
  std::shared_ptr<TPushChannel> FPush;  // outlives FApp: the forms' wake-ups point to it
  std::unique_ptr<TIWApplication> FApp;
};

// `config` with a handler pool when it asks for none (HandlerThreads 0): max(2, cores)
// threads. Forms' handlers may take tens of milliseconds (a password hash at sign-in, the
// first render of a large form); on the event loops they would stall every other
// connection of their loop, icons and quick events included. An application that runs
// THttpServer itself in front of a TIWServer passes its config through this too.
TWebServerConfig WithHandlerPool(TWebServerConfig config);

class TIWServer {
 public:
  // mainForm empty: the registered main form (MainFormFactory()) at the time a session
  // starts. The server runs handlers on a pool (WithHandlerPool): HandlerThreads 0 means
  // the default size here, not "on the event loops".
  explicit TIWServer(TWebServerConfig config, TIWFormFactory mainForm = {});
  ~TIWServer();
  TIWServer(const TIWServer&) = delete;
  TIWServer& operator=(const TIWServer&) = delete;

  // Called with each new session's application before its first form is made (e.g. to
  // set up per-session data). Set before Start.
  void SetOnNewSession(std::function<void(TIWApplication&)> handler) {
    FOnNewSession = std::move(handler);
  }

  // Called before each page load and event of a session that already has its application,
  // in that request's own turn (after the session's earlier requests have ended, under the
  // session's request lock, with nothing in between): what an earlier request changed, such
  // as a password, is seen before this one reaches its forms. False ends the session before the
  // request reaches its forms (an event is answered with a reload, a page load with a new session's
  // page). For sign-ins that stop holding: a changed password, a disabled user. Set before Start.
  void SetOnRequest(std::function<bool(TIWApplication&)> handler) {
    FOnRequest = std::move(handler);
  }

  void Start();
  std::uint16_t Port() const;
  void Stop();
  // Blocks until SIGINT or SIGTERM, then stops.
  void RunUntilSignal();

  TWebSessionStore& Sessions() { return FSessions; }
  // /healthz and /readyz (answered when TWebServerConfig::HealthChecks is set): the
  // application gives it its readiness probe before Start.
  THealthRoutes& Health() { return FHealth; }
  // Told of every answer (a request log, metrics; see THttpServer::SetObserver). Set before
  // Start.
  void SetObserver(THttpObserver observer) { FHttp.SetObserver(std::move(observer)); }
  // From now on no session is started (a page load that would start one is answered 503
  // with Retry-After) and /readyz answers 503; the sessions that exist go on being served.
  // See Drain.h for the whole drain.
  void BeginDrain() { FHealth.SetDraining(); }
  bool Draining() const { return FHealth.Draining(); }
  // Answers one request as the HTTP server does: `respond` is called once, at once or, when
  // the session is busy with an earlier request, later on the thread that runs it.
  void HandleAsync(THttpRequest request, THttpResponder respond);
  // HandleAsync waiting for the answer (for tests and benchmarks).
  void Handle(const THttpRequest& request, THttpResponse& response);

 private:
  using TRequestPtr = std::shared_ptr<const THttpRequest>;
  // Runs `work` in the session's order; see TWebSession::Enqueue.
  void InOrder(const TWebSessionPtr& session, TWebSession::TWork work);
  void RunTurns(const TWebSessionPtr& session, TWebSession::TWork work);
  // fresh: start a new session whatever the request's cookie names.
  void HandlePage(const TRequestPtr& request, const THttpResponder& respond, bool fresh = false);
  void HandleEvent(const TRequestPtr& request, const THttpResponder& respond);
  // GET PushPath: the session's event stream (PushChannel.h), under the events' rules.
  void HandlePushStream(const THttpRequest& request, const THttpResponder& respond);
  // From any thread: a push turn for the session soon, unless one is scheduled already.
  void Wake(const std::weak_ptr<TWebSession>& session);
  void PushTurn(const TWebSessionPtr& session);
  // The turns of a request in its session's queue.
  void PageTurn(const TWebSessionPtr& session, bool isNew, const TRequestPtr& request,
                const THttpResponder& respond);
  void EventTurn(const TWebSessionPtr& session, const TRequestPtr& request,
                 const THttpResponder& respond);
  TIWApplication& AppOf(const TWebSessionPtr& session);
  // Under the session's request lock. False when OnRequest ends the session (the caller
  // removes it from the store after unlocking).
  bool AdmitLocked(TWebSession& session);
  void AfterRequest(TWebSession& session, TIWApplication& app, const THttpRequest& request,
                    THttpResponse& response, bool newSession);

  TIWFormFactory FMainForm;
  // Cleared first when the server goes, so that a late wake-up schedules nothing.
  std::shared_ptr<std::atomic<bool>> FAlive = std::make_shared<std::atomic<bool>>(true);
  std::function<void(TIWApplication&)> FOnNewSession;
  std::function<bool(TIWApplication&)> FOnRequest;
  TWebSessionStore FSessions;
  THealthRoutes FHealth;
  THttpServer FHttp;
};

using TIWServerController = TIWServer;
