// What the security form's last command did, in a line a screen reader announces: "Granted
// Approve orders to clerk.", "Removed user clerk and 12 grants.", or, for a command that was
// refused, why ("clerk already holds Approve orders.").
//
// TStatusLine is the line itself: a live region (role=status, aria-live=polite) whose text
// the browser's assistive technology reads out when an answer changes it. It can also name
// one element of the page that the browser scrolls into view with the answer (the item the
// command made or changed), once.
//
// TCommandFeedback words the messages; the form calls it from its commands and editors'
// callbacks. Both are the form's: the line is one of its components.
#pragma once

#include <string>

#include "platform/web/Web.h"

class TStatusLine : public TIWControl {
 public:
  explicit TStatusLine(TComponent* owner) : TIWControl(owner) {}

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  const std::string& Text() const { return FText; }
  bool Refused() const { return FRefused; }
  // Shows text; a refusal shows as such (and says why in the text).
  void Say(const std::string& text, bool refused = false);
  // The id of an element for the browser to scroll into view with the next answer.
  void Reveal(const std::string& elementId) { SetLook(FReveal, elementId); }
  const std::string& Revealing() const { return FReveal; }

 protected:
  void RenderHtml(TIWRenderContext& ctx) const override;
  void Sent() override;
  bool TracksLooks() const override;

 private:
  std::string FText;
  std::string FReveal;
  bool FRefused = false;
};

// The sentences, one per outcome. Names are shown as they are (the line escapes its text).
namespace feedback {
std::string Granted(const std::string& permission, const std::string& subject, bool group);
std::string AlreadyHolds(const std::string& subject, const std::string& permission);
std::string NotGranted(const std::string& permission, const std::string& subject);
std::string Revoked(const std::string& permission, const std::string& subject, bool group);
std::string NotRevoked(const std::string& permission, const std::string& subject);
// "Removed user clerk and 12 grants.", "Removed user clerk, 1 grant and 2 group memberships."
std::string RemovedUser(const std::string& user, int grants, int memberships);
// "Removed group Sales, 3 grants and 30 members."
std::string RemovedGroup(const std::string& group, int grants, int members);
std::string NotFound(const char* kind, const std::string& name);
std::string AddedMember(const std::string& user, const std::string& group);
std::string AlreadyMember(const std::string& user, const std::string& group);
std::string RemovedMember(const std::string& user, const std::string& group);
std::string NotMember(const std::string& user, const std::string& group);
std::string Saved(const char* kind, const std::string& name, bool added);
// "12 grants", "1 grant": n and the noun in the right number.
std::string Count(int n, const char* one, const char* many);
}  // namespace feedback
