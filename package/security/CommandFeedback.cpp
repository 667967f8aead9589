#include "package/security/CommandFeedback.h"

#include <typeinfo>

const TClassInfo& TStatusLine::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TStatusLine>("TStatusLine", &TIWControl::StaticClassInfo()).Build();
  return info;
}

void TStatusLine::Say(const std::string& text, bool refused) {
  SetLook(FText, text);
  SetLook(FRefused, refused);
}

bool TStatusLine::TracksLooks() const {
  return typeid(*this) == typeid(TStatusLine);
}

void TStatusLine::RenderHtml(TIWRenderContext& ctx) const {
  ctx.OpenRoot(*this, "div", FRefused ? "zam-status zam-refused" : "zam-status",
               FRefused ? "color:#a00000" : "");
  ctx.Html().Attr("role", "status").Attr("aria-live", "polite");
  if (!FReveal.empty()) ctx.Html().Attr("data-zam-reveal", FReveal);
  ctx.Html().End().Text(FText).Close("div");
}

void TStatusLine::Sent() {
  SetLook(FReveal, std::string());  // scrolled to once; the next answer must not pull the view back
}

namespace feedback {

std::string Count(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string Granted(const std::string& permission, const std::string& subject, bool group) {
  return "Granted " + permission + " to " + (group ? "group " : "") + subject + ".";
}
std::string AlreadyHolds(const std::string& subject, const std::string& permission) {
  return subject + " already holds " + permission + ".";
}
std::string NotGranted(const std::string& permission, const std::string& subject) {
  return permission + " could not be granted to " + subject + ".";
}
std::string Revoked(const std::string& permission, const std::string& subject, bool group) {
  return "Revoked " + permission + " from " + (group ? "group " : "") + subject + ".";
}
std::string NotRevoked(const std::string& permission, const std::string& subject) {
  return subject + " no longer holds " + permission + ": nothing to revoke.";
}

namespace {
// "A", "A and B", "A, B and C".
std::string List(const std::vector<std::string>& parts) {
  std::string s;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) s += i + 1 == parts.size() ? " and " : ", ";
    s += parts[i];
  }
  return s;
}
std::string Removed(const char* kind, const std::string& name, int grants, int rows,
                    const char* one, const char* many) {
  std::vector<std::string> parts = {std::string(kind) + " " + name};
  if (grants) parts.push_back(Count(grants, "grant", "grants"));
  if (rows) parts.push_back(Count(rows, one, many));
  return "Removed " + List(parts) + ".";
}
}  // namespace

std::string RemovedUser(const std::string& user, int grants, int memberships) {
  return Removed("user", user, grants, memberships, "group membership", "group memberships");
}
std::string RemovedGroup(const std::string& group, int grants, int members) {
  return Removed("group", group, grants, members, "member", "members");
}
std::string NotFound(const char* kind, const std::string& name) {
  return "There is no " + std::string(kind) + " " + name + " any more.";
}
std::string AddedMember(const std::string& user, const std::string& group) {
  return "Added " + user + " to " + group + ".";
}
std::string AlreadyMember(const std::string& user, const std::string& group) {
  return user + " is already a member of " + group + ".";
}
std::string RemovedMember(const std::string& user, const std::string& group) {
  return "Removed " + user + " from " + group + ".";
}
std::string NotMember(const std::string& user, const std::string& group) {
  return user + " is not a member of " + group + " any more.";
}
std::string Saved(const char* kind, const std::string& name, bool added) {
  return std::string(added ? "Added " : "Saved ") + kind + " " + name + ".";
}

}  // namespace feedback
