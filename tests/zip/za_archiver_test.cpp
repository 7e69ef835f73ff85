// The archiver's properties, open and close, its default prompts and the
// extraction rules of its options.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/dos_datetime.h"
#include "support/scoped_responder.h"
#include "support/server_process.h"
#include "support/temp_dir.h"
#include "zip/za_archiver.h"
#include "zip/za_except.h"
#include "zip/zip_builder.h"

using namespace zip;
using platform::MsgAnswer;

namespace {

namespace fs = std::filesystem;

// Returns the NativeError of an EZAException thrown by f, or 0 if nothing is thrown; other
// exceptions pass through.
int codeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EZAException& e) {
    return e.NativeError;
  }
  return 0;
}

TEST(Properties, LevelAndModeStayInStep) {
  TZipArchiver a;
  // The TZipArchiver defaults are mode 1, method 8 (deflate) and Zip64 disabled.
  EXPECT_EQ(a.CompressionMode(), 1);
  EXPECT_EQ(a.CompressionMethod(), 8);
  EXPECT_EQ(a.Zip64Mode, zmDisabled);
  a.SetCompressionLevel(clNormal);
  EXPECT_EQ(a.CompressionMode(), 6);
  a.SetCompressionMode(3);
  EXPECT_EQ(a.CompressionLevel(), clFastest);
  // Mode 0 maps to clNone and switches the method to 0, stored.
  a.SetCompressionMode(0);
  EXPECT_EQ(a.CompressionLevel(), clNone);
  EXPECT_EQ(a.CompressionMethod(), 0);
  // Mode 10 is out of range: it raises zeCompressionMode and leaves the previous mode 0 in place.
  EXPECT_EQ(codeOf([&] { a.SetCompressionMode(10); }), zeCompressionMode);
  EXPECT_EQ(a.CompressionMode(), 0);
  a.SetCurrentVersion("9.99");
  // The version cannot be set; it keeps its own value, trailing space included.
  EXPECT_EQ(a.CurrentVersion(), "2.65 ");
  TZABaseArchiver base;
  // The base archiver has different defaults: method 0xFFFF and Zip64 automatic.
  EXPECT_EQ(base.CompressionMethod(), 0xFFFF);
  EXPECT_EQ(base.Zip64Mode, zmAuto);
}

TEST(Open, ChecksComeBeforeClosing) {
  testsupport::TempDir dir;
  TZipArchiver a;
  a.Name = "ZipArchiver1";
  a.FileName = (dir / "ok.zip").string();
  a.OpenArchive(kCreateMode);
  a.CloseArchive();
  a.OpenArchive(kOpenReadDenyWrite);
  ASSERT_TRUE(a.Active());

  a.FileName = (dir / "absent.zip").string();
  // A failed open keeps the archive that was open before it.
  try {
    a.OpenArchive(kOpenReadDenyWrite);
    ADD_FAILURE();
  } catch (const EZAException& e) {
    EXPECT_EQ(e.NativeError, zeArchiveNotFound);
    // The message starts with the component Name, quotes FileName and gives the native error as
    // five zero-padded digits.
    EXPECT_EQ(std::string(e.what()), "ZipArchiver1: File \"" + a.FileName + "\" not found - Native error: 00012");
  }
  EXPECT_TRUE(a.Active()) << "the archive open before stays open";
  a.FileName = dir.str() + "/";
  // A name ending in '/' has no file part and is refused with zeOpenNoName before anything is
  // closed.
  EXPECT_EQ(codeOf([&] { a.OpenArchive(kOpenReadDenyWrite); }), zeOpenNoName);
  EXPECT_TRUE(a.Active());
  // Changing the spanning mode while the archive is active throws logic_error.
  EXPECT_THROW(a.SetSpanningMode(smSplitting), std::logic_error);
}

TEST(Open, InMemoryIsCreatedOnly) {
  testsupport::TempDir dir;
  TZipArchiver a;
  a.SetInMemory(true);
  a.FileName = (dir / "absent.zip").string();
  // In memory, opening for reading fails either way: an absent file gives zeArchiveNotFound, a
  // present one zeNotInMemoryOnly.
  EXPECT_EQ(codeOf([&] { a.OpenArchive(kOpenReadDenyWrite); }), zeArchiveNotFound);
  testsupport::writeFile(dir / "present.zip", "");
  a.FileName = (dir / "present.zip").string();
  EXPECT_EQ(codeOf([&] { a.OpenArchive(kOpenReadDenyWrite); }), zeNotInMemoryOnly);
  a.FileName.clear();
  // Creating in memory needs no file name.
  a.OpenArchive(kCreateMode);
  EXPECT_TRUE(a.Active());
  // Back to a file: an empty name is refused, the archive stays in memory.
  EXPECT_EQ(codeOf([&] { a.SetInMemory(false); }), zeInMemoryNoName);
  EXPECT_TRUE(a.InMemory());
  a.FileName = (dir / "copie.zip").string();
  // Once a name is set, leaving memory mode keeps the archive active.
  a.SetInMemory(false);
  EXPECT_FALSE(a.InMemory());
  EXPECT_TRUE(a.Active());
}

TEST(Open, ClosedArchiveRefusesOperations) {
  TZipArchiver a;
  // An archive that was never opened refuses extraction with zeNotActive; closing it afterwards
  // does not throw.
  EXPECT_EQ(codeOf([&] { a.ExtractFiles("*.*", kAttrAnyFile, ""); }), zeNotActive);
  a.CloseArchive();
  bool opened = false;
  // AfterOpen fires for an in-memory create as well.
  a.AfterOpen = [&](TZABaseArchiver*) { opened = true; };
  a.SetInMemory(true);
  a.OpenArchive(kCreateMode);
  EXPECT_TRUE(opened);
}

// One archive with a folder, files in it, and a read-only file.
struct Fixture {
  testsupport::TempDir dir;
  fs::path base = dir / "base";
  std::string archive = (dir / "a.zip").string();
  // The entries cover a folder entry, two files named un.txt in different folders, a read-only
  // file, a name with and without an extension, and a lowercase ".doc". The base starts empty.
  Fixture() {
    ziptest::ZipBuilder b;
    b.addStored("dossier/", "").externalAttributes = kAttrFolder;
    b.addStored("dossier/un.txt", "un");
    b.addStored("autre/un.txt", "un bis");
    b.addStored("lecture.txt", "seule").externalAttributes = kAttrArchive | kAttrReadOnly;
    b.addStored("SANSEXT", "sans extension");
    b.addStored("SANSEXT.DOC", "avec extension");
    b.addStored("note.doc", "minuscule");
    testsupport::writeFile(archive, b.build());
    fs::create_directories(base);
  }
  void open(TZipArchiver& a) {
    a.FileName = archive;
    a.OpenArchive(kOpenReadDenyWrite);
    // BaseDir is set after OpenArchive, the order every test here uses.
    a.BaseDir = base.string();
  }
};

TEST(Extract, FoldersDatesAndAttributes) {
  Fixture f;
  TZipArchiver a;
  f.open(a);
  a.ExtractFiles("*.*", kAttrAnyFile, "");
  EXPECT_TRUE(fs::is_directory(f.base / "dossier"));
  EXPECT_EQ(testsupport::readFile(f.base / "dossier/un.txt"), "un");
  struct stat st {};
  ASSERT_EQ(::stat((f.base / "dossier/un.txt").c_str(), &st), 0);
  // The extracted file takes the modification time stored in the entry.
  EXPECT_EQ(platform::dosDateTimeFromTime(st.st_mtime), platform::makeDosDateTime(0x5D8A, 0x4A3D));
  ASSERT_EQ(::stat((f.base / "lecture.txt").c_str(), &st), 0);
  // Mask 0222 covers every write bit, so none may be set.
  EXPECT_EQ(st.st_mode & 0222, 0u) << "read-only as stored";

  // Extracted again with the defaults: the read-only file is replaced, read-only again.
  a.ExtractFiles("lecture.txt", kAttrAnyFile, "");
  // With the default options, the read-only file from the first pass is replaced without
  // complaint.
  EXPECT_EQ(testsupport::readFile(f.base / "lecture.txt"), "seule");
}

TEST(Extract, PermissionsFromTheEntryOrTheReplacedFile) {
  struct Row {
    const char* label;
    uint16_t madeBy;
    uint32_t attributes;
    int existingMode;  // -1: no file before
    unsigned expectedMode;
  };
  // The umask is fixed at 022 so the expected modes do not depend on the environment; the old mask
  // is restored after the loop.
  const mode_t mask = ::umask(022);
  // The 0x031E rows mark a Unix origin (high byte 3), so the mode comes from the high 16 bits of
  // the attributes. The madeBy 20 rows carry only DOS flags. A new file then gets 0644 under the
  // umask, or 0444 when read-only. A replaced file keeps its execute bits: read-only over 0755
  // gives 0555, and writable over 0444 gives 0644.
  for (const Row& r : {Row{"unix_executable", 0x031E, (0100755u << 16) | kAttrArchive, -1, 0755},
                       Row{"unix_private", 0x031E, (0100600u << 16), 0644, 0600}, Row{"dos_new", 20, kAttrArchive, -1, 0644},
                       Row{"dos_read_only_new", 20, kAttrArchive | kAttrReadOnly, -1, 0444}, Row{"dos_keeps_executable", 20, kAttrArchive, 0755, 0755},
                       Row{"dos_read_only_over_executable", 20, kAttrArchive | kAttrReadOnly, 0755, 0555},
                       Row{"dos_writable_over_read_only", 20, kAttrArchive, 0444, 0644}}) {
    SCOPED_TRACE(r.label);
    testsupport::TempDir dir;
    ziptest::ZipBuilder b;
    ziptest::ZipEntry& e = b.addStored("PalvrenFtp", "programme");
    e.versionMadeBy = r.madeBy;
    e.externalAttributes = r.attributes;
    testsupport::writeFile(dir / "a.zip", b.build());
    fs::create_directories(dir / "base");
    if (r.existingMode >= 0) {
      testsupport::writeFile(dir / "base/PalvrenFtp", "ancien");
      ::chmod((dir / "base/PalvrenFtp").c_str(), static_cast<mode_t>(r.existingMode));
    }
    TZipArchiver a;
    a.FileName = (dir / "a.zip").string();
    a.OpenArchive(kOpenReadDenyWrite);
    a.BaseDir = (dir / "base").string();
    a.ExtractFiles("*.*", kAttrAnyFile, "");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "base/PalvrenFtp").c_str(), &st), 0);
    // 07777 keeps the permission and special bits and drops the file type.
    EXPECT_EQ(st.st_mode & 07777, r.expectedMode);
    EXPECT_EQ(testsupport::readFile(dir / "base/PalvrenFtp"), "programme");
  }
  ::umask(mask);
}

TEST(Extract, MasksSelect) {
  struct Row {
    const char* mask;
    std::vector<std::string> extracted;
  };
  for (const Row& r : {Row{"SANSEXT.", {"SANSEXT"}}, Row{"*.DOC", {"SANSEXT.DOC", "note.doc"}},
                       Row{"un.txt", {"autre/un.txt", "dossier/un.txt"}}, Row{"dossier/*", {"dossier/un.txt"}}}) {
    Fixture f;
    TZipArchiver a;
    f.open(a);
    a.ExtractFiles(r.mask, kAttrAnyFile, "");
    std::vector<std::string> got;
    for (const auto& e : fs::recursive_directory_iterator(f.base))
      if (e.is_regular_file()) got.push_back(fs::relative(e.path(), f.base).string());
    // Directory iteration order is unspecified, so the names are sorted before comparing; folders
    // are never collected.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, r.extracted) << r.mask;
  }
}

TEST(Extract, OverwriteRules) {
  struct Row {
    const char* label;
    TZAOverwriteMode mode;
    bool replaceReadOnly;
    bool readOnly;
    int32_t existingMinusEntry;  // the existing file's age against the entry's, in seconds
    bool replaced;
  };
  // existingMinusEntry of -3600 makes the file an hour older than the entry. omIfNewer replaces
  // only when the entry is newer, and omIfOlder only when the entry is older, so equal times keep
  // the old file under both. A read-only file survives omAlways unless ReplaceReadOnly is set.
  for (const Row& r :
       {Row{"always", omAlways, true, false, 0, true}, Row{"never", omNever, true, false, 0, false},
        Row{"if_newer_equal", omIfNewer, true, false, 0, false},
        Row{"if_newer_older_file", omIfNewer, true, false, -3600, true},
        Row{"if_older_newer_file", omIfOlder, true, false, 3600, true},
        Row{"if_older_equal", omIfOlder, true, false, 0, false}, Row{"read_only_kept", omAlways, false, true, 0, false},
        Row{"read_only_replaced", omAlways, true, true, 0, true}}) {
    SCOPED_TRACE(r.label);
    Fixture f;
    const fs::path target = f.base / "note.doc";
    testsupport::writeFile(target, "ancien");
    const std::time_t entry = platform::timeFromDosDateTime(platform::makeDosDateTime(0x5D8A, 0x4A3D));
    // Access and modification times are both set to the same shifted entry time.
    const struct timespec times[2] = {{entry + r.existingMinusEntry, 0}, {entry + r.existingMinusEntry, 0}};
    ::utimensat(AT_FDCWD, target.c_str(), times, 0);
    if (r.readOnly) ::chmod(target.c_str(), 0444);
    TZipArchiver a;
    a.Options().OverwriteMode = r.mode;
    a.Options().ReplaceReadOnly = r.replaceReadOnly;
    f.open(a);
    std::vector<TZAProgressPhase> phases;
    a.OnFileProgress = [&](TZABaseArchiver*, const std::string&, double, TZAProcessOperation, TZAProgressPhase p,
                           bool&) { phases.push_back(p); };
    a.ExtractFiles("note.doc", kAttrAnyFile, "");
    EXPECT_EQ(testsupport::readFile(target), r.replaced ? "minuscule" : "ancien");
    // A file whose content is kept still gets a progress run from ppStart to ppEnd.
    EXPECT_EQ(phases.front(), ppStart);
    EXPECT_EQ(phases.back(), ppEnd);
  }
}

TEST(Extract, WithoutFoldersEverythingLandsInTheBase) {
  Fixture f;
  TZipArchiver a;
  // With CreateDirs off, folder parts are dropped, so "dossier/un.txt" and "autre/un.txt" both
  // land on base/un.txt.
  a.Options().CreateDirs = false;
  f.open(a);
  a.ExtractFiles("*.*", kAttrAnyFile, "");
  EXPECT_EQ(testsupport::readFile(f.base / "un.txt"), "un bis") << "the later entry of the same name wins";
  EXPECT_FALSE(fs::exists(f.base / "dossier"));
}

TEST(Extract, CancelAndDeclineWriteNothingAndRaiseNothing) {
  // Cancelling either at the start or in the middle of copying "dossier/un.txt" leaves no such
  // file and stops the run before the later entries. It throws nothing and still reports the
  // overall end exactly once.
  for (const TZAProgressPhase at : {ppStart, ppProcess}) {
    Fixture f;
    TZipArchiver a;
    f.open(a);
    int ends = 0;
    a.OnFileProgress = [&](TZABaseArchiver*, const std::string& name, double, TZAProcessOperation, TZAProgressPhase p,
                           bool& cancel) {
      if (name == "dossier/un.txt" && p == at) cancel = true;
    };
    a.OnOverallProgress = [&](TZABaseArchiver*, double, TZAProcessOperation, TZAProgressPhase p, bool&) {
      ends += p == ppEnd;
    };
    a.ExtractFiles("*.*", kAttrAnyFile, "");
    EXPECT_FALSE(fs::exists(f.base / "dossier/un.txt"));
    EXPECT_FALSE(fs::exists(f.base / "lecture.txt")) << "the run stopped";
    EXPECT_EQ(ends, 1);
  }
  Fixture f;
  TZipArchiver a;
  f.open(a);
  std::vector<std::string> progressed;
  // Declining a file through OnConfirmProcessFile skips it before any file progress is reported
  // for it.
  a.OnConfirmProcessFile = [](TZABaseArchiver*, const std::string& name, TZAProcessOperation, bool& confirm) {
    confirm = name != "note.doc";
  };
  a.OnFileProgress = [&](TZABaseArchiver*, const std::string& name, double, TZAProcessOperation, TZAProgressPhase,
                         bool&) { progressed.push_back(name); };
  a.ExtractFiles("*.*", kAttrAnyFile, "");
  EXPECT_FALSE(fs::exists(f.base / "note.doc"));
  EXPECT_EQ(std::count(progressed.begin(), progressed.end(), "note.doc"), 0);
}

TEST(Extract, EmptyArchiveGivesOnlyTheOverallEvents) {
  testsupport::TempDir dir;
  TZipArchiver a;
  a.FileName = (dir / "vide.zip").string();
  a.OpenArchive(kCreateMode);
  a.CloseArchive();
  a.OpenArchive(kOpenReadDenyWrite);
  std::vector<std::pair<double, TZAProgressPhase>> overall;
  a.OnOverallProgress = [&](TZABaseArchiver*, double p, TZAProcessOperation, TZAProgressPhase ph, bool&) {
    overall.emplace_back(p, ph);
  };
  a.ExtractFiles("*.*", kAttrAnyFile, "");
  // With no entries, overall progress reports only 0 at start and 100 at end.
  EXPECT_EQ(overall, (std::vector<std::pair<double, TZAProgressPhase>>{{0, ppStart}, {100, ppEnd}}));
}

TEST(Prompts, OverwriteAnswersForAll) {
  struct Row {
    MsgAnswer answer;
    bool replaced;
    TZAOverwriteMode after;
  };
  // Two existing files conflict, SANSEXT first. The for-all answers change OverwriteMode, so the
  // second conflict is never asked; a closed prompt counts as no and asks again.
  for (const Row& r : {Row{MsgAnswer::Yes, true, omPrompt}, Row{MsgAnswer::No, false, omPrompt},
                       Row{MsgAnswer::YesToAll, true, omAlways}, Row{MsgAnswer::NoToAll, false, omNever},
                       Row{MsgAnswer::Closed, false, omPrompt}}) {
    Fixture f;
    testsupport::writeFile(f.base / "note.doc", "ancien");
    testsupport::writeFile(f.base / "SANSEXT", "ancien");
    testsupport::ScopedResponder answers({r.answer, r.answer});
    TZipArchiver a;
    a.Options().OverwriteMode = omPrompt;
    f.open(a);
    a.ExtractFiles("*.*", kAttrAnyFile, "");
    const bool askedTwice = answers.asked().size() == 2;
    EXPECT_EQ(askedTwice, r.after == omPrompt);
    const std::string expectedText = "Overwrite file \"" + (f.base / "SANSEXT").string() + "\" with \"SANSEXT\"";
    EXPECT_EQ(answers.asked().front().text.toStdString(), expectedText);
    EXPECT_EQ(testsupport::readFile(f.base / "note.doc"), r.replaced ? "minuscule" : "ancien");
    EXPECT_EQ(a.Options().OverwriteMode, r.after);
  }
}

TEST(Prompts, FailureAbortRetryIgnore) {
  struct Row {
    std::vector<MsgAnswer> answers;
    bool laterEntryExtracted;
    size_t questions;
  };
  // Ignore continues to the later entries, while Abort and a closed prompt stop the run. Retry
  // fails again and asks a second time.
  for (const Row& r : {Row{{MsgAnswer::Ignore}, true, 1}, Row{{MsgAnswer::Abort}, false, 1},
                       Row{{MsgAnswer::Closed}, false, 1}, Row{{MsgAnswer::Retry, MsgAnswer::Ignore}, true, 2}}) {
    Fixture f;
    // A folder holding a file sits where lecture.txt goes, so creating that file fails on every
    // attempt.
    fs::create_directories(f.base / "lecture.txt");  // a folder in the file's place: it cannot be created
    testsupport::writeFile(f.base / "lecture.txt/garde", "");
    testsupport::ScopedResponder answers(r.answers);
    TZipArchiver a;
    f.open(a);
    a.ExtractFiles("*.*", kAttrAnyFile, "");
    ASSERT_EQ(answers.asked().size(), r.questions);
    EXPECT_NE(answers.asked().front().text.toStdString().find(
                  "Cannot create file \"" + (f.base / "lecture.txt").string() +
                  "\" - Native error: 00019. File processing error, possibly disk is full"),
              std::string::npos)
        << answers.asked().front().text.toStdString();
    EXPECT_EQ(fs::exists(f.base / "note.doc"), r.laterEntryExtracted);
  }
}

TEST(Prompts, PasswordAskedUntilItFitsOrSkipped) {
  testsupport::TempDir dir;
  // A fixed archive: a fresh one has a random encryption header that "faux" passes once in 256.
  std::filesystem::copy_file(std::filesystem::path(testsupport::fixturesDir()) / "zip/zipcrypto-juste.zip",
                             dir / "s.zip");
  // A wrong password prompts again, and the right one is kept in Password. With no inputs, the
  // single prompt goes unanswered and the entry is skipped.
  for (const bool give : {true, false}) {
    testsupport::ScopedResponder answers;
    if (give) answers.setInputs({"faux", "juste"});
    TZipArchiver a;
    a.FileName = (dir / "s.zip").string();
    a.OpenArchive(kOpenReadDenyWrite);
    a.BaseDir = (dir / (give ? "out1" : "out2")).string();
    a.ExtractFiles("*.*", kAttrAnyFile, "");
    EXPECT_EQ(answers.asked().size(), give ? 2u : 1u);
    EXPECT_EQ(answers.asked().front().text.toStdString(), "Enter password: ");
    EXPECT_EQ(answers.asked().front().caption.toStdString(), "Password for \"secret.txt\"");
    EXPECT_EQ(fs::exists(dir / (give ? "out1" : "out2") / "secret.txt"), give);
    EXPECT_EQ(a.Password, give ? "juste" : "");
  }
}

}  // namespace

namespace {

TEST(Search, RecordsAttributesAndFolders) {
  testsupport::TempDir dir;
  ziptest::ZipBuilder b;
  b.addStored("dossier/", "").externalAttributes = kAttrFolder;
  ziptest::ZipEntry& packed = b.addStored("dossier/texte.txt", "");
  packed.plain = std::string(4000, 't');
  packed.data = ziptest::rawDeflate(packed.plain);
  packed.method = 8;
  packed.comment = "note";
  // Saving is computed from the deflated size: deflated data of 20 bytes would give (1 - 20/4000)
  // * 100 = 99.5.
  const double saved = (1.0 - static_cast<double>(packed.data.size()) / 4000) * 100;
  ziptest::ZipEntry& grown = b.addStored("cache.bin", "x");
  grown.externalAttributes = kAttrArchive | kAttrHidden;
  // Flags bit 0 marks the entry encrypted; its stored size of 5 is more than the 1 byte it holds,
  // a negative saving.
  grown.compressedSize = 5;         // larger than the data it stands for
  grown.flags = 1;
  testsupport::writeFile(dir / "a.zip", b.build());
  TZipArchiver a;
  a.FileName = (dir / "a.zip").string();
  a.OpenArchive(kOpenReadDenyWrite);

  TZAArchiveItem it;
  ASSERT_TRUE(a.FindFirst("*.*", it, 0x3F, ""));
  // FileName holds only the last part of the name and StoredFolder the folder prefix; the folder
  // entry reports a saving of 100.
  EXPECT_EQ(it.FileName, "dossier");
  EXPECT_EQ(it.StoredFolder, "");
  EXPECT_EQ(it.SavedPercent, 100);
  ASSERT_TRUE(a.FindNext(it));
  EXPECT_EQ(it.FileName, "texte.txt");
  EXPECT_EQ(it.StoredFolder, "dossier/");
  EXPECT_EQ(it.UncompressedSize, 4000);
  EXPECT_NEAR(it.SavedPercent, saved, 1e-9);
  EXPECT_EQ(it.Comment, "note");
  ASSERT_TRUE(a.FindNext(it));
  EXPECT_EQ(it.FileName, "cache.bin");
  EXPECT_TRUE(it.Encrypted);
  EXPECT_EQ(it.SavedPercent, 0) << "a negative saving reads as 0";
  EXPECT_FALSE(a.FindNext(it));

  struct Row {
    const char* mask;
    int32_t attr;
    bool recurse;
    std::vector<std::string> found;
  };
  // A mask with no folder finds nothing in a folder when not recursing. A backslash folder mask
  // matches "dossier/", and so does one with a drive prefix and upper case when recursing.
  for (const Row& r :
       {Row{"*.*", kAttrArchive, true, {"dossier/texte.txt"}}, Row{"*.*", kAttrFolder, true, {"dossier/", "dossier/texte.txt"}},
        Row{"*.*", kAttrHidden, true, {"dossier/texte.txt", "cache.bin"}}, Row{"*.txt", 0x3F, false, {}},
        Row{"dossier\\*.txt", 0x3F, false, {"dossier/texte.txt"}},
        Row{"C:\\dossier\\*.TXT", 0x3F, true, {"dossier/texte.txt"}}}) {
    // Recurse is an option read by the search, so it is set before each FindFirst.
    a.Options().Recurse = r.recurse;
    std::vector<std::string> found;
    TZAArchiveItem s;
    for (bool ok = a.FindFirst(r.mask, s, r.attr, ""); ok; ok = a.FindNext(s))
      found.push_back(a.Entry(s.Index).FileName());
    EXPECT_EQ(found, r.found) << r.mask << " " << r.attr << " " << r.recurse;
  }
}

}  // namespace
