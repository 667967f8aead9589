#include "package/security/HistoryPage.h"

#include <algorithm>
#include <limits>

#include "package/security/EffectivePermissions.h"
#include "package/security/SecurityTrees.h"
#include "package/security/TreeViewSink.h"
#include "platform/rtl/SysUtils.h"
#include "platform/web/MakeControl.h"

namespace {

const char* const kSubjects[] = {"Everything", "User", "Group", "Permission", "Who"};

std::string Grouped(int64_t n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace

THistoryPage::THistoryPage(TIWAppForm& form, TIWTabControl& tabs) {
  Page = MakeControl<TIWTabPage>(&form, "IWTabControl1Page3", &tabs);
  Page->SetTitle("History");
  Page->SetVisible(false);
  auto* column = MakeControl<TIWRegion>(&form, "rgHistory", Page);
  column->SetLayout(rlVertical);
  auto* row = MakeControl<TIWRegion>(&form, "rgHistoryFilter", column);
  row->SetLayout(rlHorizontal);
  rgHistorySubject = MakeControl<TIWRadioGroup>(&form, "rgHistorySubject", row);
  rgHistorySubject->SetLayout(rlHorizontal);
  for (const char* s : kSubjects) rgHistorySubject->Items().Add(s);
  rgHistorySubject->SetItemIndex(0);
  edHistoryName = MakeControl<TIWEdit>(&form, "edHistoryName", row);
  edHistoryName->SetPlaceholder("name");
  edHistoryName->SetOnSubmit([this](TObject*) { Apply(); });
  btHistoryShow = MakeControl<TIWButton>(&form, "btHistoryShow", row);
  btHistoryShow->SetCaption("Show");
  btHistoryShow->SetOnClick([this](TObject*) { Apply(); });
  lbHistoryCount = MakeControl<TIWLabel>(&form, "lbHistoryCount", column);
  auto* moves = MakeControl<TIWRegion>(&form, "rgHistoryMoves", column);
  moves->SetLayout(rlHorizontal);
  auto button = [&](const char* name, const char* caption, int64_t by) {
    auto* b = MakeControl<TIWButton>(&form, name, moves);
    b->SetCaption(caption);
    b->SetOnClick([this, by](TObject*) { Move(by); });
    return b;
  };
  constexpr int64_t kNewest = std::numeric_limits<int64_t>::min();
  constexpr int64_t kOldest = std::numeric_limits<int64_t>::max();
  btHistoryNewest = button("btHistoryNewest", "Newest", kNewest);
  btHistoryNewer = button("btHistoryNewer", "Newer", -kWindow);
  btHistoryOlder = button("btHistoryOlder", "Older", kWindow);
  btHistoryOldest = button("btHistoryOldest", "Oldest", kOldest);
  tvHistory = MakeControl<TIWTreeView>(&form, "tvHistory", column);
  tvHistory->SetUseFrame(true);
  tvHistory->SetHint("History");  // its name for screen readers
  tvHistory->SetOnTreeItemClick([this](TObject*, TIWTreeViewItem* item) {
    if (!item || !FOnPick) return;
    const auto i = static_cast<size_t>(item->Index());
    if (i < FEntries.size()) FOnPick(FEntries[i]);
  });
}

void THistoryPage::SetShown(bool shown) {
  FShown = shown;
  Page->SetVisible(shown);
  // Read only while in view: every open form would read the trail again at each change.
  Page->SetTellsShown(shown);
}

bool THistoryPage::InView() const {
  const auto* tabs = dynamic_cast<const TIWTabControl*>(Page->Parent());
  return tabs && tabs->ShownPage() == Page;
}

void THistoryPage::Apply() {
  const int i = rgHistorySubject->ItemIndex();
  SetFilter(i < 0 ? THistorySubject::All : static_cast<THistorySubject>(i),
            Trim(edHistoryName->Text()));
}

void THistoryPage::SetFilter(THistorySubject subject, const std::string& name) {
  if (subject == FSubject && name == FName) return;
  FSubject = subject;
  FName = name;
  FOffset = 0;
  FFrom = THistoryFrom::Offset;
  FCounted = FValid = false;
  rgHistorySubject->SetItemIndex(static_cast<int>(subject));
  edHistoryName->SetText(name);
}

void THistoryPage::SetOffset(int64_t offset) {
  // The last window starts at a multiple of kWindow, as moving one window at a time does.
  const int64_t last = FTotal > 0 ? (FTotal - 1) / kWindow * kWindow : 0;
  offset = std::clamp<int64_t>(offset, 0, FCounted ? last : std::max<int64_t>(offset, 0));
  FFrom = THistoryFrom::Offset;
  if (offset == FOffset) return;
  FOffset = offset;
  FValid = false;
}

void THistoryPage::Move(int64_t by) {
  const bool shown = FValid && FCounted && !FEntries.empty();
  const int64_t from = FOffset, n = static_cast<int64_t>(FEntries.size());
  if (by == std::numeric_limits<int64_t>::min())
    SetOffset(0);
  else if (by == std::numeric_limits<int64_t>::max())
    SetOffset(std::numeric_limits<int64_t>::max());
  else
    SetOffset(FOffset + by);
  if (!shown || FValid || FOffset == 0) return;
  // The window next to the one shown, or the last: found from the shown one's ends.
  if (FOffset == from + n)
    FFrom = THistoryFrom::Below, FKey = FEntries.back().Order;
  else if (FOffset + kWindow == from)
    FFrom = THistoryFrom::Above, FKey = FEntries.front().Order;
  else if (FOffset + kWindow >= FTotal)
    FFrom = THistoryFrom::Oldest;
}

void THistoryPage::Update(TzamSecurityManager& manager) {
  if (!FShown) return;
  uint64_t generation = 0;
  const bool cacheable = SecurityTablesGeneration(manager, generation);
  if (!cacheable || generation != FGeneration) FCounted = FValid = false;
  if (FValid) return;
  THistoryRange range;
  range.Offset = FOffset;
  range.Limit = kWindow;
  range.Count = !FCounted;
  if (FCounted) {  // nothing changed since the window the move started from
    range.From = FFrom;
    range.Key = FKey;
    if (FFrom == THistoryFrom::Oldest) range.Limit = static_cast<int>(FTotal - FOffset);
  }
  FFrom = THistoryFrom::Offset;
  THistoryPageOfEntries page = ReadHistory(manager, FSubject, FName, range);
  if (range.Count) {
    FTotal = page.Total;
    FCounted = true;
    // Fewer entries than before (another filter, a smaller trail): back to the last window.
    const int64_t last = FTotal > 0 ? (FTotal - 1) / kWindow * kWindow : 0;
    if (FOffset > last) {
      FOffset = last;
      range.Offset = last;
      range.Count = false;
      page = ReadHistory(manager, FSubject, FName, range);
    }
  }
  FValid = true;
  FGeneration = generation;
  Show(page);
  FEntries = std::move(page.Entries);
}

void THistoryPage::Show(const THistoryPageOfEntries& page) {
  const int64_t n = static_cast<int64_t>(page.Entries.size());
  std::string count;
  if (FTotal == 0)
    count = "No changes";
  else if (FTotal <= kWindow)
    count = Grouped(FTotal) + (FTotal == 1 ? " change" : " changes");
  else
    count.append(Grouped(FOffset + 1))
        .append("\u2013")
        .append(Grouped(FOffset + n))
        .append(" of ")
        .append(Grouped(FTotal))
        .append(" changes");
  if (FSubject != THistorySubject::All && !FName.empty())
    count += FSubject == THistorySubject::Who ? " made by " + FName : " naming " + FName;
  lbHistoryCount->SetCaption(count + (FTotal == 0 ? "." : ", newest first."));
  const bool windows = FTotal > kWindow;
  for (TIWButton* b : {btHistoryNewest, btHistoryNewer, btHistoryOlder, btHistoryOldest})
    b->SetVisible(windows);
  btHistoryNewest->SetEnabled(FOffset > 0);
  btHistoryNewer->SetEnabled(FOffset > 0);
  btHistoryOlder->SetEnabled(FOffset + n < FTotal);
  btHistoryOldest->SetEnabled(FOffset + n < FTotal);
  tvHistory->Items().Clear();
  for (const THistoryEntry& e : page.Entries) {
    TIWTreeViewItem* item = AddSecTreeItem(*tvHistory, nullptr, e.Text, kPermissionLeaf);
    item->SetLeafImageFileName("");
    item->SetCaption("<span class=\"zam-when\">" + HtmlEscape(e.At) + "</span> <b>" +
                     HtmlEscape(e.Who.empty() ? "(nobody signed in)" : e.Who) + "</b> " +
                     HtmlEscape(e.Text));
  }
}
