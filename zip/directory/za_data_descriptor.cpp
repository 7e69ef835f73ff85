/*
 * Decodes the data descriptor that follows an entry's data, signed or bare, with 32- or 64-bit
 * sizes. Both public functions share one decoder, which records the position and length so that
 * End() gives the first byte after the descriptor.
 */
#include "zip/directory/za_data_descriptor.h"

#include "zip/format/za_bytes.h"
#include "zip/format/za_records.h"

namespace zip {

namespace {

std::optional<TZADataDescriptor> decode(std::span<const uint8_t> bytes, uint64_t position, bool zip64, bool signed_) {
  TZADataDescriptor d;
  d.Position = position;
  d.Length = signed_ ? ZADescriptorLength(zip64) : ZABareDescriptorLength(zip64);
  // Too few bytes for the chosen form give nothing. For example, a bare Zip64 descriptor needs 20
  // bytes, which is 24 less the 4 of the signature.
  if (bytes.size() < d.Length) return std::nullopt;
  TZAByteReader r(bytes);
  if (signed_ && r.U32() != kDataDescriptorSignature) return std::nullopt;
  d.Crc = r.U32();
  d.CompressedSize = zip64 ? r.U64() : r.U32();
  d.UncompressedSize = zip64 ? r.U64() : r.U32();
  return d;
}

}  // namespace

std::optional<TZADataDescriptor> ZADecodeDataDescriptor(std::span<const uint8_t> bytes, uint64_t position, bool zip64) {
  return decode(bytes, position, zip64, true);
}

std::optional<TZADataDescriptor> ZADecodeBareDataDescriptor(std::span<const uint8_t> bytes, uint64_t position,
                                                            bool zip64) {
  return decode(bytes, position, zip64, false);
}

}  // namespace zip
