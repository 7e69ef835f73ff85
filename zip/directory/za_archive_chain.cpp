#include "zip/directory/za_archive_chain.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/core/dos_datetime.h"
#include "zip/directory/za_central_entry.h"
#include "zip/directory/za_dir_item.h"
#include "zip/directory/za_unfinished_entry.h"
#include "zip/format/za_crc32.h"
#include "zip/format/za_extra_field.h"
#include "zip/format/za_range.h"
#include "zip/format/za_records.h"

namespace zip {

namespace {

constexpr size_t kHeader = TZipLocalHeader::kSize;

uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t u32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

bool isLocalSignature(const uint8_t* p) { return p[0] == 'P' && p[1] == 'K' && p[2] == 3 && p[3] == 4; }

// Fields at a header's place that a writer could have put there, whatever
// its signature says: a version up to 9.9 (or ours), a method up to 99, a name.
bool headerShaped(const uint8_t* p) {
  const bool version = (p[5] == 0 && p[4] < 100) || u16(p + 4) == ZAVersionFor(false, false);
  return version && p[9] == 0 && p[8] < 100 && u16(p + 26) > 0;
}

// What a writer's header holds whatever its other fields: a date and time in
// range, and sizes that can belong to one entry (none for empty data). Most
// bytes that only look like a header by chance do not.
bool writtenLikeAHeader(const TZipLocalHeader& h) {
  const platform::DosDateTime when = platform::makeDosDateTime(h.ModDate, h.ModTime);
  if (platform::normalizeDosDateTime(when) != when) return false;
  if ((h.Flags & kFlagDataDescriptor) != 0) return true;
  TZALocalEntry e;
  e.Header = h;
  e.Sized = true;
  e.CompressedSize = h.CompressedSize;
  e.UncompressedSize = h.UncompressedSize;
  return e.SizesAgree() && (h.UncompressedSize != 0 || h.Crc == 0);
}

// A name holds no zero byte, and an extra field that is no run of blocks is
// padding: where either holds what follows, a damaged length ran over the
// records behind the header (to the file's end, or it would not end at one).
bool nameAndExtraRead(std::span<const uint8_t> name, std::span<const uint8_t> extra) {
  if (std::find(name.begin(), name.end(), uint8_t{0}) != name.end()) return false;
  if (ExtraFieldWellFormed(extra)) return true;
  static const uint8_t kHeaderSignature[] = {'P', 'K', 3, 4};
  return std::search(extra.begin(), extra.end(), std::begin(kHeaderSignature), std::end(kHeaderSignature)) ==
         extra.end();
}

bool isRecordSignature(uint32_t s) {
  return s == kLocalHeaderSignature || s == kCentralHeaderSignature || s == kEndOfCentralDirSignature;
}

// Whether the last bytes of a file are the first of a record's signature: the file was cut there.
bool signaturePrefix(const uint8_t* p, size_t n) {
  const bool zeros = std::all_of(p, p + n, [](uint8_t b) { return b == 0; });
  if (zeros) return true;
  if (p[0] != 'P' || (n > 1 && p[1] != 'K')) return false;
  return n < 3 || p[2] == 1 || p[2] == 3 || p[2] == 5;
}

enum class Unfinished { no, yes, cut };

// What the bytes from a position say of an unfinished header there; held
// short of what the answer takes, the file was cut inside one.
Unfinished unfinishedIn(std::span<const uint8_t> bytes, bool fileEndsThere) {
  size_t needed = 0;
  if (ZAUnfinishedEntryIn(bytes, needed)) return Unfinished::yes;
  if (needed > bytes.size() && fileEndsThere && bytes.size() >= kUnfinishedSifted &&
      ZAMayBeUnfinishedEntry(bytes.data()))
    return Unfinished::cut;
  return Unfinished::no;
}

// The same, read from the stream at position (a few bytes, seldom).
bool unfinishedAt(platform::TStream& s, uint64_t position, uint64_t size) {
  if (!ZARangeFits(position, kHeader, size)) return false;
  std::vector<uint8_t> raw(kHeader);
  s.SetPosition(static_cast<int64_t>(position));
  s.ReadBuffer(raw.data(), static_cast<int64_t>(raw.size()));
  size_t needed = 0;
  if (ZAUnfinishedEntryIn(raw, needed)) return true;
  if (needed <= raw.size() || !ZARangeFits(position, needed, size)) return false;
  raw.resize(needed);
  s.ReadBuffer(raw.data() + kHeader, static_cast<int64_t>(needed - kHeader));
  return ZAUnfinishedEntryIn(raw, needed);
}

}  // namespace

TZAArchiveChain::TZAArchiveChain(platform::TStream& stream)
    : stream_(stream), size_(static_cast<uint64_t>(stream.Size())), reader_(stream, 0) {}

void TZAArchiveChain::bytesAt(uint64_t position, size_t n, std::span<const uint8_t> block, uint64_t blockFrom,
                              uint8_t* out) {
  if (position >= blockFrom && position - blockFrom + n <= block.size()) {
    std::memcpy(out, block.data() + (position - blockFrom), n);
    return;
  }
  stream_.SetPosition(static_cast<int64_t>(position));
  stream_.ReadBuffer(out, static_cast<int64_t>(n));
}

void TZAArchiveChain::findStart() {
  start_ = -1;
  startClaimed_ = false;
  // Headers met before the start that read but for one field.
  struct Claim {
    uint64_t at;
    TZipLocalHeader header;
    bool signedHeader;
  };
  std::vector<Claim> claims;
  const auto claim = [&](const uint8_t* p, uint64_t at, bool signedHeader) {
    const TZipLocalHeader h = *DecodeLocalHeader(std::span<const uint8_t>(p, kHeader));
    if (writtenLikeAHeader(h)) claims.push_back({at, h, signedHeader});
  };
  reader_.Seek(0);
  while (start_ < 0) {
    const size_t held = reader_.Load(TZABlockReader::kBlock);
    if (held < kHeader) return;
    const uint64_t from = static_cast<uint64_t>(reader_.Position());
    const bool last = from + held >= size_;
    const uint8_t* b = reader_.View().data();
    // Every position with a header's fixed bytes behind it; the others come
    // with the next block, but at the file's end, where none can stand.
    const size_t scan = held - kHeader + 1;
    size_t i = 0;
    for (; i < scan; ++i) {
      const uint8_t* p = b + i;
      const uint64_t at = from + i;
      if (isLocalSignature(p)) {
        TZALocalEntry fixed;
        fixed.Header = *DecodeLocalHeader(std::span<const uint8_t>(p, kHeader));
        if (fixed.Plausible()) {
          start_ = static_cast<int64_t>(at);
          break;
        }
        claim(p, at, true);
        continue;
      }
      if (p[0] == 0 && ZAMayBeUnfinishedEntry(p) && unfinishedAt(stream_, at, size_)) {
        start_ = static_cast<int64_t>(at);
        break;
      }
      if (headerShaped(p)) claim(p, at, false);
    }
    if (start_ >= 0 || last) break;
    reader_.Skip(i);
  }
  if (start_ < 0 || claims.empty()) return;
  // What ends right before the start: the descriptor a damaged entry would end with.
  const size_t tail = static_cast<size_t>(std::min<int64_t>(start_, ZADescriptorLength(true)));
  std::vector<uint8_t> before(tail);
  bytesAt(static_cast<uint64_t>(start_) - tail, tail, {}, 0, before.data());
  // Nearest the start first; a name is read only where the lengths fit, and
  // only so many times, so that bytes made of such headers cost no more.
  constexpr int kNamesRead = 64;
  int namesRead = 0;
  for (auto c = claims.rbegin(); c != claims.rend() && namesRead < kNamesRead; ++c) {
    const std::optional<uint64_t> nameLength = claimsStart(c->at, c->header, c->signedHeader, before);
    if (!nameLength) continue;
    ++namesRead;
    // A name as writers store it, without zero bytes.
    std::vector<uint8_t> name(static_cast<size_t>(*nameLength));
    bytesAt(c->at + kHeader, name.size(), {}, 0, name.data());
    if (std::find(name.begin(), name.end(), uint8_t{0}) == name.end()) {
      startClaimed_ = true;
      return;
    }
  }
}

std::optional<uint64_t> TZAArchiveChain::claimsStart(uint64_t at, const TZipLocalHeader& h, bool signedHeader,
                                                     std::span<const uint8_t> beforeStart) {
  const uint64_t start = static_cast<uint64_t>(start_);
  // Where its data would begin for its entry to end right at the start: by
  // the size it gives, or by the descriptor that ends there.
  std::vector<uint64_t> dataStarts;
  if ((h.Flags & kFlagDataDescriptor) == 0) {
    if (h.CompressedSize != kMarker32 && h.CompressedSize <= start) dataStarts.push_back(start - h.CompressedSize);
  } else {
    for (const bool zip64 : {false, true}) {
      for (const bool bare : {false, true}) {
        const uint64_t length = bare ? ZABareDescriptorLength(zip64) : ZADescriptorLength(zip64);
        if (start < length || beforeStart.size() < length) continue;
        const auto bytes = beforeStart.last(static_cast<size_t>(length));
        const std::optional<TZADataDescriptor> d = bare ? ZADecodeBareDataDescriptor(bytes, start - length, zip64)
                                                        : ZADecodeDataDescriptor(bytes, start - length, zip64);
        if (d && d->CompressedSize <= start - length) dataStarts.push_back(start - length - d->CompressedSize);
      }
    }
  }
  const uint64_t fixedEnd = at + kHeader;
  uint64_t nameLength = h.NameLength;
  const uint64_t dataStart = fixedEnd + h.NameLength + h.ExtraLength;
  // Its data begin right at the start (an archive stored in it), or end there.
  bool ends = dataStart == start || std::find(dataStarts.begin(), dataStarts.end(), dataStart) != dataStarts.end();
  // A header of its own signature that only lost its name length: the name
  // is what lies between its fixed part and its extra field.
  for (const uint64_t d : dataStarts) {
    if (ends || !signedHeader || h.NameLength != 0 || d <= fixedEnd + h.ExtraLength) continue;
    nameLength = d - h.ExtraLength - fixedEnd;
    ends = nameLength <= kMarker16;
  }
  if (!ends) return std::nullopt;
  return nameLength;
}

bool TZAArchiveChain::recordAt(uint64_t position) {
  if (position == size_) return true;
  if (!ZARangeFits(position, 4, size_)) return false;
  uint8_t raw[4];
  stream_.SetPosition(static_cast<int64_t>(position));
  stream_.ReadBuffer(raw, sizeof raw);
  const uint32_t signature = u32(raw);
  if (signature == kUnfinishedEntrySignature) return unfinishedAt(stream_, position, size_);
  return isRecordSignature(signature);
}

bool TZAArchiveChain::crcOf(uint64_t from, uint64_t to, uint32_t crc) {
  std::vector<uint8_t> block(static_cast<size_t>(std::min<uint64_t>(to - from, TZABlockReader::kBlock)));
  uint32_t value = kCrcSeed;
  stream_.SetPosition(static_cast<int64_t>(from));
  for (uint64_t at = from; at < to;) {
    const int64_t n = static_cast<int64_t>(std::min<uint64_t>(to - at, block.size()));
    stream_.ReadBuffer(block.data(), n);
    value = UpdateCRC32(value, block.data(), n);
    at += static_cast<uint64_t>(n);
  }
  return ~value == crc;
}

std::optional<TZADataDescriptor> TZAArchiveChain::bareEndingAt(uint64_t position, uint64_t dataStart, bool zip64,
                                                               std::span<const uint8_t> block, uint64_t blockFrom) {
  const uint64_t length = ZABareDescriptorLength(zip64);
  if (position < dataStart + length) return std::nullopt;
  const uint64_t at = position - length;
  uint8_t raw[ZABareDescriptorLength(true)];
  bytesAt(at, static_cast<size_t>(length), block, blockFrom, raw);
  // A signed descriptor cut short by the file's end is none without signature.
  if (u32(raw) == kDataDescriptorSignature) return std::nullopt;
  std::optional<TZADataDescriptor> d =
      ZADecodeBareDataDescriptor(std::span<const uint8_t>(raw, static_cast<size_t>(length)), at, zip64);
  if (!d || d->CompressedSize != at - dataStart) return std::nullopt;
  // No data have a CRC and a size of their own.
  if (d->CompressedSize == 0 && (d->Crc != 0 || d->UncompressedSize != 0)) return std::nullopt;
  return d;
}

bool TZAArchiveChain::scanSignatures(uint64_t position, size_t whole, const SignatureVisit& visit) {
  reader_.Seek(static_cast<int64_t>(position));
  for (;;) {
    const size_t held = reader_.Load(TZABlockReader::kBlock);
    if (held < 4) return false;
    const uint64_t from = static_cast<uint64_t>(reader_.Position());
    const bool last = from + held >= size_;
    const std::span<const uint8_t> block = reader_.View().first(held);
    const uint8_t* b = block.data();
    // Every position with whole bytes behind it; at the file's end, every one with a signature.
    const size_t scan = last ? held - 3 : held - whole + 1;
    for (const uint8_t* p = b; (p = static_cast<const uint8_t*>(std::memchr(p, 'P', scan - (p - b)))) != nullptr; ++p) {
      if (p[1] == 'K' && visit(from + static_cast<uint64_t>(p - b), u32(p), block, from)) return true;
    }
    if (last) return false;
    reader_.Skip(scan);
  }
}

TZAArchiveChain::Described TZAArchiveChain::findDescriptor(const TZALocalEntry& e, uint64_t headerEnd) {
  // Only stored data without encryption are the bytes whose CRC the descriptor holds.
  const bool plain = e.Header.Method == kMethodStored && (e.Header.Flags & kFlagEncrypted) == 0;
  const uint64_t dataStart = e.DataStart;
  // The first local header signature among the data.
  uint64_t firstHeader = std::numeric_limits<uint64_t>::max();
  Described found;
  // From the end of the fixed header: a descriptor of data that begin in the
  // name or extra field tells a header whose lengths are damaged.
  const auto visit = [&](uint64_t at, uint32_t signature, std::span<const uint8_t> block, uint64_t from) {
    if (signature == kDataDescriptorSignature) {
      const std::optional<TZADataDescriptor> d = ZADecodeDataDescriptor(block.subspan(at - from), at, e.Zip64);
      if (!d) return false;
      // Its size is its distance from the data's start: a stored archive's
      // own descriptors are not. Where no record follows it, the CRC of data
      // kept as they are must agree too.
      if (at >= dataStart && d->CompressedSize == at - dataStart) {
        if (plain && !recordAt(d->End()) && !crcOf(dataStart, at, d->Crc)) return false;
        found.descriptor = d;
        return true;
      }
      // The descriptor of data that begin in the header's own name or extra
      // field, or after its data start with no header in between (a stored
      // archive's own begin behind one of its headers): the header is
      // damaged, since the records go on behind the descriptor.
      if (d->CompressedSize > at) return false;
      const uint64_t begins = at - d->CompressedSize;
      const bool ours = (begins >= headerEnd && begins < dataStart) || (begins > dataStart && firstHeader >= begins);
      found.contradicted = ours && recordAt(d->End());
      return found.contradicted;
    }
    if (!isRecordSignature(signature)) return false;
    if (signature == kLocalHeaderSignature && at >= dataStart) firstHeader = std::min(firstHeader, at);
    // A descriptor without signature ends where a record begins.
    found.descriptor = bareEndingAt(at, dataStart, e.Zip64, block, from);
    return found.descriptor.has_value();
  };
  if (scanSignatures(headerEnd, static_cast<size_t>(ZADescriptorLength(e.Zip64)), visit)) return found;
  // Or where the file ends, or the first bytes of a record cut by its end begin.
  uint8_t tail[3];
  const size_t n = static_cast<size_t>(std::min<uint64_t>(size_ - std::min(size_, dataStart), sizeof tail));
  bytesAt(size_ - n, n, {}, 0, tail);
  for (size_t cut = 0; cut <= n && !found.descriptor; ++cut) {
    if (cut == 0 || signaturePrefix(tail + n - cut, cut))
      found.descriptor = bareEndingAt(size_ - cut, dataStart, e.Zip64, {}, 0);
  }
  return found;
}

std::optional<uint64_t> TZAArchiveChain::emptyEntryContradicted() {
  if (emptyEntries_.empty()) return std::nullopt;
  std::optional<uint64_t> entry;
  // The entry, if any, whose data would begin at begins and whose descriptor has that form.
  const auto claimedBy = [&](uint64_t begins, bool zip64) -> std::optional<uint64_t> {
    const auto it = std::lower_bound(emptyEntries_.begin(), emptyEntries_.end(), begins,
                                     [](const EmptyEntry& x, uint64_t at) { return x.dataStart < at; });
    if (it == emptyEntries_.end() || it->dataStart != begins || it->zip64 != zip64) return std::nullopt;
    return it->position;
  };
  const auto bareBefore = [&](uint64_t end, std::span<const uint8_t> block, uint64_t from) {
    for (const bool zip64 : {false, true}) {
      const uint64_t length = ZABareDescriptorLength(zip64);
      if (end < emptyEntries_.front().dataStart + length) continue;
      uint8_t raw[ZABareDescriptorLength(true)];
      bytesAt(end - length, static_cast<size_t>(length), block, from, raw);
      const auto d =
          ZADecodeBareDataDescriptor(std::span<const uint8_t>(raw, static_cast<size_t>(length)), end - length, zip64);
      if (d->CompressedSize == 0 || d->CompressedSize > end - length) continue;
      entry = claimedBy(end - length - d->CompressedSize, zip64);
      if (entry) return true;
    }
    return false;
  };
  const auto visit = [&](uint64_t at, uint32_t signature, std::span<const uint8_t> block, uint64_t from) {
    if (signature != kDataDescriptorSignature) return isRecordSignature(signature) && bareBefore(at, block, from);
    for (const bool zip64 : {false, true}) {
      const auto d = ZADecodeDataDescriptor(block.subspan(at - from), at, zip64);
      if (!d || d->CompressedSize == 0 || d->CompressedSize > at) continue;
      entry = claimedBy(at - d->CompressedSize, zip64);
      if (entry && recordAt(d->End())) return true;
    }
    entry.reset();
    return false;
  };
  if (scanSignatures(emptyEntries_.front().dataStart, static_cast<size_t>(ZADescriptorLength(true)), visit) ||
      bareBefore(size_, {}, 0))
    return entry;
  return std::nullopt;
}

TZAArchiveChain::Listing TZAArchiveChain::listsThisChain(int64_t position) {
  reader_.Seek(position);
  // A directory cut inside its first header has nothing to tell.
  if (reader_.Load(TZipCentralHeader::kSize) < TZipCentralHeader::kSize) return Listing::untold;
  const TZipCentralHeader h = *DecodeCentralHeader(reader_.View());
  uint64_t offset = h.LocalHeaderOffset;
  if (offset == kMarker32) {
    const size_t whole = TZipCentralHeader::kSize + h.NameLength + h.ExtraLength + h.CommentLength;
    if (reader_.Load(whole) < whole) return Listing::untold;
    TDirItem item;
    ReadCentralEntryTail(h, reader_.View().subspan(TZipCentralHeader::kSize, whole - TZipCentralHeader::kSize), false,
                         item);
    offset = item.TrueLocalHeaderOffset();
  }
  // Offsets count from the file's start, or from the end of a stub.
  for (const uint64_t base : {uint64_t{0}, static_cast<uint64_t>(start_)}) {
    const uint64_t at = offset + base;
    const auto it =
        std::lower_bound(marks_.begin(), marks_.end(), at, [](const Mark& m, uint64_t p) { return m.position < p; });
    if (it != marks_.end() && it->position == at && it->crc == h.Crc) return Listing::yes;
  }
  return Listing::no;
}

TZAChainEnd TZAArchiveChain::Walk(const OnEntry& onEntry) {
  marks_.clear();
  emptyEntries_.clear();
  describedSeen_ = false;
  findStart();
  if (start_ < 0) return ended(TZAChainEnd::NoStart, static_cast<int64_t>(size_));
  if (startClaimed_) return ended(TZAChainEnd::Break, start_);
  size_t walked = 0;
  const TZAChainEnd end = walkFrom(static_cast<uint64_t>(start_), &onEntry, walked);
  // An entry that claimed no data while records followed it may be a stored
  // archive behind a header whose descriptor flag was lost. A walk that goes
  // on breaks at that archive's own directory; one stopped before it, or
  // ended at a directory, asks the descriptors further on (reading the rest
  // of the file, seldom).
  if (end != TZAChainEnd::Stopped && end != TZAChainEnd::Directory) return end;
  if (const std::optional<uint64_t> at = emptyEntryContradicted())
    return ended(TZAChainEnd::Break, static_cast<int64_t>(*at));
  return end;
}

TZAChainEnd TZAArchiveChain::withoutDescriptor(const TZALocalEntry& e, std::span<const uint8_t> name, uint64_t at) {
  const int64_t here = static_cast<int64_t>(at);
  // A header that gives the size as well is damaged where its descriptor would lie inside the file.
  const uint32_t stated = e.Header.CompressedSize;
  if (stated != 0 && stated != kMarker32 &&
      ZARangeFits(e.DataStart, uint64_t{stated} + ZADescriptorLength(e.Zip64), size_))
    return ended(TZAChainEnd::Break, here);
  // The file ends inside the entry's data, unless what follows its header
  // goes on as whole entries (or to a directory that lists them): then the
  // header gained its flag by damage. An archive stored in a streamed one and
  // cut reads as such entries too, so that is told only where no entry
  // before had a descriptor, or of a folder, which holds no data.
  const bool folder = !name.empty() && name.back() == '/';
  size_t walked = 0;
  const TZAChainEnd then = walkFrom(e.DataStart, nullptr, walked);
  const bool entriesFollow = (then == TZAChainEnd::FileEnd || then == TZAChainEnd::Unfinished) && walked > 0;
  const bool goesOn = then == TZAChainEnd::Directory || (entriesFollow && (folder || !describedSeen_));
  return ended(goesOn ? TZAChainEnd::Break : TZAChainEnd::Cut, here);
}

TZAChainEnd TZAArchiveChain::walkFrom(uint64_t p, const OnEntry* onEntry, size_t& walked) {
  const bool probing = onEntry == nullptr;
  std::vector<uint8_t> name;
  // The entry before claimed no data: where it stands and its data start.
  std::optional<EmptyEntry> empty;
  for (;;) {
    const int64_t here = static_cast<int64_t>(p);
    reader_.Seek(here);
    const size_t held = reader_.Load(kHeader);
    if (held == 0) return ended(TZAChainEnd::FileEnd, here);
    const uint8_t* b = reader_.View().data();
    if (held < 4) return ended(signaturePrefix(b, held) ? TZAChainEnd::Cut : TZAChainEnd::Break, here);
    const uint32_t signature = u32(b);
    if (empty && signature == kLocalHeaderSignature) emptyEntries_.push_back(*empty);
    empty.reset();
    if (signature == kCentralHeaderSignature) {
      // Where the file was cut inside the directory's first header, a probe
      // has not shown that the chain goes on.
      const Listing listing = listsThisChain(here);
      if (listing == Listing::no) return ended(TZAChainEnd::Break, here);
      return ended(listing == Listing::yes || !probing ? TZAChainEnd::Directory : TZAChainEnd::Cut, here);
    }
    if (signature == kEndOfCentralDirSignature) {
      // Right after entries, only an empty directory's end record: one that
      // lists entries belongs to an archive stored in one.
      if (reader_.Load(TZipEndOfCentralDir::kSize) < TZipEndOfCentralDir::kSize) return ended(TZAChainEnd::Cut, here);
      const TZipEndOfCentralDir rec = *DecodeEndOfCentralDir(reader_.View());
      const bool none = rec.TotalEntries == 0 && rec.DirSize == 0;
      return ended(none ? TZAChainEnd::Directory : TZAChainEnd::Break, here);
    }
    if (signature == kUnfinishedEntrySignature) {
      const bool fileEnds = p + held >= size_;
      Unfinished u = unfinishedIn(reader_.View().first(held), fileEnds);
      if (u == Unfinished::no) {
        size_t needed = 0;
        ZAUnfinishedEntryIn(reader_.View().first(held), needed);
        if (needed > held) {
          const size_t more = reader_.Load(needed);
          u = unfinishedIn(reader_.View().first(more), p + more >= size_);
        }
      }
      if (u == Unfinished::yes) return ended(TZAChainEnd::Unfinished, here);
      return ended(u == Unfinished::cut ? TZAChainEnd::Cut : TZAChainEnd::Break, here);
    }
    if (signature != kLocalHeaderSignature) return ended(TZAChainEnd::Break, here);
    if (held < kHeader) return ended(TZAChainEnd::Cut, here);
    const TZipLocalHeader h = *DecodeLocalHeader(reader_.View());
    const size_t whole = kHeader + h.NameLength + h.ExtraLength;
    if (reader_.Load(whole) < whole) return ended(TZAChainEnd::Cut, here);
    std::optional<TZALocalEntry> e = ZADecodeLocalEntry(reader_.View().first(whole), p);
    if (!e || !e->Plausible() || !e->SizesAgree()) return ended(TZAChainEnd::Break, here);
    const auto nameBytes = reader_.View().subspan(kHeader, h.NameLength);
    if (!nameAndExtraRead(nameBytes, e->Extra)) return ended(TZAChainEnd::Break, here);
    name.assign(nameBytes.begin(), nameBytes.end());
    TZAChainEntry entry;
    entry.Position = here;
    if (e->Sized) {
      // Data running past the end: the file was cut in them.
      if (!ZARangeFits(e->DataStart, e->CompressedSize, size_)) return ended(TZAChainEnd::Cut, here);
      entry.End = e->DataEnd();
    } else if (e->Described()) {
      Described found = findDescriptor(*e, p + kHeader);
      if (found.contradicted) return ended(TZAChainEnd::Break, here);
      // Probing already follows one entry without its descriptor: a second ends the file's reading.
      if (!found.descriptor) return probing ? ended(TZAChainEnd::Cut, here) : withoutDescriptor(*e, name, p);
      entry.Descriptor = found.descriptor;
      entry.End = entry.Descriptor->End();
    } else {
      // A marked size without the Zip64 block that would hold it.
      return ended(TZAChainEnd::Break, here);
    }
    entry.Local = std::move(*e);
    entry.Name = name;
    if (!probing) {
      if (!(*onEntry)(entry)) return ended(TZAChainEnd::Stopped, here);
      describedSeen_ = describedSeen_ || entry.Local.Described();
      // Folders hold no data; a file that claims none is checked against what follows it.
      const bool folder = !name.empty() && name.back() == '/';
      if (entry.Local.Sized && entry.Local.CompressedSize == 0 && !folder)
        empty = EmptyEntry{p, entry.Local.DataStart, entry.Local.Zip64};
    }
    ++walked;
    marks_.push_back({p, entry.Descriptor ? entry.Descriptor->Crc : h.Crc});
    p = entry.End;
  }
}

}  // namespace zip
