// Entries compressed by the component and directories it writes, read back
// by unzip and python's zipfile.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/python_zip.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"
#include "zip/archiver/za_archiver_internals.h"
#include "zip/za_archiver.h"
#include "zip/format/za_compression_tables.h"
#include "zip/za_except.h"
#include "zip/format/za_records.h"
#include "zip/zip_builder.h"
#include "zip/zip_test_reader.h"

using namespace zip;
using ziptest::shellQuote;

namespace {

// One entry to write: mode 0 stores and any other mode deflates, and an empty password leaves the
// entry unencrypted.
struct Source {
  std::string name;
  std::string data;
  std::string password;
  uint8_t mode = 6;
};

// Writes each source as the update pass would: local header, data, then the
// directory at the end.
void writeArchive(TZipArchiver& a, const std::vector<Source>& sources) {
  // The sizes are known only after compressing, so space for the header is skipped, the data
  // compressed, and the header then written back into the gap.
  platform::TStream& s = *TZAArchiverInternals::ArchiveStream(a);
  for (const Source& src : sources) {
    TDirItem item;
    item.VersionMadeBy = item.VersionNeeded = 20;
    // The same time and date as ZipEntry's defaults.
    item.ModDate = 0x5D8A;
    item.ModTime = 0x4A3D;
    item.ExternalAttributes = kAttrArchive;
    item.CompressionMode = src.mode;
    item.Method = src.mode == 0 ? kMethodStored : kMethodDeflated;
    item.EditExtras().Password = src.password;
    if (!src.password.empty()) item.Flags |= kFlagEncrypted;
    ZASetStoredName(item, src.name, true);
    // Taken before the gap is skipped, so the header can be written back here.
    item.LocalHeaderOffset = static_cast<uint32_t>(s.Position());
    const std::string stored = src.name;  // ASCII names store as they are
    s.Seek(TZipLocalHeader::kSize + static_cast<int64_t>(stored.size()), platform::TSeekOrigin::soCurrent);
    platform::TMemoryStream in;
    in.Write(src.data.data(), static_cast<int64_t>(src.data.size()));
    // Compression writes just after the gap and leaves its sizes in item, which ZALocalHeaderFor
    // then reads.
    ASSERT_TRUE(TZAArchiverInternals::CompressItemData(a, in, s, item));
    const int64_t end = s.Position();
    TZipLocalHeader lh = ZALocalHeaderFor(item);
    lh.NameLength = static_cast<uint16_t>(stored.size());
    s.SetPosition(item.LocalHeaderOffset);
    const auto head = EncodeLocalHeader(lh);
    s.WriteBuffer(head.data(), head.size());
    s.WriteBuffer(stored.data(), static_cast<int64_t>(stored.size()));
    // Back to the end of the data, so the next entry follows it.
    s.SetPosition(end);
    TZADirArray& dir = TZAArchiverInternals::DirManager(a).ArchiveDir;
    // The directory keeps the order of writing, which the checks by index below rely on.
    dir.SetCount(dir.Count() + 1);
    *dir.GetItemPtr(dir.Count() - 1) = item;
  }
  TZAArchiverInternals::DirManager(a).WriteDirectory();
}

// A reading error becomes a test failure carrying its message plus an empty result, so the
// caller's comparison fails instead of the exception ending the test.
std::string pythonRead(const std::string& archive, const std::string& name, const std::string& password = "") {
  try {
    return testsupport::readEntryWithPython(archive, name, password);
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
    return {};
  }
}

TEST(Writer, EntriesReadBackByOtherTools) {
  testsupport::TempDir dir;
  const std::string path = (dir / "w.zip").string();
  std::string text;
  while (text.size() < 0x180000 + 1) text += "une ligne de texte pour le compresseur\n";
  const std::string noise = testsupport::randomBytes(0x80000 + 7, 1);
  // Covers empty data, a few bytes, stored data, sizes at and just past a work buffer,
  // incompressible data that is deflated, and one encrypted entry.
  const std::vector<Source> sources = {
      {"vide.txt", "", "", 6},
      {"court.txt", "bonjour", "", 6},
      {"stocke.bin", noise, "", 0},
      {"bloc_exact.txt", text.substr(0, 0x100000), "", 6},  // one work buffer, one Z_FINISH block
      {"deux_blocs.txt", text.substr(0, 0x80001), "", 1},   // one byte past the buffer: two blocks
      {"trois_blocs.txt", text, "", 9},
      {"bruit.bin", noise, "", 6},
      {"secret.txt", text.substr(0, 5000), "mot de passe", 6},
  };
  {
    TZipArchiver a;
    a.FileName = path;
    a.OpenArchive(kCreateMode);
    writeArchive(a, sources);
    a.CloseArchive();
  }
  // unzip -t checks every entry, and the single password serves the only encrypted entry.
  const ziptest::CommandResult t = ziptest::runCommand("unzip -t -P 'mot de passe' " + shellQuote(path) + " 2>&1");
  EXPECT_EQ(t.status, 0) << t.out;
  for (const Source& s : sources) EXPECT_EQ(pythonRead(path, s.name, s.password), s.data) << s.name;

  const auto read = ziptest::readArchive(ziptest::readBytes(path));
  ASSERT_TRUE(read);
  // The empty source asked for mode 6, yet its entry comes back stored, with zero size and CRC.
  const TDirItem& empty = read->items[0];
  EXPECT_EQ(empty.Method, kMethodStored);
  EXPECT_EQ(empty.CompressedSize, 0u);
  EXPECT_EQ(empty.Crc, 0u);
  const TDirItem& secret = read->items[7];
  // rawDeflate uses level 6 with zlib's default settings, so the component's mode 6 output must
  // match it in length.
  EXPECT_EQ(secret.CompressedSize, ziptest::rawDeflate(text.substr(0, 5000)).size() + 12)
      << "the deflated size plus the encryption header";

  // And by the component itself, the way the update installer reads.
  TZipArchiver back;
  back.FileName = path;
  back.Password = "mot de passe";
  back.OpenArchive(kOpenReadDenyWrite);
  back.BaseDir = (dir / "out").string();
  back.ExtractFiles("*.*", kAttrAnyFile, "");
  for (const Source& s : sources) EXPECT_EQ(testsupport::readFile(dir / "out" / s.name), s.data) << s.name;
}

TEST(Writer, NewArchiveClosedEmptyIsAValidZip) {
  testsupport::TempDir dir;
  const std::string path = (dir / "vide.zip").string();
  // Old content in the file must not survive the creation.
  testsupport::writeFile(path, "ancien contenu tronqué à l'ouverture");
  TZipArchiver a;
  a.FileName = path;
  a.OpenArchive(kCreateMode);
  a.CloseArchive();
  const std::string bytes = ziptest::readBytes(path);
  // 22 bytes: the end-of-central-directory signature and 18 zero bytes, with no entries and no
  // comment, so the old content was truncated.
  EXPECT_EQ(bytes, ziptest::le32(0x06054b50) + std::string(18, '\0'));
  a.OpenArchive(kOpenReadDenyWrite);
  EXPECT_EQ(a.EntryCount(), 0);
  EXPECT_EQ(ziptest::runCommand("/usr/bin/python3 -m zipfile -t " + shellQuote(path)).status, 0);
}

// The in-memory archive's bytes after its directory is written.
std::string directoryWritten(TZipArchiver& a) {
  TZAArchiverInternals::DirManager(a).WriteDirectory();
  platform::TStream& s = *TZAArchiverInternals::ArchiveStream(a);
  std::string bytes(static_cast<size_t>(s.Size()), '\0');
  s.SetPosition(0);
  s.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  return bytes;
}

TEST(Writer, Zip64RecordsFromTheEntryCount) {
  // 65535 already needs Zip64: the end record then holds 0xFFFF, and the true count, 65535, sits
  // in the Zip64 record. 65534 still fits the end record.
  for (const int count : {65534, 65535}) {
    SCOPED_TRACE(count);
    TZipArchiver a;
    a.SetInMemory(true);
    a.OpenArchive(kCreateMode);
    TZADirArray& dir = TZAArchiverInternals::DirManager(a).ArchiveDir;
    dir.SetCount(count);
    // Only the names are set, distinct for each item: f0, f1, and so on.
    for (int i = 0; i < count; ++i) ZASetStoredName(*dir.GetItemPtr(i), "f" + std::to_string(i), true);
    const auto read = ziptest::readArchive(directoryWritten(a));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->items.size(), static_cast<size_t>(count));
    EXPECT_EQ(read->zip64.has_value(), count == 65535);
    EXPECT_EQ(read->end.TotalEntries, count == 65535 ? 0xFFFF : count);
    if (read->zip64) {
      EXPECT_EQ(read->zip64->TotalEntries, 65535u);
    }
  }
}

TEST(Writer, Zip64BlockRebuiltFirstOtherBlocksKept) {
  TZipArchiver a;
  a.SetInMemory(true);
  a.OpenArchive(kCreateMode);
  TZADirArray& dir = TZAArchiverInternals::DirManager(a).ArchiveDir;
  dir.SetCount(1);
  TDirItem& item = *dir.GetItemPtr(0);
  ZASetStoredName(item, "grand.bin", true);
  // The 32-bit field holds kMarker32, and the real size, 0x123456789, which needs more than 32
  // bits, goes in the Zip64 data.
  item.UncompressedSize = kMarker32;
  item.EditZip64().UncompressedSize = 0x123456789ull;
  // A stale 0x0001 block sits between two others. Three blocks come back, so it is replaced rather
  // than kept beside the new one.
  const std::string field = ziptest::extraBlock(0x5455, "\x01\x02\x03") + ziptest::extraBlock(0x0001, "\x09\x09\x09\x09") +
                            ziptest::extraBlock(0x7875, "\x04");
  item.Extra = TZAExtraField({reinterpret_cast<const uint8_t*>(field.data()), field.size()});
  const auto read = ziptest::readArchive(directoryWritten(a));
  ASSERT_TRUE(read);
  const TDirItem& back = read->items[0];
  const std::vector<ExtraBlock> blocks = back.Extra.Blocks();
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0].HeaderId, 0x0001);
  // The rebuilt block carries the size from Zip64(), not the stale bytes.
  EXPECT_EQ(back.Zip64().UncompressedSize, 0x123456789ull);
  EXPECT_EQ(blocks[1].HeaderId, 0x5455);
  EXPECT_EQ(blocks[2].HeaderId, 0x7875);
}

TEST(Compression, TablesOfModes) {
  struct Row {
    uint8_t mode;
    TZACompressionLevel level;
    int64_t buffer;
    uint16_t header;
  };
  // Modes 1 and 3 share clFastest and 0x80000, 4 and 6 share clNormal and 0x100000, and 7 and 9
  // share clMax and 0x180000. Mode 0 is clNone, and mode 10 gives clNone, 0x100000 and header 0.
  for (const Row& r :
       {Row{0, clNone, 0x100000, 0x78DA}, Row{1, clFastest, 0x80000, 0x7801}, Row{3, clFastest, 0x80000, 0x785E},
        Row{4, clNormal, 0x100000, 0x785E}, Row{6, clNormal, 0x100000, 0x789C}, Row{7, clMax, 0x180000, 0x78DA},
        Row{9, clMax, 0x180000, 0x78DA}, Row{10, clNone, 0x100000, 0}}) {
    EXPECT_EQ(CompressionLevelForMode(r.mode), r.level) << int{r.mode};
    EXPECT_EQ(BufferSizeForCompressionMode(r.mode), r.buffer) << int{r.mode};
    EXPECT_EQ(ZlibHeaderForMode(r.mode), r.header) << int{r.mode};
  }
}

TEST(Compression, Zip64ModeAlwaysMarksTheSizes) {
  TZipArchiver a;
  a.SetInMemory(true);
  a.OpenArchive(kCreateMode);
  // Set after opening, and it still applies to the compression below.
  a.Zip64Mode = zmAlways;
  TDirItem item;
  item.FileName = "toujours.txt";
  item.Method = kMethodDeflated;
  item.CompressionMode = 6;
  platform::TMemoryStream in;
  in.Write("abc", 3);
  ASSERT_TRUE(TZAArchiverInternals::CompressItemData(a, in, *TZAArchiverInternals::ArchiveStream(a), item));
  // Even 3 bytes get the marker in the 32-bit size, with the real uncompressed size in the Zip64
  // data.
  EXPECT_EQ(item.CompressedSize, kMarker32);
  EXPECT_EQ(item.Zip64().UncompressedSize, 3u);
}

}  // namespace

namespace {

TEST(Writer, StubCopiedInFrontOfANewArchive) {
  testsupport::TempDir dir;
  const std::string stub = "MZ" + std::string(70000, 's');
  testsupport::writeFile(dir / "stub.bin", stub);
  {
    TZipArchiver a;
    a.FileName = (dir / "setup.exe").string();
    a.SFXStub = (dir / "stub.bin").string();
    a.OpenArchive(kCreateMode);
    // StubSize is already set at opening, before any entry is written.
    EXPECT_EQ(TZAArchiverInternals::DirManager(a).StubSize, static_cast<int64_t>(stub.size()));
    writeArchive(a, {{"lisezmoi.txt", "bonjour", "", 6}});
    a.CloseArchive();
  }
  const std::string bytes = ziptest::readBytes((dir / "setup.exe").string());
  EXPECT_EQ(bytes.substr(0, stub.size()), stub);
  // Python still finds the entry behind the 70002-byte stub.
  EXPECT_EQ(pythonRead((dir / "setup.exe").string(), "lisezmoi.txt"), "bonjour");

  TZipArchiver split;
  split.FileName = (dir / "d.zip").string();
  split.SFXStub = (dir / "stub.bin").string();
  split.SetSpanningMode(smSplitting);
  split.SpanningOptions().VolumeSize = vsCustom;
  split.SpanningOptions().SetCustomVolumeSize(65536);
  try {
    // The 70002-byte stub cannot fit a 65536-byte first volume, so the opening fails with
    // zeStubTooLarge.
    split.OpenArchive(kCreateMode);
    ADD_FAILURE() << "the stub is larger than the first volume";
  } catch (const EZAException& e) {
    EXPECT_EQ(e.NativeError, zeStubTooLarge);
  }
}

}  // namespace
