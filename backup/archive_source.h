#pragma once
// The data of the files for the archive writer: read from disk while the archive is saved,
// deflated here (stored instead when deflate does not shrink it) or taken from the compressor,
// with per-file progress and the message pump run between blocks.
#include <sys/stat.h>
#include <zip.h>
#include <zlib.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backup/archive_addition.h"
#include "backup/archive_compressor.h"
#include "backup/archive_file.h"
#include "platform/core/dos_datetime.h"
#include "platform/core/posix_file.h"

namespace backup {

// A byte buffer that keeps its storage between files and never clears what it will overwrite.
class ByteBuffer {
 public:
  std::uint8_t* data() { return data_.get(); }
  std::size_t size() const { return size_; }
  void clear() { size_ = 0; }
  void resize(std::size_t n);  // keeps the first min(n, size()) bytes
  void swap(ByteBuffer& other) noexcept;

 private:
  std::unique_ptr<std::uint8_t[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// The files of one save as libzip reads them: one libzip source shared by all their entries,
// which libzip writes one after the other, each from its size to its attributes; here the
// state of the one file open at a time, with the events, one deflate state and buffers reused
// from file to file. Each file's data follows its entry's header only: the name in the last
// header written is checked before a file is read.
class ArchiveFileSource {
 public:
  ArchiveFileSource();
  ~ArchiveFileSource();
  ArchiveFileSource(const ArchiveFileSource&) = delete;
  ArchiveFileSource& operator=(const ArchiveFileSource&) = delete;

  std::function<void(const std::string& storedName, int percent)> itemProgress;
  std::function<void()> pump;
  // Set when the save is to stop (an event handler failed): sources then end their read.
  bool cancelled = false;
  // The files compressed ahead on other threads, each at the index of its record.
  ArchiveCompressor* compressor = nullptr;
  // The paths of the files read in full that changed while read, twice: kept as read.
  std::vector<std::string> changedKept;

  // The files of the entries, in the order they were given to libzip: those inArchive.
  std::deque<ArchiveAddition>* files = nullptr;
  // The archive libzip writes them into.
  const ArchiveFile* archive = nullptr;

  // A libzip source reading the files, one entry after the other, whose failures and changes
  // it notes in their records; each entry takes a reference (zip_source_keep). The records
  // and this object must outlive it.
  zip_source_t* makeSource(zip_error_t* error);
  // Closes the open file and starts again from the first one.
  void reset();

 private:
  enum class Mode { Undecided, Stored, Deflated };

  static zip_int64_t callback(void* self, void* data, zip_uint64_t len, zip_source_cmd_t cmd);
  zip_int64_t call(void* data, zip_uint64_t len, zip_source_cmd_t cmd);
  bool nextFile();
  void select(ArchiveAddition& file);
  zip_int64_t open();
  zip_int64_t openReady();
  zip_int64_t readReady(std::uint8_t* data, std::uint64_t len);
  zip_int64_t read(std::uint8_t* data, std::uint64_t len);
  void close();
  zip_int64_t stat(zip_stat_t* st);
  zip_int64_t attributes(zip_file_attributes_t* attributes);
  zip_int64_t fail(int zipError, int sysError);

  z_stream* startDeflate();  // nullptr when zlib cannot start
  bool readInput(ByteBuffer& into, std::size_t want);
  bool deflateInput(int flush);
  bool decide();
  bool produceMore();
  bool reportProgress();  // false when the save is cancelled
  zip_int64_t cancel();

  zip_error_t error_;
  z_stream zs_{};
  bool deflateReady_ = false;
  ByteBuffer in_;   // raw bytes waiting to be deflated
  ByteBuffer out_;  // bytes waiting to be handed to libzip

  std::size_t cursor_ = 0;  // in files: the next one to serve
  // The file of the entry libzip writes, and what is known of it.
  ArchiveAddition* file_ = nullptr;
  std::string name_;       // its stored name, for the progress events
  std::string path_;       // its path, when put together
  struct stat opened_ {};  // the file as it was when opened
  platform::FileDescriptor fd_;
  std::uint64_t expectedSize_ = 0;
  std::uint32_t mode_ = 0;  // permission bits for the entry
  bool statKnown_ = false;
  Mode method_ = Mode::Undecided;
  bool inputDone_ = false;
  bool finished_ = false;  // whole file delivered: CRC and sizes are final
  std::uint64_t bytesIn_ = 0;
  std::uint32_t crc_ = 0;
  int lastPercent_ = -1;
  std::size_t outPos_ = 0;
  CompressedFile* ready_ = nullptr;  // the compressed file while libzip reads it
};

}  // namespace backup
