#include "core/Password.h"

#include <sodium.h>

#include <atomic>
#include <mutex>

#include "platform/rtl/SysUtils.h"

namespace {

constexpr std::string_view kArgon2idPrefix = "$argon2id$";

std::atomic<std::uint64_t> gVerifications{0};

void EnsureSodium() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (sodium_init() < 0) throw Exception("The password library could not be initialised");
  });
}

// The library wants a NUL-terminated string no longer than its fixed buffer.
bool CopyHash(std::string_view hash, char (&out)[crypto_pwhash_STRBYTES]) {
  if (hash.size() >= crypto_pwhash_STRBYTES) return false;
  hash.copy(out, hash.size());
  out[hash.size()] = '\0';
  return true;
}

}  // namespace

std::string HashPassword(std::string_view password) {
  EnsureSodium();
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, password.data(), password.size(),
                            crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                            crypto_pwhash_ALG_ARGON2ID13) != 0)
    throw Exception("Out of memory while hashing a password");
  return std::string(out);
}

bool VerifyPassword(std::string_view entry, std::string_view hash) {
  EnsureSodium();
  char buf[crypto_pwhash_STRBYTES];
  if (!CopyHash(hash, buf)) return false;
  gVerifications.fetch_add(1, std::memory_order_relaxed);
  return crypto_pwhash_str_verify(buf, entry.data(), entry.size()) == 0;
}

std::uint64_t PasswordVerifications() {
  return gVerifications.load(std::memory_order_relaxed);
}

bool IsPasswordHash(std::string_view stored) {
  EnsureSodium();
  if (stored.substr(0, kArgon2idPrefix.size()) != kArgon2idPrefix) return false;
  char buf[crypto_pwhash_STRBYTES];
  if (!CopyHash(stored, buf)) return false;
  // -1 means "not a string this library can read"; 0 and 1 are both usable hashes.
  return crypto_pwhash_str_needs_rehash(buf, crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != -1;
}

bool CredentialMatches(std::string_view entry, std::string_view stored) {
  if (stored.empty()) return entry.empty();
  if (IsPasswordHash(stored)) return VerifyPassword(entry, stored);
  EnsureSodium();
  if (entry.size() != stored.size()) return false;
  return sodium_memcmp(entry.data(), stored.data(), entry.size()) == 0;
}
