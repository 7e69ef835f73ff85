/*
 * Implements the directory item's copy, its lazily made side record, source stream ownership and
 * the Zip64-aware field accessors. The side record is made only when Zip64 values or extras are
 * first written, and reads without it return shared static empty values. A copy duplicates the
 * side record, extras included, while the source stream inside stays shared between the copies.
 * Two helpers build a stored name and a local header from the item.
 */
#include "zip/directory/za_dir_item.h"

#include "zip/names/za_names.h"

namespace zip {

TDirItem& TDirItem::operator=(const TDirItem& other) {
  if (this == &other) return *this;
  static_cast<TZipCentralHeader&>(*this) = other;
  FileName = other.FileName;
  Extra = other.Extra;
  HasZip64 = other.HasZip64;
  StorePending = other.StorePending;
  Selected = other.Selected;
  CompressionMode = other.CompressionMode;
  PendingOperation = other.PendingOperation;
  // The side record is dropped first, so a source without one leaves this item without one too.
  side_.reset();
  if (other.side_) {
    side().Zip64 = other.side_->Zip64;
    // The extras are copied into a new object, and the shared_ptr inside makes both items hold the
    // same source stream.
    if (other.side_->Extras) side_->Extras = std::make_unique<TDirItemExtras>(*other.side_->Extras);
  }
  return *this;
}

const TDirItemExtras& TDirItem::Extras() const {
  static const TDirItemExtras none;
  return side_ && side_->Extras ? *side_->Extras : none;
}

TDirItemExtras& TDirItem::EditExtras() {
  Side& s = side();
  if (!s.Extras) s.Extras = std::make_unique<TDirItemExtras>();
  return *s.Extras;
}

const TDirItemZip64& TDirItem::Zip64() const {
  static const TDirItemZip64 none;
  return side_ ? side_->Zip64 : none;
}

TDirItemZip64& TDirItem::EditZip64() {
  return side().Zip64;
}

void TDirItem::ClearZip64() {
  if (side_) side_->Zip64 = TDirItemZip64{};
}

TDirItem::Side& TDirItem::side() {
  if (!side_) side_ = std::make_unique<Side>();
  return *side_;
}

void TDirItem::SetOwnedSourceStream(std::unique_ptr<platform::TStream> stream) {
  TDirItemExtras& e = EditExtras();
  e.SourceStream = std::shared_ptr<platform::TStream>(std::move(stream));
  e.OwnsSourceStream = e.SourceStream != nullptr;
}

void TDirItem::SetBorrowedSourceStream(platform::TStream& stream) {
  TDirItemExtras& e = EditExtras();
  // A no-op deleter keeps the shared pointer from freeing a stream that the caller owns.
  e.SourceStream = std::shared_ptr<platform::TStream>(&stream, [](platform::TStream*) {});
  e.OwnsSourceStream = false;
}

void TDirItem::ReleaseSourceStream() {
  if (!side_ || !side_->Extras) return;
  side_->Extras->SourceStream.reset();
  side_->Extras->OwnsSourceStream = false;
}

uint64_t TDirItem::TrueUncompressedSize() const {
  // A fixed field that holds the marker defers to the Zip64 value, which reads as 0 when the item
  // has no side record.
  return UncompressedSize == kMarker32 ? Zip64().UncompressedSize : UncompressedSize;
}

uint64_t TDirItem::TrueCompressedSize() const {
  return CompressedSize == kMarker32 ? Zip64().CompressedSize : CompressedSize;
}

uint64_t TDirItem::TrueLocalHeaderOffset() const {
  return LocalHeaderOffset == kMarker32 ? Zip64().LocalHeaderOffset : LocalHeaderOffset;
}

uint32_t TDirItem::TrueDiskNumberStart() const {
  return DiskNumberStart == kMarker16 ? Zip64().DiskNumberStart : DiskNumberStart;
}

void ZASetStoredName(TDirItem& item, const std::string& name, bool oemFileNames) {
  const TZAStoredName stored = ZAEncodeStoredName(name, item.VersionMadeBy, item.Flags, oemFileNames);
  item.FileName = name;
  // A name whose stored bytes exceed 65535 has its length clamped to 0xFFFF here.
  item.NameLength = static_cast<uint16_t>(std::min<size_t>(stored.Bytes.size(), 0xFFFF));
  item.Flags = stored.Utf8 ? (item.Flags | kFlagUtf8) : (item.Flags & ~kFlagUtf8);
}

TZipLocalHeader ZALocalHeaderFor(const TDirItem& item) {
  TZipLocalHeader header;
  header.VersionNeeded = item.VersionNeeded;
  header.Flags = item.Flags;
  header.Method = item.Method;
  header.ModTime = item.ModTime;
  header.ModDate = item.ModDate;
  header.Crc = item.Crc;
  header.CompressedSize = item.CompressedSize;
  header.UncompressedSize = item.UncompressedSize;
  return header;
}

}  // namespace zip
