// Password credentials: argon2id hash strings (libsodium's crypto_pwhash_str with its
// interactive limits: about 55 ms and 64 MiB per hash or check).
//
// A stored credential is what the users table's password column holds: a hash string, or
// the empty string for a user without a password. These functions never log or echo a
// password or a hash; their errors carry no credential.
//
// Thread safety: all functions may be called from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A new hash string of password (random salt: two calls give different strings). Raises
// Exception "Out of memory while hashing a password" when the library refuses.
std::string HashPassword(std::string_view password);

// True when entry is the password behind hash. False for a hash that is not one.
bool VerifyPassword(std::string_view entry, std::string_view hash);

// How many hash checks VerifyPassword has run in this process (including those behind
// CredentialMatches). Lets a test see that two ways through sign-in cost the same work.
std::uint64_t PasswordVerifications();

// True when stored is a well-formed argon2id hash string that this library can check.
bool IsPasswordHash(std::string_view stored);

// Checks an entry against a stored credential: an empty credential accepts exactly the
// empty entry; a hash string is verified; any other text (a legacy clear-text column of a
// host's own table) is compared in constant time.
bool CredentialMatches(std::string_view entry, std::string_view stored);
