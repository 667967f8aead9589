// What a new password must be before the core stores it.
//
// A password that is short, that is (or is built on) a dictionary word, or that carries the
// user name is among the first things anyone guessing tries, and the sign-in throttle only
// slows guessing down: so such passwords are refused where a password is set, with a message
// that says what to change. The dictionary and the user-name checks are libpwquality's (with
// cracklib's dictionary, /var/cache/cracklib); the length is counted here in characters
// (UTF-8 code points), so "ü" counts once.
//
// The manager applies its rules (TzamSecurityManager::PasswordRules) in ModifyPassword; the
// seeding helper TzamSecurityDatabase::AddUser and the user editor apply them to every
// non-empty password they set. An empty password is never accepted as a new password: sign-in
// refuses it, so its owner could never sign in again.
//
// Thread safety: the functions may be called from any thread (the library's dictionary
// look-up is serialised inside).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/rtl/SysUtils.h"

struct TzamPasswordRules {
  // Fewest characters a password may have. Values below 1 count as 1. Below 6 the dictionary
  // cannot judge a password (its shortest entries are longer), so such short passwords are
  // checked for length and the user name only.
  int MinLength = 12;
  // Refuse passwords that the dictionary finds to be a word, a word with a few changes
  // (case, digits for letters, reversed), too simple a pattern or too few different
  // characters.
  bool RefuseDictionaryWords = true;
  // Refuse passwords that contain the user name (any case, also reversed) when the name has
  // four or more characters.
  bool RefuseUserName = true;

  bool operator==(const TzamPasswordRules&) const = default;
};

// The messages, exactly as shown beside a password entry.
inline constexpr const char* kPasswordDictionaryWord =
    "This password is based on a dictionary word; choose another.";
inline constexpr const char* kPasswordCloseToUserName =
    "This password is too close to the user name.";
inline constexpr const char* kPasswordTooSimple =
    "This password is too simple a pattern; choose another.";
inline constexpr const char* kPasswordTooFewDifferent = "Use more different characters.";
inline constexpr const char* kPasswordPalindrome =
    "This password reads the same backwards; choose another.";
inline constexpr const char* kPasswordEasyToGuess =
    "This password is too easy to guess; choose another.";

// "Use at least N characters." for rules' effective minimum.
std::string ZamPasswordLengthMessage(const TzamPasswordRules& rules);

// "" when password may be set for userName under rules, else what to change (one of the
// messages above or ZamPasswordLengthMessage). userName may be "" (then it is not compared).
// Raises Exception when the dictionary cannot be read, as no password could then be judged.
std::string ZamPasswordProblem(const TzamPasswordRules& rules, std::string_view password,
                               std::string_view userName);

// A new random password the rules accept for each of userNames: at least 16 characters
// (more when rules ask for more) of letters and digits that are hard to mistake for one
// another, for a first start to print once. A draw the dictionary finds a pattern in is
// drawn again.
std::string ZamGeneratePassword(const TzamPasswordRules& rules,
                                std::initializer_list<std::string_view> userNames);

// A password refused by the rules; Message() is ZamPasswordProblem's text.
class EzamPasswordRefused : public Exception {
 public:
  using Exception::Exception;
};

// Raises EzamPasswordRefused with ZamPasswordProblem's text when it is not empty.
void ZamCheckPassword(const TzamPasswordRules& rules, std::string_view password,
                      std::string_view userName);
