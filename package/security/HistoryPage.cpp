#include "package/security/HistoryPage.h"

#include "package/security/EffectivePermissions.h"
#include "package/security/SecurityTrees.h"
#include "package/security/TreeViewSink.h"
#include "platform/rtl/SysUtils.h"
#include "platform/web/MakeControl.h"

namespace {

const char* const kSubjects[] = {"Everything", "User", "Group", "Permission", "Who"};

std::string Grouped(int n) {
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
  FValid = false;
  rgHistorySubject->SetItemIndex(static_cast<int>(subject));
  edHistoryName->SetText(name);
}

void THistoryPage::Update(TzamSecurityManager& manager) {
  if (!FShown) return;
  uint64_t generation = 0;
  const bool cacheable = SecurityTablesGeneration(manager, generation);
  if (cacheable && FValid && generation == FGeneration) return;
  THistoryPageOfEntries page = ReadHistory(manager, FSubject, FName, kLimit);
  FValid = true;
  FGeneration = generation;
  const int n = static_cast<int>(page.Entries.size());
  std::string count = n == 0      ? std::string("No changes")
                      : page.More ? "The newest " + Grouped(n) + " changes"
                                  : Grouped(n) + (n == 1 ? " change" : " changes");
  if (FSubject != THistorySubject::All && !FName.empty())
    count += FSubject == THistorySubject::Who ? " made by " + FName : " naming " + FName;
  lbHistoryCount->SetCaption(count + ", newest first.");
  tvHistory->Items().Clear();
  for (const THistoryEntry& e : page.Entries) {
    TIWTreeViewItem* item = AddSecTreeItem(*tvHistory, nullptr, e.Text, kPermissionLeaf);
    item->SetLeafImageFileName("");
    item->SetCaption("<span class=\"zam-when\">" + HtmlEscape(e.At) + "</span> <b>" +
                     HtmlEscape(e.Who.empty() ? "(nobody signed in)" : e.Who) + "</b> " +
                     HtmlEscape(e.Text));
  }
  FEntries = std::move(page.Entries);
}
