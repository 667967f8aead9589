// Names under numbers that never change, read without a lock while other threads add.
#include "platform/rtl/NamePool.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

std::string NameOf(int i) {
  return "user" + std::to_string(i);
}

TEST(NamePool, ANameKeepsItsNumberAcrossChunksAndReadsBackWithItsCaption) {
  TNamePool pool;
  std::vector<std::uint32_t> ids;
  // Past several chunk boundaries (256, 768, 1,792, ...).
  for (int i = 0; i < 5000; ++i) ids.push_back(pool.Id(NameOf(i)));
  for (int i = 0; i < 5000; ++i) {
    EXPECT_EQ(ids[static_cast<size_t>(i)], static_cast<std::uint32_t>(i));
    EXPECT_EQ(pool.Id(NameOf(i)), ids[static_cast<size_t>(i)]);
    EXPECT_EQ(pool.Name(ids[static_cast<size_t>(i)]), NameOf(i));
  }
  const std::uint32_t odd = pool.Id("O'Brien & <Co>");
  EXPECT_EQ(pool.Name(odd), "O'Brien & <Co>");
  EXPECT_EQ(pool.Caption(odd), "O&#39;Brien &amp; &lt;Co&gt;");
  EXPECT_EQ(&pool.Caption(ids[7]), &pool.Name(ids[7]));  // nothing to escape: no copy
  EXPECT_EQ(pool.Id(""), pool.Id(""));

  pool.Clear();
  EXPECT_EQ(pool.Id("after"), 0u);
  EXPECT_EQ(pool.Name(0), "after");
}

TEST(NamePool, ThreadsTakingInTheSameNamesAgreeOnTheirNumbers) {
  TNamePool pool;
  constexpr int kThreads = 4, kNames = 3000;
  std::vector<std::vector<std::uint32_t>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // Each thread walks the names from another starting point, reading back as it goes.
      for (int k = 0; k < kNames; ++k) {
        const int i = (k + t * kNames / kThreads) % kNames;
        const std::uint32_t id = pool.Id(NameOf(i));
        if (pool.Name(id) != NameOf(i)) ADD_FAILURE() << "name " << i << " reads back wrong";
        seen[static_cast<size_t>(t)].push_back(id);
      }
    });
  for (auto& th : threads) th.join();
  for (int i = 0; i < kNames; ++i) {
    const std::uint32_t id = pool.Id(NameOf(i));
    EXPECT_LT(id, static_cast<std::uint32_t>(kNames));
    for (int t = 0; t < kThreads; ++t)
      EXPECT_EQ(seen[static_cast<size_t>(t)]
                    [static_cast<size_t>((i - t * kNames / kThreads + kNames) % kNames)],
                id);
  }
}

}  // namespace
