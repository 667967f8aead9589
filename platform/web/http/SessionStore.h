#pragma once
// Browser sessions: unguessable ids carried in a cookie, a CSRF token each, idle and absolute
// expiry, and a bound on how many live at once.
//
// Sessions are anonymous until the upper layer says someone signed in (SetSignedIn). The
// anonymous ones have a bound of their own and are the only ones evicted to make room, and
// each client address may start only so many per time window: a flood of page loads cannot
// push out the sessions of people who are signed in.
//
// Thread safety: TWebSessionStore may be used from any thread. A TWebSession is shared
// (std::shared_ptr): the store drops its reference when the session expires, is evicted or
// removed, and a request that still holds it finishes safely. The upper layer queues each
// request of a session on it (Enqueue/Next), so that one session runs one request at a time
// and holds at most one thread, and locks RequestMutex() for the whole of a request; State()
// belongs to whoever holds that lock.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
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
  // The CSRF token (22 characters, base64url of 128 random bits). Changes on Renew with the
  // id: a token read before a sign-in is worth nothing after it.
  std::string CsrfToken() const;
  // True when the request carries this session's CSRF token, in the form field "_csrf" or the
  // header "X-CSRF-Token". Compared in constant time.
  bool CheckCsrf(const THttpRequest& request) const;

  // Held by the framework for the whole of one request of this session.
  std::mutex& RequestMutex() { return FRequestMutex; }

  // The session's requests in order, one at a time, without a thread ever waiting for
  // another request of the same session: a client sending many at once over many
  // connections then holds one handler thread, not all of them.
  // Enqueue returns `work` itself when nothing of the session runs: the caller runs it now
  // and calls Next when it has ended. Otherwise it keeps `work` behind the ones queued
  // already and returns an empty function: whoever runs the session's current work runs it
  // later. Next hands out the following work, or returns an empty function when none is
  // left, and the session is idle again.
  using TWork = std::function<void()>;
  TWork Enqueue(TWork work);
  TWork Next();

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
  mutable std::mutex FIdMutex;  // guards FId and FCsrfToken against Renew
  std::string FId;
  std::string FCsrfToken;
  const std::chrono::steady_clock::time_point FCreatedAt;
  std::chrono::steady_clock::time_point FLastUsed;  // guarded by the store's mutex
  bool FSignedIn = false;                           // guarded by the store's mutex
  std::mutex FRequestMutex;
  std::unique_ptr<TSessionState> FState;
  std::mutex FQueueMutex;
  bool FRunning = false;     // guarded by FQueueMutex
  std::deque<TWork> FQueue;  // guarded by FQueueMutex
};

using TWebSessionPtr = std::shared_ptr<TWebSession>;

// Why TWebSessionStore::CreateFor made no session.
enum class TSessionRefusal {
  None,
  // The bound is reached and no anonymous session may be evicted: answer 503.
  Full,
  // The client address started NewSessionsPerAddress sessions already in the window:
  // answer 429 with Retry-After.
  TooManyFromAddress,
};

struct TNewSession {
  TWebSessionPtr Session;  // null when refused
  TSessionRefusal Refusal = TSessionRefusal::None;
  // TooManyFromAddress: when the address may try again (at least one second).
  std::chrono::seconds RetryAfter{0};
};

class TWebSessionStore {
 public:
  explicit TWebSessionStore(TWebSessionConfig config = {});
  ~TWebSessionStore();
  TWebSessionStore(const TWebSessionStore&) = delete;
  TWebSessionStore& operator=(const TWebSessionStore&) = delete;

  const TWebSessionConfig& Config() const { return FConfig; }
  // Replaces the clock (tests move time with it). Call before the store is shared.
  void SetClock(TWebClock clock);

  // A new (anonymous) session for a browser at clientAddress (see ClientAddress in Csrf.h),
  // or why there is none. At the bound it evicts the least recently used anonymous session
  // that no request holds; a signed-in one is never evicted for it. An empty address is not
  // limited per address.
  TNewSession CreateFor(std::string_view clientAddress);
  // CreateFor without an address: a new session, or null when the bound is reached and no
  // anonymous session may be evicted.
  TWebSessionPtr Create();
  // Says whether someone is signed in on the session; the framework calls it after every
  // request with whether the application has a user. Returns false when the session is no
  // longer in the store.
  bool SetSignedIn(TWebSession& session, bool signedIn);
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
  // Live sessions nobody is signed in on.
  std::size_t AnonymousCount() const;

  // Sets the session cookie: HttpOnly, SameSite=Strict, Path=/, Secure when the request came
  // over https.
  void SetCookie(const TWebSession& session, const THttpRequest& request,
                 THttpResponse& response) const;
  // Tells the browser to forget the session cookie.
  void ClearCookie(const THttpRequest& request, THttpResponse& response) const;

 private:
  using TLru = std::list<TWebSessionPtr>;  // least recently used first
  using TClockPoint = std::chrono::steady_clock::time_point;
  using TAddressCounts = std::unordered_map<std::string, std::uint32_t>;

  TClockPoint Now() const;
  TLru& ListOf(const TWebSession& s) { return s.FSignedIn ? FSigned : FAnonymous; }
  bool ExpiredLocked(const TWebSession& s, TClockPoint now) const;
  void EraseLocked(TLru::iterator it, std::vector<TWebSessionPtr>& dropped);
  void SweepLocked(TClockPoint now, std::size_t budget, std::vector<TWebSessionPtr>& dropped);
  std::string NewIdLocked() const;
  // Moves the address windows on to `now`; a map that leaves goes to `old`, to be freed
  // outside the lock. Then how long the address has to wait, or 0 when it may start one.
  std::chrono::seconds AddressWaitLocked(const std::string& key, TClockPoint now,
                                         TAddressCounts& old);

  const TWebSessionConfig FConfig;
  TWebClock FClock;
  mutable std::mutex FMutex;
  TLru FAnonymous;                                        // guarded by FMutex
  TLru FSigned;                                           // guarded by FMutex
  std::unordered_map<std::string, TLru::iterator> FById;  // guarded by FMutex
  // Sessions started per address in the current and in the previous window; the count that
  // decides is the current one plus the previous one weighted by how much of it still lies
  // within NewSessionWindow of now (a sliding window at two counters per address).
  TAddressCounts FStartedNow;     // guarded by FMutex
  TAddressCounts FStartedBefore;  // guarded by FMutex
  TClockPoint FWindowStart{};     // guarded by FMutex
};
