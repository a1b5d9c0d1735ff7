/*
 * Checks a table stored in chunks against what a plain sequence would hold: positions, sizes,
 * iteration both ways, truncation, sorting and copying. Tables are built by appending, with sizes
 * chosen around the chunk size so that the work crosses chunk boundaries. Outside the sorting
 * test, values start out equal to their positions, so a misplaced entry shows up as a wrong
 * number.
 */
#include "search/chunked_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tidewell {
namespace {

using Table = ChunkedTable<uint32_t>;
constexpr size_t kChunk = Table::kChunkEntries;

Table Counting(size_t count) {
  Table table;
  for (size_t i = 0; i < count; ++i) table.Append(static_cast<uint32_t>(i));
  return table;
}

// Each entry is where it was put, at and across the chunks' edges.
TEST(ChunkedTable, KeepsEveryEntryInItsPlaceAcrossChunks) {
  // Sizes just below, at and just above a full chunk catch an off-by-one where the next chunk
  // begins.
  for (const size_t count :
       {size_t{0}, size_t{1}, kChunk - 1, kChunk, kChunk + 1, 3 * kChunk + 7}) {
    const Table table = Counting(count);
    ASSERT_EQ(table.size(), count);
    EXPECT_EQ(table.empty(), count == 0) << count;
    size_t at = 0;
    for (const uint32_t entry : table) EXPECT_EQ(entry, at++) << count;
    EXPECT_EQ(at, count);
    if (count > 0) {
      EXPECT_EQ(table.front(), 0u) << count;
      EXPECT_EQ(table.back(), count - 1) << count;
    }
  }
}

// Cut back, the table keeps the first entries, and grows again after them.
TEST(ChunkedTable, TruncatesAndGrowsAgain) {
  static const struct {
    size_t before, kept;
  } kCases[] = {
      {3 * kChunk, 2 * kChunk},
      {3 * kChunk, kChunk + 5},
      {3 * kChunk, 0},
      {kChunk + 1, kChunk},
      {10, 20},
      {kChunk, kChunk},
  };
  for (const auto& c : kCases) {
    Table table = Counting(c.before);
    table.Truncate(c.kept);
    // Truncating to more than the table holds leaves it alone: 10 cut to 20 stays 10.
    const size_t kept = std::min(c.before, c.kept);
    ASSERT_EQ(table.size(), kept) << c.before << " to " << c.kept;
    // Two chunks' worth of appends cross a boundary again wherever the cut fell. After a cut to
    // kChunk + 5, entry kChunk + 5 must read 1000000, not the value removed there.
    for (uint32_t i = 0; i < 2 * kChunk; ++i) table.Append(1000000 + i);
    ASSERT_EQ(table.size(), kept + 2 * kChunk) << c.before << " to " << c.kept;
    for (size_t i = 0; i < table.size(); ++i) {
      const uint32_t expected =
          i < kept ? static_cast<uint32_t>(i) : static_cast<uint32_t>(1000000 + i - kept);
      ASSERT_EQ(table[i], expected) << c.before << " to " << c.kept << ", entry " << i;
    }
  }
}

// The listing sorts, reverses and checks its names in place, over chunks.
TEST(ChunkedTable, SortsAndReversesInPlaceAsAVectorDoes) {
  std::vector<uint32_t> reference;
  Table table;
  uint32_t value = 12345;
  for (size_t i = 0; i < 2 * kChunk + 99; ++i) {
    // Unsigned arithmetic wraps, so each run gives the same scrambled values.
    value = value * 1103515245u + 12345u;
    reference.push_back(value >> 8);
    table.Append(value >> 8);
  }
  std::sort(reference.begin(), reference.end());
  std::sort(table.begin(), table.end());
  EXPECT_TRUE(std::equal(table.begin(), table.end(), reference.begin(), reference.end()));
  EXPECT_TRUE(std::is_sorted(table.begin(), table.end()));
  std::reverse(table.begin(), table.end());
  // Descending order read backwards is ascending, which brings the reverse iterators into the
  // test.
  EXPECT_TRUE(std::is_sorted(table.rbegin(), table.rend()));
  EXPECT_EQ(table.front(), reference.back());
  const Table copy = table;
  EXPECT_TRUE(std::equal(copy.begin(), copy.end(), table.begin(), table.end()));
}

}  // namespace
}  // namespace tidewell
