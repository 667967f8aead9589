// TCollection / TCollectionItem: ownership of items, order, ids and Assign.
#include <gtest/gtest.h>

#include "TestComponents.h"

using namespace testrtl;

namespace {

using TItems = TTypedCollection<TTestItem>;

std::string Captions(const TItems& c) {
  std::string r;
  for (int i = 0; i < c.Count(); ++i) r += (i ? "," : "") + c.Items(i)->Caption();
  return r;
}

TTestItem* AddItem(TItems& c, const std::string& caption) {
  TTestItem* it = c.Add();
  it->SetCaption(caption);
  return it;
}

// Counts the Update calls a collection makes.
class TCountingItems : public TItems {
 public:
  int Updates = 0;

 protected:
  void Update(TCollectionItem*) override { ++Updates; }
};

TEST(Collection, AddInsertDeleteKeepOrderAndIndex) {
  TItems items;
  AddItem(items, "a");
  AddItem(items, "c");
  items.Insert(1)->SetCaption("b");
  items.Insert(3)->SetCaption("d");
  EXPECT_EQ(Captions(items), "a,b,c,d");
  for (int i = 0; i < items.Count(); ++i) EXPECT_EQ(items.Items(i)->Index(), i);
  EXPECT_EQ(items.Items(2)->Collection(), &items);

  items.Delete(0);
  EXPECT_EQ(Captions(items), "b,c,d");
  EXPECT_EQ(items.Items(0)->Index(), 0);
  for (int bad : {-1, 3}) {
    EXPECT_THROW(items.Items(bad), EListError);
    EXPECT_THROW(items.Delete(bad), EListError);
  }
  EXPECT_THROW(items.Insert(4), EListError);
  EXPECT_EQ(items.Count(), 3);  // a refused Insert adds nothing
  items.Clear();
  EXPECT_EQ(items.Count(), 0);
}

TEST(Collection, SetIndexMovesAnItem) {
  TItems items;
  for (const char* c : {"a", "b", "c", "d"}) AddItem(items, c);
  items.Items(0)->SetIndex(2);
  EXPECT_EQ(Captions(items), "b,c,a,d");
  items.Items(3)->SetIndex(0);
  EXPECT_EQ(Captions(items), "d,b,c,a");
  EXPECT_THROW(items.Items(0)->SetIndex(4), EListError);
  EXPECT_EQ(Captions(items), "d,b,c,a");
}

TEST(Collection, IdsStayWithTheirItems) {
  TItems items;
  TTestItem* a = AddItem(items, "a");
  TTestItem* b = AddItem(items, "b");
  EXPECT_NE(a->ID(), b->ID());
  const int idB = b->ID();
  b->SetIndex(0);
  delete a;
  EXPECT_EQ(items.FindItemID(idB), b);
  EXPECT_EQ(AddItem(items, "c")->ID() == idB, false);  // ids are not reused
  EXPECT_EQ(items.FindItemID(12345), nullptr);
}

TEST(Collection, DeletedItemLeavesAndMovedItemChangesOwner) {
  TItems first, second;
  TTestItem* a = AddItem(first, "a");
  TTestItem* b = AddItem(first, "b");
  delete a;
  EXPECT_EQ(Captions(first), "b");
  b->SetCollection(&second);
  EXPECT_EQ(first.Count(), 0);
  EXPECT_EQ(Captions(second), "b");
  EXPECT_EQ(b->GetOwner(), &second);
  b->SetCollection(nullptr);
  EXPECT_EQ(second.Count(), 0);
  delete b;  // without a collection the item is ours
}

TEST(Collection, UpdateRunsOnceForANestedBatch) {
  TCountingItems items;
  AddItem(items, "a");
  EXPECT_EQ(items.Updates, 1);
  items.BeginUpdate();
  items.BeginUpdate();
  AddItem(items, "b");
  items.Delete(0);
  items.EndUpdate();
  EXPECT_EQ(items.Updates, 1);
  items.EndUpdate();
  EXPECT_EQ(items.Updates, 2);
  items.Clear();
  EXPECT_EQ(items.Updates, 3);
}

TEST(Collection, AssignCopiesItemsThroughTheirAssign) {
  TItems source, target;
  AddItem(source, "a")->SetCount(3);
  AddItem(source, "b")->SetVisible(false);
  AddItem(target, "old");
  target.Assign(source);
  EXPECT_EQ(Captions(target), "a,b");
  EXPECT_EQ(target.Items(0)->Count(), 3);
  EXPECT_FALSE(target.Items(1)->Visible());
  EXPECT_NE(target.Items(0), source.Items(0));
  EXPECT_EQ(target.Items(0)->GetDisplayName(), "a");

  TStringList notACollection;
  EXPECT_THROW(target.Assign(notACollection), EConvertError);
  EXPECT_EQ(Captions(target), "a,b");

  // Items whose class cannot copy: the collection refuses and is left consistent.
  TTypedCollection<TCollectionItem> plainSource, plainTarget;
  plainSource.Add();
  EXPECT_THROW(plainTarget.Assign(plainSource), EConvertError);
  EXPECT_EQ(plainTarget.UpdateCount(), 0);
}

TEST(Collection, OwnerAndItemClass) {
  TTestControl c(nullptr);
  EXPECT_EQ(c.Items()->GetOwner(), &c);
  EXPECT_EQ(&c.Items()->ItemClass(), &TTestItem::StaticClassInfo());
  EXPECT_EQ(c.Items()->Add()->GetDisplayName(), "(item)");
}

}  // namespace
