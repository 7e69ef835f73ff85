/*
 * Reads central directory entries from a buffer into TDirItem and writes them back as bytes.
 * ReadCentralEntry decodes the fixed header at pos, checks that the variable tail fits in the
 * buffer, and hands the name, extra field and comment to ReadCentralEntryTail. Encoding goes the
 * other way: EncodeCentralExtraField writes a Zip64 block for the marked fields, then the other
 * blocks, and EncodeCentralEntry sets every length and the UTF-8 flag to match what it writes.
 */
#include "zip/directory/za_central_entry.h"

#include <string>

#include "zip/format/za_bytes.h"
#include "zip/names/za_names.h"
#include "zip/format/za_range.h"

namespace zip {

namespace {

std::string_view asText(std::span<const uint8_t> b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

std::span<const uint8_t> asBytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

}  // namespace

// Values are taken in fixed order, each only where its field holds the marker and enough bytes
// remain. With only the compressed size marked, the block's first 8 bytes become CompressedSize; a
// short block leaves the later fields unset.
void ApplyZip64Block(TDirItem& item, const ExtraBlock& block) {
  TZAByteReader r(block.Data);
  if (item.UncompressedSize == kMarker32 && r.Remaining() >= 8) item.EditZip64().UncompressedSize = r.U64();
  if (item.CompressedSize == kMarker32 && r.Remaining() >= 8) item.EditZip64().CompressedSize = r.U64();
  if (item.LocalHeaderOffset == kMarker32 && r.Remaining() >= 8) item.EditZip64().LocalHeaderOffset = r.U64();
  if (item.DiskNumberStart == kMarker16 && r.Remaining() >= 2) item.EditZip64().DiskNumberStart = r.U16();
}

bool ReadCentralEntryTail(const TZipCentralHeader& header, std::span<const uint8_t> tail, bool oemFileNames,
                          TDirItem& item) {
  const uint64_t need = uint64_t{header.NameLength} + header.ExtraLength + header.CommentLength;
  // A tail of any other size is refused before item is touched.
  if (tail.size() != need) return false;
  TZAByteReader r(tail);
  const auto name = r.Bytes(header.NameLength);
  const auto extra = r.Bytes(header.ExtraLength);
  const auto comment = r.Bytes(header.CommentLength);

  // The header's fixed fields are copied into the item first; the name, Zip64 values and extras
  // below then overwrite parts of it.
  static_cast<TZipCentralHeader&>(item) = header;
  // The kept name may be shorter than the stored one (cut at kMaxNameLength bytes
  // or at a zero byte): its length is taken anew so that the directory written later
  // stays aligned.
  ZASetStoredName(item, ZADecodeStoredName(asText(name), header.Flags, header.VersionMadeBy, oemFileNames),
                  oemFileNames);
  // Zip64 state is cleared first so that values left in a reused item do not survive.
  item.HasZip64 = false;
  item.ClearZip64();
  item.Extra = TZAExtraField(extra);
  // Every Zip64 block is applied, so a later one overwrites values an earlier one set.
  for (const ExtraBlock& b : ParseExtraField(extra)) {
    if (b.HeaderId != kZip64ExtraId) continue;
    ApplyZip64Block(item, b);
    item.HasZip64 = true;
  }
  if (!comment.empty()) item.EditExtras().Comment.assign(asText(comment));
  return true;
}

bool ReadCentralEntry(std::span<const uint8_t> buffer, size_t& pos, bool oemFileNames, TDirItem& item) {
  // On any failure pos stays where it was; it moves past the record only after the whole entry has
  // been read.
  if (!ZARangeFits(pos, TZipCentralHeader::kSize, buffer.size())) return false;
  const auto header = DecodeCentralHeader(buffer.subspan(pos));
  const uint64_t tailSize = uint64_t{header->NameLength} + header->ExtraLength + header->CommentLength;
  const uint64_t tailStart = pos + TZipCentralHeader::kSize;
  if (!ZARangeFits(tailStart, tailSize, buffer.size())) return false;
  if (!ReadCentralEntryTail(*header, buffer.subspan(tailStart, tailSize), oemFileNames, item)) return false;
  pos = tailStart + tailSize;
  return true;
}

// Example: both sizes marked give 8 + 8 = 16, plus the 4-byte id and size header, for 20. The disk
// number takes 4 bytes here. With no marker the result is 0 and no block is written.
uint16_t Zip64ExtraSize(const TZipCentralHeader& h) {
  uint16_t size = 0;
  if (h.UncompressedSize == kMarker32) size += 8;
  if (h.CompressedSize == kMarker32) size += 8;
  if (h.LocalHeaderOffset == kMarker32) size += 8;
  if (h.DiskNumberStart == kMarker16) size += 4;
  return size > 0 ? size + 4 : 0;
}

std::vector<uint8_t> EncodeCentralExtraField(const TDirItem& item) {
  TZAByteWriter w;
  const uint16_t zip64 = Zip64ExtraSize(item);
  if (zip64 > 0) {
    w.U16(kZip64ExtraId);
    // The stored size excludes the 4-byte block header.
    w.U16(zip64 - 4);
    const TDirItemZip64& z = item.Zip64();
    if (item.UncompressedSize == kMarker32) w.U64(z.UncompressedSize);
    if (item.CompressedSize == kMarker32) w.U64(z.CompressedSize);
    if (item.LocalHeaderOffset == kMarker32) w.U64(z.LocalHeaderOffset);
    if (item.DiskNumberStart == kMarker16) w.U32(z.DiskNumberStart);
  }
  for (const ExtraBlock& b : item.Extra.Blocks()) {
    if (b.HeaderId == kZip64ExtraId) continue;
    // A block that would push the field past 0xFFFF bytes is dropped so that ExtraLength still
    // fits 16 bits; a smaller block after it may still be written.
    if (w.Data().size() + 4 + b.Data.size() > 0xFFFF) continue;
    w.U16(b.HeaderId);
    w.U16(b.DataSize());
    w.Bytes(b.Data);
  }
  return w.Take();
}

uint16_t CentralExtraFieldLength(const TDirItem& item) {
  // The length is found by encoding the whole field.
  return static_cast<uint16_t>(EncodeCentralExtraField(item).size());
}

std::vector<uint8_t> EncodeCentralEntry(const TDirItem& item, bool oemFileNames) {
  const TZAStoredName name = ZAEncodeStoredName(item.FileName, item.VersionMadeBy, item.Flags, oemFileNames);
  const std::vector<uint8_t> extra = EncodeCentralExtraField(item);
  TZipCentralHeader header = item;
  // The name and comment lengths are capped at 0xFFFF, and only that many bytes are written below,
  // so each length matches its bytes.
  header.NameLength = static_cast<uint16_t>(std::min<size_t>(name.Bytes.size(), 0xFFFF));
  header.Flags = name.Utf8 ? (header.Flags | kFlagUtf8) : (header.Flags & ~kFlagUtf8);
  header.ExtraLength = static_cast<uint16_t>(extra.size());
  header.CommentLength = static_cast<uint16_t>(std::min<size_t>(item.Extras().Comment.size(), 0xFFFF));
  TZAByteWriter w;
  w.Bytes(EncodeCentralHeader(header));
  w.Bytes(asBytes(name.Bytes).first(header.NameLength));
  w.Bytes(extra);
  w.Bytes(asBytes(item.Extras().Comment).first(header.CommentLength));
  return w.Take();
}

}  // namespace zip
