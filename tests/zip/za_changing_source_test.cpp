// A source file that another process changes while the update pass reads
// it: the pass reports it as changed, keeps the entry it was to replace,
// and the next update that goes by the files' dates stores it whole, even
// when the change fell in the same two-second slot as the date on record.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/streams.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"
#include "zip/za_archive_fixture.h"
#include "zip/za_archiver.h"
#include "zip/za_except.h"
#include "zip/za_failure_log.h"
#include "zip/zip_builder.h"

using namespace zip;
using testsupport::randomBytes;
using testsupport::readFile;
using testsupport::writeFile;
using ziptest::runCommand;
using ziptest::shellQuote;

namespace fs = std::filesystem;

namespace {

// An even second: the start of a two-second slot of the DOS dates, whatever the time zone's whole minutes.
constexpr std::time_t kChanged = 1717243200;  // 2024-06-01 12:00:00 UTC
constexpr std::time_t kOld = 1577880000;      // 2020-01-01 12:00:00 UTC

void setModified(const fs::path& file, std::time_t seconds) {
  const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
}

struct Tree {
  testsupport::TempDir dir;
  fs::path src = dir / "src";
  fs::path out = dir / "out";
  std::string archive = (dir / "c.zip").string();
  std::string password;

  void setUp(TZipArchiver& a) const {
    a.FileName = archive;
    a.BaseDir = src.string();
    a.TempDir = dir.str();
    a.Password = password;
  }

  // What the archive's entries extract to.
  ziptest::Tree contents() const {
    fs::remove_all(out);
    TZipArchiver a;
    setUp(a);
    ziptest::FailureLog failures;
    failures.listen(a);
    a.OpenArchive(kOpenReadDenyWrite);
    a.BaseDir = out.string();
    a.ExtractFiles("*.*", kAttrAnyFile, "");
    a.CloseArchive();
    EXPECT_TRUE(failures.empty()) << failures.first();
    return ziptest::readTree(out);
  }
};

TEST(ChangingSource, AChangeDuringTheReadIsReportedAndTheEntryKept) {
  struct Case {
    const char* what;
    const char* password;
    // What the second process does to the file, given its quoted name.
    std::string (*change)(const std::string& file);
  };
  const std::vector<Case> cases = {
      {"100,000 bytes appended", "",
       [](const std::string& f) { return "head -c 100000 /dev/urandom >> " + f; }},
      {"100,000 bytes appended, encrypted", "secret",
       [](const std::string& f) { return "head -c 100000 /dev/urandom >> " + f; }},
      // The bytes behind the read: what is stored would be neither version.
      {"rewritten in place at its start, same size", "",
       [](const std::string& f) {
         return "dd if=/dev/urandom of=" + f + " bs=100000 count=1 conv=notrunc status=none";
       }},
      {"cut short", "", [](const std::string& f) { return "truncate -s 1000000 " + f; }},
      // The pass goes on reading the file it opened, which no longer has the name.
      {"replaced by another file under its name", "",
       [](const std::string& f) { return "head -c 2000100 /dev/urandom > " + f + ".new && mv " + f + ".new " + f; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tree t;
    t.password = c.password;
    ziptest::Tree tree;
    for (const char* name : {"a.bin", "b.bin", "c.bin"}) tree[name] = randomBytes(2000000, name[0]);
    ziptest::writeTree(t.src, tree);
    for (const auto& [name, data] : tree) setModified(t.src / name, kOld);
    {
      TZipArchiver a;
      t.setUp(a);
      a.OpenArchive(kCreateMode);
      a.BeginUpdate();
      for (const auto& [name, data] : tree) a.AddFile(name);
      a.EndUpdate();
    }
    ASSERT_EQ(ziptest::treeDiff(t.contents(), tree), "");

    const fs::path c_bin = t.src / "c.bin";
    writeFile(c_bin, randomBytes(2000100, 99));
    setModified(c_bin, kChanged);
    ziptest::FailureLog failures;
    {
      TZipArchiver a;
      t.setUp(a);
      failures.listen(a);
      bool changed = false;
      // At a quarter of the read, a second process changes the file; its
      // date stays in the slot of the one the entry is given.
      a.OnFileProgress = [&](TZABaseArchiver*, const std::string& name, double progress, TZAProcessOperation,
                             TZAProgressPhase phase, bool&) {
        if (changed || phase != ppProcess || !name.ends_with("c.bin") || progress < 26) return;
        changed = true;
        const std::string f = shellQuote(c_bin.string());
        const auto r = runCommand(c.change(f) + " && touch -d @" + std::to_string(kChanged + 1) + " " + f);
        EXPECT_EQ(r.status, 0) << r.out;
      };
      a.OpenArchive(kOpenReadWriteDenyWrite);
      a.BeginUpdate();
      a.AddItemForFile(2, "c.bin");
      a.EndUpdate();
      ASSERT_TRUE(changed);
    }
    EXPECT_EQ(failures.codes(), std::vector<int32_t>{zeCompressedSize});
    EXPECT_EQ(failures.fileNames(), std::vector<std::string>{"c.bin"});
    EXPECT_NE(failures.first().find("changed while it was read"), std::string::npos) << failures.first();
    ziptest::expectSound(t.archive, t.password);
    EXPECT_EQ(ziptest::treeDiff(t.contents(), tree), "") << "the entry it was to replace is not kept";

    // The next update takes the files newer than their entries.
    {
      TZipArchiver a;
      t.setUp(a);
      a.Options().OverwriteMode = omIfNewer;
      a.OpenArchive(kOpenReadWriteDenyWrite);
      a.BeginUpdate();
      a.SelectFiles("*.*", kAttrAnyFile, "");
      a.ProcessSelectedItems(poUpdate);
      a.EndUpdate();
    }
    tree["c.bin"] = readFile(c_bin);
    EXPECT_EQ(ziptest::treeDiff(t.contents(), tree), "") << "the next update does not store the changed file";
  }
}

}  // namespace
