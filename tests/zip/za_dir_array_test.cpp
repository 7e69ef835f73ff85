/*
 * Checks TZADirArray, the array that holds TDirItem entries. It covers how SetCount grows and
 * shrinks the capacity, and that an index out of range throws EZAException and leaves the items
 * unchanged. It checks that Delete closes the gap, and that SetItem, GetItem and Assign each make
 * copies with their own extra-field buffers. Items keep their addresses while the array grows. An
 * owned source stream shared between arrays is freed once, when the last holder lets go, and a
 * borrowed one is never freed.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/core/streams.h"
#include "zip/directory/za_dir_array.h"
#include "zip/za_except.h"

using namespace zip;

namespace {

// Counts its own destruction, to see who frees a source stream and how often.
class CountedStream : public platform::TMemoryStream {
 public:
  // Keeps a reference to the caller's counter, so the counter must outlive the stream.
  explicit CountedStream(int& destroyed) : destroyed_(destroyed) {}
  // Each destruction adds one, so a test can tell a stream freed once from one freed twice or
  // never.
  ~CountedStream() override { ++destroyed_; }

 private:
  int& destroyed_;
};

// The extra field is one block: the two-byte id 0x5455 and length 3, both little-endian, then the
// data 1, 2, 3, as CopiesAreDeep reads it back.
TDirItem named(const std::string& name) {
  TDirItem item;
  item.FileName = name;
  const std::vector<uint8_t> field = {0x55, 0x54, 3, 0, 1, 2, 3};
  item.Extra = TZAExtraField(field);
  return item;
}

// Sets the count first, since SetItem throws for an index at or past Count.
void fill(TZADirArray& a, const std::vector<std::string>& names) {
  a.SetCount(static_cast<int32_t>(names.size()));
  for (size_t i = 0; i < names.size(); ++i) a.SetItem(static_cast<int32_t>(i), named(names[i]));
}

std::vector<std::string> names(const TZADirArray& a) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < a.Count(); ++i) out.push_back(a.GetItem(i).FileName);
  return out;
}

}  // namespace

TEST(ZADirArray, GrowthRule) {
  struct Row {
    std::vector<int32_t> counts;
    std::vector<int32_t> capacities;
  };
  // Each row calls SetCount in turn on a fresh array and expects the capacity after each call.
  // Growth adds 1000, 2000, 4000, 8000, then 10000 and 10000. A jump past the next step lands on
  // the count itself (5000). Lowering the count keeps the capacity, while a count of 0 frees it,
  // and a negative count reads as 0.
  for (const Row& r : std::vector<Row>{
           {{1}, {1000}},
           {{1, 1001}, {1000, 3000}},
           {{5000}, {5000}},
           {{1, 1001, 3001, 7001, 15001, 25001}, {1000, 3000, 7000, 15000, 25000, 35000}},
           {{1, 0, 1}, {1000, 0, 2000}},  // the step is not reset by emptying
           {{1000, 10, 1000}, {1000, 1000, 1000}},
           {{-1}, {0}},
       }) {
    TZADirArray a;
    // A fresh array starts with a step of 500, though its first growth already gives 1000.
    EXPECT_EQ(a.GrowStep(), 500);
    for (size_t i = 0; i < r.counts.size(); ++i) {
      a.SetCount(r.counts[i]);
      EXPECT_EQ(a.Capacity(), r.capacities[i]) << "after SetCount(" << r.counts[i] << ")";
      // Count never goes below 0: SetCount(-1) leaves 0.
      EXPECT_EQ(a.Count(), std::max(r.counts[i], 0));
    }
  }
}

TEST(ZADirArray, BadIndexes) {
  TZADirArray a;
  fill(a, {"a", "b"});
  struct Row {
    const char* what;
    std::function<void()> call;
    int code;
  };
  // Each of the four methods has its own native code, so the code tells which one was given the
  // bad index.
  const std::vector<Row> rows = {
      {"GetItem -1", [&] { a.GetItem(-1); }, zeGetItemIndex},
      {"GetItem Count", [&] { a.GetItem(2); }, zeGetItemIndex},
      {"SetItem Count", [&] { a.SetItem(2, named("x")); }, zeSetItemIndex},
      {"SetItem -1", [&] { a.SetItem(-1, named("x")); }, zeSetItemIndex},
      {"GetItemPtr -1", [&] { a.GetItemPtr(-1); }, zeItemPtrIndex},
      {"GetItemPtr Count", [&] { a.GetItemPtr(2); }, zeItemPtrIndex},
      {"Delete Count", [&] { a.Delete(2); }, zeDeleteItemIndex},
      {"Delete -1", [&] { a.Delete(-1); }, zeDeleteItemIndex},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    try {
      r.call();
      ADD_FAILURE() << "no exception";
    } catch (const EZAException& e) {
      EXPECT_EQ(e.NativeError, r.code);
      EXPECT_EQ(e.ErrorCode, 1);
      // All four share ErrorCode 1 and the same text; only the native code at the end differs.
      EXPECT_EQ(e.message(), "Index out of bounds - Native error: 0000" + std::to_string(r.code));
    }
    // A refused call leaves the items as they were.
    EXPECT_EQ(names(a), (std::vector<std::string>{"a", "b"}));
  }
}

TEST(ZADirArray, DeleteShrinkAndClear) {
  TZADirArray a;
  fill(a, {"a", "b", "c", "d"});
  // Deleting from the middle shifts the later items down by one.
  a.Delete(1);
  EXPECT_EQ(names(a), (std::vector<std::string>{"a", "c", "d"}));
  a.Delete(2);  // the last only drops
  EXPECT_EQ(names(a), (std::vector<std::string>{"a", "c"}));
  // Deleting never gives capacity back.
  EXPECT_EQ(a.Capacity(), 1000);

  // Slots left by a smaller count come back empty.
  fill(a, {"a", "b", "c", "d", "e"});
  a.GetItemPtr(4)->StorePending = true;
  // Shrinking to 3 and growing back to 5 must reset slot 4, so the flag set before does not come
  // back.
  a.SetCount(3);
  a.SetCount(5);
  const TDirItem slot = a.GetItem(4);
  EXPECT_TRUE(slot.FileName.empty());
  EXPECT_TRUE(slot.Extra.Empty());
  EXPECT_FALSE(slot.StorePending);
  // A reset slot still carries kCentralHeaderSignature.
  EXPECT_EQ(slot.Signature, kCentralHeaderSignature);

  a.GetItemPtr(0)->Selected = true;
  a.GetItemPtr(2)->Selected = true;
  a.ClearSelection();
  for (int32_t i = 0; i < a.Count(); ++i) EXPECT_FALSE(a.GetItem(i).Selected);

  a.Clear();
  EXPECT_EQ(a.Count(), 0);
  // Unlike SetCount(0) in GrowthRule, which leaves capacity 0, Clear keeps the 1000 slots.
  EXPECT_EQ(a.Capacity(), 1000);
}

TEST(ZADirArray, CopiesAreDeep) {
  TZADirArray a, b;
  const auto bytes = [](const TDirItem& item) {
    const auto field = item.Extra.Bytes();
    return std::vector<uint8_t>(field.begin(), field.end());
  };
  const std::vector<uint8_t> field = {0x55, 0x54, 3, 0, 1, 2, 3};
  // Every copy holds its own buffer with the same bytes.
  auto source = std::make_unique<TDirItem>(named("x"));
  // The 32-bit field holds kMarker32 and the true offset sits in the Zip64 part, which Assign must
  // carry over for TrueLocalHeaderOffset to return it later.
  source->LocalHeaderOffset = kMarker32;
  source->EditZip64().LocalHeaderOffset = 0x123456789ULL;
  a.SetCount(1);
  a.SetItem(0, *source);
  // SetItem copies the extra bytes into its own buffer, so freeing the source next leaves them
  // readable.
  EXPECT_NE(a.GetItemPtr(0)->Extra.Bytes().data(), source->Extra.Bytes().data());
  source.reset();
  EXPECT_EQ(bytes(*a.GetItemPtr(0)), field);

  const TDirItem copy = a.GetItem(0);
  // GetItem returns a copy with a buffer of its own too.
  EXPECT_NE(copy.Extra.Bytes().data(), a.GetItemPtr(0)->Extra.Bytes().data());
  EXPECT_EQ(bytes(copy), field);

  b.Assign(a);
  // Assign copies each item deeply, so clearing a afterwards leaves b whole.
  EXPECT_NE(b.GetItemPtr(0)->Extra.Bytes().data(), a.GetItemPtr(0)->Extra.Bytes().data());
  a.Clear();
  ASSERT_EQ(b.Count(), 1);
  EXPECT_EQ(bytes(b.GetItem(0)), field);
  EXPECT_EQ(b.GetItem(0).TrueLocalHeaderOffset(), 0x123456789ULL);
  ASSERT_EQ(b.GetItem(0).Extra.Blocks().size(), 1u);
  EXPECT_EQ(b.GetItem(0).Extra.Blocks()[0], (ExtraBlock{0x5455, {1, 2, 3}}));

  // Assigning an array to itself keeps its items; assigning an empty one empties it.
  b.Assign(b);
  EXPECT_EQ(b.Count(), 1);
  TZADirArray empty;
  b.Assign(empty);
  EXPECT_EQ(b.Count(), 0);
}

// The working and the rollback directory hold the same source stream: it is
// freed once, by whichever lets go last, and a borrowed one never.
TEST(ZADirArray, SourceStreamsSharedBetweenArrays) {
  int destroyed = 0;
  platform::TMemoryStream borrowed;
  {
    TZADirArray working, rollback;
    working.SetCount(2);
    // Item 0 owns a counted stream; item 1 only borrows one that lives on the test's stack.
    working.GetItemPtr(0)->SetOwnedSourceStream(std::make_unique<CountedStream>(destroyed));
    working.GetItemPtr(1)->SetBorrowedSourceStream(borrowed);
    EXPECT_TRUE(working.GetItem(0).Extras().OwnsSourceStream);
    EXPECT_FALSE(working.GetItem(1).Extras().OwnsSourceStream);

    rollback.Assign(working);
    // Deleting the item drops only working's hold.
    working.Delete(0);
    EXPECT_EQ(destroyed, 0);  // the rollback copy still holds it
    // The stream that rollback holds is still live and writable.
    EXPECT_EQ(rollback.GetItem(0).Extras().SourceStream->Write("abc", 3), 3);

    // Copying back gives working a hold again, so emptying rollback next frees nothing.
    working.Assign(rollback);
    rollback.SetCount(0);
    EXPECT_EQ(destroyed, 0);
    // Clear drops the last hold, and the stream is freed once.
    working.Clear();
    EXPECT_EQ(destroyed, 1);
  }
  EXPECT_EQ(destroyed, 1);

  // Arrays that go away with their items free an owned stream once.
  {
    TZADirArray working, rollback;
    working.SetCount(1);
    working.GetItemPtr(0)->SetOwnedSourceStream(std::make_unique<CountedStream>(destroyed));
    rollback.Assign(working);
  }
  // Both arrays are destroyed with the item in each, and the stream is still freed only once.
  EXPECT_EQ(destroyed, 2);
  // No array freed the borrowed stream.
  EXPECT_EQ(borrowed.Write("still here", 10), 10);
}

// A large directory grows in steps: items already read stay where they are, so that no step
// holds the old items and a copy of them at once.
TEST(ZADirArray, GrowingLeavesTheItemsInPlace) {
  TZADirArray a;
  fill(a, {"a", "b"});
  const TDirItem* first = a.GetItemPtr(0);
  const TDirItem* second = a.GetItemPtr(1);
  // Each count crosses one or more growth steps; the first two items keep their addresses every
  // time.
  for (int32_t n : {1001, 3001, 25001, 60001}) {
    a.SetCount(n);
    EXPECT_EQ(a.GetItemPtr(0), first) << n;
    EXPECT_EQ(a.GetItemPtr(1), second) << n;
  }
  EXPECT_EQ(a.GetItem(1).FileName, "b");
}
