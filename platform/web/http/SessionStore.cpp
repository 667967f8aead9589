#include "platform/web/http/SessionStore.h"

#include <sodium.h>

#include <stdexcept>

namespace {

constexpr std::size_t kRandomBytes = 16;  // 128 bits
// How many expired sessions one Find or Create drops at most, so no request pays for a
// long quiet spell; the rest go on later calls.
constexpr std::size_t kSweepBudget = 16;
// How far from the least recently used end Create looks for a session it may evict.
constexpr std::size_t kEvictScan = 32;

std::string RandomToken() {
  unsigned char bytes[kRandomBytes];
  randombytes_buf(bytes, sizeof bytes);
  char text[sodium_base64_ENCODED_LEN(kRandomBytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
  sodium_bin2base64(text, sizeof text, bytes, sizeof bytes,
                    sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  sodium_memzero(bytes, sizeof bytes);
  return text;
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

bool TWebSessionStore::ExpiredLocked(const TWebSession& s,
                                     std::chrono::steady_clock::time_point now) const {
  return now - s.FLastUsed >= FConfig.IdleTimeout || now - s.FCreatedAt >= FConfig.AbsoluteTimeout;
}

void TWebSessionStore::EraseLocked(TLru::iterator it, std::vector<TWebSessionPtr>& dropped) {
  {
    std::lock_guard idLock((*it)->FIdMutex);
    FById.erase((*it)->FId);
  }
  dropped.push_back(std::move(*it));
  FLru.erase(it);
}

void TWebSessionStore::SweepLocked(std::chrono::steady_clock::time_point now, std::size_t budget,
                                   std::vector<TWebSessionPtr>& dropped) {
  // The list is ordered by last use, so the idle-expired ones are all at its front.
  while (budget-- > 0 && !FLru.empty() && ExpiredLocked(*FLru.front(), now))
    EraseLocked(FLru.begin(), dropped);
}

std::string TWebSessionStore::NewIdLocked() const {
  // 128 random bits do not collide in practice; the loop makes it certain.
  for (;;) {
    std::string id = RandomToken();
    if (!FById.contains(id)) return id;
  }
}

TWebSessionPtr TWebSessionStore::Create() {
  // Sessions leave the store in `dropped` and are destroyed after the lock is released:
  // their state (forms) may take a while to tear down.
  std::vector<TWebSessionPtr> dropped;
  std::lock_guard lock(FMutex);
  auto now = Now();
  SweepLocked(now, kSweepBudget, dropped);
  if (FLru.size() >= FConfig.MaxSessions) {
    // use_count() == 1 under FMutex: only the store holds it, so no request is using it,
    // and no one can take a new reference without FMutex.
    auto it = FLru.begin();
    for (std::size_t n = 0; it != FLru.end() && n < kEvictScan; ++it, ++n)
      if (it->use_count() == 1) break;
    if (it == FLru.end() || it->use_count() != 1) return nullptr;
    EraseLocked(it, dropped);
  }
  auto session =
      std::make_shared<TWebSession>(TWebSession::TPrivate{}, NewIdLocked(), RandomToken(), now);
  FLru.push_back(session);
  FById.emplace(session->FId, std::prev(FLru.end()));
  return session;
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
  FLru.splice(FLru.end(), FLru, it);  // iterators stay valid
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
  FById.emplace(session.FId, it);
  return true;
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
  for (auto it = FLru.begin(); it != FLru.end();) {
    auto next = std::next(it);
    if (ExpiredLocked(**it, now)) EraseLocked(it, dropped);
    it = next;
  }
}

std::size_t TWebSessionStore::Count() const {
  std::lock_guard lock(FMutex);
  return FLru.size();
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
