// Unguessable text for session ids, CSRF tokens and script nonces.
#pragma once

#include <cstddef>
#include <string>

// Base64url text (no padding) of `bytes` random bytes from libsodium; the raw bytes are
// wiped before returning.
std::string RandomToken(std::size_t bytes);
