#include "backup/archive_compressor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <utility>

#include "backup/file_changed.h"
#include "platform/core/posix_file.h"
#include "platform/core/usable_cpus.h"

namespace backup {

namespace {

// Same verdict as the sources that compress as they read: deflate's result on the first
// mebibyte decides between deflated and stored.
constexpr std::size_t kSampleSize = 1 << 20;
constexpr int kNormalLevel = 6;

// Reads the whole file; errno on failure, 0 when done.
int readAll(int fd, std::unique_ptr<std::uint8_t[]>& data, std::size_t& size, std::size_t capacity) {
  size = 0;
  data.reset(new std::uint8_t[capacity]);
  for (;;) {
    if (size == capacity) {
      // Grew since it was measured: make room.
      capacity = capacity * 2 + 4096;
      std::unique_ptr<std::uint8_t[]> grown(new std::uint8_t[capacity]);
      std::copy(data.get(), data.get() + size, grown.get());
      data = std::move(grown);
    }
    const ssize_t n = ::read(fd, data.get() + size, capacity - size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    size += static_cast<std::size_t>(n);
  }
}

}  // namespace

ArchiveCompressor::ArchiveCompressor(std::size_t jobs, PathOf pathOf, unsigned threads)
    : pathOf_(std::move(pathOf)), jobs_(jobs) {
  if (threads == 0) threads = platform::usableCpuCount();
  threads = static_cast<unsigned>(std::min<std::size_t>(threads, jobs_));
  budget_ = std::min<std::uint64_t>(kMaxBudget, std::max(1u, threads) * kMaxFileSize);
  ahead_ = std::max(1u, threads) * kAheadPerThread;
  wakeStep_ = std::max<std::size_t>(1, ahead_ / 8);
  // The files ahead of the oldest, and one more for each worker waiting past them.
  ring_.resize(std::max<std::size_t>(1, std::min<std::size_t>(jobs_, ahead_ + threads + 1)));
  given_.inlined = true;
  for (unsigned t = 0; t < threads; ++t) threads_.emplace_back([this] { work(); });
}

ArchiveCompressor::~ArchiveCompressor() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  roomMade_.notify_all();
  for (auto& t : threads_) t.join();
}

void ArchiveCompressor::work() {
  z_stream zs{};
  bool zsReady = deflateInit2(&zs, kNormalLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // A slot is free again once its file is behind the oldest.
    const auto mayTake = [&] { return stopping_ || next_ >= jobs_ || next_ < oldest_ + ring_.size(); };
    if (!mayTake()) {
      ++workersWaiting_;
      roomMade_.wait(lock, mayTake);
      --workersWaiting_;
    }
    if (stopping_ || next_ >= jobs_) break;
    const std::size_t i = next_++;
    job(i) = Job{};
    job(i).index = i;
    lock.unlock();
    const char* path = pathOf_(i);
    struct stat st {};
    const bool small = path != nullptr && ::stat(path, &st) == 0 &&
                       static_cast<std::uint64_t>(st.st_size) <= kMaxFileSize;
    const std::uint64_t need = small ? static_cast<std::uint64_t>(st.st_size) : 0;
    lock.lock();
    // Within the budget and the files ahead, or the file the reader needs next.
    const auto mayGo = [&] {
      return stopping_ || path == nullptr || i == oldest_ || released(i) ||
             (held_ + need <= budget_ && i < oldest_ + ahead_);
    };
    if (!mayGo()) {
      ++workersWaiting_;
      roomMade_.wait(lock, mayGo);
      --workersWaiting_;
    }
    if (stopping_) break;
    if (released(i)) continue;  // the reader went past it
    held_ += need;
    job(i).held = static_cast<std::uint32_t>(need);
    lock.unlock();
    std::unique_ptr<CompressedFile> result;  // none for a job passed over: never asked for
    if (path != nullptr) {
      result = std::make_unique<CompressedFile>();
      if (small && zsReady) {
        compress(path, *result, zs);
        (void)deflateReset(&zs);
      } else {
        result->inlined = true;
      }
    }
    lock.lock();
    // What the file holds now counts, not what it was thought to need.
    // (A file that grew past 4 GiB while read counts as 4 GiB.)
    const auto kept = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(result && result->data ? result->dataSize : 0, UINT32_MAX));
    if (!released(i)) {
      Job& done = job(i);
      done.result = std::move(result);
      held_ = held_ - done.held + kept;
      done.held = kept;
      done.done = true;
    }
    if (readerWaits_ == i) fileDone_.notify_one();
    // Less held than reckoned: a large difference may let a waiting file in.
    if (need - std::min<std::uint64_t>(need, kept) >= kMaxFileSize / 4) wakeWorkers(true);
    if (result) {
      lock.unlock();
      result.reset();  // given up meanwhile
      lock.lock();
    }
  }
  lock.unlock();
  if (zsReady) deflateEnd(&zs);
}

// zs is the worker's deflate state, ready for a new stream: one per thread, not one per file.
void ArchiveCompressor::compress(const char* path, CompressedFile& r, z_stream& zs) {
  const platform::FileDescriptor fd(::open(path, O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    r.sysError = errno;
    return;
  }
  struct stat st {};
  std::unique_ptr<std::uint8_t[]> in;
  std::size_t inSize = 0;
  // A file written while it is read gives a copy that never existed: read it once more, and
  // keep the second read, flagged, when it changes again.
  for (int read = 1;; ++read) {
    if (::fstat(fd.get(), &st) != 0) r.sysError = errno;
    else if (S_ISDIR(st.st_mode)) r.sysError = EISDIR;
    else r.sysError = readAll(fd.get(), in, inSize, static_cast<std::size_t>(st.st_size) + 1);
    if (r.sysError != 0) return;
    if (!ChangedSince(fd.get(), st)) break;
    if (read == 2) {
      r.changed = true;
      break;
    }
    if (::lseek(fd.get(), 0, SEEK_SET) != 0) {
      r.sysError = errno;
      return;
    }
  }
  r.mode = st.st_mode & 07777;
  r.size = inSize;
  r.crc = static_cast<std::uint32_t>(crc32_z(crc32(0, nullptr, 0), in.get(), inSize));

  const std::size_t bound = deflateBound(&zs, inSize) + 64;
  std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[bound]);
  const std::size_t sample = std::min(inSize, kSampleSize);
  zs.next_in = in.get();
  zs.avail_in = static_cast<uInt>(sample);
  zs.next_out = out.get();
  zs.avail_out = static_cast<uInt>(bound);
  const bool whole = sample == inSize;
  // A sync flush ends the sample's blocks, so the output measures the sample exactly.
  int ret = deflate(&zs, whole ? Z_FINISH : Z_SYNC_FLUSH);
  const std::size_t sampleOut = bound - zs.avail_out;
  if (sampleOut >= sample) {
    r.stored = true;
    r.data = std::move(in);
    r.dataSize = inSize;
    return;
  }
  if (!whole) {
    zs.next_in = in.get() + sample;
    zs.avail_in = static_cast<uInt>(inSize - sample);
    ret = deflate(&zs, Z_FINISH);
  }
  if (ret != Z_STREAM_END) {
    r.inlined = true;  // cannot happen with a bound-sized buffer; the reader then does it
    return;
  }
  r.dataSize = bound - zs.avail_out;
  if (bound - r.dataSize > 4096) {
    // Held until libzip takes it: keep what deflate wrote, not the worst case it was given.
    r.data.reset(new std::uint8_t[r.dataSize]);
    std::copy(out.get(), out.get() + r.dataSize, r.data.get());
  } else {
    r.data = std::move(out);
  }
}

CompressedFile* ArchiveCompressor::wait(std::size_t i, const std::function<bool()>& pump) {
  std::vector<std::unique_ptr<CompressedFile>> dropped;  // freed once the lock is given back
  std::unique_lock<std::mutex> lock(mutex_);
  // A file given up before (never the case in libzip's one pass): the reader compresses it.
  if (i < oldest_) return &given_;
  // The files before i are no longer read: their budget goes to the files ahead.
  for (; oldest_ < i; ++oldest_) {
    Job& old = job(oldest_);
    if (old.index != oldest_ || old.released) continue;
    old.released = true;
    held_ -= old.held;
    if (old.result) dropped.push_back(std::move(old.result));
  }
  const auto ready = [&] { return job(i).index == i && job(i).done; };
  // The file's worker may wait for room only the reader's move makes.
  wakeWorkers(!ready());
  while (!ready()) {
    readerWaits_ = i;
    const bool done = fileDone_.wait_for(lock, std::chrono::milliseconds(50), ready);
    readerWaits_ = SIZE_MAX;
    if (done) break;
    lock.unlock();
    const bool goOn = pump();
    lock.lock();
    if (!goOn) return nullptr;
  }
  Job& j = job(i);
  if (!j.result) {
    j.result = std::make_unique<CompressedFile>();
    j.result->inlined = true;
  }
  return j.result.get();
}

void ArchiveCompressor::release(std::size_t i) {
  std::unique_ptr<CompressedFile> dropped;  // freed once the lock is given back
  std::lock_guard<std::mutex> lock(mutex_);
  if (released(i)) return;
  Job& j = job(i);
  j.released = true;
  held_ -= j.held;
  dropped = std::move(j.result);
  while (oldest_ < next_ && job(oldest_).index == oldest_ && job(oldest_).released) ++oldest_;
  wakeWorkers(false);
}

// Called with the mutex held. A wake costs a system call and a switch for each sleeping worker:
// they are woken when the reader needs them (now) or a batch of files has made room.
void ArchiveCompressor::wakeWorkers(bool now) {
  if (workersWaiting_ == 0) return;
  if (!now && oldest_ < wokenAt_ + wakeStep_) return;
  wokenAt_ = oldest_;
  roomMade_.notify_all();
}

}  // namespace backup
