// The History page of the security form: the audit trail the core keeps (when, who, what
// changed, old and new values; never a password), newest first, narrowed to one user, group
// or permission or to what one person did, a window of kWindow entries at a time over all of
// it: "201–400 of 100,000 changes", with Newest, Newer, Older and Oldest to move. Choosing
// an entry leads to the item it names on its page.
//
// Only the window is read (AuditHistory.h). The count of what matches is read again when the
// filter changes or the tables did (the store's generation; at every render over datasets
// without a store); moving reads the window alone, found from the window shown when nothing
// changed since. When the tables changed the window stays where it was, counted from the
// newest, so new entries push it along.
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
  static constexpr int kWindow = 200;

  // Adds the page (hidden) at the end of `tabs`.
  THistoryPage(TIWAppForm& form, TIWTabControl& tabs);

  void SetShown(bool shown);
  bool Shown() const { return FShown; }
  // Shows only entries naming `name` as a `subject` (All: everything).
  void SetFilter(THistorySubject subject, const std::string& name);
  // Moves the window to start `offset` entries after the newest (clamped to the trail).
  void SetOffset(int64_t offset);
  int64_t Offset() const { return FOffset; }
  // What matches, as last counted.
  int64_t Total() const { return FTotal; }
  void Update(TzamSecurityManager& manager);
  // Whether the page is the one its tab control shows.
  bool InView() const;
  const std::vector<THistoryEntry>& Entries() const { return FEntries; }

  // A chosen entry.
  using TPick = std::function<void(const THistoryEntry& entry)>;
  void SetOnPick(TPick pick) { FOnPick = std::move(pick); }

  TIWTabPage* Page;
  TIWRadioGroup* rgHistorySubject;
  TIWEdit* edHistoryName;
  TIWButton* btHistoryShow;
  TIWLabel* lbHistoryCount;
  TIWButton* btHistoryNewest;
  TIWButton* btHistoryNewer;
  TIWButton* btHistoryOlder;
  TIWButton* btHistoryOldest;
  TIWTreeView* tvHistory;

 private:
  void Apply();  // takes the filter from the controls

  bool FShown = false;
  THistorySubject FSubject = THistorySubject::All;
  std::string FName;
  void Move(int64_t by);  // windows; INT64_MIN and INT64_MAX for the newest and the oldest
  void Show(const THistoryPageOfEntries& page);

  int64_t FOffset = 0;
  // How a move from the window shown reaches the next one without stepping over the entries
  // before it; good until anything changes.
  THistoryFrom FFrom = THistoryFrom::Offset;
  int64_t FKey = 0;
  int64_t FTotal = 0;
  bool FCounted = false;  // FTotal is for this filter and generation
  bool FValid = false;    // so are FEntries, at FOffset
  uint64_t FGeneration = 0;
  std::vector<THistoryEntry> FEntries;
  TPick FOnPick;
};
