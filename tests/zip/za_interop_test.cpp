/*
 * Checks the central-directory decoder against zipinfo, and the entry encoder against the bytes
 * other writers produced. Each case runs a tool in a temporary folder to make t.zip; the test
 * reader decodes it, and each decoded entry and the end values are compared with what "zipinfo -v"
 * prints, parsed here into per-entry field maps and one text block for the lines before the first
 * entry. Each entry is then re-encoded and compared with its raw bytes, allowing only the expected
 * changes. A rewritten archive of the original data, the re-encoded directory and a new end record
 * must pass "unzip -t" and list the same names.
 */
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "zip/directory/za_central_entry.h"
#include "zip/format/za_records.h"
#include "zip/zip_builder.h"
#include "zip/zip_test_reader.h"

using namespace zip;
using ziptest::shellQuote;

namespace {

// What "zipinfo -v" prints about one central directory entry.
struct ZipinfoEntry {
  std::string name;
  std::map<std::string, std::string> fields;
  std::string comment;
};

// endSection gathers every line before the first entry heading; after that every line belongs to
// the last entry begun.
struct Zipinfo {
  std::vector<ZipinfoEntry> entries;
  std::string endSection;
};

// Only spaces are trimmed; an all-space string gives an empty one.
std::string trim(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  const size_t b = s.find_last_not_of(' ');
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

Zipinfo parseZipinfo(const std::string& out) {
  Zipinfo z;
  std::istringstream in(out);
  std::string line;
  bool inEntry = false, wantName = false, inComment = false;
  while (std::getline(in, line)) {
    // A heading starts a new entry, and the next meaningful line is its name.
    if (line.rfind("Central directory entry #", 0) == 0) {
      z.entries.emplace_back();
      inEntry = true;
      wantName = true;
      continue;
    }
    if (!inEntry) {
      z.endSection += line + "\n";
      continue;
    }
    ZipinfoEntry& e = z.entries.back();
    if (wantName) {
      // Blank lines, dash rules and the "There are an extra" notice can come before the name.
      if (line.empty() || line[0] == '-' || line.rfind("  There are an extra", 0) == 0) continue;
      // The name follows a two-space indent.
      e.name = line.substr(2);
      wantName = false;
      continue;
    }
    if (line.find("file comment begins") != std::string::npos) {
      inComment = true;
      continue;
    }
    if (line.find("file comment ends") != std::string::npos) {
      inComment = false;
      // Comment lines are joined with newlines, and the last one is dropped.
      if (!e.comment.empty()) e.comment.pop_back();
      continue;
    }
    if (inComment) {
      e.comment += line + "\n";
      continue;
    }
    // Fields are the lines indented exactly two spaces that hold a colon; deeper-indented
    // continuations are skipped. The key ends at the first colon, so a value with colons stays
    // whole, and emplace keeps the first of a repeated key.
    const size_t colon = line.find(':');
    if (line.rfind("  ", 0) == 0 && colon != std::string::npos && line[2] != ' ')
      e.fields.emplace(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
  }
  return z;
}

// stoull skips leading spaces and stops at the first non-digit, so "5000 bytes" gives 5000; it
// throws when no number comes first.
uint64_t leadingNumber(const std::string& s) { return std::stoull(s); }

// DOS date bits: year from 1980 in 9 to 15, month in 5 to 8, day in 0 to 4; time: hour in 11 to
// 15, minute in 5 to 10, seconds halved in 0 to 4. Date 22621 with time 49021 gives "2024 Feb 29
// 23:59:58". The table has 16 names so any 4-bit month indexes it.
std::string dosDateTime(uint16_t date, uint16_t time) {
  static const char* months[] = {"?",   "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul",
                                 "Aug", "Sep", "Oct", "Nov", "Dec", "?",   "?",   "?"};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d %s %d %02d:%02d:%02d", (date >> 9) + 1980, months[(date >> 5) & 15], date & 31,
                time >> 11, (time >> 5) & 63, (time & 31) * 2);
  return buf;
}

// Only the low byte counts, as tens and units: 0x031E has low byte 30 and prints "3.0".
std::string versionText(uint16_t v) {
  const int low = v & 0xFF;
  return std::to_string(low / 10) + "." + std::to_string(low % 10);
}

// Our decoded fields against what zipinfo reports for the same entry.
void expectSameAsZipinfo(const TDirItem& item, const ZipinfoEntry& z) {
  SCOPED_TRACE(z.name);
  // A field zipinfo did not print records a failure and gives an empty string.
  const auto f = [&](const std::string& key) {
    const auto it = z.fields.find(key);
    EXPECT_NE(it, z.fields.end()) << key;
    return it == z.fields.end() ? std::string() : it->second;
  };
  EXPECT_EQ(item.FileName, z.name);
  EXPECT_EQ(item.TrueLocalHeaderOffset(), leadingNumber(f("offset of local header from start of archive")));
  EXPECT_EQ(versionText(item.VersionMadeBy), f("version of encoding software"));
  EXPECT_EQ(versionText(item.VersionNeeded), f("minimum software version required to extract"));
  const std::string origin = f("file system or operating system of origin");
  if (origin == "Unix") {
    EXPECT_EQ(item.VersionMadeBy >> 8, 3);
  } else if (origin == "MS-DOS, OS/2 or NT FAT") {
    EXPECT_EQ(item.VersionMadeBy >> 8, 0);
  }
  const std::string method = f("compression method");
  // Any other method text maps to -1, which no decoded method matches.
  EXPECT_EQ(item.Method, method == "none (stored)" ? 0 : method == "deflated" ? 8 : -1) << method;
  EXPECT_EQ((item.Flags & kFlagEncrypted) != 0, f("file security status") == "encrypted");
  EXPECT_EQ((item.Flags & kFlagDataDescriptor) != 0, f("extended local header") == "yes");
  EXPECT_EQ(dosDateTime(item.ModDate, item.ModTime), f("file last modified on (DOS date/time)"));
  char crc[16];
  // Eight lowercase hex digits, as zipinfo prints them.
  std::snprintf(crc, sizeof crc, "%08x", item.Crc);
  EXPECT_EQ(crc, f("32-bit CRC value (hex)"));
  EXPECT_EQ(item.TrueCompressedSize(), leadingNumber(f("compressed size")));
  EXPECT_EQ(item.TrueUncompressedSize(), leadingNumber(f("uncompressed size")));
  EXPECT_EQ(item.NameLength, leadingNumber(f("length of filename")));
  EXPECT_EQ(item.ExtraLength, leadingNumber(f("length of extra field")));
  EXPECT_EQ(item.CommentLength, leadingNumber(f("length of file comment")));
  // zipinfo counts disks from 1, the decoded value from 0.
  EXPECT_EQ("disk " + std::to_string(item.TrueDiskNumberStart() + 1), f("disk number on which file begins"));
  EXPECT_EQ(item.Extras().Comment, z.comment);
  // The attribute value is printed inside the key's parentheses: hex for MS-DOS, octal for Unix;
  // stoul stops at the closing parenthesis.
  for (const auto& [key, value] : z.fields) {
    const auto inParens = [&](const std::string& prefix, int base) {
      return std::stoul(key.substr(prefix.size()), nullptr, base);
    };
    if (key.rfind("MS-DOS file attributes (", 0) == 0) {
      EXPECT_EQ(item.ExternalAttributes & 0xFF, inParens("MS-DOS file attributes (", 16));
    } else if (key.rfind("Unix file attributes (", 0) == 0) {
      EXPECT_EQ(item.ExternalAttributes >> 16, inParens("Unix file attributes (", 8));
    }
  }
}

// The number printed right after the first occurrence of the marker text.
uint64_t numberAfter(const std::string& section, const std::string& marker) {
  // On a missing marker the failure is recorded and UINT64_MAX returned, so the caller's
  // comparison fails as well.
  const size_t at = section.find(marker);
  if (at == std::string::npos) {
    ADD_FAILURE() << "zipinfo printed no " << marker;
    return UINT64_MAX;
  }
  return std::stoull(section.substr(at + marker.size()));
}

struct Maker {
  const char* what;
  std::string command;  // run in the work folder; makes "t.zip"
  // Whether the reader must find Zip64 end records in t.zip.
  bool zip64;
};

void PrintTo(const Maker& m, std::ostream* os) { *os << m.what; }

class ZAInterop : public ::testing::TestWithParam<Maker> {};

}  // namespace

TEST_P(ZAInterop, RecordsReadAsZipinfoPrintsThemAndWriteBack) {
  const Maker& maker = GetParam();
  testsupport::TempDir dir;
  const std::string d = shellQuote(dir.str());
  std::string text;
  // long.txt grows to at least 8000 bytes of numbered lines.
  for (int i = 0; text.size() < 8000; ++i) text += "ligne " + std::to_string(i) + "\n";
  testsupport::writeFile(dir / "a.txt", "123456789");
  testsupport::writeFile(dir / "long.txt", text);
  std::filesystem::create_directories(dir / "d");
  testsupport::writeFile(dir / "d" / "é ü.txt", "accents");
  // Used by the PythonZipfile case: archive and entry comments, a leap-day time, a deflated
  // non-ASCII name, a folder entry and an entry with Zip64 forced.
  testsupport::writeFile(dir / "mk.py", R"(import zipfile, sys
with zipfile.ZipFile('t.zip', 'w') as z:
    z.comment = b'archive comment'
    i = zipfile.ZipInfo('stored.txt', (2024, 2, 29, 23, 59, 58)); i.comment = b'entry comment'
    z.writestr(i, b'123456789')
    i = zipfile.ZipInfo('dossier/été €.txt', (2001, 1, 2, 3, 4, 6)); i.compress_type = zipfile.ZIP_DEFLATED
    z.writestr(i, b'x' * 5000)
    z.writestr(zipfile.ZipInfo('dossier/'), b'')
    with z.open(zipfile.ZipInfo('forced64.bin', (2010, 6, 7, 8, 9, 10)), 'w', force_zip64=True) as f:
        f.write(b'abc' * 100)
)");
  // Tool output is discarded; only the exit status is checked.
  ASSERT_EQ(ziptest::runCommand("cd " + d + " && " + maker.command + " >/dev/null 2>&1").status, 0) << maker.command;
  const std::string archive = (dir / "t.zip").string();
  const std::string bytes = ziptest::readBytes(archive);
  const auto a = ziptest::readArchive(bytes);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->zip64.has_value(), maker.zip64);

  const auto info = ziptest::runCommand("zipinfo -v " + shellQuote(archive));
  ASSERT_EQ(info.status, 0);
  const Zipinfo z = parseZipinfo(info.out);
  // Entries are then paired by index, which needs both lists in directory order and of the same
  // length.
  ASSERT_EQ(z.entries.size(), a->items.size());
  for (size_t i = 0; i < a->items.size(); ++i) expectSameAsZipinfo(a->items[i], z.entries[i]);

  // Values come from the Zip64 record when there is one, else from the end record.
  const uint64_t count = a->zip64 ? a->zip64->TotalEntries : a->end.TotalEntries;
  const uint64_t dirSize = a->zip64 ? a->zip64->DirSize : a->end.DirSize;
  const uint64_t dirOffset = a->zip64 ? a->zip64->DirOffset : a->end.DirOffset;
  EXPECT_EQ(count, numberAfter(z.endSection, "central directory contains "));
  EXPECT_EQ(dirSize, numberAfter(z.endSection, "The central directory is "));
  // The marker holds zipinfo's line break and indent, since that sentence is wrapped.
  EXPECT_EQ(dirOffset, numberAfter(z.endSection, "from the beginning of the zipfile\n  is "));
  // The 22-byte end record plus its comment must reach the end of the file exactly.
  EXPECT_EQ(a->endOffset + 22 + a->comment.size(), bytes.size());
  if (a->comment.empty()) {
    EXPECT_NE(z.endSection.find("There is no zipfile comment."), std::string::npos);
  } else {
    EXPECT_EQ(a->comment.size(), numberAfter(z.endSection, "The zipfile comment is "));
  }

  // Written back: the same bytes, but for a name made UTF-8-flagged and the
  // Zip64 block, rebuilt in front of the other blocks (and left out where no
  // marker calls for it).
  std::string directory;
  for (size_t i = 0; i < a->items.size(); ++i) {
    const TDirItem& item = a->items[i];
    const std::vector<uint8_t> written = EncodeCentralEntry(item, true);
    const std::string& raw = a->rawEntries[i];
    std::string zip64, others;
    // Zip64 blocks are gathered apart from the others, since the encoder writes them first.
    for (const ExtraBlock& b : item.Extra.Blocks()) {
      const std::string block = ziptest::extraBlock(b.HeaderId, std::string(b.Data.begin(), b.Data.end()));
      (b.HeaderId == kZip64ExtraId ? zip64 : others) += block;
    }
    // Left out when Zip64ExtraSize finds no field that needs it.
    if (Zip64ExtraSize(item) == 0) zip64.clear();
    // The 46-byte fixed header, with the flags at offset 8 (where the UTF-8 flag may appear) and
    // the extra length at offset 30 taken from the item.
    std::string header = raw.substr(0, 46);
    header.replace(8, 2, ziptest::le16(item.Flags));
    header.replace(30, 2, ziptest::le16(static_cast<uint16_t>(zip64.size() + others.size())));
    const std::string expected =
        header + raw.substr(46, item.NameLength) + zip64 + others + raw.substr(46 + item.NameLength + item.ExtraLength);
    EXPECT_EQ(std::string(written.begin(), written.end()), expected) << item.FileName;
    directory += std::string(written.begin(), written.end());
  }
  // The new end record keeps the original directory offset, since the bytes before it are copied
  // unchanged, and takes the size of the re-encoded directory.
  TZipEndOfCentralDir end;
  end.EntriesOnDisk = end.TotalEntries = static_cast<uint16_t>(a->items.size());
  end.DirSize = static_cast<uint32_t>(directory.size());
  end.DirOffset = static_cast<uint32_t>(a->directoryOffset);
  end.CommentLength = static_cast<uint16_t>(a->comment.size());
  const auto endBytes = EncodeEndOfCentralDir(end);
  const std::string rewritten = (dir / "rewritten.zip").string();
  testsupport::writeFile(rewritten, bytes.substr(0, a->directoryOffset) + directory +
                                        std::string(endBytes.begin(), endBytes.end()) + a->comment);
  // unzip -t checks every entry's CRC; stderr is merged so the output explains a failure.
  const auto test = ziptest::runCommand("unzip -t " + shellQuote(rewritten) + " 2>&1");
  EXPECT_EQ(test.status, 0) << test.out;
  const auto names = ziptest::runCommand("zipinfo -1 " + shellQuote(rewritten));
  std::string expectedNames;
  for (const TDirItem& item : a->items) expectedNames += item.FileName + "\n";
  EXPECT_EQ(names.out, expectedNames);
}

// In InfoZip, printf feeds entry comments on stdin to -c, including a multi-line one, then -z adds
// the archive comment; InfoZipZip64 forces Zip64 with -fz.
INSTANTIATE_TEST_SUITE_P(
    Tools, ZAInterop,
    ::testing::Values(
        Maker{
            "InfoZip",
            "printf 'first comment\\nsecond\\n\\nthird\\nfourth\\n' | zip -q -c t.zip a.txt long.txt d 'd/é ü.txt' && "
            "printf 'archive comment' | zip -q -z t.zip",
            false},
        Maker{"InfoZipZip64", "zip -q -fz t.zip a.txt long.txt d 'd/é ü.txt'", true},
        Maker{"PythonZipfile", "/usr/bin/python3 mk.py", false},
        Maker{"SevenZip", "7z a -tzip t.zip a.txt long.txt d", false}),
    [](const ::testing::TestParamInfo<Maker>& info) { return std::string(info.param.what); });
