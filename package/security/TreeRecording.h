// A tree as a builder gave it, kept to be given again: the same adds, in the same order, to
// any number of sinks. The form keeps one per version of the tables it was built from, shared
// by every session that shows them (TRowSet::Derived), so that opening Security Settings
// replays the adds instead of reading the tables again.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "package/security/SecurityTrees.h"

struct TSecTreeRecording {
  struct TAdd {
    std::int32_t Parent;
    std::uint32_t Name;  // in Names
    std::uint8_t Look;   // in Looks
  };
  std::vector<std::string> Names;  // each once
  std::vector<TSecItemLook> Looks;
  std::vector<TAdd> Adds;

  // Clears `sink` and adds to it what was recorded.
  void ReplayInto(TSecTreeSink& sink) const;
  // Adds what was recorded after what `sink` holds.
  void AppendInto(TSecTreeSink& sink) const;
};

// Records what a builder adds; reads back as the tree it built.
class TRecordingSink : public TSecTreeSink {
 public:
  explicit TRecordingSink(TSecTreeRecording& into) : FInto(into) {}

  void Clear() override;
  int Count() const override { return static_cast<int>(FInto.Adds.size()); }
  const std::string& PlainCaption(int index) const override {
    return FInto.Names[FInto.Adds[static_cast<size_t>(index)].Name];
  }
  int Add(int parent, std::string name, TSecItemLook look) override;
  void Reserve(int count) override { FInto.Adds.reserve(static_cast<size_t>(count)); }

 private:
  TSecTreeRecording& FInto;
  std::unordered_map<std::string, std::uint32_t> FIds;
};
