// Volume file names, new volumes on a medium of a given free space, and
// writes across volumes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/random_bytes.h"
#include "support/scoped_responder.h"
#include "support/temp_dir.h"
#include "zip/archiver/za_archiver_internals.h"
#include "zip/za_archiver.h"
#include "zip/za_except.h"
#include "zip/za_failure_log.h"
#include "zip/zip_builder.h"

using namespace zip;
using ziptest::FailureLog;

namespace {

// An archiver on a medium whose free space the test sets.
class MediumArchiver : public TZipArchiver {
 public:
  // Starts at 1 GiB (1 << 30), so free space limits a volume only where a test lowers it;
  // DriveFreeBytes returns it whatever the path.
  int64_t FreeBytes = 1 << 30;
  // False makes a fixed disk. The same split set opens as smSplitting on a fixed disk and as
  // smSpanning on a removable one.
  bool Removable = false;
  int64_t DriveFreeBytes(const std::string&) const override { return FreeBytes; }
  bool DriveIsRemovable(const std::string&) const override { return Removable; }
};

// One row of the naming table: input name, spanning mode, AdvancedNaming, volume index and the
// name GetVolumeFileName must leave.
struct NameCase {
  const char* file;
  TZASpanningMode mode;
  bool advanced;
  int32_t index;
  const char* expected;
};

// Splitting with advanced naming inserts _NNN before the extension, with NNN = index + 1, so index
// 0 gives data_001.zip. Classic naming replaces the extension with .Z and index + 1, so index 11
// gives .Z12. Index -1 keeps data.zip but turns setup.exe into setup.ZIP under classic naming,
// while index 0 keeps setup.exe. Spanning renames only with advanced naming, and smNone ignores
// the index.
TEST(VolumeNames, ByModeNamingAndIndex) {
  const NameCase cases[] = {
      {"/backup/data.zip", smSplitting, true, 0, "/backup/data_001.zip"},
      {"/backup/data.zip", smSplitting, true, 1, "/backup/data_002.zip"},
      {"/backup/data.zip", smSplitting, false, 0, "/backup/data.Z01"},
      {"/backup/data.zip", smSplitting, false, 11, "/backup/data.Z12"},
      {"/backup/data.zip", smSplitting, true, -1, "/backup/data.zip"},
      {"/backup/data.zip", smSplitting, false, -1, "/backup/data.zip"},
      {"/backup/data.zip", smSpanning, true, 2, "/backup/data_003.zip"},
      {"/backup/data.zip", smSpanning, false, 2, "/backup/data.zip"},
      {"/backup/data.zip", smNone, true, 3, "/backup/data.zip"},
      {"/backup/setup.exe", smSplitting, false, 0, "/backup/setup.exe"},
      {"/backup/setup.exe", smSplitting, false, -1, "/backup/setup.ZIP"},
      {"/backup/setup.exe", smSplitting, false, 1, "/backup/setup.Z02"},
      {"/backup/setup.exe", smSplitting, true, 1, "/backup/setup_002.exe"},
  };
  for (const NameCase& c : cases) {
    TZipArchiver a;
    a.SetSpanningMode(c.mode);
    a.SpanningOptions().AdvancedNaming = c.advanced;
    std::string name = c.file;
    // The name is rewritten in place. Here false is passed, while the next test passes true and
    // gets a name that depends on which files exist.
    a.GetVolumeFileName(name, c.index, false);
    // Each row's inputs go into the failure message, with the mode as a number, so a failing row
    // can be told apart.
    EXPECT_EQ(name, c.expected) << c.file << " " << int{c.mode} << " " << c.advanced << " " << c.index;
  }
}

// Only data.z01 exists, in lower case. Index 0 finds it as it is, while index 1, with no file
// present, gets the upper-case default data.Z02.
TEST(VolumeNames, LowerCaseVolumesOfOtherToolsAreFound) {
  testsupport::TempDir dir;
  testsupport::writeFile(dir / "data.z01", "");
  TZipArchiver a;
  a.SetSpanningMode(smSplitting);
  a.SpanningOptions().AdvancedNaming = false;
  std::string name = (dir / "data.zip").string();
  a.GetVolumeFileName(name, 0, true);
  EXPECT_EQ(name, (dir / "data.z01").string());
  name = (dir / "data.zip").string();
  a.GetVolumeFileName(name, 1, true);
  EXPECT_EQ(name, (dir / "data.Z02").string());
}

// A volume size, the free space DriveFreeBytes reports, and whether the first volume must be
// taken.
struct FreeCase {
  TZAVolumeSize size;
  int64_t free;
  bool accepted;
};

// With vs1_44MB, 1457664 free bytes are enough and one byte fewer is not; for vsAutoDetect the
// limit lies between 60000 and 70000. A rejected case runs as follows: blank volume 1 is requested
// and kept, OnDiskFull fires once, volume 1 is requested again and cancelled, and the opening
// throws zeVolumeCancelled.
TEST(NewVolumes, AcceptedOnlyWithRoom) {
  for (const FreeCase& c : {FreeCase{vsAutoDetect, 60000, false}, FreeCase{vsAutoDetect, 70000, true},
                            FreeCase{vs1_44MB, 1457663, false}, FreeCase{vs1_44MB, 1457664, true}}) {
    // A new directory for each case, so no volume file left by an earlier case is found.
    testsupport::TempDir dir;
    MediumArchiver a;
    a.FreeBytes = c.free;
    a.FileName = (dir / "d.zip").string();
    a.SetSpanningMode(smSpanning);
    a.SpanningOptions().VolumeSize = c.size;
    int blank = 0, full = 0;
    a.OnRequestBlankVolume = [&](TZABaseArchiver*, int32_t number, std::string&, bool& cancel) {
      EXPECT_EQ(number, 1);
      // The first request is accepted and every later one is cancelled, which ends the retry after
      // one disk-full report.
      cancel = ++blank > 1;
    };
    a.OnDiskFull = [&](TZABaseArchiver*, int32_t number, const std::string&, bool&) {
      EXPECT_EQ(number, 1);
      ++full;
    };
    if (c.accepted) {
      a.OpenArchive(kCreateMode);
      EXPECT_EQ(full, 0);
      EXPECT_TRUE(a.Active());
    } else {
      try {
        a.OpenArchive(kCreateMode);
        ADD_FAILURE() << "no volume should be accepted";
      } catch (const EZAException& e) {
        EXPECT_EQ(e.NativeError, zeVolumeCancelled);
      }
      EXPECT_EQ(full, 1);
    }
  }
}

// With no spanning mode set, opening the first volume neither calls OnRequestBlankVolume nor shows
// any question.
TEST(NewVolumes, SingleFileNeverAsks) {
  testsupport::TempDir dir;
  testsupport::ScopedResponder answers;
  TZipArchiver a;
  a.FileName = (dir / "d.zip").string();
  bool asked = false;
  a.OnRequestBlankVolume = [&](TZABaseArchiver*, int32_t, std::string&, bool&) { asked = true; };
  TZAVolumeNumberInfo info;
  info.SetFirstVolume(true);
  a.OpenArchive(kCreateMode);
  // OpenVolume is called directly once the archive is open, with info marking the first volume.
  TZAArchiverInternals::OpenVolume(a, info);
  EXPECT_FALSE(asked);
  EXPECT_TRUE(answers.asked().empty());
}

TEST(WriteToVolumes, ARecordIsNeverCutAndVolumesFollowEachOther) {
  testsupport::TempDir dir;
  MediumArchiver a;
  a.FileName = (dir / "d.zip").string();
  a.SetSpanningMode(smSplitting);
  a.SpanningOptions().VolumeSize = vsCustom;
  // Each volume holds 65536 bytes. After the 65000-byte filler, 536 bytes remain, fewer than the
  // 1000-byte record, so the record has to go whole to volume 2.
  a.SpanningOptions().SetCustomVolumeSize(65536);
  std::vector<int32_t> requested;
  // Records the number of each blank volume requested; volume 1 is asked for at opening.
  a.OnRequestBlankVolume = [&](TZABaseArchiver*, int32_t number, std::string&, bool&) { requested.push_back(number); };
  a.OpenArchive(kCreateMode);
  platform::TStream* stream = TZAArchiverInternals::ArchiveStream(a);
  const std::string filler(65000, 'f'), record(1000, 'r');
  // The filler is written with -1 as the fourth argument and the record with 0; the checks below
  // show the record landing entirely in volume 2.
  TZAArchiverInternals::WriteArchiveBuffer(a, filler.data(), static_cast<int64_t>(filler.size()), -1, stream);
  TZAArchiverInternals::WriteArchiveBuffer(a, record.data(), static_cast<int64_t>(record.size()), 0, stream);
  EXPECT_EQ(requested, (std::vector<int32_t>{1, 2}));
  // Volume 1 is left holding the filler alone, and the current volume holds exactly the 1000
  // record bytes.
  EXPECT_EQ(testsupport::readFile(dir / "d_001.zip"), filler);
  EXPECT_EQ(stream->Size(), 1000);

  // A record larger than any volume ends with the write error, not with endless volumes.
  const std::string huge(70000, 'h');
  try {
    TZAArchiverInternals::WriteArchiveBuffer(a, huge.data(), static_cast<int64_t>(huge.size()), 0, stream);
    ADD_FAILURE() << "the record cannot fit";
  } catch (const EZAException& e) {
    EXPECT_EQ(e.NativeError, zeWriteFailed);
  }
  // Two volumes were already requested, so at most two more may be asked for before the write
  // gives up.
  EXPECT_LE(requested.size(), 4u);
  a.CloseArchive();
}

TEST(CopyStreamToVolumes, StopsAtTheEndOfAShortSource) {
  TZipArchiver a;
  a.SetInMemory(true);
  a.OpenArchive(kCreateMode);
  platform::TMemoryStream source;
  source.Write("0123456789", 10);
  source.SetPosition(0);
  std::vector<std::pair<int, double>> events;
  a.OnCopyTempFileProgress = [&](TZABaseArchiver*, double p, TZAProgressPhase phase, bool&) {
    // The phase is kept as an int, so the pairs compare with int{ppStart} and int{ppEnd}.
    events.emplace_back(phase, p);
  };
  platform::TStream* stream = TZAArchiverInternals::ArchiveStream(a);
  bool cancel = false;
  // 1000 bytes are asked for but the source holds only 10; the copy stops at the source's end and
  // still reports progress from 0 to 100.
  TZAArchiverInternals::CopyStreamToVolumes(a, source, stream, 1000, cancel);
  EXPECT_EQ(stream->Size(), 10);
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.front(), std::make_pair(int{ppStart}, 0.0));
  EXPECT_EQ(events.back(), std::make_pair(int{ppEnd}, 100.0));
}

}  // namespace

namespace {

// A split archive of Info-ZIP: z.z01, z.z02, ... and z.zip.
struct SplitFixture {
  testsupport::TempDir dir;
  // zip -0 stores without compressing, so the 200000 random bytes of bruit.bin spread over several
  // 64k volumes while petit.txt stays small. Running inside src keeps directory names out of the
  // entries, and 2>&1 puts zip's messages into r.out.
  SplitFixture() {
    testsupport::writeFile(dir / "src/bruit.bin", testsupport::randomBytes(200000, 5));
    testsupport::writeFile(dir / "src/petit.txt", "petit");
    const auto r = ziptest::runCommand("cd " + ziptest::shellQuote((dir / "src").string()) +
                                       " && zip -q -0 -s 64k ../z.zip bruit.bin petit.txt 2>&1");
    EXPECT_EQ(r.status, 0) << r.out;
  }
};

TEST(SplitVolumes, MissingMiddleVolumeFailsWithoutAQuestion) {
  SplitFixture f;
  // Without z.z02 the data of bruit.bin cannot be read, but petit.txt must still be extracted.
  std::filesystem::remove(f.dir / "z.z02");
  testsupport::ScopedResponder answers;
  TZipArchiver a;
  a.FileName = (f.dir / "z.zip").string();
  a.OpenArchive(kOpenReadDenyWrite);
  a.BaseDir = (f.dir / "out").string();
  FailureLog failures;
  failures.listen(a);
  a.ExtractFiles("*.*", kAttrAnyFile, "");
  EXPECT_TRUE(answers.asked().empty());
  EXPECT_EQ(failures.codes(), (std::vector<int32_t>{zeVolumeCancelled}));  // the volume request for the data is cancelled
  EXPECT_FALSE(std::filesystem::exists(f.dir / "out/bruit.bin"));
  EXPECT_EQ(testsupport::readFile(f.dir / "out/petit.txt"), "petit");
}

// The volume before the last is missing: on a fixed disk no disk is asked
// for, the entries it holds fail with zeVolumeCancelled and the others come out.
TEST(SplitVolumes, MissingVolumeBeforeTheLastOnAFixedDisk) {
  SplitFixture f;
  std::filesystem::remove(f.dir / "z.z03");
  // Three Ok answers are ready, though the checks expect none of them to be used.
  testsupport::ScopedResponder answers({platform::MsgAnswer::Ok, platform::MsgAnswer::Ok, platform::MsgAnswer::Ok});
  MediumArchiver a;
  a.FileName = (f.dir / "z.zip").string();
  a.OpenArchive(kOpenReadDenyWrite);
  EXPECT_EQ(a.SpanningMode(), smSplitting);
  a.BaseDir = (f.dir / "out").string();
  FailureLog failures;
  failures.listen(a);
  a.ExtractFiles("*.*", kAttrAnyFile, "");
  // The message is built only on failure, when asked() is not empty, so index 0 exists there.
  EXPECT_TRUE(answers.asked().empty()) << answers.asked()[0].text.toStdString();
  EXPECT_EQ(failures.codes(), (std::vector<int32_t>{zeVolumeCancelled}));
  EXPECT_FALSE(std::filesystem::exists(f.dir / "out/bruit.bin"));
  EXPECT_EQ(testsupport::readFile(f.dir / "out/petit.txt"), "petit");

  // On removable media the same set asks for its disks.
  MediumArchiver r;
  r.Removable = true;
  r.FileName = a.FileName;
  r.OpenArchive(kOpenReadDenyWrite);
  EXPECT_EQ(r.SpanningMode(), smSpanning);
}

TEST(SplitVolumes, HandlersSeeVolumeNumbersFromOne) {
  SplitFixture f;
  TZipArchiver a;
  a.FileName = (f.dir / "z.zip").string();
  std::vector<int32_t> middle;
  int first = 0;
  a.OnRequestMiddleVolume = [&](TZABaseArchiver*, int32_t number, std::string& name, bool& cancel) {
    middle.push_back(number);
    // Only volumes present on disk are accepted; a missing name cancels the request.
    cancel = !std::filesystem::exists(name);
  };
  a.OnRequestFirstVolume = [&](TZABaseArchiver*, std::string& name, bool& cancel) {
    ++first;
    // The first volume requested is z.z01, even though FileName names z.zip.
    EXPECT_EQ(name, (f.dir / "z.z01").string());
    cancel = false;
  };
  a.OpenArchive(kOpenReadDenyWrite);
  a.BaseDir = (f.dir / "out").string();
  a.ExtractFiles("*.*", kAttrAnyFile, "");
  EXPECT_GE(first, 1);
  ASSERT_FALSE(middle.empty());
  // The first volume is number 1, so the first middle volume reported is 2.
  EXPECT_EQ(middle.front(), 2);
  EXPECT_EQ(testsupport::readFile(f.dir / "out/petit.txt"), "petit");
  EXPECT_EQ(testsupport::readFile(f.dir / "out/bruit.bin").size(), 200000u);
}

TEST(SpannedVolumes, DefaultPromptsAskForDisks) {
  testsupport::TempDir dir;
  testsupport::ScopedResponder answers({platform::MsgAnswer::Ok});
  MediumArchiver a;
  a.FileName = (dir / "d.zip").string();
  a.SetSpanningMode(smSpanning);
  a.OpenArchive(kCreateMode);
  // With no handler set, the default prompt asks one question, for blank disk 1, with Ok and
  // Cancel buttons.
  ASSERT_EQ(answers.asked().size(), 1u);
  EXPECT_EQ(answers.asked()[0].text.toStdString(), "Please insert a blank disk #1");
  EXPECT_EQ(answers.asked()[0].buttons, platform::MsgButtons::OkCancel);
  a.CloseArchive();

  // Declined: the opening ends with zeVolumeCancelled.
  testsupport::ScopedResponder declined({platform::MsgAnswer::Cancel});
  MediumArchiver b;
  b.FileName = (dir / "e.zip").string();
  b.SetSpanningMode(smSpanning);
  try {
    b.OpenArchive(kCreateMode);
    ADD_FAILURE();
  } catch (const EZAException& e) {
    EXPECT_EQ(e.NativeError, zeVolumeCancelled);
  }

  // A full disk, without a handler: the sizes are in the question.
  testsupport::ScopedResponder full({platform::MsgAnswer::Ok, platform::MsgAnswer::Cancel});
  MediumArchiver c;
  c.FreeBytes = 1000;
  c.FileName = (dir / "f.zip").string();
  c.SetSpanningMode(smSpanning);
  c.SpanningOptions().VolumeSize = vs1_44MB;
  EXPECT_ANY_THROW(c.OpenArchive(kCreateMode));
  // The first Ok accepts blank disk 1. The 1000 free bytes are fewer than the 1457664 that
  // vs1_44MB needs, so the second question is the disk-full one, and its Cancel ends the opening.
  ASSERT_EQ(full.asked().size(), 2u);
  EXPECT_EQ(full.asked()[1].text.toStdString(),
            "Disk is full. Required free space: 1457664 bytes, but available only: 1000 bytes. Clean the disk or find "
            "another blank disk");
}

}  // namespace

namespace {

// Opening a missing file on a removable drive switches to smSpanning and asks for the last disk.
// After the Ok the file is still absent, so a second question says so, and its Cancel ends in
// zeVolumeCancelled.
TEST(SpannedVolumes, MissingArchiveOnARemovableDiskAsksForTheLastDisk) {
  testsupport::TempDir dir;
  testsupport::ScopedResponder answers({platform::MsgAnswer::Ok, platform::MsgAnswer::Cancel});
  MediumArchiver a;
  a.Removable = true;
  a.FileName = (dir / "absent.zip").string();
  try {
    a.OpenArchive(kOpenReadDenyWrite);
    ADD_FAILURE();
  } catch (const EZAException& e) {
    EXPECT_EQ(e.NativeError, zeVolumeCancelled);
  }
  EXPECT_EQ(a.SpanningMode(), smSpanning);
  ASSERT_EQ(answers.asked().size(), 2u);
  EXPECT_EQ(answers.asked()[0].text.toStdString(), "Please insert the last disk");
  EXPECT_EQ(answers.asked()[1].text.toStdString(),
            "File '" + a.FileName + "' not found on inserted disk. Please insert last disk with required file");
}

}  // namespace
