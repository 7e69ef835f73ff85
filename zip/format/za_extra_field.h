#pragma once
// Extra fields: a run of blocks, each a 16-bit id, a 16-bit size and its data.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace zip {

inline constexpr uint16_t kZip64ExtraId = 0x0001;

struct ExtraBlock {
  uint16_t HeaderId = 0;
  std::vector<uint8_t> Data;  // owned; at most 65535 bytes
  uint16_t DataSize() const { return static_cast<uint16_t>(Data.size()); }
  bool operator==(const ExtraBlock&) const = default;
};

// A block that claims more than the field holds keeps the bytes that remain;
// one to three bytes too few for a block head are skipped.
std::vector<ExtraBlock> ParseExtraField(std::span<const uint8_t> field);

// Whether the field is a run of whole blocks: none claims more than the field
// holds, and what follows the last is at most a few zero bytes of padding.
bool ExtraFieldWellFormed(std::span<const uint8_t> field);

// An entry's extra field as stored, in one allocation that also holds its
// length: a directory of many entries keeps it at the cost of its bytes, and
// the blocks are read from it where they are used.
class TZAExtraField {
 public:
  TZAExtraField() = default;
  explicit TZAExtraField(std::span<const uint8_t> bytes) { assign(bytes); }
  TZAExtraField(const TZAExtraField& other) { assign(other.Bytes()); }
  TZAExtraField(TZAExtraField&&) noexcept = default;
  TZAExtraField& operator=(const TZAExtraField& other);
  TZAExtraField& operator=(TZAExtraField&&) noexcept = default;

  std::span<const uint8_t> Bytes() const;
  std::vector<ExtraBlock> Blocks() const { return ParseExtraField(Bytes()); }
  bool Empty() const { return !data_; }

 private:
  void assign(std::span<const uint8_t> bytes);
  std::unique_ptr<uint8_t[]> data_;  // the length (32 bits), then the bytes; none when empty
};

}  // namespace zip
