/*
 * Writes each block on one worker thread, started by the first write, while the caller fills its
 * next buffer. The two swap buffers and share state under one mutex, woken by one condition
 * variable. Each write first waits for the block before it, so at most one block is ever in
 * flight. The errno of the first failure stays until reset.
 */
#include "backup/write_behind.h"

#include <cerrno>
#include <utility>

#include "platform/core/posix_file.h"

namespace backup {

WriteBehind::~WriteBehind() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // Waits for the block in flight before stopping, since run returns only once busy_ is clear.
    changed_.wait(lock, [&] { return !busy_; });
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool WriteBehind::idle(std::unique_lock<std::mutex>& lock) {
  changed_.wait(lock, [&] { return !busy_; });
  if (error_ == 0) return true;
  errno = error_;
  return false;
}

bool WriteBehind::write(int fd, std::unique_ptr<std::uint8_t[]>& block, std::size_t size, std::uint64_t offset) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!idle(lock)) return false;
    // The caller gets back the buffer of the block just written, which the thread no longer reads.
    std::swap(block, block_);
    fd_ = fd;
    size_ = size;
    offset_ = offset;
    busy_ = true;
  }
  if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  changed_.notify_all();
  return true;
}

bool WriteBehind::finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  return idle(lock);
}

void WriteBehind::reset() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return !busy_; });
  error_ = 0;
}

void WriteBehind::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return busy_ || stopping_; });
    if (!busy_) return;
    lock.unlock();
    // Writes without the lock, so the caller can fill its next buffer meanwhile.
    const bool written = platform::writeAllAt(fd_, block_.get(), size_, offset_);
    const int error = written ? 0 : errno;
    lock.lock();
    // Only the first failure is kept.
    if (error_ == 0) error_ = error;
    busy_ = false;
    changed_.notify_all();
  }
}

}  // namespace backup
