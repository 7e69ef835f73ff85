#include "backup/archive_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "backup/archive_file.h"
#include "backup/stored_name.h"
#include "platform/core/zone_file_hold.h"

namespace backup {

namespace {

std::string zipErrorText(zip_error_t* error) { return zip_error_strerror(error); }

// Raises the error of a failed open of the archive.
[[noreturn]] void raiseOpenError(const std::string& fileName, zip_error_t* error) {
  const int code = zip_error_code_zip(error);
  if (code == ZIP_ER_NOZIP) throw EArchiveError("Le fichier " + fileName + " n'est pas une archive ZIP");
  if (code == ZIP_ER_INCONS || code == ZIP_ER_MULTIDISK)
    throw EArchiveError("L'archive " + fileName + " est endommagée ou illisible (" + zipErrorText(error) + ")");
  if (code == ZIP_ER_OPEN || code == ZIP_ER_READ || code == ZIP_ER_SEEK)
    throw platform::EFOpenError(fileName, zip_error_code_system(error));
  throw EArchiveError("Impossible d'ouvrir l'archive " + fileName + " (" + zipErrorText(error) + ")");
}

[[noreturn]] void raiseArchiveError(zip_t* za, const std::string& what) {
  throw EArchiveError(what + " (" + zipErrorText(zip_get_error(za)) + ")");
}

}  // namespace

// Events run inside libzip's C code, which an exception must not cross: the first one is
// kept, the save stopped, and the error raised again once libzip has returned.
template <class Event>
void ArchiveWriter::guarded(Event&& event) noexcept {
  try {
    event();
  } catch (...) {
    if (!eventError_) eventError_ = std::current_exception();
    source_.cancelled = true;
  }
}

ArchiveWriter::ArchiveWriter() {
  source_.itemProgress = [this](const std::string& name, int progress) {
    guarded([&] {
      if (OnArchiveItemProgress) OnArchiveItemProgress(name, progress);
    });
  };
  source_.pump = [this] {
    guarded([&] {
      if (MessagePump) MessagePump();
    });
  };
}

void ArchiveWriter::refuseWhileSaving() const {
  if (saving_) throw EArchiveError("L'archive " + fileName_ + " est en cours d'enregistrement");
}

ArchiveWriter::~ArchiveWriter() { discard(); }

void ArchiveWriter::setPassword(const std::string& password) {
  if (password.empty()) {
    password_ = 0;
    return;
  }
  auto known = std::find(passwords_.begin(), passwords_.end(), password);
  if (known == passwords_.end()) {
    if (passwords_.size() >= 0xFFFF) throw EArchiveError("Trop de mots de passe pour l'archive " + fileName_);
    known = passwords_.insert(known, password);
  }
  password_ = static_cast<std::uint16_t>(known - passwords_.begin() + 1);
}

void ArchiveWriter::open(const std::string& fileName, bool anew) {
  refuseWhileSaving();
  discard();
  fileName_ = fileName;
  anew_ = anew;
  additions_.clear();
  texts_.clear();
  additionByName_.clear();
  removals_.clear();
  struct stat st {};
  archiveIdentity_ = ::stat(fileName.c_str(), &st) == 0;
  archiveDev_ = st.st_dev;
  archiveIno_ = st.st_ino;
  reopen();
}

void ArchiveWriter::reopen() {
  zip_error_t error;
  zip_error_init(&error);
  auto file = std::make_unique<ArchiveFile>(fileName_);
  zip_source_t* source = file->makeSource(&error);
  zip_t* za = nullptr;
  if (source != nullptr) {
    // libzip turns every entry's date into a time_t through mktime as it opens.
    const platform::ZoneFileHold zone;
    za = zip_open_from_source(source, ZIP_CREATE | (anew_ ? ZIP_TRUNCATE : 0), &error);
  }
  if (za == nullptr) {
    if (source != nullptr) zip_source_free(source);
    try {
      raiseOpenError(fileName_, &error);
    } catch (...) {
      zip_error_fini(&error);
      throw;
    }
  }
  zip_error_fini(&error);
  za_ = za;
  file_ = std::move(file);
  storedCount_ = zip_get_num_entries(za_, 0);
  rawNames_.clear();
  for (std::int64_t i = 0; i < storedCount_; ++i)
    if (const char* raw = zip_get_name(za_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        raw != nullptr && !IsUtf8(raw))
      rawNames_.emplace(raw, i);
}

// libzip's own lookup reads a name stored without the UTF-8 flag as code page 437 when it is
// not UTF-8: such names are found here by their bytes, and a hit of libzip's is checked
// against the bytes stored.
std::int64_t ArchiveWriter::locate(const std::string& storedName) const {
  if (!IsUtf8(storedName)) {
    const auto raw = rawNames_.find(storedName);
    return raw == rawNames_.end() ? -1 : raw->second;
  }
  const zip_int64_t index = zip_name_locate(za_, storedName.c_str(), 0);
  if (index < 0) return -1;
  const auto sameBytes = [&](zip_int64_t i) {
    const char* raw = zip_get_name(za_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    return raw != nullptr && storedName == raw;
  };
  if (sameBytes(index)) return index;
  // The key belonged to another spelling: a UTF-8 name that reads like a code page 437 one.
  for (std::int64_t i = 0; i < storedCount_; ++i)
    if (sameBytes(i)) return i;
  return -1;
}

void ArchiveWriter::close() {
  if (!saving_) discard();  // from an event, the save closes the archive itself
}

void ArchiveWriter::discard() {
  if (za_ != nullptr) zip_discard(za_);
  za_ = nullptr;
  source_.reset();
  file_.reset();
}

std::int64_t ArchiveWriter::stored(const std::string& storedName) const {
  if (za_ == nullptr || removals_.count(storedName) != 0) return -1;
  return locate(storedName);
}

std::int64_t ArchiveWriter::find(const std::string& storedName) const {
  const auto added = additionByName_.find(storedName);
  if (added != additionByName_.end()) return storedCount_ + static_cast<std::int64_t>(added->second);
  return stored(storedName);
}

platform::DosDateTime ArchiveWriter::entryDate(std::int64_t index) const {
  if (index >= storedCount_ && index - storedCount_ < static_cast<std::int64_t>(additions_.size()))
    return additions_[static_cast<std::size_t>(index - storedCount_)].date;
  zip_stat_t st;
  if (za_ == nullptr || index < 0 || zip_stat_index(za_, static_cast<zip_uint64_t>(index), 0, &st) != 0 ||
      (st.valid & ZIP_STAT_MTIME) == 0)
    throw EArchiveError("Entrée " + std::to_string(index) + " introuvable dans l'archive " + fileName_);
  return platform::dosDateTimeFromTime(st.mtime);
}

bool ArchiveWriter::addedInRun(std::int64_t index) const {
  return index >= storedCount_ && index - storedCount_ < static_cast<std::int64_t>(additions_.size());
}

void ArchiveWriter::remove(const std::string& storedName) {
  refuseWhileSaving();
  const auto added = additionByName_.find(storedName);
  if (added != additionByName_.end()) {
    additions_[added->second].dropped = true;
    additionByName_.erase(added);
    return;
  }
  if (stored(storedName) >= 0) removals_.insert(storedName);
}

platform::DosDateTime ArchiveWriter::fileDate(const std::string& fullPath) {
  struct stat st {};
  if (::stat(fullPath.c_str(), &st) != 0) return 0;
  return platform::dosDateTimeFromTime(st.st_mtime);
}

// errno of a check that the file may be opened for reading (the process's own rights), 0 when
// it may.
static int readError(const std::string& path) {
  return ::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0 ? 0 : errno;
}

// errno of opening the file for reading, 0 when it opens as a file; st receives its status.
static int openError(const std::string& path, struct stat* st) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  int error = ::fstat(fd, st) != 0 ? errno : 0;
  ::close(fd);
  if (error == 0 && S_ISDIR(st->st_mode)) error = EISDIR;
  return error;
}

void ArchiveWriter::add(const std::string& fullPath) { add(fullPath, nullptr); }

void ArchiveWriter::add(const std::string& fullPath, std::time_t modified) { add(fullPath, &modified); }

void ArchiveWriter::add(const std::string& fullPath, const std::time_t* modified) {
  refuseWhileSaving();
  if (fullPath == fileName_) return;
  const std::string name = StoredArchiveName(fullPath);
  struct stat st {};
  // A walk's file needs no open: one call instead of three, on the thread that walks. Only
  // an archive that exists needs the file's identity.
  const bool seen = modified != nullptr && !archiveIdentity_;
  if (seen) st.st_mtime = *modified;
  if (const int error = seen ? readError(fullPath) : openError(fullPath, &st)) {
    // The entry this file was to replace stays: an old copy is better than none.
    removals_.erase(name);
    throw platform::EFOpenError(fullPath, error);
  }
  // The archive under another spelling of its path would be stored inside itself.
  if (archiveIdentity_ && st.st_dev == archiveDev_ && st.st_ino == archiveIno_) return;
  if (name.empty() || find(name) >= 0) return;
  Addition& addition = additions_.emplace_back();
  addition.index = static_cast<std::uint32_t>(additions_.size() - 1);
  // The stored name is nearly always the end of the path: kept once, as a place in it.
  const std::size_t start = fullPath.size() - std::min(fullPath.size(), name.size());
  if (fullPath.compare(start, std::string::npos, name) == 0 && start < Addition::kNameApart) {
    addition.path = texts_.keep(fullPath);
    addition.nameStart = static_cast<std::uint16_t>(start);
  } else {
    addition.path = texts_.keep(fullPath, name);
  }
  addition.date = platform::dosDateTimeFromTime(st.st_mtime);
  addition.password = password_;
  addition.replaces = removals_.count(name) != 0;
  additionByName_.emplace(addition.name(), addition.index);
}

void ArchiveWriter::leaveOut(Addition& addition, int sysError, std::vector<platform::EFOpenError>& skipped) {
  addition.dropped = true;
  additionByName_.erase(addition.name());
  if (addition.replaces) removals_.erase(addition.name());
  std::string buffer;
  skipped.emplace_back(addition.file(buffer), sysError);
}

// Before libzip's entries go: the paths held there are kept in the arena again, with the
// others, in the order of the additions, as the next write frees them.
void ArchiveWriter::unroot() {
  std::string buffer;
  for (auto& addition : additions_) {
    if (addition.dropped) continue;
    const std::string_view path(addition.file(buffer));
    const bool apart = addition.nameStart == Addition::kNameApart;
    addition.path = apart ? texts_.keep(path, addition.path + path.size() + 1) : texts_.keep(path);
    if (addition.rooted) addition.nameStart = 1;
    addition.rooted = false;
  }
}

bool ArchiveWriter::hasChanges() const {
  if (anew_ || !removals_.empty()) return true;
  for (const auto& addition : additions_)
    if (!addition.dropped) return true;
  return false;
}

void ArchiveWriter::applyChanges() {
  // libzip turns each entry's date into a time_t through mktime; no other thread runs yet.
  const platform::ZoneFileHold zone;
  for (const auto& name : removals_) {
    const zip_int64_t index = locate(name);
    if (index >= 0 && zip_delete(za_, static_cast<zip_uint64_t>(index)) != 0)
      raiseArchiveError(za_, "Impossible de retirer " + name + " de l'archive " + fileName_);
  }
  source_.changedKept.clear();
  source_.files = &additions_;
  source_.archive = file_.get();
  // One source for all the entries, each holding a reference to it: a libzip source costs
  // about a hundred bytes, as much as a record and its path.
  const std::unique_ptr<zip_source_t, void (*)(zip_source_t*)> shared(source_.makeSource(zip_get_error(za_)),
                                                                      zip_source_free);
  if (!shared) raiseArchiveError(za_, "Impossible d'écrire l'archive " + fileName_);
  for (auto& addition : additions_) {
    // What an earlier write found out is not this one's.
    addition.inArchive = addition.failed = addition.changed = addition.changedKept = false;
    addition.sysError = 0;
    if (addition.dropped) continue;
    const char* const kept = addition.path;
    handOver(addition, shared.get());
    keepText(addition, kept);
  }
}

void ArchiveWriter::handOver(Addition& addition, zip_source_t* shared) {
  zip_source_keep(shared);
  // A name that is not UTF-8 keeps its bytes and goes without the UTF-8 flag.
  const char* name = addition.name();
  const zip_int64_t index = zip_file_add(za_, name, shared, IsUtf8(name) ? ZIP_FL_ENC_UTF_8 : ZIP_FL_ENC_RAW);
  if (index < 0) {
    zip_source_free(shared);
    if (zip_error_code_zip(zip_get_error(za_)) == ZIP_ER_EXISTS) return;
    raiseArchiveError(za_, "Impossible d'ajouter " + std::string(addition.path));
  }
  addition.inArchive = true;
  const auto i = static_cast<zip_uint64_t>(index);
  // The source deflates itself (or stores); libzip must not compress again.
  if (zip_set_file_compression(za_, i, ZIP_CM_DEFLATE, 0) != 0 ||
      zip_file_set_dostime(za_, i, platform::dosTimePart(addition.date), platform::dosDatePart(addition.date), 0) !=
          0 ||
      (addition.password != 0 &&
       zip_file_set_encryption(za_, i, ZIP_EM_TRAD_PKWARE, passwords_[addition.password - 1].c_str()) != 0))
    raiseArchiveError(za_, "Impossible d'ajouter " + std::string(addition.path));
  // The path of a file under the root is "/" and the stored name, which libzip now holds.
  if (addition.nameStart != 1 || addition.path[0] != '/') return;
  const char* held = zip_get_name(za_, i, ZIP_FL_ENC_RAW);
  if (held == nullptr || std::strcmp(held, name) != 0) return;
  addition.path = held;
  addition.nameStart = 0;
  addition.rooted = true;
}

// While libzip takes the additions one after the other, the paths it does not hold are copied
// to the arena's end and the arena's blocks behind are freed: its memory goes to libzip's
// entries instead of adding to them. kept: where the arena held the addition's path.
void ArchiveWriter::keepText(Addition& addition, const char* kept) {
  if (!addition.rooted && addition.path == kept) {
    const std::string_view path(addition.path);
    addition.path = addition.nameStart == Addition::kNameApart ? texts_.keep(path, addition.path + path.size() + 1)
                                                               : texts_.keep(path);
  }
  texts_.releaseBefore(kept);
}

void ArchiveWriter::progressCallback(zip_t*, double progress, void* self) {
  auto* writer = static_cast<ArchiveWriter*>(self);
  writer->guarded([&] {
    if (writer->OnArchiveProgress) writer->OnArchiveProgress(static_cast<int>(progress * 100.0 + 0.5));
    if (writer->MessagePump) writer->MessagePump();
  });
}

int ArchiveWriter::cancelCallback(zip_t*, void* self) {
  return static_cast<ArchiveWriter*>(self)->source_.cancelled ? 1 : 0;
}

void ArchiveWriter::ensureFileExists() {
  struct stat st {};
  if (::stat(fileName_.c_str(), &st) == 0 && st.st_size > 0) return;
  // libzip writes no file for an archive that never had entries; the upload needs one.
  int error = 0;
  if (!ArchiveFile::writeEmpty(fileName_, &error)) throw platform::EFCreateError(fileName_, error);
}

void ArchiveWriter::save() {
  refuseWhileSaving();
  if (za_ == nullptr) throw EArchiveError("Aucune archive ouverte");
  saving_ = true;
  eventError_ = nullptr;
  source_.cancelled = false;
  std::vector<platform::EFOpenError> skipped;
  std::vector<std::string> changed;
  try {
    write(skipped, changed);
  } catch (...) {
    saving_ = false;
    discard();
    throw;
  }
  saving_ = false;
  discard();
  if (eventError_) std::rethrow_exception(std::exchange(eventError_, nullptr));
  ensureFileExists();
  if (OnArchiveSaveProgress) OnArchiveSaveProgress(100);
  if (OnFileSkipped)
    for (const auto& error : skipped) OnFileSkipped(error);
  if (OnFileChanged)
    for (const auto& path : changed) OnFileChanged(path);
}

// The files to add are compressed ahead on a pool of threads while libzip writes.
bool ArchiveWriter::closeWithCompressor() {
  // Each addition is the job of its index. The pool's threads read a record's path and
  // inArchive, which stay as they are until the compressor is gone.
  ArchiveCompressor compressor(additions_.size(), [this](std::size_t i) -> const char* {
    const Addition& addition = additions_[i];
    thread_local std::string buffer;  // a thread asks for its next file once done with this one
    return addition.inArchive ? addition.file(buffer) : nullptr;
  });
  source_.compressor = &compressor;
  const bool closed = zip_close(za_) == 0;
  source_.reset();  // a file left open gives its place in the compressor back
  source_.compressor = nullptr;
  return closed;
}

void ArchiveWriter::write(std::vector<platform::EFOpenError>& skipped, std::vector<std::string>& changed) {
  if (OnArchiveSaveProgress) OnArchiveSaveProgress(0);
  if (!hasChanges()) return;  // nothing to write: the archive file is left as it is
  // The lookup by name served the walk; its memory goes before libzip's entries take theirs.
  decltype(additionByName_)().swap(additionByName_);
  // Files gone since the walk are left out before writing; those that go while it writes cost
  // one more write, found all at once when the first of them fails it.
  for (auto& addition : additions_)
    if (!addition.dropped && ::access(addition.path, R_OK) != 0) leaveOut(addition, errno, skipped);
  for (;;) {
    applyChanges();
    zip_register_progress_callback_with_state(za_, 0.01, &ArchiveWriter::progressCallback, nullptr, this);
    zip_register_cancel_callback_with_state(za_, &ArchiveWriter::cancelCallback, nullptr, this);
    if (closeWithCompressor()) {
      za_ = nullptr;
      changed = std::move(source_.changedKept);  // the names libzip held went with it
      return;
    }
    if (eventError_) return;
    const std::size_t skippedBefore = skipped.size();
    bool rereads = false;
    for (auto& addition : additions_) {
      if (addition.dropped || !addition.inArchive) continue;
      if (!addition.failed) {
        // Files go in batches (a folder emptied, temporary files cleaned up): every file gone
        // by now is found here, not one per write.
        // A path libzip holds is its stored name: the file is that name below "/".
        struct stat st {};
        std::string buffer;
        if (const int error = openError(addition.file(buffer), &st)) leaveOut(addition, error, skipped);
      } else if (addition.changed && !addition.reread) {
        rereads = addition.reread = true;
      } else {
        leaveOut(addition, addition.sysError, skipped);
      }
    }
    if (skipped.size() == skippedBefore && !rereads)
      throw EArchiveError("Impossible d'enregistrer l'archive " + fileName_ + " (" + zipErrorText(zip_get_error(za_)) +
                          ")");
    // libzip gives up the whole save for one unreadable file: with those files left out (and
    // those that changed while read marked to be read again), write again from the archive
    // as it was, keeping the entries they were to replace.
    unroot();
    discard();
    reopen();
  }
}

}  // namespace backup
