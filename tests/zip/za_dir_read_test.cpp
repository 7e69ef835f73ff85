// Directory reading on open: the end record search, Zip64 records, stubs and
// the rebuild from local headers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/core/exceptions.h"
#include "support/scoped_responder.h"
#include "support/temp_dir.h"
#include "zip/archiver/za_archiver_internals.h"
#include "zip/names/za_names.h"
#include "zip/za_archiver.h"
#include "zip/za_except.h"
#include "zip/za_failure_log.h"
#include "zip/zip_builder.h"

using namespace zip;
using ziptest::FailureLog;

namespace {

// Opens the bytes; the archiver stays open for the checks.
struct Opened {
  // Declared before the archiver, so it is destroyed after it: the archiver goes first, then the
  // temporary directory.
  testsupport::TempDir dir;
  TZipArchiver archiver;
  // Opens read-only with the archiver's default settings, which accept damaged archives. An open
  // that throws fails the test, since nothing here catches.
  explicit Opened(const std::string& bytes, const std::string& name = "t.zip") {
    testsupport::writeFile(dir / name, bytes);
    archiver.FileName = (dir / name).string();
    archiver.OpenArchive(kOpenReadDenyWrite);
  }
  // Reaches the directory manager through the internals accessor, to check what the open read.
  TZADirManager& m() { return TZAArchiverInternals::DirManager(archiver); }
  TDirItem item(int i) { return m().ArchiveDir.GetItem(i); }
};

// Returns 0 after a successful open, or the native code of the EZAException thrown; any other
// exception leaves the function. After a failed open the archiver must not be active.
int codeOfOpen(TZipArchiver& a) {
  try {
    a.OpenArchive(kOpenReadDenyWrite);
  } catch (const EZAException& e) {
    EXPECT_FALSE(a.Active());
    return e.NativeError;
  }
  return 0;
}

// Uses a fresh directory and a default archiver, which accepts damaged archives, so a nonzero code
// means even a rebuild did not open it.
int openErrorCode(const std::string& bytes) {
  testsupport::TempDir dir;
  testsupport::writeFile(dir / "t.zip", bytes);
  TZipArchiver a;
  a.FileName = (dir / "t.zip").string();
  return codeOfOpen(a);
}

ziptest::ZipBuilder twoEntries() {
  ziptest::ZipBuilder b;
  b.addStored("un.txt", "premier");
  b.addStored("deux.txt", "second");
  return b;
}

TEST(EndRecord, CommentOfTheStatedLengthOnly) {
  ziptest::ZipBuilder b = twoEntries();
  b.end.comment = "commentaire";
  // The comment of the stated length is read whole, and the entry count and directory start agree
  // with what the builder wrote.
  Opened o(b.build());
  EXPECT_EQ(o.m().ArchiveComment, "commentaire");
  EXPECT_EQ(o.m().ArchiveDir.Count(), 2);
  EXPECT_EQ(o.m().CentralDirStart, static_cast<int64_t>(b.directoryOffset));

  // One byte more and a count the directory does not hold: the directory is rebuilt.
  b.trailing = "x";
  // With one byte after the comment and a count of 3 for 2 entries, the record does not check out,
  // and the directory is rebuilt from the local headers.
  b.end.totalEntries = b.end.entriesOnDisk = 3;
  Opened rebuilt(b.build());
  EXPECT_EQ(rebuilt.m().ArchiveDir.Count(), 2);
  // A rebuilt directory leaves the end record's entry count at 0.
  EXPECT_EQ(rebuilt.m().EndOfCentralDir.TotalEntries, 0);
  EXPECT_EQ(rebuilt.item(1).FileName, "deux.txt");
  // After a rebuild the directory start is put at the end of the file.
  EXPECT_EQ(rebuilt.m().CentralDirStart, static_cast<int64_t>(b.build().size()));
}

// fromDirectory says whether the end record's directory is expected to be taken or the directory
// rebuilt.
struct TrailingCase {
  const char* label;
  std::function<void(ziptest::ZipBuilder&)> shape;
  bool fromDirectory;  // else rebuilt: offsets that do not agree are not trusted
};

class TrailingBytes : public ::testing::TestWithParam<TrailingCase> {};

// Bytes after the comment do not make a sound archive damaged: the record whose
// directory checks out entry for entry is taken, even with damaged archives refused.
TEST_P(TrailingBytes, SoundArchiveOpensFromItsDirectory) {
  ziptest::ZipBuilder b = twoEntries();
  b.end.comment = "commentaire";
  GetParam().shape(b);
  // Three tails: one zero byte, 3000 bytes, and one that starts with the end record's signature
  // and runs longer than a record.
  for (const std::string& tail : std::vector<std::string>{std::string(1, '\0'), std::string(3000, 'x'),
                                                          "PK\x05\x06 et la suite, plus longue qu'un enregistrement"}) {
    b.trailing = tail;
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "t.zip", b.build());
    TZipArchiver a;
    a.FileName = (dir / "t.zip").string();
    // A case expected to open from its directory refuses damaged archives, so only a record that
    // checks out can open it. The disagreeing offsets need a rebuild, which must be allowed.
    a.SetAllowDamagedOpen(!GetParam().fromDirectory);
    ASSERT_EQ(codeOfOpen(a), 0);
    TZADirManager& m = TZAArchiverInternals::DirManager(a);
    // EndRecordFound and the comment come only from the record; a rebuild has neither.
    EXPECT_EQ(m.EndRecordFound, GetParam().fromDirectory);
    EXPECT_EQ(m.ArchiveComment, GetParam().fromDirectory ? "commentaire" : "");
    ASSERT_EQ(m.ArchiveDir.Count(), 2);
    EXPECT_EQ(m.ArchiveDir.GetItem(1).FileName, "deux.txt");
    // Either way the second entry's offset is the true one.
    EXPECT_EQ(m.ArchiveDir.GetItem(1).TrueLocalHeaderOffset(), b.localOffsets[1]);
  }
}

// Lets googletest print a case by its label.
void PrintTo(const TrailingCase& c, std::ostream* os) { *os << c.label; }

// Each instance is named after its label.
INSTANTIATE_TEST_SUITE_P(Shapes, TrailingBytes,
                         ::testing::Values(TrailingCase{"plain", [](auto&) {}, true},
                                           TrailingCase{"stub_offsets_from_file_start",
                                                        [](auto& b) { b.stub = std::string(500, 'S'); }, true},
                                           TrailingCase{"stub_offsets_from_zip_data",
                                                        [](auto& b) {
                                                          b.stub = std::string(500, 'S');
                                                          b.offsetsFromStubEnd = true;
                                                          // The first build sets directoryOffset. The stated
                                                          // offset is then moved back by the 500-byte stub, so
                                                          // it counts from the ZIP data.
                                                          b.build();
                                                          b.end.dirOffset =
                                                              static_cast<uint32_t>(b.directoryOffset - 500);
                                                        },
                                                        true},
                                           TrailingCase{"offsets_that_disagree",
                                                        [](auto& b) {
                                                          // Built once to learn where the directory is; the
                                                          // offset is then stated 7 bytes further on.
                                                          b.build();
                                                          b.end.dirOffset =
                                                              static_cast<uint32_t>(b.directoryOffset + 7);
                                                        },
                                                        false},
                                           TrailingCase{"zip64",
                                                        [](auto& b) {
                                                          // The 16- and 32-bit fields hold their all-ones
                                                          // markers, so count, size and offset must come from
                                                          // the Zip64 record.
                                                          b.zip64.write = true;
                                                          b.end.totalEntries = b.end.entriesOnDisk = 0xFFFF;
                                                          b.end.dirSize = b.end.dirOffset = 0xFFFFFFFFu;
                                                        },
                                                        true}),
                         [](const auto& info) { return std::string(info.param.label); });

// A record whose directory does not read back as it states stays refused.
TEST(TrailingBytesRefused, DirectoryThatDoesNotCheckOut) {
  // Each spoil is tried alone: a count of 1 for 2 entries, a size one byte too large, an offset
  // far past the file, or a changed central signature on the second entry.
  const std::vector<std::function<void(ziptest::ZipBuilder&)>> spoils{
      [](auto& b) { b.end.totalEntries = b.end.entriesOnDisk = 1; },
      [](auto& b) { b.end.dirSize = *b.end.dirSize + 1; },
      [](auto& b) { b.end.dirOffset = 0x7FFFFFFF; },
      [](auto& b) { b.entries[1].centralSignature = 0x02014b51; },
  };
  for (size_t i = 0; i < spoils.size(); ++i) {
    SCOPED_TRACE(i);
    ziptest::ZipBuilder b = twoEntries();
    b.build();
    // The size is set to the directory's exact span, so only the spoil makes it wrong.
    b.end.dirSize = static_cast<uint32_t>(b.endRecordOffset - b.directoryOffset);
    spoils[i](b);
    b.trailing = "x";
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "t.zip", b.build());
    TZipArchiver a;
    a.FileName = (dir / "t.zip").string();
    a.SetAllowDamagedOpen(false);
    // With damaged archives refused, each spoil gives zeDamagedArchive.
    EXPECT_EQ(codeOfOpen(a), zeDamagedArchive);
  }
}

TEST(EndRecord, LaterRecordAndLongestComment) {
  ziptest::ZipBuilder b = twoEntries();
  // A record with no entries as the comment's last bytes: it is the later one.
  b.end.comment = ziptest::le32(0x06054b50) + std::string(18, '\0');
  // The count of 0 from that later record is what the open reports, not the 2 of the real one.
  EXPECT_EQ(Opened(b.build()).m().ArchiveDir.Count(), 0);

  // 65535 is the longest comment the length field can state; the record is still found that far
  // from the end.
  b.end.comment = std::string(65535, 'c');
  Opened longest(b.build());
  EXPECT_EQ(longest.m().ArchiveComment.size(), 65535u);
  EXPECT_EQ(longest.m().ArchiveDir.Count(), 2);
}

TEST(EndRecord, DiskFieldMarkersReadAsDiskZero) {
  ziptest::ZipBuilder b = twoEntries();
  // 0xFFFF in both disk fields does not make the archive spanned.
  b.end.thisDisk = 0xFFFF;
  b.end.dirStartDisk = 0xFFFF;
  Opened o(b.build());
  EXPECT_EQ(o.archiver.SpanningMode(), smNone);
  EXPECT_EQ(o.m().EndOfCentralDir.ThisDisk, 0);
  EXPECT_EQ(o.m().ArchiveDir.Count(), 2);
}

TEST(Zip64, CountAndPlaceFromTheZip64Record) {
  ziptest::ZipBuilder b = twoEntries();
  b.zip64.write = true;
  b.end.totalEntries = b.end.entriesOnDisk = 0xFFFF;
  b.end.dirSize = b.end.dirOffset = 0xFFFFFFFFu;
  Opened o(b.build());
  // With the markers set, IsZip64 is on and the real count, 2, comes from the Zip64 record.
  EXPECT_TRUE(o.m().IsZip64);
  EXPECT_EQ(o.m().ArchiveDir.Count(), 2);
  EXPECT_EQ(o.item(0).FileName, "un.txt");

  b.zip64.locatorOffset = 0;             // points at a local header
  b.zip64.recordSignature = 0x06064b51;  // and none stands before the locator either
  // With no Zip64 record at either place, the open fails with zeZip64EndMissing.
  EXPECT_EQ(openErrorCode(b.build()), zeZip64EndMissing);
}

// A stub in front of a Zip64 archive whose offsets all count from the ZIP data,
// the locator's included.
TEST(Zip64, StubInFrontOfOffsetsFromTheZipData) {
  ziptest::ZipBuilder b = twoEntries();
  b.stub = std::string(4000, 'S');
  b.offsetsFromStubEnd = true;
  b.zip64.write = true;
  b.end.totalEntries = b.end.entriesOnDisk = 0xFFFF;
  b.end.dirSize = b.end.dirOffset = 0xFFFFFFFFu;
  b.build();
  // Both stated offsets leave out the 4000-byte stub. The locator's offset is the end record's
  // place less 20 bytes of locator, 56 of Zip64 record and the stub.
  b.zip64.dirOffset = b.directoryOffset - 4000;
  b.zip64.locatorOffset = b.endRecordOffset - 20 - 56 - 4000;
  Opened o(b.build());
  EXPECT_TRUE(o.m().IsZip64);
  ASSERT_EQ(o.m().ArchiveDir.Count(), 2);
  // The stub size is found, and offsets read back counting from the file start.
  EXPECT_EQ(o.m().StubSize, 4000);
  EXPECT_EQ(o.item(1).TrueLocalHeaderOffset(), b.localOffsets[1]);
}

struct StubCase {
  const char* label;
  bool offsetsFromStubEnd;
  bool folderFirst;
};

class Stubs : public ::testing::TestWithParam<StubCase> {};

TEST_P(Stubs, OffsetsEndUpCountingFromTheFileStart) {
  ziptest::ZipBuilder b;
  // The stub holds a local header signature after 3000 bytes, which must not be taken for the
  // first entry.
  b.stub = std::string(3000, 'S') + "PK\x03\x04 a false header in the stub";
  if (GetParam().folderFirst) {
    b.addStored("dossier/", "").externalAttributes = kAttrFolder;
    std::swap(b.entries[0], b.entries.back());
  }
  b.addStored("un.txt", "premier");
  b.addStored("deux.txt", "second");
  // In the folder case this moves the folder from first to last place.
  if (GetParam().folderFirst) std::rotate(b.entries.begin(), b.entries.begin() + 1, b.entries.end());
  b.offsetsFromStubEnd = GetParam().offsetsFromStubEnd;
  const std::string bytes = b.build();
  Opened o(bytes);
  for (int i = 0; i < o.m().ArchiveDir.Count(); ++i) {
    const TDirItem it = o.item(i);
    // Folders are left out of the offset check.
    if (!it.IsFolder()) {
      // Whether written from the file start or from the stub's end, offsets read back counting
      // from the file start.
      EXPECT_EQ(it.LocalHeaderOffset, b.localOffsets[static_cast<size_t>(i)]) << it.FileName;
    }
  }
  // The stub size includes the false header.
  EXPECT_EQ(o.m().StubSize, static_cast<int64_t>(b.stub.size()));
}

void PrintTo(const StubCase& c, std::ostream* os) { *os << c.label; }

INSTANTIATE_TEST_SUITE_P(Offsets, Stubs,
                         ::testing::Values(StubCase{"from_file_start", false, false},
                                           StubCase{"from_zip_data", true, false},
                                           StubCase{"from_zip_data_folder_last", true, true}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(StubsEmpty, EverythingBeforeTheEndRecordIsStub) {
  ziptest::ZipBuilder b;
  b.stub = std::string(777, 'S');
  // The archive has no entries after a 777-byte stub, so every byte before the end record counts
  // as stub.
  Opened o(b.build());
  EXPECT_EQ(o.m().StubSize, 777);
}

TEST(Names, SeparatorsOemAndLength) {
  ziptest::ZipBuilder b;
  // The backslash comes back as a slash.
  b.addStored("dossier\\fichier.txt", "a");
  b.addStored("caf\x82.txt", "b");  // 0x82 is "é" in code page 850
  // The 5000-byte name comes back cut to kMaxNameLength. Its extra block and comment are still
  // read, and the entry after it is read in its place.
  ziptest::ZipEntry& longName = b.addStored(std::string(5000, 'n'), "c");
  longName.centralExtra = ziptest::extraBlock(0x5455, "TIME!");
  longName.comment = "commentaire d'entrée";
  b.addStored("après.txt", "d");
  Opened o(b.build());
  EXPECT_EQ(o.item(0).FileName, "dossier/fichier.txt");
  EXPECT_EQ(o.item(1).FileName, "café.txt");
  EXPECT_EQ(o.item(2).FileName, std::string(kMaxNameLength, 'n'));
  ASSERT_EQ(o.item(2).Extra.Blocks().size(), 1u);
  EXPECT_EQ(o.item(2).Extra.Blocks()[0].HeaderId, 0x5455);
  EXPECT_EQ(o.item(2).Extras().Comment, "commentaire d'entrée");
  // All four entries are there, so the long name did not throw the reading off.
  EXPECT_EQ(o.m().ArchiveDir.Count(), 4);
}

TEST(Rebuild, FromLocalHeadersByTheirRules) {
  ziptest::ZipBuilder b;
  b.addStored("vide", "");                                       // no data: still a file
  // An extra field too long to be believed as it is, its data ending at the next header: taken.
  b.addStored("sauté", "x").localExtra = std::string(261, 'e');
  ziptest::ZipEntry& dd = b.addStored("decrit.txt", "décrit après les données");
  // Flag bit 3 says the CRC and sizes follow the data in a descriptor.
  dd.flags = 0x0008;
  dd.dataDescriptor = true;
  b.addStored("fin.txt", "fin");
  b.trailing = "?";  // spoils the end record
  // With a count of 9 as well, the open falls back on the local headers.
  b.end.totalEntries = b.end.entriesOnDisk = 9;
  Opened o(b.build());
  ASSERT_EQ(o.m().ArchiveDir.Count(), 4);
  // A file found by the rebuild gets attributes 0x20, even with no data.
  EXPECT_EQ(o.item(0).ExternalAttributes, 0x20u);
  EXPECT_EQ(o.item(1).FileName, "sauté");
  EXPECT_EQ(o.item(2).FileName, "decrit.txt");
  // The CRC and size of this entry are taken from the descriptor after its data.
  EXPECT_EQ(o.item(2).Crc, ziptest::crcOf("décrit après les données"));
  EXPECT_EQ(o.item(2).UncompressedSize, std::string("décrit après les données").size());
  EXPECT_EQ(o.item(2).ExternalAttributes, 0x20u);
  EXPECT_EQ(o.item(3).LocalHeaderOffset, b.localOffsets[3]);
}

TEST(Rebuild, NothingToRebuildFrom) {
  // Bytes with no ZIP signature, or no bytes at all, give zeInvalidArchive rather than
  // zeDamagedArchive.
  EXPECT_EQ(openErrorCode("ceci n'est pas une archive, ni PK ni rien"), zeInvalidArchive);
  EXPECT_EQ(openErrorCode(""), zeInvalidArchive);
}

TEST(Open, ReadErrorsLeaveTheFileHeldUntilClosed) {
  ziptest::ZipBuilder b = twoEntries();
  b.end.dirSize = 5;  // the directory then starts inside an entry
  testsupport::TempDir dir;
  testsupport::writeFile(dir / "t.zip", b.build());
  TZipArchiver a;
  a.FileName = (dir / "t.zip").string();
  a.SetAllowDamagedOpen(false);
  // With damaged archives refused, the open throws.
  EXPECT_ANY_THROW(a.OpenArchive(kOpenReadDenyWrite));
  EXPECT_FALSE(a.Active());
  // The failed open leaves the archive stream held; only CloseArchive lets it go.
  EXPECT_NE(TZAArchiverInternals::ArchiveStream(a), nullptr);
  a.CloseArchive();
  EXPECT_EQ(TZAArchiverInternals::ArchiveStream(a), nullptr);
}

}  // namespace

namespace {

TEST(Damaged, RebuiltOnlyWhileDamagedArchivesAreAccepted) {
  // A .zip name and an .exe name, each with the same short stub in front, are opened and rebuilt
  // alike.
  for (const char* name : {"t.zip", "setup.exe"}) {
    SCOPED_TRACE(name);
    ziptest::ZipBuilder b = twoEntries();
    b.stub = "MZ";
    b.trailing = "?";
    b.end.totalEntries = b.end.entriesOnDisk = 9;
    Opened o(b.build(), name);
    EXPECT_EQ(o.m().ArchiveDir.Count(), 2);
    EXPECT_TRUE(o.archiver.AllowDamagedOpen()) << "the probing gives the switch back";

    o.archiver.CloseArchive();
    o.archiver.SetAllowDamagedOpen(false);
    // With damage refused, the open gives zeDamagedArchive, and here no archive stream is left
    // held.
    EXPECT_EQ(codeOfOpen(o.archiver), zeDamagedArchive);
    EXPECT_EQ(TZAArchiverInternals::ArchiveStream(o.archiver), nullptr);
  }
}

}  // namespace

namespace {

// Opens with the default settings, which allow a rebuild, and lists the names read.
std::vector<std::string> rebuiltNames(const std::string& bytes) {
  Opened o(bytes);
  std::vector<std::string> names;
  for (int i = 0; i < o.m().ArchiveDir.Count(); ++i) names.push_back(o.item(i).FileName);
  return names;
}

// The cut always removes the directory and end record, so the names come from a rebuild.
struct CutCase {
  const char* label;
  size_t entry;        // the entry the cut falls in
  int64_t fromHeader;  // bytes kept of that entry, from its local header; -1 for all of it
  std::vector<std::string> kept;
};

class CutArchives : public ::testing::TestWithParam<CutCase> {};

// A download cut short or an update killed in mid-entry: only whole entries come back.
TEST_P(CutArchives, RebuildKeepsOnlyWholeEntries) {
  ziptest::ZipBuilder b;
  b.addStored("un.txt", std::string(300, '1'));
  ziptest::ZipEntry& dd = b.addStored("decrit.txt", std::string(400, '2'));
  dd.flags = 0x0008;
  dd.dataDescriptor = true;
  b.addStored("trois.bin", std::string(500, '3'));
  const std::string whole = b.build();
  const CutCase& c = GetParam();
  // The cut falls between the entry's local header and the next header, or the directory for the
  // last entry; -1 cuts just at that end.
  const size_t from = b.localOffsets[c.entry];
  const size_t to = c.entry + 1 < b.entries.size() ? b.localOffsets[c.entry + 1] : b.directoryOffset;
  const size_t cut = c.fromHeader < 0 ? to : from + static_cast<size_t>(c.fromHeader);
  // Only entries whose header, data and descriptor all lie before the cut are expected back.
  EXPECT_EQ(rebuiltNames(whole.substr(0, cut)), c.kept);
}

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.label; }

const std::vector<std::string> kFirst{"un.txt"};
const std::vector<std::string> kTwo{"un.txt", "decrit.txt"};
const std::vector<std::string> kAll{"un.txt", "decrit.txt", "trois.bin"};

// Offsets count from the entry's local header, which is 30 fixed bytes plus the name: 39 for
// trois.bin and 40 for decrit.txt. inside_data keeps 250 of trois.bin's 500 data bytes and
// one_byte_short keeps 499. inside_a_descriptor ends 10 bytes past decrit.txt's 400 data bytes, so
// decrit.txt is dropped.
INSTANTIATE_TEST_SUITE_P(Cuts, CutArchives,
                         ::testing::Values(CutCase{"inside_a_header", 2, 12, kTwo},
                                           CutCase{"inside_a_name", 2, 33, kTwo},
                                           CutCase{"inside_data", 2, 39 + 250, kTwo},
                                           CutCase{"one_byte_short", 2, 39 + 499, kTwo},
                                           CutCase{"just_after_the_last_data", 2, -1, kAll},
                                           CutCase{"inside_data_before_its_descriptor", 1, 40 + 200, kFirst},
                                           CutCase{"inside_a_descriptor", 1, 40 + 400 + 10, kFirst},
                                           CutCase{"after_a_descriptor", 1, -1, kTwo}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace

namespace {

// A stored archive inside an entry: the rebuild steps over its data, so none
// of its entries appears, and its config.txt never replaces the real one.
TEST(RebuildInnerArchive, NoPhantomEntries) {
  testsupport::TempDir dir;
  testsupport::writeFile(dir / "config.txt", "fantôme");
  // inner.zip gets a config.txt of its own; that file is then removed and written anew with other
  // text.
  ziptest::runCommand("cd " + ziptest::shellQuote(dir.path().string()) +
                      " && zip -q inner.zip config.txt && rm config.txt && mkdir sub");
  testsupport::writeFile(dir / "config.txt", "réel");
  testsupport::writeFile(dir / "sub/été.txt", "accents");
  // Info-ZIP stores a .zip as it is by default.
  const auto r = ziptest::runCommand("cd " + ziptest::shellQuote(dir.path().string()) +
                                     " && zip -q outer.zip config.txt inner.zip sub/été.txt 2>&1");
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string whole = testsupport::readFile(dir / "outer.zip");
  // Without its directory (22-byte end record, no comment).
  const std::string tail = whole.substr(whole.size() - 22);
  // The directory's offset sits at bytes 16 to 19 of the end record, little-endian.
  const uint32_t dirOffset = static_cast<uint8_t>(tail[16]) | static_cast<uint8_t>(tail[17]) << 8 |
                             static_cast<uint8_t>(tail[18]) << 16 |
                             static_cast<uint32_t>(static_cast<uint8_t>(tail[19])) << 24;
  // Cutting there drops the directory and end record, so the open must rebuild from the local
  // headers.
  testsupport::writeFile(dir / "cut.zip", whole.substr(0, dirOffset));
  testsupport::ScopedResponder noDialogs;
  TZipArchiver a;
  a.FileName = (dir / "cut.zip").string();
  a.OpenArchive(kOpenReadDenyWrite);
  std::vector<std::string> names;
  for (int i = 0; i < a.EntryCount(); ++i) names.push_back(a.Entry(i).FileName());
  // Only the outer entries are listed, none of inner.zip's.
  EXPECT_EQ(names, (std::vector<std::string>{"config.txt", "inner.zip", "sub/été.txt"}));
  a.BaseDir = (dir / "out").string();
  FailureLog failures;
  failures.listen(a);
  a.ExtractFiles("*.*", kAttrAnyFile, "");
  a.CloseArchive();
  EXPECT_TRUE(failures.empty()) << failures.first();
  // The extracted config.txt holds the outer file's text, not the inner one's.
  EXPECT_EQ(testsupport::readFile(dir / "out/config.txt"), "réel");
  EXPECT_EQ(testsupport::readFile(dir / "out/sub/été.txt"), "accents");
}

}  // namespace

namespace {

// Names come back by the central directory's rules, and only a name ending in
// "/" makes a folder.
TEST(RebuildNames, DecodedAsTheDirectoryWouldAndFoldersByTheirSlash) {
  ziptest::ZipBuilder b;
  // Flag bit 11 marks the name as UTF-8.
  b.addStored("sub/été.txt", "utf-8").flags = 0x0800;
  b.addStored("caf\x82.txt", "oem");  // 0x82 is "é" in code page 850
  b.addStored("vide.txt", "");
  b.addStored("dossier/", "");
  // Unix name bytes, told by the Info-ZIP Unix block of the local extra field.
  b.addStored("brut/né.txt", "unix").localExtra =
      ziptest::extraBlock(0x7875, std::string("\x01\x04\0\0\0\0\x04\0\0\0\0", 11));
  // Nothing tells the host, but the bytes are UTF-8, as a Unix writer leaves them (an OEM name seldom is).
  b.addStored("nu/été.txt", "unix, sans bloc");
  // A count of 9 and a trailing byte force a rebuild.
  b.end.totalEntries = b.end.entriesOnDisk = 9;
  b.trailing = "?";
  Opened o(b.build());
  ASSERT_EQ(o.m().ArchiveDir.Count(), 6);
  const std::vector<std::pair<std::string, uint32_t>> want{{"sub/été.txt", kAttrArchive}, {"café.txt", kAttrArchive},
                                                           {"vide.txt", kAttrArchive},    {"dossier/", kAttrFolder},
                                                           {"brut/né.txt", kAttrArchive}, {"nu/été.txt", kAttrArchive}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(o.item(i).FileName, want[static_cast<size_t>(i)].first);
    EXPECT_EQ(o.item(i).ExternalAttributes, want[static_cast<size_t>(i)].second) << o.item(i).FileName;
  }
}

}  // namespace

namespace {

struct DamageCase {
  const char* label;
  std::function<void(ziptest::ZipBuilder&)> spoil;
};

class DamagedDirectories : public ::testing::TestWithParam<DamageCase> {};

// A directory that does not read as its end record says is rebuilt while
// damaged archives are accepted, and is zeDamagedArchive otherwise: never a stream error.
TEST_P(DamagedDirectories, RebuiltOrRefusedWithTheDamagedCode) {
  ziptest::ZipBuilder b = twoEntries();
  GetParam().spoil(b);
  const std::string bytes = b.build();
  // Default settings accept damage, so each spoil is rebuilt into both entries.
  Opened o(bytes);
  ASSERT_EQ(o.m().ArchiveDir.Count(), 2);
  EXPECT_EQ(o.item(1).FileName, "deux.txt");
  // The count of 0 shows the directory came from the rebuild.
  EXPECT_EQ(o.m().EndOfCentralDir.TotalEntries, 0);

  testsupport::TempDir dir;
  testsupport::writeFile(dir / "t.zip", bytes);
  TZipArchiver a;
  a.FileName = (dir / "t.zip").string();
  // With damage refused, the open must throw EZAException with zeDamagedArchive. Any other
  // std::exception, a stream error among them, fails the test.
  a.SetAllowDamagedOpen(false);
  try {
    a.OpenArchive(kOpenReadDenyWrite);
    ADD_FAILURE() << "opened";
  } catch (const EZAException& e) {
    EXPECT_EQ(e.NativeError, zeDamagedArchive);
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
  }
}

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.label; }

// The spoils are: a total count of 3 with the disk count left at 2, counts of 1 and 0, and a count
// of 0xFFFE that the bytes cannot hold. The rest are a wrong name length on one entry, a directory
// size past the file, and an all-ones Zip64 count.
INSTANTIATE_TEST_SUITE_P(
    Spoils, DamagedDirectories,
    ::testing::Values(DamageCase{"more_entries_than_there", [](auto& b) { b.end.totalEntries = 3; }},
                      DamageCase{"fewer_entries_than_there",
                                 [](auto& b) { b.end.totalEntries = b.end.entriesOnDisk = 1; }},
                      DamageCase{"no_entries_counted", [](auto& b) { b.end.totalEntries = b.end.entriesOnDisk = 0; }},
                      DamageCase{"count_beyond_the_bytes", [](auto& b) { b.end.totalEntries = 0xFFFE; }},
                      DamageCase{"name_length_too_long", [](auto& b) { b.entries[1].centralNameLength = 200; }},
                      DamageCase{"name_length_too_short", [](auto& b) { b.entries[0].centralNameLength = 2; }},
                      DamageCase{"directory_larger_than_the_file", [](auto& b) { b.end.dirSize = 0xFFFFFF00u; }},
                      DamageCase{"zip64_count_beyond_the_bytes",
                                 [](auto& b) {
                                   b.zip64.write = true;
                                   b.zip64.totalEntries = 0xFFFFFFFFull;
                                 }}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace

namespace {

// Entries whose data lie over another's are refused as a damaged archive,
// rebuild or not: one small stream must not be written a hundred times.
TEST(Overlaps, EntriesSharingDataAreRefused) {
  // Each case points a local header offset into data that another entry already uses. Offset 40
  // lies 2 bytes into gros.bin's data, after its 30-byte header and 8-byte name.
  const std::vector<std::pair<const char*, std::function<void(ziptest::ZipBuilder&)>>> cases{
      {"same_header",
       [](auto& b) {
         // A hundred entries all point at offset 0 with the first entry's CRC and sizes, so each
         // would read gros.bin's data.
         for (int i = 0; i < 100; ++i) {
           ziptest::ZipEntry& e = b.addStored("copie" + std::to_string(i) + ".bin", "");
           e.localHeaderOffset = 0;
           e.crc = b.entries[0].crcValue();
           e.compressedSize = e.uncompressedSize = static_cast<uint32_t>(b.entries[0].data.size());
         }
       }},
      {"header_inside_data", [](auto& b) { b.entries[1].localHeaderOffset = 40; }},
      {"header_inside_data_other_disk_field",
       [](auto& b) {
         b.entries[1].localHeaderOffset = 40;
         // The same offset with another disk number is still refused.
         b.entries[1].diskNumberStart = 3;
       }},
      // Listed after an entry that stands further on: found in the order of the data.
      {"header_inside_data_listed_last", [](auto& b) { b.entries[2].localHeaderOffset = 40; }},
  };
  for (const auto& [label, spoil] : cases) {
    SCOPED_TRACE(label);
    ziptest::ZipBuilder b;
    b.addStored("gros.bin", std::string(10000, 'g'));
    b.addStored("petit.txt", "petit");
    b.addStored("fin.txt", "fin");
    spoil(b);
    // Even with damaged archives accepted, each case gives zeDamagedArchive.
    EXPECT_EQ(openErrorCode(b.build()), zeDamagedArchive);
  }
  // Sound neighbours, descriptors and folders sharing nothing open as before.
  ziptest::ZipBuilder b;
  b.addStored("dossier/", "").externalAttributes = kAttrFolder;
  ziptest::ZipEntry& dd = b.addStored("decrit.txt", "données décrites");
  dd.flags = 0x0008;
  dd.dataDescriptor = true;
  b.addStored("vide.txt", "");
  b.addStored("fin.txt", "fin");
  // A folder, a descriptor entry and an empty file side by side share no data, and the archive
  // opens.
  EXPECT_EQ(openErrorCode(b.build()), 0);

  // Nor do entries listed in another order than their data.
  ziptest::ZipBuilder listed;
  for (const char* name : {"un.txt", "deux.txt", "trois.txt"}) listed.addStored(name, "même taille");
  listed.build();
  // The first and third entries swap offsets; all three data are the same size, so each still
  // points at a whole entry.
  listed.entries[0].localHeaderOffset = static_cast<uint32_t>(listed.localOffsets[2]);
  listed.entries[2].localHeaderOffset = static_cast<uint32_t>(listed.localOffsets[0]);
  // The listing order differs from the data order, yet nothing overlaps, so the archive opens.
  EXPECT_EQ(openErrorCode(listed.build()), 0);
}

// A directory read from its end record is held in one array of its entry count, never in a
// larger one grown by steps.
TEST(DirectoryRead, ArrayMadeOnceAtTheEntryCount) {
  ziptest::ZipBuilder b;
  for (int i = 0; i < 5000; ++i) b.addStored("f" + std::to_string(i), "");
  Opened o(b.build());
  EXPECT_EQ(o.m().ArchiveDir.Count(), 5000);
  // Capacity equals the count; growing by steps through 1, 1001 and 3001 would have left 7000.
  EXPECT_EQ(o.m().ArchiveDir.Capacity(), 5000);
}

}  // namespace
