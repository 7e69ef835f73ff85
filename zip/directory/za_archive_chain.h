#pragma once
// An archive read as the chain of records it is. From the first entry (after
// a stub), each entry ends where its sizes, or its data descriptor (signed or
// not) that checks out, say it ends, and the next record begins exactly
// there: a local header, the central directory, or the header a killed pass
// of ours left unfinished. No byte inside an entry is ever read as a header,
// so an archive stored in an entry is never taken for this one's entries. A
// header whose claims end inside the file and lead to no record is damage,
// not a cut: only the file's end cuts an entry short. The file is read
// forward once, in blocks, and the data of an entry whose size its header
// gives are not read, but after an entry that claims none.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "platform/core/streams.h"
#include "zip/directory/za_block_reader.h"
#include "zip/directory/za_data_descriptor.h"
#include "zip/directory/za_local_entry.h"

namespace zip {

// One whole entry of the chain, as the walk hands it over.
struct TZAChainEntry {
  int64_t Position = 0;  // of its local header
  TZALocalEntry Local;
  std::span<const uint8_t> Name;  // valid during the call only
  std::optional<TZADataDescriptor> Descriptor;
  uint64_t End = 0;  // where the next record begins
};

// How the chain ends.
enum class TZAChainEnd {
  NoStart,     // no local header anywhere, nor an unfinished one: no archive
  FileEnd,     // the last entry ends where the file does
  Cut,         // the file ends inside a record: a download cut short, a pass killed while copying
  Unfinished,  // at the header a killed pass of ours left
  Directory,   // at the central directory of these entries (or an empty one's end record)
  Break,       // bytes that are no record, a header that does not read: damage
  Stopped,     // the caller stopped the walk
};

class TZAArchiveChain {
 public:
  explicit TZAArchiveChain(platform::TStream& stream);

  // Walks the chain from its first record, handing each whole entry to
  // onEntry, which returns false to stop there.
  TZAChainEnd Walk(const std::function<bool(const TZAChainEntry&)>& onEntry);
  // The first record: what stands before it is a stub. -1 without one.
  int64_t Start() const { return start_; }
  // Where the chain ended: the record or the bytes that ended it, the file's end.
  int64_t EndPosition() const { return end_; }

 private:
  using OnEntry = std::function<bool(const TZAChainEntry&)>;
  // What the search for the descriptor of an entry that leaves its sizes to one found.
  struct Described {
    std::optional<TZADataDescriptor> descriptor;
    // A descriptor of data that begin elsewhere than where the header's
    // lengths put them, inside its own name and extra field or before any
    // header behind them: the header is damaged.
    bool contradicted = false;
  };

  // Sets start_ to the first local header that reads, or an unfinished one.
  // Bytes before it that read as a header but for one field (its signature,
  // version or method) whose entry would begin or end right there make the
  // start a break: that is a damaged entry, not a stub.
  void findStart();
  // Whether the bytes of a header met before the start, at position, with
  // what ends right before the start, would make an entry that ends there;
  // one of its own signature also where only its name length was lost. The
  // length of the name that it then has (whose bytes are still to be read).
  std::optional<uint64_t> claimsStart(uint64_t at, const TZipLocalHeader& h, bool signedHeader,
                                      std::span<const uint8_t> beforeStart);
  // Walks from position p, handing each entry to onEntry; without one it only
  // probes where the chain from there ends, counting its entries in walked.
  TZAChainEnd walkFrom(uint64_t p, const OnEntry* onEntry, size_t& walked);
  // How an entry that leaves its sizes to a descriptor that is not found ends the chain.
  TZAChainEnd withoutDescriptor(const TZALocalEntry& e, std::span<const uint8_t> name, uint64_t at);
  Described findDescriptor(const TZALocalEntry& entry, uint64_t headerEnd);
  // Hands visit each position from position on where "PK" begins, with its
  // signature and the block that holds it (at least whole bytes from there,
  // but at the file's end) and where that block begins, until visit returns
  // true; whether it did. The file is read forward once, in blocks.
  using SignatureVisit =
      std::function<bool(uint64_t at, uint32_t signature, std::span<const uint8_t> block, uint64_t blockFrom)>;
  bool scanSignatures(uint64_t position, size_t whole, const SignatureVisit& visit);
  // The descriptor without signature that ends at position for data from
  // dataStart, read from block (which starts at blockFrom) where it holds it.
  std::optional<TZADataDescriptor> bareEndingAt(uint64_t position, uint64_t dataStart, bool zip64,
                                                std::span<const uint8_t> block, uint64_t blockFrom);
  // The first entry that claimed no data while records followed it and whose
  // descriptor, further on, says otherwise: where it stands.
  std::optional<uint64_t> emptyEntryContradicted();
  // Whether the bytes from one position to another have that CRC (read anew: seldom needed).
  bool crcOf(uint64_t from, uint64_t to, uint32_t crc);
  // Whether the central header at position lists an entry of this chain;
  // untold where the file ends inside it.
  enum class Listing { no, yes, untold };
  Listing listsThisChain(int64_t position);
  // Whether a record begins at position (or the file ends there).
  bool recordAt(uint64_t position);
  // n bytes at position, from block where it holds them, else from the stream.
  void bytesAt(uint64_t position, size_t n, std::span<const uint8_t> block, uint64_t blockFrom, uint8_t* out);
  TZAChainEnd ended(TZAChainEnd how, int64_t at) {
    end_ = at;
    return how;
  }

  platform::TStream& stream_;
  uint64_t size_;
  TZABlockReader reader_;
  int64_t start_ = -1;
  int64_t end_ = -1;
  bool startClaimed_ = false;
  struct Mark {
    uint64_t position;
    uint32_t crc;
  };
  std::vector<Mark> marks_;  // the entries walked, in file order
  // Entries walked that claimed no data and were followed by a local header.
  struct EmptyEntry {
    uint64_t position, dataStart;
    bool zip64;
  };
  std::vector<EmptyEntry> emptyEntries_;
  bool describedSeen_ = false;  // an entry walked left its sizes to a descriptor
};

}  // namespace zip
