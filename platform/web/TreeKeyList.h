// The keys of a run of rows a tree holds without items: an array of its own, or a stretch of
// an array shared with other trees (a recorded tree's, the same for every form that shows
// it), copied only when the run changes. Cutting a run in two or off at either end narrows
// the stretch; a shared array is never written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

class TTreeKeyList {
 public:
  using TShared = std::shared_ptr<const std::vector<std::uint32_t>>;

  TTreeKeyList() = default;
  TTreeKeyList(std::initializer_list<std::uint32_t> keys) : FOwn(keys) {}
  explicit TTreeKeyList(std::vector<std::uint32_t> keys) : FOwn(std::move(keys)) {}
  TTreeKeyList(const std::uint32_t* first, const std::uint32_t* last) : FOwn(first, last) {}
  // Keys [begin, end) of `shared`.
  TTreeKeyList(TShared shared, std::size_t begin, std::size_t end)
      : FShared(std::move(shared)), FBegin(begin), FEnd(end) {}

  std::size_t size() const { return FShared ? FEnd - FBegin : FOwn.size(); }
  bool empty() const { return size() == 0; }
  const std::uint32_t* data() const { return FShared ? FShared->data() + FBegin : FOwn.data(); }
  const std::uint32_t* begin() const { return data(); }
  const std::uint32_t* end() const { return data() + size(); }
  std::uint32_t operator[](std::size_t i) const { return data()[i]; }
  std::uint32_t back() const { return data()[size() - 1]; }

  void push_back(std::uint32_t key) {
    Own();
    FOwn.push_back(key);
  }
  void append(const std::uint32_t* first, const std::uint32_t* last) {
    Own();
    FOwn.insert(FOwn.end(), first, last);
  }
  void AddToBack(std::uint32_t n) {
    Own();
    FOwn.back() += n;
  }
  // Keeps keys [from, to) only. An array of its own gives back its room once mostly empty.
  void Keep(std::size_t from, std::size_t to) {
    if (FShared) {
      FEnd = FBegin + to;
      FBegin += from;
      return;
    }
    FOwn.resize(to);
    FOwn.erase(FOwn.begin(), FOwn.begin() + static_cast<std::ptrdiff_t>(from));
    if (FOwn.size() * 2 < FOwn.capacity()) FOwn.shrink_to_fit();
  }
  // Keys [from, to): the same shared array's stretch, or a copy.
  TTreeKeyList Slice(std::size_t from, std::size_t to) const {
    if (FShared) return TTreeKeyList(FShared, FBegin + from, FBegin + to);
    return TTreeKeyList(FOwn.data() + from, FOwn.data() + to);
  }
  bool Shared() const { return static_cast<bool>(FShared); }

 private:
  void Own() {
    if (!FShared) return;
    FOwn.assign(data(), data() + size());
    FShared.reset();
    FBegin = FEnd = 0;
  }

  TShared FShared;
  std::size_t FBegin = 0, FEnd = 0;
  std::vector<std::uint32_t> FOwn;
};
