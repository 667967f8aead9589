// Confirmation texts that name what a removal takes: "Remove user clerk, their 12 grants and
// 2 group memberships?", "Revoke Approve orders from clerk?", "Remove clerk from group Sales?
// Their user record and grants stay.".
//
// A button's confirmation script is sent with the page, once; the texts change with every
// highlight. So each button's script reads its text from a hidden element of the page
// (TConfirmText), which the answers keep current as they do any control. Worked out again
// only when a highlight moves or the tables change.
//
// Ownership: the hidden elements are the form's components; this object only points at them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/web/Web.h"

class TzamSecurityManager;

class TConfirmText : public TIWControl {
 public:
  explicit TConfirmText(TComponent* owner) : TIWControl(owner) {}
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  const std::string& Text() const { return FText; }
  void SetText(const std::string& text) { SetLook(FText, text); }

 protected:
  void RenderHtml(TIWRenderContext& ctx) const override;
  bool TracksLooks() const override;

 private:
  std::string FText;
};

class TNamedConfirmations {
 public:
  // What the removal buttons act on, read from the form's highlights; "" where none.
  struct TOperands {
    std::string User;            // Users page: a highlighted user
    std::string GrantUser;       // Users page: the user of a highlighted grant
    std::string Grant;           //   and its permission
    std::string Group;           // Groups page: a highlighted group
    std::string GrantGroup;      // Groups page: the group of a highlighted grant
    std::string GroupGrant;      //   and its permission
    std::string MemberUser;      // Membership page: a highlighted member
    std::string MemberGroup;     //   and its group
    std::string MembershipUser;  // Membership page: a highlighted user (right tree)
    bool operator==(const TOperands&) const = default;
  };

  explicit TNamedConfirmations(TIWAppForm& form);

  // Points the button's confirmation at a text of its own; until then a button keeps its
  // fixed one. `fallback` is what it asks while Set has given it nothing.
  void Attach(TIWButton& button, const std::string& fallback);
  bool Attached() const { return !FTexts.empty(); }
  // True (and remembered) when the operands or the tables changed since the last call that
  // returned true: the texts must be worded again.
  bool Changed(TzamSecurityManager& manager, const TOperands& operands);
  // The button's text from now on; "" for its fallback.
  void Set(const TIWButton& button, const std::string& text);

  // The texts, worded from the counts (public for the tests).
  static std::string RemoveUser(const std::string& user, int grants, int memberships);
  static std::string RemoveGroup(const std::string& group, int grants, int members);
  static std::string Revoke(const std::string& permission, const std::string& subject, bool group);
  static std::string RemoveMember(const std::string& user, const std::string& group);

  // The text the button's confirmation asks now.
  const std::string& TextFor(const TIWButton& button) const;

 private:
  struct TText {
    TIWButton* Button;
    TConfirmText* Text;
    std::string Fallback;
  };
  TText* Find(const TIWButton* button);

  TIWAppForm& FForm;
  std::vector<TText> FTexts;
  TOperands FLast;
  uint64_t FGeneration = 0;
  bool FValid = false;
};
