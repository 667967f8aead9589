// Calling every observer of a list whose handlers may unhook observers (or themselves)
// while the call goes round. Hot: a dataset with a data source calls this on every Next, so
// short lists are snapshot without touching the heap.
#pragma once

#include <algorithm>
#include <array>
#include <vector>

namespace detail {

// Calls f(o) for each o of `list` as it was on entry that is still in `list` when its turn
// comes.
template <class T, class F>
void ForEachStillListed(const std::vector<T*>& list, F&& f) {
  constexpr size_t kInline = 8;
  std::array<T*, kInline> inline_;
  std::vector<T*> heap;
  T* const* begin;
  const size_t n = list.size();
  if (n <= kInline) {
    std::copy(list.begin(), list.end(), inline_.begin());
    begin = inline_.data();
  } else {
    heap = list;
    begin = heap.data();
  }
  for (size_t i = 0; i < n; ++i) {
    T* o = begin[i];
    if (std::find(list.begin(), list.end(), o) != list.end()) f(o);
  }
}

}  // namespace detail
