/*
 * Creates, opens and switches the volume files of a spanned or split archive, and moves bytes
 * across them. WriteToVolumes fills each volume up to its free room, staging bytes when asked, and
 * when a volume is full it moves on through OpenVolume, which asks the host through events for a
 * blank, first, middle or last volume. ReadFromVolumes carries on into the next volume until the
 * last one is reached. CreateVolumeFile and ReplaceStream keep the directory manager's stream in
 * step with archiveStream_, unless that manager uses a custom stream.
 */
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/core/posix_file.h"
#include "zip/archiver/za_archiver_impl.h"
#include "zip/za_archiver.h"
#include "zip/names/za_path_parts.h"
#include "zip/volumes/za_medium.h"
#include "zip/za_except.h"

namespace zip {

namespace {

// Whether the file is the last volume of a multi-volume set: its end record
// names a disk after the first.
bool endsVolumeSet(TZADirVolumes& volumes, const TZADirSettings& settings, const std::string& name) {
  try {
    platform::TFileStream file(name, platform::fmOpenRead | platform::fmShareDenyNone);
    TZADirManager probe(&file, volumes, settings, false);
    TZipEndOfCentralDir record;
    int64_t position = -1;
    std::string comment;
    return probe.FindEndOfCentralDir(kEndOfCentralDirSignature, record, position, comment) && record.ThisDisk != 0;
  } catch (const platform::EStreamError&) {
    return false;
  }
}

}  // namespace

void TZABaseArchiver::Impl::removeOlderLastVolume() {
  const std::string& last = a_.FileName;
  // The archive name holds the last volume of an older set only when its end record names a disk
  // after the first, and only then is the file deleted. A file that is already gone counts as
  // deleted.
  if (!ZAFileExists(last) || !endsVolumeSet(*this, *this, last)) return;
  if (::unlink(last.c_str()) != 0 && errno != ENOENT)
    throw EZAException::CreateFmt(zeCannotDeleteFile, a_.Name, {last});
  // The name must be gone from the disk before any volume of the older set
  // changes, or a power cut could bring it back over a spoilt set.
  platform::flushFolder(ZAFolderPart(last));
}

void TZABaseArchiver::Impl::CreateVolumeFile(const std::string& name) {
  archiveStream_.reset();
  // This runs only when a new multi-volume set is being created and an existing file is about to
  // be overwritten under a name other than the archive's, before this pass has created the
  // archive-name volume. The older set's last volume is removed first.
  if (fileOpenMode_ == kCreateMode && spanningMode_ != smNone && name != a_.FileName && ZAFileExists(name) &&
      std::find(createdVolumes_.begin(), createdVolumes_.end(), a_.FileName) == createdVolumes_.end())
    removeOlderLastVolume();
  // The create mode maps to fmCreate, and any other mode is passed through as it is.
  archiveStream_ = std::make_unique<platform::TFileStream>(
      name, fileOpenMode_ == kCreateMode ? uint16_t{platform::fmCreate} : fileOpenMode_);
  volumeFileName_ = name;
  // Recording each created name keeps the removal check above from running again once the
  // archive-name volume exists.
  if (fileOpenMode_ == kCreateMode) createdVolumes_.push_back(name);
  if (dirManager_ && !dirManager_->CustomStream()) dirManager_->SetArchiveStream(archiveStream_.get());
}

int64_t TZABaseArchiver::DriveFreeBytes(const std::string& path) const { return ZAFreeBytes(path); }

bool TZABaseArchiver::DriveIsRemovable(const std::string& path) const { return IsRemovableDrive(path); }

bool TZABaseArchiver::SetDriveLabel(const std::string&, const std::string&) { return false; }

void TZABaseArchiver::Impl::OpenVolume(TZAVolumeNumberInfo& info) {
  // The last volume number is copied only when info knows it, since -1 means it is unknown.
  auto designate = [&] {
    volumeInfo_.VolumeNumber = info.VolumeNumber;
    volumeInfo_.Kind = info.Kind;
    if (info.LastVolumeNumber != -1) volumeInfo_.LastVolumeNumber = info.LastVolumeNumber;
  };
  if (spanningMode_ == smNone) {
    if (!archiveStream_) CreateVolumeFile(a_.FileName);
    designate();
    return;
  }
  bool cancel = false;
  if (fileOpenMode_ == kCreateMode) {
    archiveStream_.reset();
    if (dirManager_ && !dirManager_->CustomStream()) dirManager_->SetArchiveStream(nullptr);
    // The limit comes from the spanning options, and a value of 0 or less sets no limit.
    const int64_t limit = a_.SpanningOptions().GetVolumeSizeBytes(info);
    for (;;) {
      std::string name = a_.FileName;
      a_.DoOnRequestBlankVolume(info.VolumeNumber, name, cancel);
      if (cancel) raise(zeVolumeCancelled);
      const int64_t free = a_.DriveFreeBytes(name);
      // A volume is created only when the drive has more than 64 KiB free and, under a limit, at
      // least the limit itself. Otherwise the host is told the disk is full and asked again.
      if (free > 65536 && (limit <= 0 || free >= limit)) {
        CreateVolumeFile(name);
        designate();
        if (spanningMode_ == smSpanning) a_.SetDriveLabel(name, spanningLabel(info.VolumeNumber));
        return;
      }
      a_.DoOnDiskFull(info.VolumeNumber, name, cancel);
      if (cancel) raise(zeVolumeCancelled);
    }
  }
  // A volume that is already open and is the one requested is kept as it is.
  if (archiveStream_ && volumeInfo_.SameVolume(info)) {
    designate();
    return;
  }
  for (;;) {
    std::string name = a_.FileName;
    // Cancel is set beforehand, so a handler that leaves it untouched cancels the request.
    cancel = true;
    if (info.GetFirstVolume()) a_.DoOnRequestFirstVolume(name, cancel);
    else if (info.GetLastVolume()) a_.DoOnRequestLastVolume(name, cancel);
    else a_.DoOnRequestMiddleVolume(info.VolumeNumber, name, cancel);
    if (cancel) raise(zeVolumeCancelled);
    // In splitting mode an empty name returns with the current stream and volume info unchanged.
    if (spanningMode_ == smSplitting && name.empty()) return;
    // A name that is not on disk leads to the request being asked again.
    if (ZAFileExists(name)) {
      CreateVolumeFile(name);
      designate();
      return;
    }
  }
}

int64_t TZABaseArchiver::Impl::WriteToVolumes(const void* buffer, int64_t count, platform::TMemoryStream* pending,
                                              int64_t reserve, TZAVolumeNumberInfo& info, platform::TStream*& stream) {
  // Without spanning, pending and reserve play no part.
  if (spanningMode_ == smNone) return stream->Write(buffer, count);
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  int64_t written = 0;
  while (written < count) {
    const int64_t pendingSize = pending ? pending->Size() : 0;
    // Room is the drive's free space less the staged bytes, further capped by what the limit
    // leaves. For example, with a limit of 1000, a stream of 700 and 100 staged bytes, the room is
    // 200.
    int64_t free = a_.DriveFreeBytes(volumeFileName_) - pendingSize;
    const int64_t limit = a_.SpanningOptions().GetVolumeSizeBytes(info);
    const int64_t room = limit - stream->Size() - pendingSize;
    if (limit != -1) free = std::min(room, free);
    // A short count makes WriteArchiveBuffer raise an error.
    if (free < 0) return written;
    const int64_t rest = count - written;
    int64_t took = 0;
    // A reserve of -1 lets the bytes be split. Otherwise the rest and its reserve must fit
    // together, so with 46 bytes left, a reserve of 30 and 60 free, nothing is written and the
    // next volume is opened.
    if (reserve == -1 || rest + reserve <= free) {
      const int64_t n = std::min(free, rest);
      took = pending ? pending->Write(bytes + written, n) : stream->Write(bytes + written, n);
      written += took;
    }
    if (written >= count) break;
    // A volume that took nothing while empty cannot take the record on any later one either.
    if (took == 0 && stream->Size() == 0 && pendingSize == 0) return written;
    // The staged bytes go to the volume being closed, whose room already counted them.
    if (pending && pending->Size() > 0) {
      stream->WriteBuffer(pending->Memory(), pending->Size());
      pending->Clear();
    }
    if (spanningMode_ == smSpanning) {
      // On spanning media the volume is flushed before the next one is requested.
      if (auto* file = dynamic_cast<platform::TFileStream*>(stream)) file->Flush();
    }
    info.SetVolumeNumber(info.VolumeNumber + 1);
    OpenVolume(info);
    // The caller's stream reference follows to the new volume.
    stream = archiveStream_.get();
  }
  return written;
}

void TZABaseArchiver::Impl::WriteArchiveBuffer(const void* buffer, int64_t count, platform::TMemoryStream* pending,
                                               int64_t reserve, TZAVolumeNumberInfo& info, platform::TStream*& stream) {
  errno = 0;
  if (WriteToVolumes(buffer, count, pending, reserve, info, stream) < count) raiseWriteFailed();
}

void TZABaseArchiver::Impl::CopyStreamToVolumes(platform::TStream& source, platform::TStream*& stream, bool progress,
                                                platform::TMemoryStream* pending, int64_t reserve, int64_t count,
                                                bool& cancel, TZAVolumeNumberInfo& info) {
  constexpr int64_t kBlock = 1000000;
  // A count of -1 copies the rest of the source, and a position past its end gives zero.
  const int64_t left = std::max<int64_t>(source.Size() - source.Position(), 0);
  const int64_t total = count == -1 ? left : count;
  cancel = false;
  if (progress) {
    a_.DoOnCopyTempFileProgress(0, ppStart, cancel);
    if (cancel) return;
  }
  // The buffer holds at most one block and at least one byte, even when there is nothing to copy.
  std::vector<uint8_t> block(static_cast<size_t>(std::min(kBlock, std::max<int64_t>(total, 1))));
  int64_t copied = 0;
  while (copied < total) {
    const int64_t n = source.Read(block.data(), std::min<int64_t>(kBlock, total - copied));
    // A source shorter than promised ends the copy instead of looping on it.
    if (n <= 0) break;
    const int64_t put = WriteToVolumes(block.data(), n, pending, reserve, info, stream);
    copied += put;
    if (progress) {
      a_.DoOnCopyTempFileProgress(static_cast<double>(copied) / static_cast<double>(total) * 100.0, ppProcess, cancel);
      if (cancel) break;
    }
    // When the volumes take fewer bytes than were read, the copy stops.
    if (put < n) break;
  }
  if (progress) {
    // The end event is sent even after a cancel, and a cancel from any event stays set.
    bool endCancel = cancel;
    a_.DoOnCopyTempFileProgress(100, ppEnd, endCancel);
    cancel = cancel || endCancel;
  }
}

int64_t TZABaseArchiver::Impl::ReadFromVolumes(void* buffer, int64_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t got = 0;
  while (got < count && archiveStream_) {
    const int64_t n = archiveStream_->Read(out + got, count - got);
    if (n > 0) got += n;
    if (got >= count) break;
    // A custom stream, an unknown last volume or the last volume itself ends the read.
    const bool more = spanningMode_ != smNone && !(dirManager_ && dirManager_->CustomStream()) &&
                      volumeInfo_.LastVolumeNumber >= 0 && volumeInfo_.VolumeNumber >= 0 &&
                      volumeInfo_.VolumeNumber < volumeInfo_.LastVolumeNumber;
    if (!more) break;
    TZAVolumeNumberInfo next = volumeInfo_;
    next.SetVolumeNumber(volumeInfo_.VolumeNumber + 1);
    OpenVolume(next);
    // Each following volume is read from its start.
    archiveStream_->SetPosition(0);
  }
  return got;
}

void TZABaseArchiver::Impl::ReplaceStream(std::unique_ptr<platform::TStream> stream,
                                          const std::string& volumeFileName) {
  // A null stream closes the current one, and the directory manager receives the same pointer.
  archiveStream_ = std::move(stream);
  volumeFileName_ = volumeFileName;
  if (dirManager_) dirManager_->SetArchiveStream(archiveStream_.get());
}

}  // namespace zip
