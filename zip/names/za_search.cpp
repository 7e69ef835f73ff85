/*
 * Matches entry names against DOS-style masks and search attributes, and strips a drive letter or
 * server-and-share prefix from a mask before it is matched.
 */
#include "zip/names/za_search.h"

#include "zip/names/za_path_parts.h"
#include "zip/names/za_wildcard.h"
#include "zip/za_types.h"

namespace zip {

namespace {

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

bool MatchesMask(const std::string& name, const std::string& mask) {
  if (mask.empty()) return false;
  std::string m = mask;
  const size_t all = m.find("*.*");
  if (all != std::string::npos) m = m.substr(0, all) + "*" + m.substr(all + 3);
  // A mask ending in "." selects names whose file part has no dot, so "*." matches "readme" but
  // not "a.txt". A name's own final dot is dropped, so "readme." is tested as "readme".
  const bool finalDot = m.back() == '.';
  if (finalDot) m.pop_back();
  std::string n = name;
  if (!n.empty() && n.back() == '.') n.pop_back();
  if (!MatchWildcardRec(n, m, true)) return false;
  if (!finalDot) return true;
  const std::string file = ZAFilePart(n);
  return file.find('.') == std::string::npos;
}

bool MatchesNameOrFile(const std::string& name, const std::string& mask) {
  // The mask is tried against the whole name first and then against its file part alone.
  return MatchesMask(name, mask) || MatchesMask(ZAFilePart(name), mask);
}

bool AttrMatches(uint32_t entryAttr, int32_t searchAttr) {
  // Hidden, system, volume and folder entries match only if the search attributes include every
  // one of those bits they carry, and other bits never exclude an entry. For example, a folder
  // entry fails when searchAttr lacks kAttrFolder.
  constexpr uint32_t kExcluding = kAttrHidden | kAttrSystem | kAttrVolume | kAttrFolder;
  return (entryAttr & kExcluding & ~static_cast<uint32_t>(searchAttr)) == 0;
}

std::string ZAStripMaskDrive(const std::string& mask) {
  // "C:\data\*.txt" becomes "\data\*.txt".
  if (mask.size() >= 2 && isLetter(mask[0]) && mask[1] == ':') return mask.substr(2);
  // "\\server\share\x\*" becomes "x\*". A prefix with no separator after the share name leaves an
  // empty mask.
  if (mask.size() >= 2 && (mask[0] == '\\' || mask[0] == '/') && mask[1] == mask[0]) {
    const char sep = mask[0];
    const size_t server = mask.find(sep, 2);
    const size_t share = server == std::string::npos ? std::string::npos : mask.find(sep, server + 1);
    return share == std::string::npos ? std::string() : mask.substr(share + 1);
  }
  return mask;
}

}  // namespace zip
