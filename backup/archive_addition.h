#pragma once
// What the archive writer keeps of one file to add, from the walk to the end of the save: a
// record of 24 bytes; its path and stored name are kept in the writer's TextArena until libzip
// holds the name, and the path is then the name libzip holds, after the root's "/".
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/core/dos_datetime.h"

namespace backup {

struct ArchiveAddition {
  static constexpr std::uint16_t kNameApart = 0xFFFF;

  const char* path = nullptr;
  platform::DosDateTime date = 0;
  std::uint32_t index = 0;  // among the writer's additions; also the file's job in the compressor
  // The stored name is path + nameStart (nearly always the path without its leading "/"), or,
  // with kNameApart, follows the path's NUL.
  std::uint16_t nameStart = kNameApart;
  std::uint16_t password = 0;  // 0: none, else 1 + its place in the writer's passwords
  std::uint16_t sysError = 0;  // errno of the failure
  // Set before libzip writes; the compressor's threads read them meanwhile.
  bool replaces : 1 = false;
  bool dropped : 1 = false;
  bool reread : 1 = false;     // changed while read: read again, and kept if it changes again
  bool inArchive : 1 = false;  // handed to libzip in this write
  bool rooted : 1 = false;     // path is libzip's copy of the stored name: the file is "/" + path
  std::uint8_t : 0;            // what follows is written while libzip writes: a byte of its own
  bool failed : 1 = false;
  bool changed : 1 = false;  // changed while read, not kept: to be read again
  bool changedKept : 1 = false;

  const char* name() const { return nameStart == kNameApart ? path + std::strlen(path) + 1 : path + nameStart; }
  // The file's path; buffer holds it when it must be put together.
  const char* file(std::string& buffer) const {
    if (!rooted) return path;
    buffer.assign(1, '/');
    buffer.append(path);
    return buffer.c_str();
  }
};

}  // namespace backup
