// A split set created over an older archive of the same name, in a child
// killed at each system call that touches one of the volumes: whatever the
// kill hit, what opens under the archive's name is one of the two, whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/random_bytes.h"
#include "support/temp_dir.h"
#include "zip/za_archive_fixture.h"
#include "zip/za_archiver.h"
#include "zip/za_failure_log.h"
#include "zip/za_traced_calls.h"
#include "zip/zip_builder.h"

using namespace zip;
using testsupport::randomBytes;
using testsupport::readFile;
using testsupport::writeFile;
using ziptest::runCommand;
using ziptest::shellQuote;

namespace fs = std::filesystem;

namespace {

// The older archive: a split set of that volume size, or one file (0).
struct SplitOverOlderArchive {
  explicit SplitOverOlderArchive(int64_t olderVolumeSize) {
    fs::create_directories(set);
    fs::create_directories(temp);
    for (int i = 0; i < 7; ++i) older["f" + std::to_string(i) + ".bin"] = randomBytes(300000, 10 + i);
    for (int i = 0; i < 8; ++i) newer["f" + std::to_string(i) + ".bin"] = randomBytes(600000, 30 + i);
    create(older, olderVolumeSize);
    for (const auto& e : fs::directory_iterator(set)) olderFiles[e.path().filename()] = readFile(e.path());
  }

  testsupport::TempDir dir;
  fs::path set = dir / "set";
  fs::path temp = dir / "temp";
  fs::path src = dir / "src";
  std::string archive = (set / "d.zip").string();
  ziptest::Tree older, newer;
  std::map<fs::path, std::string> olderFiles;

  // The set of tree in volumes of volumeSize (one file: 0), made by the child; with call
  // and n, the child is killed at the nth call of call. The calls it made,
  // one line each, with the files they touched.
  std::string create(const ziptest::Tree& tree, int64_t volumeSize, const std::string& call = {}, int n = 0) {
    fs::remove_all(src);
    ziptest::writeTree(src, tree);
    const std::string log = (dir / "strace.log").string();
    std::string command = shellQuote(PALVREN_ZIP_CHILD) + " " + shellQuote(archive) + " " +
                          shellQuote(src.string()) + " " + shellQuote(temp.string()) + " - 0";
    for (const auto& [name, data] : tree) command += " " + shellQuote(name);
    // Opening a volume empties it: a kill may land there too.
    std::vector<std::string> calls = ziptest::kFileChangingCalls;
    calls.push_back("openat");
    const std::string split = volumeSize > 0 ? "PALVREN_ZIP_SPLIT=" + std::to_string(volumeSize) + " " : "";
    const auto r = runCommand(split + ziptest::underStrace(command, log, calls, call, n) + " 2>&1");
    if (n == 0) {
      EXPECT_EQ(r.status, 0) << command << "\n" << r.out;
    }
    return readFile(log);
  }

  // The older archive back in place, alone.
  void restoreOlderArchive() {
    fs::remove_all(set);
    fs::create_directories(set);
    for (const auto& [name, data] : olderFiles) writeFile(set / name, data);
  }

  // What the component makes of file: whether it opens, and if so what its
  // entries extract to and how many of them failed.
  struct Opened {
    bool opens = false;
    ziptest::Tree tree;
    size_t failures = 0;
    std::string firstFailure;
  };
  Opened open(const fs::path& file) const {
    Opened o;
    const fs::path out = dir / "out";
    fs::remove_all(out);
    try {
      ziptest::FailureLog failures;
      TZipArchiver a;
      a.FileName = file.string();
      failures.listen(a);
      a.OpenArchive(kOpenReadDenyWrite);
      o.opens = true;
      a.BaseDir = out.string();
      a.ExtractFiles("*.*", kAttrAnyFile, "");
      a.CloseArchive();
      o.failures = failures.size();
      o.firstFailure = failures.first();
    } catch (const std::exception&) {
      return o;
    }
    if (fs::exists(out)) o.tree = ziptest::readTree(out);
    return o;
  }
};

// The kill points of a creation: each call that touched a file of the set.
std::vector<ziptest::TracedCall> callsOnTheSet(const std::string& log, const std::string& folder) {
  std::vector<ziptest::TracedCall> points;
  for (ziptest::TracedCall& c : ziptest::tracedCalls(log))
    if (c.line.find(folder + "/d") != std::string::npos) points.push_back(std::move(c));
  return points;
}

TEST(KilledSplitCreation, OverAnOlderArchiveNothingLeftOpensWithItsDataMissing) {
  if (runCommand("strace -V >/dev/null 2>&1").status != 0) GTEST_SKIP() << "strace is not installed";
  struct Case {
    const char* what;
    int64_t olderVolumeSize;
    size_t olderFiles;
    // Whether a kill may leave nothing under the archive's name: once the
    // new set overwrote a volume of the older one, the older one is gone.
    bool mayLeaveNothing;
  };
  for (const Case& c : {Case{"an older split set", 300000, 8, true}, Case{"an older archive in one file", 0, 1, false}}) {
    SCOPED_TRACE(c.what);
    SplitOverOlderArchive t(c.olderVolumeSize);
    ASSERT_EQ(t.olderFiles.size(), c.olderFiles);
    ASSERT_EQ(t.open(t.archive).tree, t.older) << "the older archive does not read back";

    const auto points = callsOnTheSet(t.create(t.newer, 700000), t.set.string());
    ASSERT_EQ(t.open(t.archive).tree, t.newer) << "the new set does not read back";
    ASSERT_GT(points.size(), 10u);
    for (const ziptest::TracedCall& point : points) {
      SCOPED_TRACE(point.line.substr(0, 120));
      t.restoreOlderArchive();
      t.create(t.newer, 700000, point.name, point.n);
      // The new set's volumes stay where the kill left them; under the
      // archive's name stands one of the two, whole, or nothing.
      const SplitOverOlderArchive::Opened o = t.open(t.archive);
      if (!o.opens) {
        EXPECT_TRUE(c.mayLeaveNothing) << "neither archive is left under its name";
        continue;
      }
      EXPECT_EQ(o.failures, 0u) << "the archive opens with its data missing: " << o.firstFailure;
      EXPECT_TRUE(o.tree == t.older || o.tree == t.newer) << "the archive holds neither set whole";
    }
    // After the last kill, the next creation makes the new set whole.
    t.create(t.newer, 700000);
    EXPECT_EQ(t.open(t.archive).tree, t.newer);
  }
}

}  // namespace
