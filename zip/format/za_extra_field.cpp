/*
 * Parses an extra field into its blocks, checks that a field is a run of whole blocks, and holds a
 * field's bytes in a single buffer that starts with their 32-bit length. Bytes() reads that length
 * back to give the span that Blocks() parses.
 */
#include "zip/format/za_extra_field.h"

#include <cstring>

#include "zip/format/za_bytes.h"

namespace zip {

std::vector<ExtraBlock> ParseExtraField(std::span<const uint8_t> field) {
  std::vector<ExtraBlock> blocks;
  TZAByteReader r(field);
  // A block head takes four bytes, so a tail of one to three bytes ends the loop.
  while (r.Remaining() >= 4) {
    ExtraBlock b;
    b.HeaderId = r.U16();
    uint64_t size = r.U16();
    // A block that claims 10 bytes when 6 remain keeps those 6 bytes.
    if (size > r.Remaining()) size = r.Remaining();
    const auto data = r.Bytes(size);
    b.Data.assign(data.begin(), data.end());
    blocks.push_back(std::move(b));
  }
  return blocks;
}

bool ExtraFieldWellFormed(std::span<const uint8_t> field) {
  TZAByteReader r(field);
  while (r.Remaining() >= 4) {
    r.U16();
    const uint64_t size = r.U16();
    if (size > r.Remaining()) return false;
    r.Bytes(size);
  }
  // Fewer than four bytes can remain here, and all of them must be zero. An empty field counts as
  // well formed.
  for (const uint8_t b : r.Bytes(r.Remaining()))
    if (b != 0) return false;
  return true;
}

TZAExtraField& TZAExtraField::operator=(const TZAExtraField& other) {
  // The guard keeps a field from being rebuilt from its own buffer.
  if (this != &other) assign(other.Bytes());
  return *this;
}

std::span<const uint8_t> TZAExtraField::Bytes() const {
  if (!data_) return {};
  uint32_t size = 0;
  // The length is copied out rather than read in place because the byte buffer need not be aligned
  // for a uint32_t.
  std::memcpy(&size, data_.get(), sizeof size);
  return {data_.get() + sizeof size, size};
}

void TZAExtraField::assign(std::span<const uint8_t> bytes) {
  // An empty field holds no allocation, so Empty() is true and Bytes() gives an empty span.
  if (bytes.empty()) {
    data_.reset();
    return;
  }
  const uint32_t size = static_cast<uint32_t>(bytes.size());
  // The buffer is left uninitialised because both the length and the bytes overwrite all of it.
  auto data = std::make_unique_for_overwrite<uint8_t[]>(sizeof size + bytes.size());
  std::memcpy(data.get(), &size, sizeof size);
  std::memcpy(data.get() + sizeof size, bytes.data(), bytes.size());
  data_ = std::move(data);
}

}  // namespace zip
