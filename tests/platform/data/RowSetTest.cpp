// Versions of a table's rows against a plain vector doing the same writes: positions, numbers
// and look-ups agree after every write, and an old version never changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "platform/data/RowSet.h"

namespace {

TDbRow Row(int64_t value) {
  TDbRow row;
  row.Values.emplace_back(value);
  return row;
}

using TModel = std::vector<std::pair<uint64_t, int64_t>>;  // (number, value) in order

void ExpectSame(const TRowSet& rows, const TModel& model) {
  ASSERT_EQ(rows.Count(), static_cast<int>(model.size()));
  for (int i = 0; i < rows.Count(); ++i) {
    ASSERT_EQ(rows.SeqAt(i), model[static_cast<size_t>(i)].first) << i;
    ASSERT_EQ(rows[i].Values[0].AsInteger(), model[static_cast<size_t>(i)].second) << i;
  }
}

TEST(RowSet, VersionsAgreeWithAVectorThroughInsertsReplacesAndErasesAcrossManyChunks) {
  // Enough rows for several groups of chunks, numbered with gaps so that inserts can land
  // between them.
  constexpr int kRows = TRowSet::kChunkRows * TRowSet::kGroupChunks * 3 + 77;
  std::vector<TDbRow> initial;
  TModel model;
  for (int i = 0; i < kRows; ++i) {
    initial.push_back(Row(i));
    model.emplace_back(static_cast<uint64_t>(i), i);
  }
  auto rows = std::make_shared<const TRowSet>(std::move(initial), 0);
  ExpectSame(*rows, model);
  // Numbers above every row so far: appends. Inserts in the middle reuse numbers freed by
  // erases, which keeps them in order.
  std::mt19937 rng(7);
  uint64_t next = kRows;
  std::vector<std::pair<std::shared_ptr<const TRowSet>, TModel>> kept;
  for (int step = 0; step < 6000; ++step) {
    const auto before = rows;
    // What the write does, as (value, in the newer version).
    std::vector<std::pair<int64_t, bool>> want;
    const int n = rows->Count();
    const int kind = static_cast<int>(rng() % 4);
    const int64_t value = 1000000 + step;
    if (kind == 0 || n == 0) {
      rows = rows->Inserted(next, Row(value));
      model.emplace_back(next++, value);
      want = {{value, true}};
    } else if (kind == 1) {
      const int at = static_cast<int>(rng() % static_cast<unsigned>(n));
      rows = rows->Replaced(at, Row(value));
      want = {{model[static_cast<size_t>(at)].second, false}, {value, true}};
      model[static_cast<size_t>(at)].second = value;
    } else if (kind == 2) {
      const int at = static_cast<int>(rng() % static_cast<unsigned>(n));
      rows = rows->Erased(at);
      want = {{model[static_cast<size_t>(at)].second, false}};
      model.erase(model.begin() + at);
    } else {
      // Between two neighbours whose numbers leave room.
      const int at = 1 + static_cast<int>(rng() % static_cast<unsigned>(n));
      if (at < n && model[static_cast<size_t>(at)].first > model[at - 1u].first + 1) {
        const uint64_t seq = model[at - 1u].first + 1;
        EXPECT_EQ(rows->LowerBound(seq), at);
        EXPECT_EQ(rows->IndexOfSeq(seq), -1);
        EXPECT_EQ(rows->RowOfSeq(seq), nullptr);
        rows = rows->Inserted(seq, Row(value));
        model.insert(model.begin() + at, {seq, value});
        want = {{value, true}};
      }
    }
    // What changed is what the write did, found without reading the rows it left alone.
    std::vector<std::pair<int64_t, bool>> got;
    ASSERT_TRUE(TRowSet::Differences(*before, *rows, 4, [&](const TDbRow& row, bool inNewer) {
      got.emplace_back(row.Values[0].AsInteger(), inNewer);
    }));
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    ASSERT_EQ(got, want) << step;
    if (step % 500 == 0) {
      ExpectSame(*rows, model);
      kept.emplace_back(rows, model);
    }
  }
  ExpectSame(*rows, model);
  for (size_t i = 0; i < model.size(); i += 97) {
    EXPECT_EQ(rows->IndexOfSeq(model[i].first), static_cast<int>(i));
    EXPECT_EQ(rows->RowOfSeq(model[i].first), &(*rows)[static_cast<int>(i)]);
  }
  EXPECT_EQ(rows->RowOfSeq(next), nullptr);
  EXPECT_EQ(rows->LowerBound(next), rows->Count());
  // Every version taken along the way reads as it did then.
  for (const auto& [version, then] : kept) ExpectSame(*version, then);
  // Versions far apart, or the same rows read again, stop at the limit.
  EXPECT_FALSE(TRowSet::Differences(*kept.front().first, *rows, 10, [](const TDbRow&, bool) {}));
  std::vector<TDbRow> again;
  for (int i = 0; i < rows->Count(); ++i) again.push_back((*rows)[i]);
  const TRowSet reread(std::move(again), 0);
  EXPECT_FALSE(TRowSet::Differences(*rows, reread, 10, [](const TDbRow&, bool) {}));
  EXPECT_TRUE(TRowSet::Differences(*rows, *rows, 0, [](const TDbRow&, bool) {}));
}

TEST(RowSet, AnEmptyTableGrowsAndShrinksToNothing) {
  auto rows = std::make_shared<const TRowSet>();
  EXPECT_TRUE(rows->Empty());
  EXPECT_EQ(rows->LowerBound(5), 0);
  EXPECT_EQ(rows->IndexOfSeq(5), -1);
  EXPECT_EQ(rows->RowOfSeq(5), nullptr);
  for (int i = 0; i < 300; ++i) rows = rows->Inserted(static_cast<uint64_t>(i), Row(i));
  EXPECT_EQ(rows->Count(), 300);
  EXPECT_EQ(rows->IndexOfSeq(299), 299);
  while (!rows->Empty()) rows = rows->Erased(rows->Count() / 2);
  EXPECT_EQ(rows->Count(), 0);
  rows = rows->Inserted(1, Row(1));
  EXPECT_EQ((*rows)[0].Values[0].AsInteger(), 1);
}

}  // namespace

namespace {

TDbRow Row2(int64_t name, int64_t stamp) {
  TDbRow row;
  row.Values.emplace_back(name);
  row.Values.emplace_back(stamp);
  return row;
}

}  // namespace

TEST(RowSet, DerivedDataIsMadeOncePerVersionAndFollowsWritesThatLeaveItsColumnsAlone) {
  auto users = std::make_shared<const TRowSet>(std::vector<TDbRow>{Row2(1, 0), Row2(2, 0)}, 1);
  auto grants = std::make_shared<const TRowSet>(std::vector<TDbRow>{Row(7)}, 1);
  int made = 0;
  auto derive = [&](const std::shared_ptr<const TRowSet>& from,
                    const std::shared_ptr<const TRowSet>& with) {
    return from->Derived("tree", {with}, {0}, [&] {
      ++made;
      return std::make_shared<const int>(made);
    });
  };
  const auto first = derive(users, grants);
  EXPECT_EQ(derive(users, grants), first);
  EXPECT_EQ(made, 1);
  // Another version of the other table, or nothing made: made again, and the null not kept.
  const auto moreGrants = grants->Inserted(5, Row(8));
  EXPECT_NE(derive(users, moreGrants), first);
  EXPECT_EQ(made, 2);
  EXPECT_EQ(users->Derived("none", {}, {}, [] { return std::shared_ptr<const void>(); }), nullptr);
  int asked = 0;
  users->Derived("none", {}, {}, [&] {
    ++asked;
    return std::shared_ptr<const void>();
  });
  EXPECT_EQ(asked, 1);
  // A write to another column keeps it; to its column, or an insert or a removal, does not.
  const auto current = derive(users, moreGrants);
  const auto stamped = users->Replaced(0, Row2(1, 99));
  EXPECT_EQ(derive(stamped, moreGrants), current);
  EXPECT_EQ(made, 2);
  for (const auto& next :
       {stamped->Replaced(1, Row2(3, 0)), stamped->Inserted(9, Row2(4, 0)), stamped->Erased(0)}) {
    const int before = made;
    derive(next, moreGrants);
    EXPECT_EQ(made, before + 1);
  }
}
