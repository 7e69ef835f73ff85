/*
 * Stores directory items in blocks that are appended as the count grows and never moved, and each
 * slot lookup binary-searches the blocks by their first index. The public accessors check the
 * index and throw the error code they are given. Shrinking resets the dropped slots to empty
 * items, so their names and side data are freed. A count of zero frees every block.
 */
#include "zip/directory/za_dir_array.h"

#include <algorithm>

#include "zip/za_except.h"

namespace zip {

void TZADirArray::check(int32_t index, int32_t code) const {
  if (index < 0 || index >= count_) throw EZAException(code);
}

const TDirItem& TZADirArray::slot(int32_t index) const {
  // The last block whose first slot is at or before the index.
  const auto after = std::upper_bound(blocks_.begin(), blocks_.end(), index,
                                      [](int32_t i, const Block& b) { return i < b.first; });
  // `after` is never `begin` for a valid index, because the first block is always made when the
  // capacity is 0, so it starts at index 0.
  const Block& block = *(after - 1);
  return block.items[static_cast<size_t>(index - block.first)];
}

TDirItem& TZADirArray::slot(int32_t index) {
  return const_cast<TDirItem&>(static_cast<const TZADirArray&>(*this).slot(index));
}

void TZADirArray::SetCount(int32_t n) {
  n = std::max(n, 0);
  if (n > capacity_) {
    // The step doubles before use, so the first growth adds 1000 slots, and later steps stop at
    // 10000. A larger n gets exactly n: from capacity 1000 with step 2000, a request for 5000
    // gives capacity 5000.
    growStep_ = std::min(2 * growStep_, kMaxGrowStep);
    const int64_t grown = int64_t{capacity_} + growStep_;
    const int32_t capacity = grown > n ? static_cast<int32_t>(grown) : n;
    blocks_.push_back({capacity_, std::make_unique<TDirItem[]>(static_cast<size_t>(capacity - capacity_))});
    capacity_ = capacity;
  } else if (n == 0) {
    blocks_.clear();
    blocks_.shrink_to_fit();
    capacity_ = 0;
  } else {
    for (int32_t i = n; i < count_; ++i) slot(i) = TDirItem{};
  }
  count_ = n;
}

TDirItem TZADirArray::GetItem(int32_t index) const {
  check(index, zeGetItemIndex);
  return slot(index);
}

void TZADirArray::SetItem(int32_t index, const TDirItem& item) {
  check(index, zeSetItemIndex);
  slot(index) = item;  // a deep copy of the extra field; the source stream is shared
}

TDirItem* TZADirArray::GetItemPtr(int32_t index) {
  check(index, zeItemPtrIndex);
  return &slot(index);
}

const TDirItem* TZADirArray::GetItemPtr(int32_t index) const {
  check(index, zeItemPtrIndex);
  return &slot(index);
}

void TZADirArray::Delete(int32_t index) {
  check(index, zeDeleteItemIndex);
  // Moving each later item down one place keeps the order, and the emptied last slot then releases
  // its side data.
  for (int32_t i = index; i + 1 < count_; ++i) slot(i) = std::move(slot(i + 1));
  slot(count_ - 1) = TDirItem{};
  --count_;
}

void TZADirArray::Clear() {
  for (int32_t i = 0; i < count_; ++i) slot(i) = TDirItem{};
  count_ = 0;
}

void TZADirArray::Assign(const TZADirArray& other) {
  if (&other == this) return;
  Clear();
  SetCount(other.Count());
  for (int32_t i = 0; i < other.Count(); ++i) slot(i) = other.slot(i);
}

void TZADirArray::ClearSelection() {
  for (int32_t i = 0; i < count_; ++i) slot(i).Selected = false;
}

}  // namespace zip
