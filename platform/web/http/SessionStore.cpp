#include "platform/web/http/SessionStore.h"

#include <arpa/inet.h>
#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/web/http/RandomToken.h"

namespace {

constexpr std::size_t kRandomBytes = 16;  // 128 bits
// How many expired sessions one Find or Create drops at most, so no request pays for a
// long quiet spell; the rest go on later calls.
constexpr std::size_t kSweepBudget = 16;
// How far from the least recently used end Create looks for a session it may evict.
constexpr std::size_t kEvictScan = 32;

// Addresses counted in one window at most. Past it a new address is not counted (and not
// limited): many thousands of addresses defeat a per-address limit anyway, and the bound on
// anonymous sessions still holds; the map must not grow without end under such a flood.
constexpr std::size_t kMaxCountedAddresses = 100000;

// The key an address is counted under: an IPv4 address as it is, an IPv6 one by its /64
// (a subscriber usually has a whole /64 to pick addresses from), an IPv4-mapped IPv6 address
// as the IPv4 address. Text that is no address counts as itself.
std::string AddressKey(std::string_view address) {
  const std::string text(address);
  unsigned char bytes[16];
  if (inet_pton(AF_INET, text.c_str(), bytes) == 1) return text;
  if (inet_pton(AF_INET6, text.c_str(), bytes) != 1) return text;
  char out[INET6_ADDRSTRLEN];
  static constexpr unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::memcmp(bytes, kMapped, sizeof kMapped) == 0)
    return inet_ntop(AF_INET, bytes + 12, out, sizeof out) ? out : text;
  std::memset(bytes + 8, 0, 8);
  return inet_ntop(AF_INET6, bytes, out, sizeof out) ? std::string(out) + "/64" : text;
}

}  // namespace

TWebSession::TWebSession(TPrivate, std::string id, std::string csrf,
                         std::chrono::steady_clock::time_point now)
    : FId(std::move(id)), FCsrfToken(std::move(csrf)), FCreatedAt(now), FLastUsed(now) {}

std::string TWebSession::Id() const {
  std::lock_guard lock(FIdMutex);
  return FId;
}

TWebSessionStore::TWebSessionStore(TWebSessionConfig config)
    : FConfig(std::move(config)), FClock([] { return std::chrono::steady_clock::now(); }) {
  if (sodium_init() < 0) throw std::runtime_error("TWebSessionStore: libsodium failed to start");
}

TWebSessionStore::~TWebSessionStore() = default;

void TWebSessionStore::SetClock(TWebClock clock) {
  std::lock_guard lock(FMutex);
  FClock = std::move(clock);
}

std::chrono::steady_clock::time_point TWebSessionStore::Now() const {
  return FClock();
}

bool TWebSessionStore::ExpiredLocked(const TWebSession& s, TClockPoint now) const {
  return now - s.FLastUsed >= FConfig.IdleTimeout || now - s.FCreatedAt >= FConfig.AbsoluteTimeout;
}

void TWebSessionStore::EraseLocked(TLru::iterator it, std::vector<TWebSessionPtr>& dropped) {
  TLru& list = ListOf(**it);
  {
    std::lock_guard idLock((*it)->FIdMutex);
    FById.erase((*it)->FId);
  }
  dropped.push_back(std::move(*it));
  list.erase(it);
}

void TWebSessionStore::SweepLocked(TClockPoint now, std::size_t budget,
                                   std::vector<TWebSessionPtr>& dropped) {
  // Each list is ordered by last use, so its idle-expired sessions are all at its front.
  for (TLru* list : {&FAnonymous, &FSigned})
    while (budget > 0 && !list->empty() && ExpiredLocked(*list->front(), now)) {
      EraseLocked(list->begin(), dropped);
      --budget;
    }
}

std::string TWebSessionStore::NewIdLocked() const {
  // 128 random bits do not collide in practice; the loop makes it certain.
  for (;;) {
    std::string id = RandomToken(kRandomBytes);
    if (!FById.contains(id)) return id;
  }
}

std::chrono::seconds TWebSessionStore::AddressWaitLocked(const std::string& key, TClockPoint now,
                                                         TAddressCounts& old) {
  const auto window = std::chrono::duration_cast<TClockPoint::duration>(FConfig.NewSessionWindow);
  if (window <= TClockPoint::duration::zero()) return std::chrono::seconds(0);
  if (now - FWindowStart >= 2 * window) {
    old = std::move(FStartedBefore);
    FStartedBefore.clear();
    FStartedNow.clear();
    FWindowStart = now;
  } else if (now - FWindowStart >= window) {
    old = std::move(FStartedBefore);
    FStartedBefore = std::move(FStartedNow);
    FStartedNow.clear();
    FWindowStart += window;
  }
  const auto lookUp = [&key](const TAddressCounts& counts) -> double {
    auto it = counts.find(key);
    return it == counts.end() ? 0.0 : it->second;
  };
  const double current = lookUp(FStartedNow), before = lookUp(FStartedBefore);
  const double limit = static_cast<double>(FConfig.NewSessionsPerAddress);
  const double w = std::chrono::duration<double>(window).count();
  const double elapsed = std::chrono::duration<double>(now - FWindowStart).count();
  if (current + before * (1.0 - elapsed / w) < limit) return std::chrono::seconds(0);
  // When the weight of the previous window has fallen far enough, or else when the current
  // window has become the previous one and has fallen far enough itself.
  double wait;
  if (current < limit && before > 0)
    wait = w * (1.0 - (limit - current) / before) - elapsed;
  else
    wait = w - elapsed + w * (1.0 - limit / current);
  return std::chrono::seconds(std::max<long long>(1, static_cast<long long>(wait) + 1));
}

TNewSession TWebSessionStore::CreateFor(std::string_view clientAddress) {
  // Sessions leave the store in `dropped` and are destroyed after the lock is released:
  // their state (forms) may take a while to tear down. So do the counts of a past window.
  std::vector<TWebSessionPtr> dropped;
  TAddressCounts oldCounts;
  std::lock_guard lock(FMutex);
  auto now = Now();
  SweepLocked(now, kSweepBudget, dropped);

  std::string key;
  if (!clientAddress.empty() && FConfig.NewSessionsPerAddress > 0) {
    key = AddressKey(clientAddress);
    const auto wait = AddressWaitLocked(key, now, oldCounts);
    if (wait.count() > 0) return {nullptr, TSessionRefusal::TooManyFromAddress, wait};
  }

  const std::size_t anonymousBound = std::min(FConfig.MaxAnonymousSessions, FConfig.MaxSessions);
  if (FAnonymous.size() >= anonymousBound ||
      FAnonymous.size() + FSigned.size() >= FConfig.MaxSessions) {
    // Room is only ever made among the anonymous sessions. use_count() == 1 under FMutex:
    // only the store holds it, so no request is using it, and no one can take a new
    // reference without FMutex.
    auto it = FAnonymous.begin();
    for (std::size_t n = 0; it != FAnonymous.end() && n < kEvictScan; ++it, ++n)
      if (it->use_count() == 1) break;
    if (it == FAnonymous.end() || it->use_count() != 1) return {nullptr, TSessionRefusal::Full, {}};
    EraseLocked(it, dropped);
  }
  auto session = std::make_shared<TWebSession>(TWebSession::TPrivate{}, NewIdLocked(),
                                               RandomToken(kRandomBytes), now);
  FAnonymous.push_back(session);
  FById.emplace(session->FId, std::prev(FAnonymous.end()));
  if (!key.empty()) {
    auto counted = FStartedNow.find(key);
    if (counted != FStartedNow.end())
      ++counted->second;
    else if (FStartedNow.size() < kMaxCountedAddresses)
      FStartedNow.emplace(std::move(key), 1);
  }
  return {std::move(session), TSessionRefusal::None, {}};
}

TWebSessionPtr TWebSessionStore::Create() {
  return CreateFor({}).Session;
}

bool TWebSessionStore::SetSignedIn(TWebSession& session, bool signedIn) {
  std::lock_guard lock(FMutex);
  std::lock_guard idLock(session.FIdMutex);
  auto found = FById.find(session.FId);
  if (found == FById.end() || found->second->get() != &session) return false;
  if (session.FSignedIn == signedIn) return true;
  TLru& from = ListOf(session);
  session.FSignedIn = signedIn;
  TLru& to = ListOf(session);
  to.splice(to.end(), from, found->second);  // iterators stay valid across lists too
  return true;
}

TWebSessionPtr TWebSessionStore::Find(std::string_view id) {
  std::vector<TWebSessionPtr> dropped;
  std::lock_guard lock(FMutex);
  auto now = Now();
  SweepLocked(now, kSweepBudget, dropped);
  auto found = FById.find(std::string(id));
  if (found == FById.end()) return nullptr;
  auto it = found->second;
  if (ExpiredLocked(**it, now)) {
    EraseLocked(it, dropped);
    return nullptr;
  }
  (*it)->FLastUsed = now;
  TLru& list = ListOf(**it);
  list.splice(list.end(), list, it);  // iterators stay valid
  return *it;
}

TWebSessionPtr TWebSessionStore::FindFromRequest(const THttpRequest& request) {
  auto id = request.Cookie(FConfig.CookieName);
  if (!id || id->empty()) return nullptr;
  return Find(*id);
}

bool TWebSessionStore::Renew(TWebSession& session) {
  std::lock_guard lock(FMutex);
  std::lock_guard idLock(session.FIdMutex);
  auto found = FById.find(session.FId);
  if (found == FById.end() || found->second->get() != &session) return false;
  auto it = found->second;
  FById.erase(found);
  session.FId = NewIdLocked();
  session.FCsrfToken = RandomToken(kRandomBytes);
  FById.emplace(session.FId, it);
  return true;
}

TWebSession::TWork TWebSession::Enqueue(TWork work) {
  std::lock_guard lock(FQueueMutex);
  if (!FRunning) {
    FRunning = true;
    return work;
  }
  FQueue.push_back(std::move(work));
  return {};
}

TWebSession::TWork TWebSession::Next() {
  std::lock_guard lock(FQueueMutex);
  if (FQueue.empty()) {
    FRunning = false;
    return {};
  }
  TWork next = std::move(FQueue.front());
  FQueue.pop_front();
  return next;
}

std::string TWebSession::CsrfToken() const {
  std::lock_guard lock(FIdMutex);
  return FCsrfToken;
}

void TWebSessionStore::Remove(std::string_view id) {
  std::vector<TWebSessionPtr> dropped;
  std::lock_guard lock(FMutex);
  auto found = FById.find(std::string(id));
  if (found != FById.end()) EraseLocked(found->second, dropped);
}

void TWebSessionStore::Sweep() {
  std::vector<TWebSessionPtr> dropped;
  std::lock_guard lock(FMutex);
  auto now = Now();
  for (TLru* list : {&FAnonymous, &FSigned})
    for (auto it = list->begin(); it != list->end();) {
      auto next = std::next(it);
      if (ExpiredLocked(**it, now)) EraseLocked(it, dropped);
      it = next;
    }
}

std::size_t TWebSessionStore::Count() const {
  std::lock_guard lock(FMutex);
  return FAnonymous.size() + FSigned.size();
}

std::size_t TWebSessionStore::AnonymousCount() const {
  std::lock_guard lock(FMutex);
  return FAnonymous.size();
}

void TWebSessionStore::SetCookie(const TWebSession& session, const THttpRequest& request,
                                 THttpResponse& response) const {
  THttpCookie cookie;
  cookie.Name = FConfig.CookieName;
  cookie.Value = session.Id();
  cookie.Secure = request.IsHttps();
  response.SetCookie(cookie);
}

void TWebSessionStore::ClearCookie(const THttpRequest& request, THttpResponse& response) const {
  THttpCookie cookie;
  cookie.Name = FConfig.CookieName;
  cookie.Secure = request.IsHttps();
  cookie.MaxAge = 0;
  response.SetCookie(cookie);
}
