// TCollection / TCollectionItem: an ordered list of items that the collection owns. An item
// is created into its collection and deleting it takes it out again.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/Classes.h"

class TCollection;

class TCollectionItem : public TPersistent {
 public:
  // Joins `collection` (at its end) when one is given.
  explicit TCollectionItem(TCollection* collection);
  ~TCollectionItem() override;  // leaves its collection

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  TCollection* Collection() const { return FCollection; }
  // Moves the item to another collection (or none); ownership moves with it.
  void SetCollection(TCollection* collection);
  int Index() const;
  void SetIndex(int index);  // moves the item within its collection
  int ID() const { return FID; }
  virtual std::string GetDisplayName() const;  // the class name unless overridden
  TPersistent* GetOwner() const override;

 private:
  friend class TCollection;
  TCollection* FCollection = nullptr;
  int FID = 0;
};

class TCollection : public TPersistent {
 public:
  using ItemFactory = std::function<TCollectionItem*(TCollection*)>;

  // `itemClass` names the items' class for streaming; `factory` makes one item in the given
  // collection (it must pass the collection to the item's constructor).
  TCollection(const TClassInfo& itemClass, ItemFactory factory, TPersistent* owner = nullptr);
  ~TCollection() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  TCollectionItem* Add();
  TCollectionItem* Insert(int index);
  int Count() const { return static_cast<int>(FItems.size()); }
  // Raises EListError "List index out of bounds (N)".
  TCollectionItem* Items(int index) const;
  void Delete(int index);
  void Clear();
  TCollectionItem* FindItemID(int id) const;

  // Replaces the items with copies of source's, made by Add() and the items' Assign.
  void Assign(const TPersistent& source) override;
  TPersistent* GetOwner() const override { return FOwner; }
  const TClassInfo& ItemClass() const { return FItemClass; }

  // Nested updates: Update() is called once, when the outermost EndUpdate closes.
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }

 protected:
  // An item was added, removed or changed; the default does nothing.
  virtual void Update(TCollectionItem* item) {}
  void Changed();

 private:
  friend class TCollectionItem;
  void InsertItem(TCollectionItem* item);
  void RemoveItem(TCollectionItem* item);

  const TClassInfo& FItemClass;
  ItemFactory FFactory;
  TPersistent* FOwner;
  std::vector<TCollectionItem*> FItems;  // owned
  int FNextID = 0;
  int FUpdateCount = 0;
};

// A collection whose items are of class T, with typed access.
template <class T>
class TTypedCollection : public TCollection {
 public:
  explicit TTypedCollection(TPersistent* owner = nullptr)
      : TCollection(T::StaticClassInfo(), [](TCollection* c) { return new T(c); }, owner) {}
  T* Add() { return static_cast<T*>(TCollection::Add()); }
  T* Insert(int index) { return static_cast<T*>(TCollection::Insert(index)); }
  T* Items(int index) const { return static_cast<T*>(TCollection::Items(index)); }
};
