// Component lifetimes, ownership and notification; names and look-up.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "TestComponents.h"

using namespace testrtl;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

TTestControl* MakeControl(TComponent* owner, const std::string& name, int* destroyed = nullptr,
                          std::vector<std::string>* log = nullptr) {
  auto* c = new TTestControl(owner);
  c->SetName(name);
  c->Destroyed = destroyed;
  c->Log = log;
  return c;
}

TEST(ComponentLifetime, OwnerDeletesChildrenAndTheirChildren) {
  int destroyed = 0;
  auto owner = std::make_unique<TComponent>(nullptr);
  TTestControl* a = MakeControl(owner.get(), "A", &destroyed);
  MakeControl(owner.get(), "B", &destroyed);
  MakeControl(a, "A1", &destroyed);
  EXPECT_EQ(owner->ComponentCount(), 2);
  EXPECT_EQ(a->Owner(), owner.get());
  owner.reset();
  EXPECT_EQ(destroyed, 3);
}

TEST(ComponentLifetime, ChildThatDeletesItsSiblingInItsDestructor) {
  // Whichever of the two the owner deletes first, each is deleted exactly once.
  for (bool killerLast : {true, false}) {
    SCOPED_TRACE(killerLast ? "killer deleted first" : "victim deleted first");
    int destroyed = 0;
    auto owner = std::make_unique<TComponent>(nullptr);
    TSiblingKiller* killer = nullptr;
    if (!killerLast) killer = new TSiblingKiller(owner.get());
    TTestControl* victim = MakeControl(owner.get(), "Victim", &destroyed);
    MakeControl(owner.get(), "Bystander", &destroyed);
    if (killerLast) killer = new TSiblingKiller(owner.get());
    killer->SetVictim(victim);
    owner.reset();
    EXPECT_EQ(destroyed, 2);
  }
}

TEST(ComponentLifetime, DeletingAChildTakesItOutOfItsOwner) {
  TComponent owner(nullptr);
  TTestControl* a = MakeControl(&owner, "A");
  TTestControl* b = MakeControl(&owner, "B");
  delete a;
  EXPECT_EQ(owner.ComponentCount(), 1);
  EXPECT_EQ(owner.Components(0), b);
  EXPECT_EQ(b->ComponentIndex(), 0);
  EXPECT_EQ(owner.FindComponent("A"), nullptr);
}

TEST(ComponentLifetime, InsertAndRemoveComponentMoveOwnership) {
  TComponent first(nullptr), second(nullptr);
  TTestControl* c = MakeControl(&first, "C");
  second.InsertComponent(c);
  EXPECT_EQ(c->Owner(), &second);
  EXPECT_EQ(first.ComponentCount(), 0);
  EXPECT_EQ(second.FindComponent("c"), c);

  second.RemoveComponent(c);
  EXPECT_EQ(c->Owner(), nullptr);
  EXPECT_EQ(second.ComponentCount(), 0);
  std::unique_ptr<TTestControl> orphan(c);  // ours now

  MakeControl(&second, "Dup");
  auto other = std::make_unique<TTestControl>(nullptr);
  other->SetName("DUP");
  EXPECT_THROW(second.InsertComponent(other.get()), EComponentError);
  EXPECT_EQ(other->Owner(), nullptr);
}

TEST(ComponentNotification, SiblingsHearInsertionAndRemoval) {
  std::vector<std::string> log;
  TComponent owner(nullptr);
  MakeControl(&owner, "A", nullptr, &log);
  MakeControl(&owner, "B", nullptr, &log);
  log.clear();
  auto* c = new TTestControl(&owner);  // named after insertion, so heard without a name
  EXPECT_THAT(log, ElementsAre("A insert ", "B insert "));
  log.clear();
  c->SetName("C");
  delete c;
  EXPECT_THAT(log, ElementsAre("A remove C", "B remove C"));
}

TEST(ComponentNotification, FreeNotificationAcrossOwnersWorksBothWays) {
  std::vector<std::string> log;
  for (bool deleteWatcher : {false, true}) {
    SCOPED_TRACE(deleteWatcher ? "watcher deleted" : "watched deleted");
    log.clear();
    TComponent left(nullptr), right(nullptr);
    TTestControl* watcher = MakeControl(&left, "Watcher", nullptr, &log);
    TTestControl* watched = MakeControl(&right, "Watched", nullptr, &log);
    watcher->SetLink(watched);  // asks watched for free notification
    if (deleteWatcher) {
      delete watcher;
      EXPECT_THAT(log, ElementsAre("Watched remove Watcher"));
    } else {
      delete watched;
      EXPECT_THAT(log, ElementsAre("Watcher remove Watched"));
      EXPECT_EQ(watcher->Link(), nullptr);
    }
  }
}

TEST(ComponentNotification, RemoveFreeNotificationStopsIt) {
  std::vector<std::string> log;
  TComponent left(nullptr), right(nullptr);
  TTestControl* watcher = MakeControl(&left, "Watcher", nullptr, &log);
  TTestControl* watched = MakeControl(&right, "Watched", nullptr, &log);
  watcher->SetLink(watched);
  watcher->SetLink(nullptr);  // RemoveFreeNotification
  delete watched;
  delete watcher;
  EXPECT_THAT(log, IsEmpty());
}

TEST(ComponentNotification, ReferenceToASiblingIsClearedWhenOwnerDeletesIt) {
  // After C is gone nobody may still list it for free notification: A's and B's destructors
  // would then call into freed memory, which ASan reports.
  auto owner = std::make_unique<TComponent>(nullptr);
  TTestControl* a = MakeControl(owner.get(), "A");
  TTestControl* b = MakeControl(owner.get(), "B");
  TTestControl* c = MakeControl(owner.get(), "C");
  a->SetLink(c);
  c->SetLink(a);
  b->SetLink(c);
  delete c;
  EXPECT_EQ(a->Link(), nullptr);
  EXPECT_EQ(b->Link(), nullptr);
  owner.reset();
}

TEST(ComponentNames, SetNameAcceptsIdentifiersOnly) {
  struct Case {
    const char* name;
    bool valid;
  } cases[] = {{"", true},     {"a", true},    {"_x1", true},       {"btOK", true}, {"1a", false},
               {"a b", false}, {"a-b", false}, {"\xC3\xA4", false}, {"a.b", false}, {" a", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TComponent comp(nullptr);
    if (c.valid) {
      comp.SetName(c.name);
      EXPECT_EQ(comp.Name(), c.name);
    } else {
      try {
        comp.SetName(c.name);
        ADD_FAILURE() << "accepted";
      } catch (const EComponentError& e) {
        EXPECT_EQ(e.Message(), "'" + std::string(c.name) + "' is not a valid component name");
      }
      EXPECT_EQ(comp.Name(), "");
    }
  }
}

TEST(ComponentNames, DuplicatesAmongSiblingsAreRefusedIgnoringCase) {
  TComponent owner(nullptr), elsewhere(nullptr);
  TTestControl* a = MakeControl(&owner, "Edit1");
  TTestControl* b = MakeControl(&owner, "Edit2");
  try {
    b->SetName("EDIT1");
    ADD_FAILURE() << "accepted";
  } catch (const EComponentError& e) {
    EXPECT_EQ(e.Message(), "A component named EDIT1 already exists");
  }
  EXPECT_EQ(b->Name(), "Edit2");
  a->SetName("EDIT1");  // its own name in another case
  EXPECT_EQ(a->Name(), "EDIT1");
  MakeControl(&elsewhere, "Edit2");  // another owner's namespace
  a->SetName("");
  b->SetName("");  // many unnamed siblings are fine
  EXPECT_EQ(owner.FindComponent(""), nullptr);
}

TEST(ComponentNames, FindComponentIgnoresAsciiCaseOnly) {
  TComponent owner(nullptr);
  TTestControl* a = MakeControl(&owner, "btAddUser");
  EXPECT_EQ(owner.FindComponent("btAddUser"), a);
  EXPECT_EQ(owner.FindComponent("BTADDUSER"), a);
  EXPECT_EQ(owner.FindComponent("btAddUse"), nullptr);
  EXPECT_EQ(owner.FindComponent("Inner"), nullptr);  // only direct children
  EXPECT_THROW(owner.Components(1), EListError);
  EXPECT_THROW(owner.Components(-1), EListError);
}

TEST(ComponentState, DesigningReachesOwnedComponentsAndLaterChildren) {
  TComponent owner(nullptr);
  TTestControl* a = MakeControl(&owner, "A");
  owner.SetDesigning(true);
  TTestControl* b = MakeControl(&owner, "B");
  EXPECT_TRUE(a->HasState(csDesigning));
  EXPECT_TRUE(b->HasState(csDesigning));
  owner.SetDesigning(false);
  EXPECT_FALSE(b->HasState(csDesigning));
}

TEST(ComponentCast, CheckedCastRaisesForTheWrongClass) {
  TComponent owner(nullptr);
  TComponent* c = MakeControl(&owner, "A");
  EXPECT_EQ(CheckedCast<TTestControl>(c), c);
  EXPECT_EQ(CheckedCast<TTestControl>(static_cast<TComponent*>(nullptr)), nullptr);
  EXPECT_THROW(CheckedCast<TSiblingKiller>(c), EInvalidCast);
}

}  // namespace
