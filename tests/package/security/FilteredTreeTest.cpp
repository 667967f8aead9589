// The security trees as the browser gets them, windowed and filtered by a find box, hold the
// same items in the same positions as the rebuild that made them: only which rows are sent
// changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "package/foundation/TreeFind.h"
#include "package/security/TreeViewSink.h"
#include "platform/rtl/SysUtils.h"
#include "platform/web/TestSession.h"
#include "tests/package/security/GeneratedTables.h"

namespace {

class TTreesForm : public TIWAppForm {
 public:
  explicit TTreesForm(TComponent* owner) : TIWAppForm(owner) {
    Find = new TTreeFind(*this, "fdUsers", nullptr);  // owned by the form
    Users = new TIWTreeView(this);                    // owned by the form
    Users->SetName("tvUsers");
    Users->SetWindowRows(20);
    Members = new TIWTreeView(this);  // owned by the form
    Members->SetName("tvUserMembers");
    Find->Attach(*Users, [](const TIWTreeViewItem& item) { return SecItemName(item); });
  }
  TTreeFind* Find;
  TIWTreeView* Users;
  TIWTreeView* Members;
};

TEST(FilteredTrees, KeepTheRebuildsItemsAndPositionsAndShowExactlyTheMatchingBranches) {
  // Messy names: repeats, letter case, markup, non-ASCII, grants naming nobody.
  TGeneratedTables db({300, 20, 40, 900, 60, 400, 7, true});
  TSecTreeModel model("TVUSERS"), members("TVUSERMEMBERS");
  RefreshUserTrees(db.Source(), model, members);

  TIWTestSession s([] { return CreateIWForm<TTreesForm>(); });
  s.Load();
  auto* form = static_cast<TTreesForm*>(s.ActiveForm());
  ASSERT_NE(form, nullptr);
  TTreeViewSink sink(*form->Users), memberSink(*form->Members);
  RefreshUserTrees(db.Source(), sink, memberSink);
  s.Load();
  TIWTreeView& tree = *form->Users;
  ASSERT_EQ(tree.Items().Count(), model.Count());

  for (const char* typed : {"a", "U1", "&", "<", "zz-none", ""}) {
    SCOPED_TRACE(typed);
    s.KeyUp("fdUsersFind", typed);
    int shownTops = 0;
    for (int i = 0; i < tree.Items().Count(); ++i) {
      const TIWTreeViewItem& item = *tree.Items()[i];
      const TSecTreeItem& wanted = model.Items()[static_cast<size_t>(i)];
      EXPECT_EQ(item.Index(), i);
      EXPECT_EQ(SecItemName(item), wanted.PlainCaption);
      EXPECT_EQ(item.Parent() ? item.Parent()->Index() : -1, wanted.Parent);
      // A branch shows when its top-level item's name holds the text, whatever case.
      const TIWTreeViewItem* top = &item;
      while (top->Parent()) top = top->Parent();
      const bool match = LowerCase(SecItemName(*top)).find(LowerCase(typed)) != std::string::npos;
      EXPECT_EQ(tree.ItemShown(item), match) << SecItemName(item);
      if (!item.Parent() && match) ++shownTops;
    }
    EXPECT_EQ(tree.ShownTopCount(), shownTops);
    // The page has at most the window of them, and a block standing for the rest.
    s.Load();
    const std::string& page = s.Page();
    const std::string block =
        "data-zam-more=\"" + std::to_string(std::max(0, shownTops - 20)) + "\"";
    EXPECT_NE(page.find(block), std::string::npos) << block;
  }
}

}  // namespace
