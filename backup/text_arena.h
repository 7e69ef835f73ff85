#pragma once
// Many short strings kept together until the arena is cleared: each costs its bytes and a NUL,
// without a heap block, a size and a capacity of its own. Blocks have one size, so the spare
// room is at most one block (a growing block size would leave up to a third of it unused).
#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace backup {

class TextArena {
 public:
  // Copies first, then second when not empty, each followed by a NUL, and returns where first
  // starts; the copy stays where it is until clear().
  const char* keep(std::string_view first, std::string_view second = {});
  void clear();

 private:
  static constexpr std::size_t kBlockSize = 64 << 10;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t used_ = kBlockSize;                // in the last block
  std::vector<std::unique_ptr<char[]>> singles_;  // a long one each
};

}  // namespace backup
