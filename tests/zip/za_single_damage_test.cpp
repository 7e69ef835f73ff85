// One damage to an archive read without its directory, or to its end record:
// the open gives every entry, or fails as a damaged archive; never a clean,
// shorter listing, and never the entries of an archive stored in one of its.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/server_process.h"
#include "support/temp_dir.h"
#include "zip/za_archive_fixture.h"
#include "zip/za_archiver.h"
#include "zip/za_except.h"
#include "zip/zip_builder.h"

using namespace zip;
namespace fs = std::filesystem;

namespace {

using ziptest::u16At;
using ziptest::u32At;

void put16(std::string& b, size_t at, uint16_t v) {
  b[at] = static_cast<char>(v);
  b[at + 1] = static_cast<char>(v >> 8);
}

// A whole archive as a writer made it, and where its local headers stand.
struct Archive {
  std::string bytes;
  std::vector<size_t> headers;
  size_t directory = 0;  // where its directory starts
  size_t endRecord = 0;
};

Archive parsed(std::string bytes) {
  Archive a;
  a.endRecord = bytes.rfind(std::string("PK\5\6", 4));
  a.directory = u32At(bytes, a.endRecord + 16);
  for (size_t p = a.directory; u32At(bytes, p) == 0x02014b50;
       p += 46 + u16At(bytes, p + 28) + u16At(bytes, p + 30) + u16At(bytes, p + 32))
    a.headers.push_back(u32At(bytes, p + 42));
  a.bytes = std::move(bytes);
  return a;
}

// Python's zipfile writing to a pipe: deflated entries (stored .zip files),
// each ended by a signed data descriptor.
Archive pythonStream(const fs::path& dir, const std::string& names) {
  testsupport::writeFile(
      dir / "stream.py",
      "import io, sys, zipfile\n"
      "class Pipe(io.RawIOBase):\n"
      "  def __init__(self, f): self.f = f\n"
      "  def writable(self): return True\n"
      "  def write(self, b): return self.f.write(b)\n"
      "with open('out.zip', 'wb') as f, zipfile.ZipFile(Pipe(f), 'w') as z:\n"
      "  for n in sys.argv[1:]:\n"
      "    z.write(n, compress_type=zipfile.ZIP_STORED if n.endswith('.zip') else zipfile.ZIP_DEFLATED)\n");
  ziptest::runIn(dir, "rm -f out.zip && " + testsupport::pythonPath() + " stream.py " + names);
  return parsed(testsupport::readFile(dir / "out.zip"));
}

Archive infoZip(const fs::path& dir, const std::string& names) {
  ziptest::runIn(dir, "rm -f out.zip && zip -q -X out.zip " + names);
  return parsed(testsupport::readFile(dir / "out.zip"));
}

const std::vector<std::string> kAll{"a.txt", "b.txt", "c.txt", "d.txt"};
const std::vector<std::string> kDamaged{};

struct Row {
  const char* label;
  std::function<Archive(const fs::path&)> input;
  bool keepDirectory;
  std::function<void(Archive&)> damage;
  std::vector<std::string> names;  // every entry; empty where the open must fail as damaged
};

Archive reference(const fs::path& dir) { return pythonStream(dir, "a.txt b.txt c.txt d.txt"); }
// A stored archive in place of b.txt, holding an a.txt of its own.
Archive innerInTheMiddle(const fs::path& dir) { return pythonStream(dir, "a.txt inner.zip c.txt d.txt"); }
// Bytes in front that read as a header, but for its signature, whose name,
// extra field and data would end right where the first real header stands.
Archive behindAProgram(const fs::path& dir) {
  Archive plain = infoZip(dir, "a.txt b.txt c.txt d.txt");
  std::string prefix(4454, '\0');
  prefix[18] = 123;
  put16(prefix, 26, 652);
  put16(prefix, 28, 3649);
  testsupport::writeFile(dir / "out.zip", prefix + plain.bytes);
  ziptest::runIn(dir, "zip -q -A out.zip");
  return parsed(testsupport::readFile(dir / "out.zip"));
}
// Info-ZIP to a file, a folder first: its name length has one bit set.
Archive folderFirst(const fs::path& dir) { return infoZip(dir, "sub/ a.txt b.txt"); }
void setCount(Archive& a, uint16_t n) {
  put16(a.bytes, a.endRecord + 8, n);
  put16(a.bytes, a.endRecord + 10, n);
}
void none(Archive&) {}

TEST(SingleDamage, EveryEntryOrTheDamagedCode) {
  const std::vector<Row> rows{
      {"reference", reference, false, none, kAll},
      {"second header's name length one short", reference, false,
       [](Archive& a) { put16(a.bytes, a.headers[1] + 26, 4); }, kDamaged},
      {"second header's extra length one", reference, false, [](Archive& a) { put16(a.bytes, a.headers[1] + 28, 1); },
       kDamaged},
      {"first header's signature", reference, false, [](Archive& a) { a.bytes[0] = 'Q'; }, kDamaged},
      {"descriptors without their signature", reference, false,
       [](Archive& a) {
         const std::string sig("PK\7\10", 4);
         for (size_t at; (at = a.bytes.find(sig)) != std::string::npos;) a.bytes.erase(at, 4);
       },
       kAll},
      {"stored inner archive", innerInTheMiddle, false, none, {"a.txt", "inner.zip", "c.txt", "d.txt"}},
      {"stored inner archive's header loses its descriptor flag", innerInTheMiddle, false,
       [](Archive& a) { a.bytes[a.headers[1] + 6] ^= 8; }, kDamaged},
      {"behind bytes that end as a header would", behindAProgram, false, none, kAll},
      {"folder first", folderFirst, false, none, {"sub/", "a.txt", "b.txt"}},
      {"first header's name length lost", folderFirst, false, [](Archive& a) { put16(a.bytes, 26, 0); }, kDamaged},
      {"end record", reference, true, none, kAll},
      {"end record counts one of four", reference, true, [](Archive& a) { setCount(a, 1); }, kAll},
      {"end record counts none of four", reference, true, [](Archive& a) { setCount(a, 0); }, kAll},
  };
  testsupport::TempDir dir;
  const ziptest::Tree tree{{"a.txt", std::string(120, 'a') + "\n"},
                           {"b.txt", std::string(120, 'b') + "\n"},
                           {"c.txt", std::string(120, 'c') + "\n"},
                           {"d.txt", std::string(120, 'd') + "\n"}};
  fs::create_directories(dir / "src/sub");
  ziptest::writeTree(dir / "src", tree);
  testsupport::writeFile(dir / "src/a.txt", "inner a\n");
  testsupport::writeFile(dir / "src/x.txt", "inner x\n");
  ziptest::runIn(dir / "src", "zip -q -X inner.zip a.txt x.txt && rm x.txt");
  ziptest::writeTree(dir / "src", tree);
  std::string wrong;
  for (const Row& row : rows) {
    Archive a = row.input(dir / "src");
    if (!row.keepDirectory) a.bytes.resize(a.directory);
    row.damage(a);
    testsupport::writeFile(dir / "t.zip", a.bytes);
    std::string got;
    TZipArchiver z;
    z.FileName = (dir / "t.zip").string();
    try {
      z.OpenArchive(kOpenReadDenyWrite);
      for (int i = 0; i < z.EntryCount(); ++i) got += " " + z.Entry(i).FileName();
    } catch (const EZAException& e) {
      got = " code " + std::to_string(e.NativeError);
    }
    std::string want = " code " + std::to_string(zeDamagedArchive);
    if (!row.names.empty()) {
      want.clear();
      for (const std::string& n : row.names) want += " " + n;
    }
    if (got != want) {
      wrong += std::string(row.label) + ":" + got + " (want" + want + ")\n";
      continue;
    }
    if (row.names.empty()) continue;
    // What it lists reads back whole.
    fs::remove_all(dir / "out");
    fs::create_directories(dir / "out");
    EXPECT_EQ(ziptest::extractIgnoringFailures(dir / "t.zip", dir / "out"), 0) << row.label;
    for (const std::string& n : row.names) {
      if (tree.count(n) == 0) continue;
      EXPECT_EQ(testsupport::readFile(dir / "out" / n), tree.at(n)) << row.label << ": " << n;
    }
  }
  EXPECT_EQ(wrong, "");
}

}  // namespace
