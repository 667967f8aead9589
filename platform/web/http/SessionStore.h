#pragma once
// Browser sessions: unguessable ids carried in a cookie, a CSRF token each, idle and absolute
// expiry, and a bound on how many live at once.
//
// Thread safety: TWebSessionStore may be used from any thread. A TWebSession is shared
// (std::shared_ptr): the store drops its reference when the session expires, is evicted or
// removed, and a request that still holds it finishes safely. The upper layer locks
// RequestMutex() for the whole of a request so that one session runs one request at a time;
// State() belongs to whoever holds that lock.

#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/web/http/HttpTypes.h"
#include "platform/web/http/WebServerConfig.h"

// What the upper layer keeps per session (its application object and forms). Owned by the
// session and destroyed with it.
class TSessionState {
 public:
  virtual ~TSessionState() = default;
};

using TWebClock = std::function<std::chrono::steady_clock::time_point()>;

class TWebSessionStore;

class TWebSession {
 public:
  TWebSession(const TWebSession&) = delete;
  TWebSession& operator=(const TWebSession&) = delete;

  // The current id (22 characters, base64url of 128 random bits). Changes on Renew.
  std::string Id() const;
  // The CSRF token (22 characters, base64url of 128 random bits); stays for the session's life.
  const std::string& CsrfToken() const { return FCsrfToken; }
  // True when the request carries this session's CSRF token, in the form field "_csrf" or the
  // header "X-CSRF-Token". Compared in constant time.
  bool CheckCsrf(const THttpRequest& request) const;

  // Held by the framework for the whole of one request of this session.
  std::mutex& RequestMutex() { return FRequestMutex; }

  // The upper layer's state; null until it sets one. Access under RequestMutex().
  TSessionState* State() const { return FState.get(); }
  void SetState(std::unique_ptr<TSessionState> state) { FState = std::move(state); }
  template <class T>
  T* StateAs() const {
    return dynamic_cast<T*>(FState.get());
  }

  std::chrono::steady_clock::time_point CreatedAt() const { return FCreatedAt; }

 private:
  friend class TWebSessionStore;
  struct TPrivate {};

 public:
  // Only TWebSessionStore makes sessions (the tag type is private); public for make_shared.
  TWebSession(TPrivate, std::string id, std::string csrf,
              std::chrono::steady_clock::time_point now);

 private:
  mutable std::mutex FIdMutex;  // guards FId against Renew
  std::string FId;
  const std::string FCsrfToken;
  const std::chrono::steady_clock::time_point FCreatedAt;
  std::chrono::steady_clock::time_point FLastUsed;  // guarded by the store's mutex
  std::mutex FRequestMutex;
  std::unique_ptr<TSessionState> FState;
};

using TWebSessionPtr = std::shared_ptr<TWebSession>;

class TWebSessionStore {
 public:
  explicit TWebSessionStore(TWebSessionConfig config = {});
  ~TWebSessionStore();
  TWebSessionStore(const TWebSessionStore&) = delete;
  TWebSessionStore& operator=(const TWebSessionStore&) = delete;

  const TWebSessionConfig& Config() const { return FConfig; }
  // Replaces the clock (tests move time with it). Call before the store is shared.
  void SetClock(TWebClock clock);

  // A new session, or null when the bound is reached and every session is in use.
  TWebSessionPtr Create();
  // The live session of that id, or null (unknown, expired). Counts as a use of it.
  TWebSessionPtr Find(std::string_view id);
  // The session named by the request's session cookie, or null.
  TWebSessionPtr FindFromRequest(const THttpRequest& request);
  // Gives the session a new id, keeping its state and CSRF token; the old id finds nothing
  // from now on. Call on sign-in (against session fixation) and set the cookie again.
  // Returns false when the session is no longer in the store.
  bool Renew(TWebSession& session);
  void Remove(std::string_view id);
  // Drops every expired session. Find and Create already drop expired sessions a few at a
  // time, so this is only for an application that wants memory back on a timer.
  void Sweep();
  std::size_t Count() const;

  // Sets the session cookie: HttpOnly, SameSite=Strict, Path=/, Secure when the request came
  // over https.
  void SetCookie(const TWebSession& session, const THttpRequest& request,
                 THttpResponse& response) const;
  // Tells the browser to forget the session cookie.
  void ClearCookie(const THttpRequest& request, THttpResponse& response) const;

 private:
  using TLru = std::list<TWebSessionPtr>;  // least recently used first

  std::chrono::steady_clock::time_point Now() const;
  bool ExpiredLocked(const TWebSession& s, std::chrono::steady_clock::time_point now) const;
  void EraseLocked(TLru::iterator it, std::vector<TWebSessionPtr>& dropped);
  void SweepLocked(std::chrono::steady_clock::time_point now, std::size_t budget,
                   std::vector<TWebSessionPtr>& dropped);
  std::string NewIdLocked() const;

  const TWebSessionConfig FConfig;
  TWebClock FClock;
  mutable std::mutex FMutex;
  TLru FLru;                                              // guarded by FMutex
  std::unordered_map<std::string, TLru::iterator> FById;  // guarded by FMutex
};
