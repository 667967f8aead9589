// What a user, group or permission name may be.
//
// Names are stored and compared exactly as typed: markup, quotes, leading or trailing
// spaces and every script are kept. Two kinds are refused, because nobody can pick them out
// in a tree, a log line or a sign-in form, and a name that looks like another (or like
// nothing) is the stuff of impersonation: a name that is empty or only spaces, and a name
// with a control character (U+0000..U+001F, U+007F, U+0080..U+009F), NUL included.
//
// The manager applies this before every post of its users, groups and permissions datasets
// (core/SecurityManager.h), so each way of writing them gets it; hosts may ask beforehand.
//
// Thread safety: pure functions.
#pragma once

#include <string>
#include <string_view>

// Which names: "user", "group" or "permission" (used in the messages).
enum class TzamNameKind { User, Group, Permission };

// "" when name may be stored, else why not:
//   "A user name must not be empty or only spaces."
//   "A user name must not contain control characters."
// (and the same for "group" and "permission").
std::string ZamNameProblem(TzamNameKind kind, std::string_view name);

// Raises EDatabaseError with ZamNameProblem's text when it is not empty.
void ZamCheckName(TzamNameKind kind, std::string_view name);
