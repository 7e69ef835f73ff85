/*
 * Copies the entries an update keeps from the archive's backup into the archive being rewritten,
 * and finds the rollback record each one came from. CopyUnchangedItem looks the entry up in the
 * hashed index that indexRollbackDir must have built. It checks the entry's local header and data
 * against the backup through a cached read window, then queues the bytes. Adjacent copies merge in
 * pendingCopy_ until flushBackupCopy writes them. Anything written to the archive directly must
 * flush that queue first, and positions must count queued bytes as already written.
 */
#include <algorithm>
#include <functional>
#include <string_view>
#include <vector>

#include "zip/archiver/za_archiver_impl.h"
#include "zip/za_archiver.h"
#include "zip/za_except.h"
#include "zip/names/za_names.h"
#include "zip/format/za_range.h"

namespace zip {

namespace {

constexpr int64_t kCopyBlock = 256 * 1024;

uint32_t u32At(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The length of a data descriptor whose first bytes are given (n of them),
// 0 when none is recognised there.
int64_t descriptorLength(const uint8_t* b, int64_t n, const TDirItem& entry) {
  // Either 32-bit size set to the marker means the descriptor holds 8-byte sizes, so the body is 4
  // + 8 + 8 = 20 bytes against 4 + 4 + 4 = 12. With its signature the descriptor is 24 or 16
  // bytes, which is why callers read 24.
  const bool zip64 = entry.CompressedSize == kMarker32 || entry.UncompressedSize == kMarker32;
  const int64_t body = zip64 ? 20 : 12;
  // The signed form is tried first, and both forms must carry the entry's CRC; n keeps a check
  // from reading past the bytes the caller got.
  if (n >= 4 + body && u32At(b) == kDataDescriptorSignature && u32At(b + 4) == entry.Crc) return 4 + body;
  if (n >= body && u32At(b) == entry.Crc) return body;
  return 0;
}

}  // namespace

void TZABaseArchiver::Impl::copyBackupBytes(int64_t from, int64_t count) {
  // At least one byte, so a zero count still gets a buffer, and at most kCopyBlock, so a 1 MiB
  // copy takes four reads and four writes.
  std::vector<uint8_t> block(static_cast<size_t>(std::min(std::max<int64_t>(count, 1), kCopyBlock)));
  platform::TStream* out = archiveStream_.get();
  backupStream_->SetPosition(from);
  while (count > 0) {
    const int64_t n = std::min<int64_t>(count, static_cast<int64_t>(block.size()));
    backupStream_->ReadBuffer(block.data(), n);
    WriteArchiveBuffer(block.data(), n, nullptr, -1, volumeInfo_, out);
    cutMarkAt_ = -1;
    count -= n;
  }
}

// Kept entries that follow each other in the backup are copied as one run:
// a pass over many small entries costs a few large reads and writes.
void TZABaseArchiver::Impl::queueBackupCopy(int64_t from, int64_t count, int64_t to) {
  // A run merges only when it starts where the pending one ends in the backup and also lands where
  // it ends in the archive. For example, pending {from 100, count 50, to 40} takes {150, 30, 90}
  // and becomes count 80.
  if (pendingCopy_.count > 0 && pendingCopy_.from + pendingCopy_.count == from &&
      pendingCopy_.to + pendingCopy_.count == to) {
    pendingCopy_.count += count;
    return;
  }
  flushBackupCopy();
  pendingCopy_ = {from, count, to};
}

void TZABaseArchiver::Impl::flushBackupCopy() {
  // The queue is cleared before copying, so a copy that throws does not leave the same run to be
  // written again by a later flush.
  const PendingCopy run = pendingCopy_;
  pendingCopy_ = {};
  if (run.count > 0) copyBackupBytes(run.from, run.count);
}

int64_t TZABaseArchiver::Impl::readBackupAt(int64_t at, uint8_t* buffer, int64_t count) {
  constexpr int64_t kWindow = 256 * 1024;
  const int64_t cached = static_cast<int64_t>(backupWindow_.size());
  // The window is refilled unless [at, at + count) lies wholly inside the cached bytes; a negative
  // backupWindowAt_ means nothing is cached yet.
  if (backupWindowAt_ < 0 || at < backupWindowAt_ || at + count > backupWindowAt_ + cached) {
    // A request larger than kWindow widens the window so it holds the request whole.
    backupWindow_.resize(static_cast<size_t>(std::max(kWindow, count)));
    backupStream_->SetPosition(at);
    int64_t got = 0;
    while (got < static_cast<int64_t>(backupWindow_.size())) {
      const int64_t room = static_cast<int64_t>(backupWindow_.size()) - got;
      const int64_t n = backupStream_->Read(backupWindow_.data() + got, room);
      if (n <= 0) break;
      got += n;
    }
    // The window shrinks to what was read, so near the backup's end the clamp below returns fewer
    // than count bytes, or 0 when at is past the end.
    backupWindow_.resize(static_cast<size_t>(got));
    backupWindowAt_ = at;
  }
  const int64_t n = std::clamp<int64_t>(backupWindowAt_ + static_cast<int64_t>(backupWindow_.size()) - at, 0, count);
  std::copy_n(backupWindow_.data() + (at - backupWindowAt_), n, buffer);
  return n;
}

// An open-addressing table of rollback indexes keyed by stored name: a few
// bytes per entry, where a node-based map would cost more than the entries' names.
void TZABaseArchiver::Impl::indexRollbackDir() {
  TZADirArray& rollback = dirManager_->RollbackDir;
  const size_t n = static_cast<size_t>(rollback.Count());
  size_t slots = 16;
  while (slots < 2 * n) slots *= 2;
  rollbackSlots_.assign(slots, -1);
  rollbackSameName_.assign(n, -1);
  // Walked from the end so that each chain starts at the first of its name.
  for (int32_t r = rollback.Count() - 1; r >= 0; --r) {
    const std::string& name = rollback.GetItemPtr(r)->FileName;
    for (size_t s = std::hash<std::string_view>{}(name) & (slots - 1);; s = (s + 1) & (slots - 1)) {
      int32_t& slot = rollbackSlots_[s];
      // Probing steps past slots held by other names. A free or same-name slot takes r as its new
      // head, and the old head becomes r's next link in rollbackSameName_.
      if (slot >= 0 && rollback.GetItemPtr(slot)->FileName != name) continue;
      rollbackSameName_[static_cast<size_t>(r)] = slot;
      slot = r;
      break;
    }
  }
}

int32_t TZABaseArchiver::Impl::findRollbackItem(const std::string& name, uint64_t offset) const {
  if (rollbackSlots_.empty()) return -1;
  TZADirArray& rollback = dirManager_->RollbackDir;
  const size_t mask = rollbackSlots_.size() - 1;
  int32_t first = -1;
  for (size_t s = std::hash<std::string_view>{}(name)&mask;; s = (s + 1) & mask) {
    const int32_t slot = rollbackSlots_[s];
    // A free slot ends the probe, because the name was never inserted.
    if (slot < 0) return -1;
    if (rollback.GetItemPtr(slot)->FileName == name) {
      first = slot;
      break;
    }
  }
  // Among entries of one name the one at the same place is this entry.
  for (int32_t r = first; r >= 0; r = rollbackSameName_[static_cast<size_t>(r)])
    if (rollback.GetItemPtr(r)->TrueLocalHeaderOffset() == offset) return r;
  // When no entry of that name sits at that offset, the first entry of the name is taken.
  return first;
}

uint64_t TZABaseArchiver::Impl::keptDataEnd(const TDirItem& entry, bool exact) const {
  const uint64_t at = entry.TrueLocalHeaderOffset();
  uint64_t end = at + TZipLocalHeader::kSize + entry.NameLength + entry.TrueCompressedSize();
  // The quick figure uses the directory's name length and assumes no extra field and no
  // descriptor.
  if (!exact) return end;
  const uint64_t size = static_cast<uint64_t>(archiveStream_->Size());
  // A header past the archive's end yields a value beyond its size, so callers see the entry
  // overrun.
  if (!ZARangeFits(at, TZipLocalHeader::kSize, size)) return std::max(end, size + 1);
  uint8_t raw[TZipLocalHeader::kSize];
  archiveStream_->SetPosition(static_cast<int64_t>(at));
  archiveStream_->ReadBuffer(raw, sizeof raw);
  const TZipLocalHeader header = *DecodeLocalHeader(raw);
  // A damaged header is the copy's concern: the directory's figures stand.
  if (header.Signature != kLocalHeaderSignature) return end;
  end = at + TZipLocalHeader::kSize + header.NameLength + header.ExtraLength + entry.TrueCompressedSize();
  // The descriptor is sought only when the data end inside the archive; the zeroed buffer and n
  // keep a short read from matching.
  if (end <= size && (header.Flags & kFlagDataDescriptor)) {
    uint8_t b[24] = {};
    archiveStream_->SetPosition(static_cast<int64_t>(end));
    const int64_t n = archiveStream_->Read(b, sizeof b);
    end += static_cast<uint64_t>(descriptorLength(b, n, entry));
  }
  return end;
}

void TZABaseArchiver::Impl::CopyUnchangedItem(int32_t index) {
  TDirItem& item = *dirManager_->ArchiveDir.GetItemPtr(index);
  TZADirArray& rollback = dirManager_->RollbackDir;
  const bool renamed = item.PendingOperation == poRename;
  const std::string& oldName = renamed ? item.Extras().PreviousName : item.FileName;
  // The lookup uses the name the backup knows and the offset still on the item, which matches the
  // old record until this copy rewrites it.
  const int32_t found = findRollbackItem(oldName, item.TrueLocalHeaderOffset());
  if (found < 0) raise(zeKeptEntryMissing);
  const TDirItem& old = *rollback.GetItemPtr(found);
  // An entry marked for update but copied unchanged takes back its rollback record whole.
  if (item.PendingOperation == poUpdate) item = old;

  // The record comes from the backup; its lengths are the archive's own
  // bytes and are held to what the backup holds.
  if (!backupStream_) raise(zeKeptEntryMissing);
  const uint64_t oldOffset = old.TrueLocalHeaderOffset();
  const int64_t backupSize = backupSize_;
  if (oldOffset < static_cast<uint64_t>(startPosition_)) raise(zeKeptEntryMissing);
  // Backup offsets start at startPosition_, so an entry recorded at 5000 with startPosition_ 1000
  // lies at 4000 in the backup.
  const uint64_t at = oldOffset - static_cast<uint64_t>(startPosition_);
  if (!ZARangeFits(at, TZipLocalHeader::kSize, static_cast<uint64_t>(backupSize))) raise(zeInvalidArchive);
  uint8_t raw[TZipLocalHeader::kSize];
  if (readBackupAt(static_cast<int64_t>(at), raw, sizeof raw) != TZipLocalHeader::kSize) raise(zeInvalidArchive);
  TZipLocalHeader header = *DecodeLocalHeader(raw);
  if (header.Signature != kLocalHeaderSignature) raise(zeInvalidArchive);
  const uint64_t dataStart = at + TZipLocalHeader::kSize + header.NameLength + header.ExtraLength;
  const uint64_t compressed = old.TrueCompressedSize();
  // The data must lie within the backup; the descriptor after them is optional and counted only
  // when recognised.
  if (!ZARangeFits(dataStart, compressed, static_cast<uint64_t>(backupSize))) raise(zeInvalidArchive);
  int64_t tail = static_cast<int64_t>(compressed);
  if (header.Flags & kFlagDataDescriptor) {
    uint8_t b[24] = {};
    const int64_t n = readBackupAt(static_cast<int64_t>(dataStart + compressed), b, sizeof b);
    tail += descriptorLength(b, n, old);
  }

  platform::TStream* out = archiveStream_.get();
  // Queued bytes are not yet written, so the entry lands after the pending run's destination
  // rather than at the stream's position.
  const uint64_t position =
      static_cast<uint64_t>(pendingCopy_.count > 0 ? pendingCopy_.to + pendingCopy_.count : out->Position());
  // Offsets from kMarker32 up go into the Zip64 block, which zmDisabled refuses.
  if (position >= kMarker32) {
    if (a_.Zip64Mode == zmDisabled) throw EZAException::CreateFmt(zeZip64Off, a_.Name, {item.FileName});
    item.HasZip64 = true;
    item.LocalHeaderOffset = kMarker32;
    item.EditZip64().LocalHeaderOffset = position;
  } else {
    item.LocalHeaderOffset = static_cast<uint32_t>(position);
  }

  // A rename writes a new header and name ahead of the copied extra field and data; only the UTF-8
  // flag is taken from the item.
  if (item.StorePending && renamed) {
    const uint64_t extraAt = at + TZipLocalHeader::kSize + header.NameLength;
    const TZAStoredName name =
        ZAEncodeStoredName(item.FileName, item.VersionMadeBy, item.Flags, a_.Options().OEMFileNames);
    header.NameLength = static_cast<uint16_t>(name.Bytes.size());
    header.Flags = static_cast<uint16_t>((header.Flags & ~kFlagUtf8) | (item.Flags & kFlagUtf8));
    const auto bytes = EncodeLocalHeader(header);
    // Flushed first, because the header is written straight to the archive and must follow the
    // bytes queued before it.
    flushBackupCopy();
    WriteArchiveBuffer(bytes.data(), static_cast<int64_t>(bytes.size()), nullptr, -1, volumeInfo_, out);
    WriteArchiveBuffer(name.Bytes.data(), static_cast<int64_t>(name.Bytes.size()), nullptr, -1, volumeInfo_, out);
    const int64_t to = static_cast<int64_t>(position + bytes.size() + name.Bytes.size());
    // The rest, from the extra field to the descriptor's end, is queued to land right after the
    // new name.
    queueBackupCopy(static_cast<int64_t>(extraAt), static_cast<int64_t>(dataStart - extraAt) + tail, to);
  } else {
    // Otherwise the whole record, from header to descriptor, is copied as it stands.
    queueBackupCopy(static_cast<int64_t>(at), static_cast<int64_t>(dataStart - at) + tail,
                    static_cast<int64_t>(position));
  }
}

}  // namespace zip
