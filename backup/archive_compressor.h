#pragma once
// Compresses the files of one save ahead of libzip, on a small pool of threads (one file each,
// as many as the CPUs the process may use), in the order libzip will ask for them. A file is
// read and deflated whole into memory (stored instead when deflate does not shrink its first
// mebibyte), within a budget of bytes held and of files ahead of the reader; larger files are
// left to the reader, which compresses them as it goes.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <zlib.h>

namespace backup {

struct CompressedFile {
  bool inlined = false;  // too large for the pool: read and compressed by the source itself
  int sysError = 0;      // opening or reading failed with this errno
  bool changed = false;  // changed while read, twice: what the second read found is kept
  bool stored = false;
  std::uint32_t crc = 0;
  std::uint64_t size = 0;                // bytes read
  std::uint32_t mode = 0;                // permission bits
  std::unique_ptr<std::uint8_t[]> data;  // what goes into the archive, deflated or raw
  std::size_t dataSize = 0;
};

class ArchiveCompressor {
 public:
  static constexpr std::uint64_t kMaxFileSize = 4 << 20;
  // Bytes held at most: a largest file for each thread, up to this much.
  static constexpr std::uint64_t kMaxBudget = 16 << 20;
  // Files held ahead of the reader at most, for each thread: enough to cover its pauses, and
  // small files never fill the budget of bytes with thousands of them.
  static constexpr std::size_t kAheadPerThread = 32;

  // The file of job i, or nullptr for a job to pass over. The pool's threads call it: it may
  // read only what stays unchanged while the compressor lives.
  using PathOf = std::function<const char*(std::size_t job)>;
  ArchiveCompressor(std::size_t jobs, PathOf pathOf, unsigned threads = 0);
  ~ArchiveCompressor();
  ArchiveCompressor(const ArchiveCompressor&) = delete;
  ArchiveCompressor& operator=(const ArchiveCompressor&) = delete;

  // Waits for file i, running pump between short waits; nullptr when pump returns false.
  // Files are taken in order: after wait(i), files before i are no longer needed.
  CompressedFile* wait(std::size_t i, const std::function<bool()>& pump);
  // Frees the memory of file i.
  void release(std::size_t i);
  std::size_t threadCount() const { return threads_.size(); }

 private:
  // The files between the oldest not released and the last taken, in a ring: a save of many
  // files holds a slot for the few on their way, not one for each file. The result exists
  // only from the file's compression to its release.
  struct Job {
    std::size_t index = SIZE_MAX;  // the file in the slot
    std::unique_ptr<CompressedFile> result;
    std::uint32_t held = 0;  // bytes counted against the budget (a file held is at most a few MiB)
    bool done = false;
    bool released = false;
  };
  Job& job(std::size_t i) { return ring_[i % ring_.size()]; }
  bool released(std::size_t i) { return i < oldest_ || job(i).index != i || job(i).released; }
  void work();
  void compress(const char* path, CompressedFile& r, z_stream& zs);
  void wakeWorkers(bool now);

  PathOf pathOf_;
  std::size_t jobs_;
  std::vector<Job> ring_;
  CompressedFile given_;  // what a file asked for after its release gets: read by the reader
  std::mutex mutex_;
  // Workers wait for room in the budget, the reader for its file: each side is woken only
  // when the other changed what it waits for, and workers by batches of released files.
  std::condition_variable roomMade_;
  std::condition_variable fileDone_;
  std::size_t readerWaits_ = SIZE_MAX;  // the job the reader waits for, if any
  std::size_t workersWaiting_ = 0;
  std::size_t wokenAt_ = 0;  // oldest_ when the workers were last woken
  std::size_t wakeStep_ = 1;
  std::size_t next_ = 0;    // next job a worker takes
  std::size_t oldest_ = 0;  // oldest job not released: always allowed past the budget
  std::uint64_t held_ = 0;
  std::uint64_t budget_ = kMaxBudget;
  std::size_t ahead_ = kAheadPerThread;  // files past oldest_ at most
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace backup
