// The find box over a tree: typing filters the top-level items by their text without case,
// with a count; emptying it shows all; the tree's items and positions are left alone.
#include <gtest/gtest.h>

#include "package/foundation/TreeFind.h"
#include "platform/web/TestSession.h"

namespace {

class TFindForm : public TIWAppForm {
 public:
  explicit TFindForm(TComponent* owner) : TIWAppForm(owner) {
    Find = new TTreeFind(*this, "fdNames", nullptr);  // owned by the form
    Tree = new TIWTreeView(this);                     // owned by the form
    Tree->SetName("tvNames");
    for (const char* name : {"Alice", "bob", "ALINA", "carol", "Malik", "<li>"}) {
      TIWTreeViewItem* item = Tree->Items().Add();
      item->SetCaption(HtmlEscape(name));
      Tree->Items().Add(item)->SetCaption("grant of " + std::string(name));
      Names.push_back(name);
    }
    // Found by the name it was made from, as the security forms do, not by its markup.
    Find->Attach(*Tree, [this](const TIWTreeViewItem& item) {
      return Names[static_cast<size_t>(item.Index() / 2)];
    });
    SetOnRender([this](TObject*) { Find->Update(); });
  }
  TTreeFind* Find;
  TIWTreeView* Tree;
  std::vector<std::string> Names;
};

TEST(TreeFind, TypingFiltersTheTopLevelItemsWithoutCaseAndCountsThem) {
  TIWTestSession s([] { return CreateIWForm<TFindForm>(); });
  s.Load();
  auto* form = static_cast<TFindForm*>(s.ActiveForm());
  TIWTreeView& tree = *form->Tree;
  struct Case {
    const char* Typed;
    int Shown;
    const char* Count;
  } const cases[] = {{"ali", 3, "3 of 6"}, {"AL", 3, "3 of 6"},  {"b", 1, "1 of 6"},
                     {"<li", 1, "1 of 6"}, {"zzz", 0, "0 of 6"}, {"", 6, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Typed);
    s.KeyUp("fdNamesFind", c.Typed);
    EXPECT_EQ(tree.ShownTopCount(), c.Shown);
    EXPECT_EQ(form->Find->Count()->Caption(), c.Count);
    EXPECT_EQ(tree.Items().Count(), 12);  // nothing taken out of the tree
  }
  const TIWAnswer& a = s.KeyUp("fdNamesFind", "ali");
  EXPECT_EQ(a.Kind, TIWAnswer::akChanges);
  EXPECT_NE(a.Body.find("Malik"), std::string::npos);
  EXPECT_EQ(a.Body.find("carol"), std::string::npos);
  // What is below a shown item goes with it; positions are those of the whole tree.
  EXPECT_TRUE(tree.ItemShown(*tree.Items()[9]));  // "grant of Malik"
  EXPECT_FALSE(tree.ItemShown(*tree.Items()[3]));
  EXPECT_EQ(tree.Items()[8]->Index(), 8);
}

TEST(TreeFind, AHiddenBoxFiltersNothingAndGroupsTheCount) {
  TIWTestSession s([] { return CreateIWForm<TFindForm>(); });
  s.Load();
  auto* form = static_cast<TFindForm*>(s.ActiveForm());
  form->Find->SetText("ali");
  EXPECT_TRUE(form->Tree->Filtered());
  form->Find->SetShown(false);
  EXPECT_FALSE(form->Tree->Filtered());
  EXPECT_FALSE(form->Find->Box()->Parent()->Visible());
  EXPECT_EQ(TTreeFind::CountText(12, 10001), "12 of 10,001");
  EXPECT_EQ(TTreeFind::CountText(1234567, 999), "1,234,567 of 999");
}

}  // namespace
