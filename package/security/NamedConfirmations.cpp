#include "package/security/NamedConfirmations.h"

#include <typeinfo>

#include "package/security/CommandFeedback.h"
#include "package/security/EffectivePermissions.h"
#include "platform/web/Html.h"

const TClassInfo& TConfirmText::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TConfirmText>("TConfirmText", &TIWControl::StaticClassInfo()).Build();
  return info;
}

void TConfirmText::RenderHtml(TIWRenderContext& ctx) const {
  ctx.OpenRoot(*this, "span", "zam-confirm");
  ctx.Html().Flag("hidden").End().Text(FText).Close("span");
}

bool TConfirmText::TracksLooks() const {
  return typeid(*this) == typeid(TConfirmText);
}

TNamedConfirmations::TNamedConfirmations(TIWAppForm& form) : FForm(form) {}

void TNamedConfirmations::Attach(TIWButton& button, const std::string& fallback) {
  auto* text = new TConfirmText(&FForm);  // owned by the form
  text->SetName(button.Name() + "Confirm");
  text->SetParent(button.Parent());
  text->SetText(fallback);
  button.ScriptEvents().SetValue("onClick", "return confirm(document.getElementById(" +
                                                JsString(text->HTMLName()) + ").textContent);");
  FTexts.push_back({&button, text, fallback});
}

TNamedConfirmations::TText* TNamedConfirmations::Find(const TIWButton* button) {
  for (TText& t : FTexts)
    if (t.Button == button) return &t;
  return nullptr;
}

bool TNamedConfirmations::Changed(TzamSecurityManager& manager, const TOperands& operands) {
  uint64_t generation = 0;
  const bool cacheable = SecurityTablesGeneration(manager, generation);
  if (cacheable && FValid && operands == FLast && generation == FGeneration) return false;
  FLast = operands;
  FGeneration = generation;
  FValid = true;
  return true;
}

void TNamedConfirmations::Set(const TIWButton& button, const std::string& text) {
  if (TText* t = Find(&button)) t->Text->SetText(text.empty() ? t->Fallback : text);
}

const std::string& TNamedConfirmations::TextFor(const TIWButton& button) const {
  static const std::string none;
  for (const TText& t : FTexts)
    if (t.Button == &button) return t.Text->Text();
  return none;
}

namespace {

std::string Removal(const std::string& what, const char* their, int grants, int rows,
                    const char* one, const char* many, const char* none) {
  std::vector<std::string> parts;
  if (grants) parts.push_back(feedback::Count(grants, "grant", "grants"));
  if (rows) parts.push_back(feedback::Count(rows, one, many));
  if (parts.empty()) return "Remove " + what + "? " + none;
  std::string s = "Remove " + what + ", " + their + " " + parts[0];
  if (parts.size() > 1) s += " and " + parts[1];
  return s + "?";
}

}  // namespace

std::string TNamedConfirmations::RemoveUser(const std::string& user, int grants, int memberships) {
  return Removal("user " + user, "their", grants, memberships, "group membership",
                 "group memberships", "They have no grants and no group memberships.");
}

std::string TNamedConfirmations::RemoveGroup(const std::string& group, int grants, int members) {
  return Removal("group " + group, "its", grants, members, "membership", "memberships",
                 "It has no grants and no members.");
}

std::string TNamedConfirmations::Revoke(const std::string& permission, const std::string& subject,
                                        bool group) {
  return "Revoke " + permission + " from " + (group ? "group " : "") + subject + "?";
}

std::string TNamedConfirmations::RemoveMember(const std::string& user, const std::string& group) {
  return "Remove " + user + " from group " + group +
         "? Only the membership goes: the user and their own grants stay.";
}
