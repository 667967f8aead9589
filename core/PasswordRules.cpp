#include "core/PasswordRules.h"

#include <pwquality.h>
#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

namespace {

// The library's own length floor: it refuses anything shorter whatever it is told, and its
// dictionary holds nothing shorter either.
constexpr int kLibraryMinLength = 6;

int EffectiveMinLength(const TzamPasswordRules& rules) {
  return std::max(rules.MinLength, 1);
}

// Characters as UTF-8 code points: every byte that does not continue a sequence starts one.
// Bytes that are not valid UTF-8 count one each.
int CharacterCount(std::string_view s) {
  int n = 0;
  for (const char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// What the library does for passwords long enough for it, kept for the short ones a host
// allowed: the name, any case, forwards or reversed, inside the password. Like the library,
// names shorter than four characters are not looked for: they turn up in passwords by chance.
bool ContainsUserName(std::string_view password, std::string_view userName) {
  if (userName.size() < 4) return false;
  const std::string p = Lower(password);
  std::string name = Lower(userName);
  if (p.find(name) != std::string::npos) return true;
  std::reverse(name.begin(), name.end());
  return p.find(name) != std::string::npos;
}

struct TSettingsFree {
  void operator()(pwquality_settings_t* s) const { pwquality_free_settings(s); }
};

// Maps cracklib's reasons (English text, passed on by the library as its auxiliary error) to
// ours. Anything else it may say is still a refusal.
std::string DictionaryReason(const char* reason) {
  const std::string_view r = reason ? reason : "";
  if (r.find("error loading dictionary") != std::string_view::npos)
    throw Exception(
        "The password dictionary cannot be read, so no password can be checked (install "
        "cracklib-runtime).");
  if (r.find("dictionary word") != std::string_view::npos) return kPasswordDictionaryWord;
  if (r.find("DIFFERENT characters") != std::string_view::npos) return kPasswordTooFewDifferent;
  if (r.find("simplistic") != std::string_view::npos) return kPasswordTooSimple;
  return kPasswordEasyToGuess;
}

std::string LibraryProblem(const TzamPasswordRules& rules, const std::string& password,
                           const std::string& userName) {
  // cracklib keeps state of its own while it reads the dictionary: one check at a time.
  static std::mutex mutex;
  const std::lock_guard<std::mutex> lock(mutex);
  std::unique_ptr<pwquality_settings_t, TSettingsFree> settings(pwquality_default_settings());
  if (!settings) throw Exception("Out of memory while checking a password");
  // Our settings only: the system's pwquality.conf is for the machine's accounts, not for
  // this application's users. Length is judged by the caller, in characters.
  pwquality_set_int_value(settings.get(), PWQ_SETTING_MIN_LENGTH, kLibraryMinLength);
  pwquality_set_int_value(settings.get(), PWQ_SETTING_DICT_CHECK,
                          rules.RefuseDictionaryWords ? 1 : 0);
  pwquality_set_int_value(settings.get(), PWQ_SETTING_USER_CHECK, rules.RefuseUserName ? 1 : 0);
  void* auxerror = nullptr;
  const int score = pwquality_check(settings.get(), password.c_str(), nullptr,
                                    userName.empty() ? nullptr : userName.c_str(), &auxerror);
  if (score >= 0) return {};
  // The auxiliary error is a string for the dictionary check and a number otherwise.
  const char* reason =
      score == PWQ_ERROR_CRACKLIB_CHECK ? static_cast<const char*>(auxerror) : nullptr;
  switch (score) {
    case PWQ_ERROR_MEM_ALLOC:
      throw Exception("Out of memory while checking a password");
    case PWQ_ERROR_MIN_LENGTH:
    case PWQ_ERROR_EMPTY_PASSWORD:
      return ZamPasswordLengthMessage(rules);
    case PWQ_ERROR_USER_CHECK:
    case PWQ_ERROR_GECOS_CHECK:
      return kPasswordCloseToUserName;
    case PWQ_ERROR_PALINDROME:
      return kPasswordPalindrome;
    case PWQ_ERROR_CRACKLIB_CHECK:
      return DictionaryReason(reason);
    default:
      return kPasswordEasyToGuess;
  }
}

}  // namespace

std::string ZamPasswordLengthMessage(const TzamPasswordRules& rules) {
  const int n = EffectiveMinLength(rules);
  return n == 1 ? "Enter a password." : "Use at least " + std::to_string(n) + " characters.";
}

std::string ZamPasswordProblem(const TzamPasswordRules& rules, std::string_view password,
                               std::string_view userName) {
  const int length = CharacterCount(password);
  if (length < EffectiveMinLength(rules)) return ZamPasswordLengthMessage(rules);
  if (length < kLibraryMinLength) {
    if (rules.RefuseUserName && ContainsUserName(password, userName))
      return kPasswordCloseToUserName;
    return {};
  }
  return LibraryProblem(rules, std::string(password), std::string(userName));
}

void ZamCheckPassword(const TzamPasswordRules& rules, std::string_view password,
                      std::string_view userName) {
  const std::string problem = ZamPasswordProblem(rules, password, userName);
  if (!problem.empty()) throw EzamPasswordRefused(problem);
}

std::string ZamGeneratePassword(const TzamPasswordRules& rules,
                                std::initializer_list<std::string_view> userNames) {
  if (sodium_init() < 0) throw Exception("The random generator could not start");
  static constexpr char kAlphabet[] = "abcdefghjkmnpqrstuvwxyzACDEFGHJKLMNPQRTUVWXY34679";
  constexpr unsigned kSize = sizeof(kAlphabet) - 1;
  const int length = std::max(16, rules.MinLength);
  // Sixteen random characters all but always pass; a thousand refused draws mean rules no
  // random password can meet.
  for (int draw = 0; draw < 1000; ++draw) {
    std::string password;
    for (int i = 0; i < length; ++i) password += kAlphabet[randombytes_uniform(kSize)];
    bool accepted = true;
    for (std::string_view user : userNames)
      if (!ZamPasswordProblem(rules, password, user).empty()) accepted = false;
    if (accepted) return password;
  }
  throw Exception("No random password meets the password rules.");
}
