// One operation over selected entries: the order of its events, names
// changed by a handler, testing entries, and the block layout of entry data.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <thread>
#include <string>
#include <vector>

#include "support/scoped_responder.h"
#include "support/temp_dir.h"
#include "zip/za_archiver.h"
#include "zip/za_except.h"
#include "zip/archiver/za_lock.h"
#include "zip/za_failure_log.h"
#include "zip/zip_builder.h"

using namespace zip;
using ziptest::FailureLog;

namespace {

namespace fs = std::filesystem;

// Turns a stored entry into a method 8 entry by putting raw deflate data in data, while plain
// keeps the uncompressed text beside it; the name passed in is returned unchanged.
std::string deflated(ziptest::ZipBuilder& b, const std::string& name, const std::string& plain) {
  ziptest::ZipEntry& e = b.addStored(name, "");
  e.plain = plain;
  e.data = ziptest::rawDeflate(plain);
  e.method = 8;
  return name;
}

TEST(Events, OrderForOneExtractedEntry) {
  testsupport::TempDir dir;
  ziptest::ZipBuilder b;
  std::string big;
  // The loop appends numbers until the text reaches 3 MiB, so it ends a little past that size:
  // three whole 1 MiB blocks and a short tail.
  for (int i = 0; big.size() < 3 * 0x100000; ++i) big += std::to_string(i * 7919LL) + ",";
  b.addStored("gros.bin", big);  // stored: three blocks of 1 MiB and a tail
  testsupport::writeFile(dir / "a.zip", b.build());
  fs::create_directories(dir / "base");
  // A file already at the target makes the omPrompt mode ask, which puts "overwrite" after
  // "extract" in the expected order.
  testsupport::writeFile(dir / "base/gros.bin", "existant");

  std::vector<std::string> events;
  TZipArchiver a;
  a.Options().OverwriteMode = omPrompt;
  a.FileName = (dir / "a.zip").string();
  a.OpenArchive(kOpenReadDenyWrite);
  a.BaseDir = (dir / "base").string();
  // Maps a phase to the word used in the recorded events; any phase other than start or process
  // counts as end.
  const auto phase = [](TZAProgressPhase p) { return p == ppStart ? "start" : p == ppProcess ? "process" : "end"; };
  a.OnConfirmProcessFile = [&](TZABaseArchiver*, const std::string&, TZAProcessOperation, bool& c) {
    events.push_back("confirm");
    c = true;
  };
  a.OnFileProgress = [&](TZABaseArchiver*, const std::string&, double p, TZAProcessOperation, TZAProgressPhase ph,
                         bool&) { events.push_back(std::string("file ") + phase(ph) + " " + std::to_string(int(p))); };
  a.OnOverallProgress = [&](TZABaseArchiver*, double p, TZAProcessOperation, TZAProgressPhase ph, bool&) {
    events.push_back(std::string("overall ") + phase(ph) + " " + std::to_string(int(p)));
  };
  a.OnExtractFile = [&](TZABaseArchiver*, std::string& name, uint32_t&, const std::string&) {
    events.push_back("extract " + name);
  };
  a.OnConfirmOverwrite = [&](TZABaseArchiver*, const std::string&, std::string&, bool& c) {
    events.push_back("overwrite");
    c = true;
  };
  a.ExtractFiles("*.*", kAttrAnyFile, "");
  // The percentages go through int(), which truncates, so the last process step reads 99 and only
  // the end events report 100; each file step is followed by an overall step.
  EXPECT_EQ(events,
            (std::vector<std::string>{"overall start 0", "confirm", "file start 0", "extract gros.bin", "overwrite",
                                      "file process 0", "overall process 0", "file process 33", "overall process 33",
                                      "file process 66", "overall process 66", "file process 99", "overall process 99",
                                      "file end 100", "overall end 100"}));
  EXPECT_EQ(testsupport::readFile(dir / "base/gros.bin"), big);
}

TEST(Events, HandlerRenamesTheTargetWithinTheBase) {
  testsupport::TempDir dir;
  ziptest::ZipBuilder b;
  b.addStored("dossier/a.txt", "a").externalAttributes = kAttrArchive;
  b.addStored("b.txt", "b");
  testsupport::writeFile(dir / "a.zip", b.build());
  TZipArchiver a;
  a.FileName = (dir / "a.zip").string();
  a.OpenArchive(kOpenReadDenyWrite);
  a.BaseDir = (dir / "base").string();
  a.OnExtractFile = [](TZABaseArchiver*, std::string& name, uint32_t& attr, const std::string&) {
    if (name == "dossier/a.txt") name = "renomme/a.txt";
    // This name climbs out of the base, so the failure log expects zeCannotCreateFile for it and
    // no file beside the base.
    if (name == "b.txt") name = "../../evade.txt";
    // Every extracted file gets the read-only attribute, which the test checks as a missing
    // owner_write permission on the renamed file.
    attr = kAttrArchive | kAttrReadOnly;
  };
  FailureLog failures;
  failures.listen(a);
  a.ExtractFiles("*.*", kAttrAnyFile, "");
  EXPECT_EQ(testsupport::readFile(dir / "base/renomme/a.txt"), "a");
  EXPECT_EQ(fs::status(dir / "base/renomme/a.txt").permissions() & fs::perms::owner_write, fs::perms::none);
  EXPECT_EQ(failures.codes(), (std::vector<int32_t>{zeCannotCreateFile}));
  EXPECT_FALSE(fs::exists(dir / "evade.txt"));
}

TEST(TestEntries, SoundPassBrokenFailAndNoTemporaryStays) {
  testsupport::TempDir dir;
  ziptest::ZipBuilder b;
  deflated(b, "bon.txt", std::string(10000, 'b'));
  deflated(b, "casse.txt", std::string(10000, 'c'));
  // The wrong CRC makes only the second entry fail with zeBadEntryData, while the sound entry and
  // the folder entry pass.
  b.entries[1].crc = 12345;
  b.addStored("dossier/", "").externalAttributes = kAttrFolder;
  testsupport::writeFile(dir / "a.zip", b.build());
  fs::create_directories(dir / "tmp");
  TZipArchiver a;
  a.TempDir = (dir / "tmp").string();
  a.FileName = (dir / "a.zip").string();
  a.OpenArchive(kOpenReadDenyWrite);
  FailureLog failures;
  failures.listen(a);
  a.SelectFiles("*.*", kAttrAnyFile, "");
  a.ProcessSelectedItems(poTest);
  ASSERT_EQ(failures.fileNames(), (std::vector<std::string>{"casse.txt"}));
  EXPECT_EQ(failures.all[0].operation, poTest);
  EXPECT_EQ(failures.codes(), (std::vector<int32_t>{zeBadEntryData}));
  // The test pass is run with TempDir pointing here, so an empty folder afterwards shows nothing
  // was left in it.
  EXPECT_TRUE(fs::is_empty(dir / "tmp"));
}

TEST(TestEntries, CorruptedDataKeptOnRequest) {
  testsupport::TempDir dir;
  ziptest::ZipBuilder b;
  deflated(b, "casse.txt", "donnees intactes mais somme fausse");
  // The data inflate correctly but do not match this CRC; with ExtractCorruptedFiles set, the text
  // is still written and no failure is logged.
  b.entries[0].crc = 1;
  testsupport::writeFile(dir / "a.zip", b.build());
  TZipArchiver a;
  a.ExtractCorruptedFiles = true;
  a.FileName = (dir / "a.zip").string();
  a.OpenArchive(kOpenReadDenyWrite);
  a.BaseDir = (dir / "base").string();
  FailureLog failures;
  failures.listen(a);
  a.ExtractFiles("*.*", kAttrAnyFile, "");
  EXPECT_TRUE(failures.empty()) << failures.first();
  EXPECT_EQ(testsupport::readFile(dir / "base/casse.txt"), "donnees intactes mais somme fausse");
}

// The block layout: a 50-byte header, then each block as its length and a zlib stream.
std::string blockData(const std::string& plain, uint32_t blockSize, bool packed) {
  // The 50 header bytes start as zeros; only the offsets written below are set.
  std::string out(50, '\0');
  const auto put32 = [&](size_t at, uint32_t v) { out.replace(at, 4, ziptest::le32(v)); };
  // Rounds up: 2500 bytes in blocks of 1000 gives (2500 + 999) / 1000 = 3 blocks, of 1000, 1000
  // and 500 bytes.
  const uint32_t count = static_cast<uint32_t>((plain.size() + blockSize - 1) / blockSize);
  put32(0, blockSize);
  put32(8, static_cast<uint32_t>(plain.size()));
  put32(16, count);
  out[20] = 0;
  // Byte 21 tells whether each block holds a zlib stream or the plain bytes.
  out[21] = packed ? 1 : 0;
  out.replace(22, 2, ziptest::le16(0xFFFF));
  for (uint32_t i = 0; i < count; ++i) {
    const std::string part = plain.substr(i * blockSize, blockSize);
    std::string z(compressBound(part.size()), '\0');
    uLongf zlen = z.size();
    ::compress(reinterpret_cast<Bytef*>(z.data()), &zlen, reinterpret_cast<const Bytef*>(part.data()), part.size());
    z.resize(zlen);
    // Each block is written as its 32-bit little-endian length followed by either the zlib stream
    // or the plain bytes.
    const std::string& stored = packed ? z : part;
    out += ziptest::le32(static_cast<uint32_t>(stored.size())) + stored;
  }
  return out;
}

TEST(BlockLayout, PackedAndPlainBlocksExtract) {
  std::string plain;
  for (int i = 0; plain.size() < 2500; ++i) plain += std::to_string(i);
  for (const bool packed : {true, false}) {
    testsupport::TempDir dir;
    ziptest::ZipBuilder b;
    ziptest::ZipEntry& e = b.addStored("blocs.bin", blockData(plain, 1000, packed));
    e.plain = plain;
    // With this method and version the entry's data are the block layout built above, and plain
    // holds what the extraction must produce.
    e.method = 20;
    e.versionNeeded = 11;
    testsupport::writeFile(dir / "a.zip", b.build());
    TZipArchiver a;
    a.FileName = (dir / "a.zip").string();
    a.OpenArchive(kOpenReadDenyWrite);
    a.BaseDir = (dir / "base").string();
    a.ExtractFiles("*.*", kAttrAnyFile, "");
    EXPECT_EQ(testsupport::readFile(dir / "base/blocs.bin"), plain) << packed;
  }
}

TEST(BlockLayout, UnreadableMethodsFailWithTheirCode) {
  struct Row {
    uint16_t method;
    uint16_t versionNeeded;
    const char* code;
  };
  // Each row pairs a method and version that cannot be read with the native error code its message
  // must contain.
  for (const Row& r : {Row{6, 10, "00008"}, Row{9, 20, "00055"}, Row{9, 10, "00055"}}) {
    testsupport::TempDir dir;
    ziptest::ZipBuilder b;
    ziptest::ZipEntry& e = b.addStored("vieux.bin", "donnees");
    e.method = r.method;
    e.versionNeeded = r.versionNeeded;
    testsupport::writeFile(dir / "a.zip", b.build());
    // Exactly one question is expected, and it is answered with Ignore so that the extraction goes
    // on and writes nothing.
    testsupport::ScopedResponder answers({platform::MsgAnswer::Ignore});
    TZipArchiver a;
    a.FileName = (dir / "a.zip").string();
    a.OpenArchive(kOpenReadDenyWrite);
    a.BaseDir = (dir / "base").string();
    a.ExtractFiles("*.*", kAttrAnyFile, "");
    ASSERT_EQ(answers.asked().size(), 1u);
    EXPECT_NE(answers.asked()[0].text.toStdString().find(std::string("Native error: ") + r.code), std::string::npos)
        << answers.asked()[0].text.toStdString();
    EXPECT_FALSE(fs::exists(dir / "base/vieux.bin"));
  }
}

}  // namespace

namespace {

TEST(Lock, HeldByTheRunningOperationForEveryInstance) {
  testsupport::TempDir dir;
  ziptest::ZipBuilder b;
  b.addStored("a.txt", "a");
  testsupport::writeFile(dir / "a.zip", b.build());
  TZipArchiver a;
  a.FileName = (dir / "a.zip").string();
  a.OpenArchive(kOpenReadDenyWrite);
  a.BaseDir = (dir / "base").string();
  std::vector<bool> otherThreadGotIt;
  bool nestedRan = false;
  a.OnFileProgress = [&](TZABaseArchiver*, const std::string&, double, TZAProcessOperation, TZAProgressPhase p, bool&) {
    // The probe runs only at the start phase, so the vector gets a single result.
    if (p != ppStart) return;
    std::thread other([&] {
      // Another thread cannot take the lock while the running operation holds it.
      const bool got = ZAComponentLock().try_lock();
      if (got) ZAComponentLock().unlock();
      otherThreadGotIt.push_back(got);
    });
    other.join();
    // The same thread may run a nested operation of another instance.
    TZipArchiver nested;
    // An empty archive in memory is enough to start a second operation from inside the handler, on
    // the thread that holds the lock.
    nested.SetInMemory(true);
    nested.OpenArchive(kCreateMode);
    nested.ExtractFiles("*.*", kAttrAnyFile, "");
    nestedRan = true;
  };
  a.ExtractFiles("*.*", kAttrAnyFile, "");
  EXPECT_EQ(otherThreadGotIt, std::vector<bool>{false});
  EXPECT_TRUE(nestedRan);
  // Once the operation is over, the lock can be taken again; it is then released so that no later
  // test finds it held.
  ASSERT_TRUE(ZAComponentLock().try_lock()) << "released after the operation";
  ZAComponentLock().unlock();
}

}  // namespace
