// A tree as a builder gave it, kept to be given again: the same adds, in the same order, to
// any number of sinks. The form keeps one per version of the tables it was built from, shared
// by every session that shows them (TRowSet::Derived), so that opening Security Settings
// replays the adds instead of reading the tables again. Names are numbers in the pool of
// the store the tables come from, the pool the forms' trees share, so a replay into them
// looks no name up.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "package/security/SecurityTrees.h"
#include "platform/rtl/NamePool.h"
#include "platform/web/TreeView.h"

struct TSecTreeRecording {
  struct TAdd {
    std::int32_t Parent;
    std::uint32_t Name;  // in Names
    std::uint8_t Look;   // in Looks
  };
  std::shared_ptr<TNamePool> Names;
  std::vector<TSecItemLook> Looks;
  std::vector<TAdd> Adds;
  // The adds as the keys of a tree's top-level rows, each followed by its children's keys
  // (TSecItemMaker's, numbered in Names), when every add is a top-level row or a child of
  // the last one and every look is a key's: a tree over Names takes them in one go.
  struct TTopKeys {
    // Shared with every tree they go into, which never writes them.
    TIWTreeViewItems::TSharedKeys Keys, ChildEnds, ChildKeys;
  };
  std::optional<TTopKeys> TopKeys;

  // The adds as runs of child keys, each under one row the tree held before them (by its
  // position), when every add is a child and every look a key's.
  struct TChildRuns {
    std::vector<std::int32_t> Parents;
    std::vector<std::uint32_t> Ends;     // of each run in Keys
    TIWTreeViewItems::TSharedKeys Keys;  // shared as TopKeys' are
  };
  std::optional<TChildRuns> ChildRuns;

  // Per look, its part of a tree key (TSecItemMaker::LookId; -1: none).
  std::vector<int> KeyLooks() const;
  // Set TopKeys or ChildRuns when the adds have that shape.
  void MakeTopKeys();
  void MakeChildRuns();

  // Clears `sink` and adds to it what was recorded.
  void ReplayInto(TSecTreeSink& sink) const;
  // Adds what was recorded after what `sink` holds.
  void AppendInto(TSecTreeSink& sink) const;
};

// Records what a builder adds; reads back as the tree it built.
class TRecordingSink : public TSecTreeSink {
 public:
  // Numbers the names in `names`.
  TRecordingSink(TSecTreeRecording& into, std::shared_ptr<TNamePool> names)
      : FInto(into), FNames(std::move(names)) {
    FInto.Names = FNames;
  }

  void Clear() override;
  int Count() const override { return static_cast<int>(FInto.Adds.size()); }
  const std::string& PlainCaption(int index) const override {
    return FNames->Name(FInto.Adds[static_cast<size_t>(index)].Name);
  }
  int Add(int parent, std::string name, TSecItemLook look) override;
  void Reserve(int count) override { FInto.Adds.reserve(static_cast<size_t>(count)); }

 private:
  TSecTreeRecording& FInto;
  const std::shared_ptr<TNamePool> FNames;
};

class TDataSet;
// The pool the recordings over the store `rows` is a view of number their names in, which
// every form's trees on that store share; null for a dataset of its own.
std::shared_ptr<TNamePool> StoreNamePool(const TDataSet& rows);
