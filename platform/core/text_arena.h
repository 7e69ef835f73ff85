#pragma once
// Many short strings kept together until the arena is cleared: each costs its bytes and a NUL,
// without a heap block, a size and a capacity of its own. Blocks double from a first size up
// to kBlockSize, so a small arena stays small and the spare room of a large one is at most one
// block (blocks growing without end would leave up to a third of the arena unused).
#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace platform {

class TextArena {
 public:
  static constexpr std::size_t kBlockSize = 64 << 10;

  explicit TextArena(std::size_t firstBlock = kBlockSize) : firstBlock_(firstBlock) {}

  // Copies first, then second when not empty, each followed by a NUL, and returns where first
  // starts; the copy stays where it is until clear(), also when the arena is moved.
  const char* keep(std::string_view first, std::string_view second = {});
  void clear();
  // Frees the blocks of strings kept before the one at text, which this arena returned: a
  // reader that is done with the strings in the order they were kept gives their memory back
  // as it goes. Long strings, kept apart, stay until clear().
  void releaseBefore(const char* text);

 private:
  struct Block {
    std::unique_ptr<char[]> text;
    std::size_t size;
  };
  std::size_t firstBlock_;
  std::vector<Block> blocks_;
  std::size_t released_ = 0;                      // blocks freed by releaseBefore
  std::size_t blockSize_ = 0;                     // of the last block
  std::size_t used_ = 0;                          // in the last block
  std::vector<std::unique_ptr<char[]>> singles_;  // a long one each
};

}  // namespace platform
