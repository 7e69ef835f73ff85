#include "platform/core/text_arena.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace platform {

const char* TextArena::keep(std::string_view first, std::string_view second) {
  const std::size_t need = first.size() + 1 + (second.empty() ? 0 : second.size() + 1);
  char* at;
  if (need > kBlockSize / 4) {
    // A long one gets a block of its own, and the room left in the last block stays usable.
    singles_.push_back(std::make_unique_for_overwrite<char[]>(need));
    at = singles_.back().get();
  } else {
    if (blockSize_ - used_ < need) {
      blockSize_ = std::max(need, blocks_.empty() ? firstBlock_ : std::min(2 * blockSize_, kBlockSize));
      blocks_.push_back({std::make_unique_for_overwrite<char[]>(blockSize_), blockSize_});
      used_ = 0;
    }
    at = blocks_.back().text.get() + used_;
    used_ += need;
  }
  std::memcpy(at, first.data(), first.size());
  at[first.size()] = '\0';
  if (!second.empty()) {
    std::memcpy(at + first.size() + 1, second.data(), second.size());
    at[need - 1] = '\0';
  }
  return at;
}

void TextArena::clear() {
  blocks_.clear();
  singles_.clear();
  blockSize_ = used_ = 0;
  released_ = 0;
}

void TextArena::releaseBefore(const char* text) {
  const auto holds = [text](const Block& b) {
    return !std::less<const char*>()(text, b.text.get()) && std::less<const char*>()(text, b.text.get() + b.size);
  };
  std::size_t at = released_;
  while (at < blocks_.size() && !holds(blocks_[at])) ++at;
  if (at == blocks_.size()) return;  // a long one, or not from this arena: nothing is known
  for (; released_ < at; ++released_) blocks_[released_].text.reset();
}

}  // namespace platform
