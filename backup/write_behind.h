#pragma once
// Writes blocks of a file on a thread of its own, one block at a time and in the order given,
// so that the thread which fills the blocks never waits for the copy into the system's cache.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace backup {

class WriteBehind {
 public:
  WriteBehind() = default;
  ~WriteBehind();
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // Takes size bytes of block to write at offset of fd; block receives the buffer of the block
  // written before (empty the first time). Waits for that block; false, errno set, when it or
  // any block before it could not be written.
  bool write(int fd, std::unique_ptr<std::uint8_t[]>& block, std::size_t size, std::uint64_t offset);
  // Waits until every block is written; false, errno set, when one could not be.
  bool finish();
  // Waits for the block in flight and forgets any failure: the next file starts clean.
  void reset();

 private:
  void run();
  bool idle(std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread thread_;
  std::unique_ptr<std::uint8_t[]> block_;  // in flight, or the spare buffer
  int fd_ = -1;
  std::size_t size_ = 0;
  std::uint64_t offset_ = 0;
  bool busy_ = false;
  bool stopping_ = false;
  int error_ = 0;  // errno of the first failed block
};

}  // namespace backup
