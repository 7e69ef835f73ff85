#pragma once
// One folder's listing, read whole and closed before the caller sees it, so that a walk
// holds no descriptor while it descends or runs its handlers.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/text_arena.h"

namespace platform {

// What an entry is for a walk; symbolic links are classified by what they point to.
enum class FindKind : std::uint8_t {
  File,        // regular file, or a symbolic link to one
  Folder,      // a real folder (never a symbolic link)
  LinkFolder,  // a symbolic link to a folder
  Other,       // FIFO, socket, device, broken link, entry that vanished
};

// An entry as the listing found it; the name lives as long as its listing.
struct FindEntry {
  std::string_view name;  // as the file system spells it, without folder
  FindKind kind = FindKind::Other;
  // What it names: a link's target when it leads to a file or folder, else the entry itself.
  std::int64_t size = 0;
  std::time_t modified = 0;  // last write, seconds since 1970
};

// A folder may hold hundreds of thousands of entries: each is kept as a 32-byte record, its
// name in an arena of text shared by all, rather than as a string and a whole stat. Neither
// grows by copying itself, so a large listing never stands twice in memory.
class FolderListing {
 public:
  class Iterator {
   public:
    Iterator(const FolderListing& listing, std::size_t at) : listing_(&listing), at_(at) {}
    FindEntry operator*() const { return (*listing_)[at_]; }
    Iterator& operator++() {
      ++at_;
      return *this;
    }
    bool operator!=(const Iterator& other) const { return at_ != other.at_; }

   private:
    const FolderListing* listing_;
    std::size_t at_;
  };

  std::size_t size() const { return records_.size(); }
  bool empty() const { return records_.empty(); }
  FindEntry operator[](std::size_t i) const;
  Iterator begin() const { return {*this, 0}; }
  Iterator end() const { return {*this, records_.size()}; }

 private:
  friend FolderListing listFolder(const std::string& folder, int* error);
  struct Record {
    std::int64_t size;
    std::time_t modified;
    const char* name;
    std::uint8_t nameSize;
    FindKind kind;

    std::string_view nameView() const { return {name, nameSize}; }
  };

  void add(std::string_view name, FindKind kind, std::int64_t size, std::time_t modified);

  std::deque<Record> records_;
  // Small first blocks: a walk holds the listing of every folder above the one it is in.
  TextArena names_{256};
};

// The entries of one folder, "." and ".." left out, sorted by the bytes of their names so
// that every machine sees the same order. A folder that cannot be read gives what could be
// read of it, usually nothing, and *error (when given) the errno of the failure, else 0.
FolderListing listFolder(const std::string& folder, int* error = nullptr);

}  // namespace platform
