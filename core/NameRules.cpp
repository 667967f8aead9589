#include "core/NameRules.h"

#include "platform/rtl/SysUtils.h"

namespace {

const char* KindText(TzamNameKind kind) {
  switch (kind) {
    case TzamNameKind::User:
      return "A user name";
    case TzamNameKind::Group:
      return "A group name";
    case TzamNameKind::Permission:
      return "A permission name";
  }
  return "A name";
}

// Bytes are looked at one by one, so a name that is not valid UTF-8 is judged (and kept) as
// it is; only the two-byte forms of U+0080..U+009F count as C1 controls.
bool HasControlCharacter(std::string_view name) {
  for (size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7F) return true;
    if (c == 0xC2 && i + 1 < name.size()) {
      const auto next = static_cast<unsigned char>(name[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

bool OnlySpaces(std::string_view name) {
  return name.find_first_not_of(' ') == std::string_view::npos;
}

}  // namespace

std::string ZamNameProblem(TzamNameKind kind, std::string_view name) {
  if (HasControlCharacter(name))
    return std::string(KindText(kind)) + " must not contain control characters.";
  if (OnlySpaces(name)) return std::string(KindText(kind)) + " must not be empty or only spaces.";
  return {};
}

void ZamCheckName(TzamNameKind kind, std::string_view name) {
  const std::string problem = ZamNameProblem(kind, name);
  if (!problem.empty()) throw EDatabaseError(problem);
}
