// The History page of the security form: the audit trail the core keeps (when, who, what
// changed, old and new values; never a password), newest first, in a windowed list, narrowed
// to one user, group or permission or to what one person did. Choosing an entry leads to
// the item it names on its page.
//
// The list is read again (AuditHistory.h) when the filter changes or the tables did (the
// store's generation; at every render over datasets without a store), and holds at most the
// newest kLimit entries that match, saying when there are more.
//
// Ownership: the page and its controls are the form's components; this object only points
// at them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "package/security/AuditHistory.h"
#include "platform/web/TabControl.h"
#include "platform/web/Web.h"

class TzamSecurityManager;

class THistoryPage {
 public:
  static constexpr int kLimit = 200;

  // Adds the page (hidden) at the end of `tabs`.
  THistoryPage(TIWAppForm& form, TIWTabControl& tabs);

  void SetShown(bool shown);
  bool Shown() const { return FShown; }
  // Shows only entries naming `name` as a `subject` (All: everything).
  void SetFilter(THistorySubject subject, const std::string& name);
  void Update(TzamSecurityManager& manager);
  const std::vector<THistoryEntry>& Entries() const { return FEntries; }

  // A chosen entry.
  using TPick = std::function<void(const THistoryEntry& entry)>;
  void SetOnPick(TPick pick) { FOnPick = std::move(pick); }

  TIWTabPage* Page;
  TIWRadioGroup* rgHistorySubject;
  TIWEdit* edHistoryName;
  TIWButton* btHistoryShow;
  TIWLabel* lbHistoryCount;
  TIWTreeView* tvHistory;

 private:
  void Apply();  // takes the filter from the controls

  bool FShown = false;
  THistorySubject FSubject = THistorySubject::All;
  std::string FName;
  bool FValid = false;
  uint64_t FGeneration = 0;
  std::vector<THistoryEntry> FEntries;
  TPick FOnPick;
};
