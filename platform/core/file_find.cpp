#include "platform/core/file_find.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace platform {

namespace {

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

// own: the entry's lstat, replaced by its target's status for a link that leads to a file
// or folder.
FindKind classify(int dirFd, const char* name, struct stat& own) {
  if (S_ISREG(own.st_mode)) return FindKind::File;
  if (S_ISDIR(own.st_mode)) return FindKind::Folder;
  if (!S_ISLNK(own.st_mode)) return FindKind::Other;
  struct stat target {};
  if (::fstatat(dirFd, name, &target, 0) != 0) return FindKind::Other;
  if (!S_ISREG(target.st_mode) && !S_ISDIR(target.st_mode)) return FindKind::Other;
  own = target;
  return S_ISREG(target.st_mode) ? FindKind::File : FindKind::LinkFolder;
}

}  // namespace

FindEntry FolderListing::operator[](std::size_t i) const {
  const Record& r = records_[i];
  return {r.nameView(), r.kind, r.size, r.modified};
}

void FolderListing::add(std::string_view name, FindKind kind, std::int64_t size, std::time_t modified) {
  records_.push_back({size, modified, names_.keep(name), static_cast<std::uint8_t>(name.size()), kind});
}

FolderListing listFolder(const std::string& folder, int* error) {
  FolderListing listing;
  if (error) *error = 0;
  std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  if (!dir) {
    if (error) *error = errno;
    return listing;
  }
  const int fd = ::dirfd(dir.get());
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(dir.get());
    if (e == nullptr) {
      // The end of the listing leaves errno alone; a failure sets it.
      if (error) *error = errno;
      break;
    }
    const char* name = e->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    struct stat info {};
    FindKind kind = FindKind::Other;
    if (::fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0) kind = classify(fd, name, info);
    // A name holds at most NAME_MAX (255) bytes: its length fits the record's byte.
    static_assert(NAME_MAX <= 255);
    listing.add(name, kind, static_cast<std::int64_t>(info.st_size), info.st_mtime);
  }
  dir.reset();
  std::sort(listing.records_.begin(), listing.records_.end(),
            [](const FolderListing::Record& a, const FolderListing::Record& b) {
              return a.nameView() < b.nameView();
            });
  return listing;
}

}  // namespace platform
