/*
 * Tests ArchiveWriter on real files in a temporary folder, then checks the archive with unzip,
 * 7-Zip and Python's zipfile reader. Each test follows the writer's call order: open, then find,
 * add and remove, then save or close. The helpers build files with fixed modification times so
 * that fileDate and entryDate can be compared exactly from one run to the next. Several tests use
 * the writer's events, which run during save, to change, remove or lock files mid-save and to call
 * back into the writer. Other tests check what is left on disk afterwards: the inode, the mode,
 * the bytes and any stray temporary file.
 */
#include "backup/archive_writer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "archive_check.h"
#include "backup/stored_name.h"
#include "support/python_zip.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"

using namespace backup;

namespace {

using archivecheck::crcOf;
using archivecheck::sevenZipTest;
using archivecheck::unzipTest;
using testsupport::randomBytes;
using testsupport::readFile;
using testsupport::readEntryWithPython;
using testsupport::readWithPython;
using testsupport::TempDir;
using testsupport::writeFile;

// Compressible content of exactly n bytes, built by repeating one sentence and cutting it to size.
// n counts bytes, so the cut may split a multibyte character; that is harmless because the content
// is only compared as bytes.
std::string text(std::size_t n) {
  std::string s;
  while (s.size() < n) s += "Sauvegarde quotidienne du poste, ligne de journal répétée. ";
  s.resize(n);
  return s;
}

// Sets both the access time and the modification time to t, in whole seconds, so the writer sees a
// known file date.
void setMtime(const std::filesystem::path& p, std::time_t t) {
  struct timeval tv[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(utimes(p.c_str(), tv), 0);
}

// Formats a packed DOS date-time the way the Python reader reports it. The date holds the years
// since 1980 in bits 9 and up, the month in bits 5–8 and the day in bits 0–4. The time holds the
// hour in bits 11 and up, the minute in bits 5–10 and half the seconds in bits 0–4. For example, a
// date part of 0x21 (binary 1 00001) gives 1980-01-01.
std::string dosText(platform::DosDateTime d) {
  const unsigned date = platform::dosDatePart(d), time = platform::dosTimePart(d);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", 1980 + (date >> 9), (date >> 5) & 15, date & 31,
                time >> 11, (time >> 5) & 63, (time & 31) * 2);
  return buf;
}

// The struct is zero-initialised and stat's result is not checked, so a missing path yields
// all-zero fields.
struct stat statOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st;
}

// Sorted names, so a test can compare the folder's listing with a fixed list and catch any
// temporary file left behind.
std::vector<std::string> filesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// One run of the writer the way the backup run drives it: changed files replace their entry.
void update(ArchiveWriter& w, const std::vector<std::string>& files) {
  // Replaces an entry when the file's date differs in either direction, so a file set back to an
  // older time is also stored again.
  for (const auto& f : files) {
    // find returns a negative index when no entry has that stored name.
    const auto index = w.find(StoredArchiveName(f));
    if (index < 0) {
      w.add(f);
    } else if (!w.addedInRun(index) && ArchiveWriter::fileDate(f) != w.entryDate(index)) {
      w.remove(StoredArchiveName(f));
      w.add(f);
    }
  }
}

class ArchiveWriterTest : public ::testing::Test {
 protected:
  // The fixed default time makes two runs over unchanged files see equal dates.
  std::string file(const std::string& rel, const std::string& content, std::time_t mtime = 1700000000) {
    const auto p = dir / rel;
    writeFile(p, content);
    setMtime(p, mtime);
    return p.string();
  }
  std::string name(const std::string& path) { return StoredArchiveName(path); }
  // A fresh writer for each run, as the backup does; the password is set before open, so it
  // applies to every entry this run adds.
  void runOnce(const std::vector<std::string>& files, const std::string& password = "") {
    ArchiveWriter w;
    w.setPassword(password);
    w.open(archive);
    update(w, files);
    w.save();
  }

  TempDir dir;
  // The archive lives in the same folder as the files, so it shows up in filesIn and can be
  // offered to add.
  std::string archive = (dir / "palvrenftp.zip").string();
};

TEST_F(ArchiveWriterTest, WritesEntriesThatOtherToolsReadBack) {
  // Large repeated text compresses, so it is expected to be deflated (method 8). Random bytes do
  // not shrink, and neither do a one-byte file or a small random one, so these are expected to be
  // stored (method 0).
  const std::string big = text(3 << 20), noise = randomBytes(3 << 20, 1), small = randomBytes(300, 2);
  const std::vector<std::string> files = {file("docs/lettre.txt", big), file("photos/été.jpg", noise),
                                          file("bruit.bin", small), file("vide/un.txt", "x")};
  runOnce(files);

  EXPECT_EQ(unzipTest(archive), 0);
  EXPECT_EQ(sevenZipTest(archive), 0);
  const auto entries = readWithPython(archive);
  ASSERT_EQ(entries.size(), 4u);
  const struct {
    std::string path, content;
    int method;
  } expected[] = {{files[0], big, 8}, {files[1], noise, 0}, {files[2], small, 0}, {files[3], "x", 0}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.path);
    ASSERT_EQ(entries.count(name(e.path)), 1u);
    const auto& entry = entries.at(name(e.path));
    EXPECT_EQ(entry.size, e.content.size());
    EXPECT_EQ(entry.crc, crcOf(e.content));
    EXPECT_EQ(entry.method, e.method);
    EXPECT_FALSE(entry.encrypted);
    EXPECT_EQ(entry.date, dosText(ArchiveWriter::fileDate(e.path)));
  }
  // An absolute path loses its leading "/" in the stored name, so the name starts with the folder
  // path's second character.
  EXPECT_EQ(name(files[0]).front(), dir.str()[1]);  // no leading "/"
}

TEST_F(ArchiveWriterTest, UnchangedRunFindsEqualDatesAndLeavesTheFileAlone) {
  const std::vector<std::string> files = {file("a.txt", text(5000)),
                                          file("b/c.bin", randomBytes(70000, 3), 1700000001)};
  // The second file's date differs by one second; the check below then confirms that each entry
  // keeps its own date.
  runOnce(files);
  const struct stat before = statOf(archive);
  const std::string bytes = readFile(archive);

  ArchiveWriter w;
  int itemEvents = 0;
  w.OnArchiveItemProgress = [&](const std::string&, int) { ++itemEvents; };
  w.open(archive);
  for (const auto& f : files) {
    const auto index = w.find(name(f));
    ASSERT_GE(index, 0);
    EXPECT_EQ(w.entryDate(index), ArchiveWriter::fileDate(f));
  }
  w.save();

  const struct stat after = statOf(archive);
  // The same inode and nanosecond mtime show that a save with nothing to do neither rewrote nor
  // replaced the file.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(readFile(archive), bytes);
  EXPECT_EQ(itemEvents, 0);  // no file content read
}

TEST_F(ArchiveWriterTest, OlderAndNewerFilesReplaceTheirEntriesOthersAreKept) {
  const auto keep = file("garde.txt", "inchangé");
  const auto older = file("ancien.txt", "v1");
  const auto newer = file("nouveau.txt", "v1");
  const auto gone = file("disparu.txt", "reste dans l'archive");
  runOnce({keep, older, newer, gone});

  writeFile(older, "version 2 plus ancienne");
  // A time earlier than the stored entry's: an older date must still count as a change.
  setMtime(older, 1600000000);
  writeFile(newer, "version 2 plus récente");
  setMtime(newer, 1800000000);
  // The file is gone from disk and is not reported in the second run, yet its entry is expected to
  // stay.
  std::filesystem::remove(gone);
  runOnce({keep, older, newer});

  EXPECT_EQ(unzipTest(archive), 0);
  const auto entries = readWithPython(archive);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries.at(name(older)).crc, crcOf("version 2 plus ancienne"));
  EXPECT_EQ(entries.at(name(older)).date, dosText(ArchiveWriter::fileDate(older)));
  EXPECT_EQ(entries.at(name(newer)).crc, crcOf("version 2 plus récente"));
  EXPECT_EQ(entries.at(name(keep)).crc, crcOf("inchangé"));
  EXPECT_EQ(entries.at(name(gone)).crc, crcOf("reste dans l'archive"));
}

TEST_F(ArchiveWriterTest, AddingANameThatIsThereAddsNothing) {
  const auto a = file("a.txt", "premier", 1700000000);
  runOnce({a});
  writeFile(a, "second contenu");
  setMtime(a, 1700000100);

  ArchiveWriter w;
  w.open(archive);
  // The name is already in the archive, so add is expected to leave the old content, even though
  // the file on disk has a newer date and new bytes.
  w.add(a);  // the entry is there and not marked for removal
  const auto b = file("b.txt", "bbb");
  w.add(b);
  w.add(b);  // a second report of a file added in this run
  const auto index = w.find(name(b));
  ASSERT_GE(index, 0);
  EXPECT_TRUE(w.addedInRun(index));
  EXPECT_EQ(w.entryDate(index), ArchiveWriter::fileDate(b));
  // An entry read from the opened archive is not marked as added in this run.
  EXPECT_FALSE(w.addedInRun(w.find(name(a))));
  w.save();

  const auto entries = readWithPython(archive);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries.at(name(a)).crc, crcOf("premier"));
  EXPECT_EQ(entries.at(name(b)).crc, crcOf("bbb"));
}

TEST_F(ArchiveWriterTest, AFileThatCannotBeOpenedAtAddRaisesAndKeepsTheOldEntry) {
  const auto a = file("a.txt", "ancien");
  runOnce({a});
  std::filesystem::remove(a);

  ArchiveWriter w;
  w.open(archive);
  // Removes the entry first, as update does before re-adding a changed file.
  w.remove(name(a));
  EXPECT_EQ(w.find(name(a)), -1);
  try {
    w.add(a);
    FAIL() << "no error";
  } catch (const platform::EFOpenError& e) {
    EXPECT_NE(std::string(e.what()).find("Impossible d'ouvrir le fichier \"" + a + "\""), std::string::npos);
  }
  // The failed add brings the removed entry back, so the old copy survives the save.
  EXPECT_GE(w.find(name(a)), 0);
  // A missing parent folder and a directory both fail the same way as a missing file.
  EXPECT_THROW(w.add((dir / "sous").string() + "/absent.txt"), platform::EFOpenError);
  std::filesystem::create_directories(dir / "dossier");
  EXPECT_THROW(w.add((dir / "dossier").string()), platform::EFOpenError);
  w.save();
  EXPECT_EQ(readWithPython(archive).at(name(a)).crc, crcOf("ancien"));
}

// A file may vanish or turn unreadable after the walk: before the save starts, or while the
// save writes the files before it.
TEST_F(ArchiveWriterTest, AFileUnreadableDuringTheSaveIsLeftOutAndReported) {
  const auto replaced = file("remplace.txt", "ancienne version");
  const auto kept = file("garde.txt", "garde");
  runOnce({replaced, kept});

  writeFile(replaced, "nouvelle version");
  setMtime(replaced, 1700000500);
  const auto good = file("bon.txt", text(100000));
  const auto fresh = file("nouveau.txt", "nouveau");
  const auto becomesDir = file("dossier.txt", "devient un dossier");
  const auto goneEarly = file("parti.txt", "parti avant");

  ArchiveWriter w;
  std::vector<std::string> skipped;
  w.OnFileSkipped = [&](const platform::EFOpenError& e) { skipped.push_back(e.what()); };
  bool struck = false;
  // Strikes while the first file, good, is being read; the later files are read afterwards and are
  // found missing or turned into a directory.
  w.OnArchiveItemProgress = [&](const std::string& item, int) {
    if (struck || item != name(good)) return;
    struck = true;
    std::filesystem::remove(replaced);
    std::filesystem::remove(fresh);
    std::filesystem::remove(becomesDir);
    std::filesystem::create_directory(becomesDir);
  };
  w.open(archive);
  update(w, {good, replaced, kept, fresh, becomesDir, goneEarly});
  // Removed after update but before save, so the failure only appears when save opens it.
  std::filesystem::remove(goneEarly);
  w.save();

  ASSERT_TRUE(struck);
  ASSERT_EQ(skipped.size(), 4u);
  for (const auto& path : {replaced, fresh, becomesDir, goneEarly}) {
    bool named = false;
    // The message must start with the prefix, not merely contain it.
    for (const auto& message : skipped) named |= message.find("Impossible d'ouvrir le fichier \"" + path + "\"") == 0;
    EXPECT_TRUE(named) << path;
  }
  EXPECT_EQ(unzipTest(archive), 0);
  const auto entries = readWithPython(archive);
  ASSERT_EQ(entries.size(), 3u);
  // The replacement failed, so the entry from the first run is kept. fresh, becomesDir and
  // goneEarly had no older entry, which leaves three entries.
  EXPECT_EQ(entries.at(name(replaced)).crc, crcOf("ancienne version"));
  EXPECT_EQ(entries.at(name(kept)).crc, crcOf("garde"));
  EXPECT_EQ(entries.at(name(good)).crc, crcOf(text(100000)));
  // No temporary file left behind by the writes given up.
  EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"bon.txt", "dossier.txt", "garde.txt", "palvrenftp.zip"}));
}

// A file written while the save reads it: read once more; when it changes again, what the
// second read found is kept and reported. Never a copy mixing two states unannounced.
TEST_F(ArchiveWriterTest, AFileChangedWhileReadIsReadAgainOrKeptAndReported) {
  struct Case {
    const char* what;
    bool everyStep;  // else truncated once, in the middle of its first read
  };
  const Case cases[] = {{"truncated once while read", false}, {"grows at every step of its reads", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts with no archive, so both files are new entries.
    std::filesystem::remove(archive);
    // Large enough for the save to read it in several steps, with progress events between them.
    const std::string original = randomBytes(6 << 20, 11);  // read by the save itself, in steps
    const auto moving = file("mouvant.bin", original);
    const auto calm = file("calme.txt", text(50000));
    ArchiveWriter w;
    std::vector<std::string> changed, skipped;
    w.OnFileChanged = [&](const std::string& path) { changed.push_back(path); };
    w.OnFileSkipped = [&](const platform::EFOpenError& e) { skipped.push_back(e.what()); };
    int strikes = 0;
    w.OnArchiveItemProgress = [&](const std::string& item, int progress) {
      // Acts only in the middle of a read (from 10 up to 99 percent). The truncating case acts
      // just once.
      if (item != name(moving) || progress < 10 || progress == 100 || (!c.everyStep && strikes > 0)) return;
      ++strikes;
      if (c.everyStep) {
        // Appending at every step keeps the file changing through the second read too, which must
        // be reported once through OnFileChanged.
        std::FILE* f = std::fopen(moving.c_str(), "ab");
        std::fputs("encore", f);
        std::fclose(f);
      } else {
        // After a single truncation the second read finds a stable file of 1000 bytes, which is
        // stored without any report.
        std::filesystem::resize_file(moving, 1000);
      }
    };
    w.open(archive);
    update(w, {moving, calm});
    w.save();

    ASSERT_GT(strikes, 0);
    EXPECT_TRUE(skipped.empty());
    EXPECT_EQ(unzipTest(archive), 0);
    EXPECT_EQ(sevenZipTest(archive), 0);
    const auto entries = readWithPython(archive);
    EXPECT_EQ(entries.at(name(calm)).data, text(50000));
    const std::string stored = entries.at(name(moving)).data;
    if (c.everyStep) {
      EXPECT_EQ(changed, std::vector<std::string>{moving});
      // What was read: a state the file went through, its start and what was added to it.
      const std::string now = readFile(moving);
      EXPECT_GT(stored.size(), original.size());
      // The stored bytes must be a prefix of the file's final state, not a mix of two states.
      EXPECT_EQ(stored, now.substr(0, stored.size()));
    } else {
      EXPECT_TRUE(changed.empty());
      EXPECT_EQ(stored, original.substr(0, 1000));
    }
  }
}

TEST_F(ArchiveWriterTest, AnArchiveWithoutEntriesIsAnEmptyZipFile) {
  ArchiveWriter empty;
  empty.open(archive);
  empty.save();
  // 22 bytes is the size of a ZIP end-of-central-directory record on its own: an archive with no
  // entries.
  EXPECT_EQ(readFile(archive).size(), 22u);
  EXPECT_TRUE(readWithPython(archive).empty());

  const auto a = file("a.txt", "a");
  runOnce({a});
  ASSERT_EQ(readWithPython(archive).size(), 1u);
  ArchiveWriter w;
  w.open(archive);
  w.remove(name(a));
  w.save();
  EXPECT_EQ(readFile(archive).size(), 22u);
  EXPECT_TRUE(readWithPython(archive).empty());

  // A zero-length file is expected to be accepted as an empty archive, not refused as a non-ZIP
  // file.
  writeFile(archive, "");  // a zero-length file left by an earlier failure
  ArchiveWriter fromZeroLength;
  fromZeroLength.open(archive);
  fromZeroLength.save();
  EXPECT_EQ(readFile(archive).size(), 22u);
}

TEST_F(ArchiveWriterTest, AFileThatIsNotAZipArchiveIsRefusedAndLeftAsItIs) {
  for (const std::string& content : {std::string("ceci n'est pas une archive, juste du texte"), randomBytes(5000, 9)}) {
    writeFile(archive, content);
    ArchiveWriter w;
    try {
      w.open(archive);
      FAIL() << "opened";
    } catch (const EArchiveError& e) {
      EXPECT_EQ(std::string(e.what()), "Le fichier " + archive + " n'est pas une archive ZIP");
    }
    // A refused open must not touch the file.
    EXPECT_EQ(readFile(archive), content);
  }
}

// Opened anew, the archive's entries are not read; the file stays whole until the save
// puts the new archive in its place.
TEST_F(ArchiveWriterTest, AnArchiveOpenedAnewIsReplacedOnlyByTheSave) {
  const auto old = file("ancien.txt", "ancien");
  const auto fresh = file("nouveau.txt", "nouveau");
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"a good archive", [&] { runOnce({old}); }},
      {"a damaged archive", [&] { writeFile(archive, randomBytes(1000, 4)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    const std::string before = readFile(archive);
    {
      ArchiveWriter w;
      // The second argument opens for a rebuild: the old entries are not read, so even a damaged
      // file opens.
      w.open(archive, true);
      EXPECT_LT(w.find(name(old)), 0);
      w.add(fresh);
      // close without save is expected to leave the old file byte for byte.
      w.close();
    }
    EXPECT_EQ(readFile(archive), before);
    {
      ArchiveWriter w;
      w.open(archive, true);
      w.add(fresh);
      w.save();
    }
    const auto entries = readWithPython(archive);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.at(name(fresh)).data, "nouveau");
    // With nothing to add, a rebuild still replaces the archive: by one without entries.
    {
      ArchiveWriter w;
      w.open(archive, true);
      w.save();
    }
    EXPECT_EQ(readFile(archive).size(), 22u);
    EXPECT_TRUE(readWithPython(archive).empty());
  }
}

TEST_F(ArchiveWriterTest, APasswordEncryptsTheEntriesAddedWhileItIsSet) {
  const auto plain = file("clair.txt", text(20000));
  runOnce({plain});
  const auto secret = file("secret.txt", text(50000));
  const auto secretNoise = file("secret.bin", randomBytes(200000, 4));
  // The password is set only for the second run, so it applies only to the two entries added then;
  // the first run's entry stays unencrypted.
  runOnce({plain, secret, secretNoise}, "motdepasse");

  EXPECT_EQ(unzipTest(archive, "motdepasse"), 0);
  EXPECT_NE(unzipTest(archive, "mauvais"), 0);
  EXPECT_EQ(sevenZipTest(archive, "motdepasse"), 0);
  EXPECT_NE(sevenZipTest(archive, "mauvais"), 0);
  const auto entries = readWithPython(archive, "motdepasse");
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_FALSE(entries.at(name(plain)).encrypted);
  EXPECT_TRUE(entries.at(name(secret)).encrypted);
  // With encryption, compressible text is still deflated (8) and random bytes are still stored
  // (0).
  EXPECT_EQ(entries.at(name(secret)).method, 8);
  EXPECT_EQ(entries.at(name(secret)).crc, crcOf(text(50000)));
  EXPECT_TRUE(entries.at(name(secretNoise)).encrypted);
  EXPECT_EQ(entries.at(name(secretNoise)).method, 0);
  EXPECT_EQ(entries.at(name(secretNoise)).crc, crcOf(readFile(secretNoise)));
}

// A path spelled with "//" or "/./" gives the clean stored name, kept apart from the path;
// passwords set back and forth stay with the files added under each.
TEST_F(ArchiveWriterTest, EachFileKeepsItsCleanNameAndThePasswordItWasAddedUnder) {
  struct Added {
    std::string path;      // the file
    std::string spelling;  // as given to add()
    std::string password;
  };
  std::filesystem::create_directories(dir / "sous");
  const std::vector<Added> added = {
      {file("un.txt", text(4000)), dir.str() + "//un.txt", "un"},
      {file("sous/deux.txt", text(5000)), dir.str() + "/sous/./deux.txt", "deux"},
      {file("clair.txt", text(3000)), dir.str() + "/clair.txt", ""},
      {file("encore.txt", text(6000)), dir.str() + "/./encore.txt", "un"},
  };
  {
    ArchiveWriter w;
    w.open(archive);
    for (const auto& a : added) {
      // Set before each add, so each entry takes the password current at its own add.
      w.setPassword(a.password);
      w.add(a.spelling);
      const auto index = w.find(name(a.path));
      ASSERT_GE(index, 0) << a.spelling;
      EXPECT_TRUE(w.addedInRun(index));
      EXPECT_EQ(w.entryDate(index), ArchiveWriter::fileDate(a.path));
    }
    w.save();
  }
  std::vector<std::string> names;
  for (const auto& a : added) {
    names.push_back(name(a.path));
    EXPECT_EQ(readEntryWithPython(archive, name(a.path), a.password), readFile(a.path)) << a.spelling;
    if (!a.password.empty()) {
      // A wrong password must fail only for the entries that were added with one.
      EXPECT_ANY_THROW(readEntryWithPython(archive, name(a.path), "autre")) << a.spelling;
    }
  }
  // Entries appear in the archive in the order they were added.
  EXPECT_EQ(testsupport::namesInOrder(archive), names);
}

TEST_F(ArchiveWriterTest, TheArchiveIsNeverAddedToItself) {
  const auto a = file("a.txt", "a");
  runOnce({a});
  ArchiveWriter w;
  w.open(archive);
  // Three spellings of the archive's own path, each expected to be skipped; the archive keeps its
  // single entry.
  w.add(archive);
  w.add(dir.str() + "/./palvrenftp.zip");
  w.add(dir.str() + "//palvrenftp.zip");
  w.save();
  EXPECT_EQ(readWithPython(archive).size(), 1u);
}

TEST_F(ArchiveWriterTest, DatesOutsideTheDosRangeStayStableAcrossRuns) {
  // 365 days after the epoch is 1971-01-01 UTC, before the DOS range begins in 1980.
  const auto old = file("ancien.txt", "1970", 86400 * 365);
  const auto future = file("futur.txt", "2200", static_cast<std::time_t>(7258118400));  // 2200-01-01
  runOnce({old, future});
  const std::string bytes = readFile(archive);
  // For this run to find equal dates, fileDate must give the same clamped value that was stored.
  runOnce({old, future});  // equal dates: nothing replaced, nothing written
  EXPECT_EQ(readFile(archive), bytes);
  const auto entries = readWithPython(archive);
  EXPECT_EQ(entries.at(name(old)).date, "1980-01-01 00:00:00");
  // The upper bound of a DOS time: seconds are stored in 2-second units, so 58 is the last value.
  EXPECT_EQ(entries.at(name(future)).date, "2107-12-31 23:59:58");
  EXPECT_EQ(unzipTest(archive), 0);
}

TEST_F(ArchiveWriterTest, ASaveReplacesTheArchiveInOneStepAndKeepsItsMode) {
  const auto a = file("a.txt", "a");
  runOnce({a});
  ASSERT_EQ(chmod(archive.c_str(), 0640), 0);
  const auto inode = statOf(archive).st_ino;
  runOnce({a, file("b.txt", "b")});
  // A new inode shows that the archive was written to another file and renamed into place, not
  // rewritten where it stood.
  EXPECT_NE(statOf(archive).st_ino, inode);  // a new file put in place by a rename
  EXPECT_EQ(statOf(archive).st_mode & 07777, 0640u);
  // The list holds no temporary file beside the archive.
  EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"a.txt", "b.txt", "palvrenftp.zip"}));
  EXPECT_EQ(readWithPython(archive).size(), 2u);
}

// A write that fails half way (here: the file size limit) leaves the old archive whole.
TEST_F(ArchiveWriterTest, ASaveThatCannotWriteRaisesAndLeavesTheOldArchive) {
  const auto a = file("a.txt", "a");
  runOnce({a});
  const std::string bytes = readFile(archive);
  const auto big = file("gros.bin", randomBytes(600000, 5));

  // The child process carries the file size limit and the ignored signal, so neither affects the
  // test process.
  const pid_t pid = fork();
  if (pid == 0) {
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
    // child.
    std::signal(SIGXFSZ, SIG_IGN);
    // The 600000 random bytes will not compress below 200000 bytes, so the write fails part way.
    const rlimit limit{200000, 200000};
    setrlimit(RLIMIT_FSIZE, &limit);
    // Exit codes: 0 for the expected error, 1 if save succeeded, 2 for an error with another
    // message, 3 for any other exception.
    int status = 3;
    try {
      ArchiveWriter w;
      w.open(archive);
      w.add(big);
      w.save();
      status = 1;
    } catch (const EArchiveError& e) {
      // rfind with position 0 tests that the message starts with the prefix.
      status = std::string(e.what()).rfind("Impossible d'enregistrer l'archive " + archive, 0) == 0 ? 0 : 2;
    } catch (...) {
    }
    // _exit skips the child's exit handlers and the test framework's teardown.
    _exit(status);
  }
  int status = -1;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The failed save left the old archive byte for byte, and no temporary file remains.
  EXPECT_EQ(readFile(archive), bytes);
  EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"a.txt", "gros.bin", "palvrenftp.zip"}));
}

// Events pump window messages, which may call back into the writer while it saves.
TEST_F(ArchiveWriterTest, CallsFromEventsDuringTheSaveAreRefusedAndAFailingEventStopsIt) {
  const auto a = file("a.txt", "a");
  runOnce({a});
  const std::string bytes = readFile(archive);
  const auto b = file("b.txt", text(300000));

  ArchiveWriter w;
  int refused = 0;
  w.MessagePump = [&] {
    try {
      // A call into the writer during the save is expected to throw EArchiveError; the count
      // proves the pump ran while the save was under way.
      w.add(a);
    } catch (const EArchiveError&) {
      ++refused;
    }
    w.close();  // ignored while saving
  };
  w.open(archive);
  w.add(b);
  w.save();
  EXPECT_GT(refused, 0);
  // The refused calls did not disturb the save, which still wrote both entries.
  EXPECT_EQ(readWithPython(archive).size(), 2u);

  // A new date makes update replace b, so the save has a file to read and events to raise.
  writeFile(b, "changé");
  setMtime(b, 1700000900);
  const std::string saved = readFile(archive);
  for (const bool fromItem : {false, true}) {
    SCOPED_TRACE(fromItem);
    ArchiveWriter failing;
    if (fromItem)
      failing.OnArchiveItemProgress = [](const std::string&, int) { throw std::runtime_error("événement"); };
    else failing.OnArchiveProgress = [](int) { throw std::runtime_error("événement"); };
    failing.open(archive);
    update(failing, {a, b});
    // An exception thrown from an event stops the save and leaves it through save; the archive and
    // the folder must be as before.
    EXPECT_THROW(failing.save(), std::runtime_error);
    EXPECT_EQ(readFile(archive), saved);
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"a.txt", "b.txt", "palvrenftp.zip"}));
  }
  // Confirms that the first save did write b, so the unchanged bytes above are not trivially the
  // old file.
  EXPECT_NE(saved, bytes);
}

TEST_F(ArchiveWriterTest, ANameThatIsNotUtf8KeepsItsBytesBesideItsUtf8Twin) {
  // The same visible name as raw Latin-1 (one byte for é) and as UTF-8 (two bytes): two different
  // names on disk.
  const auto latin1 = file("caf\xE9.txt", "Latin-1");
  const auto utf8 = file("caf\xC3\xA9.txt", "UTF-8");
  runOnce({latin1, utf8});
  ASSERT_NE(name(latin1), name(utf8));
  const auto entries = readWithPython(archive);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries.at(name(latin1)).crc, crcOf("Latin-1"));
  EXPECT_EQ(entries.at(name(utf8)).crc, crcOf("UTF-8"));
  EXPECT_EQ(unzipTest(archive), 0);

  // The next run finds both entries again: nothing to write.
  const std::string bytes = readFile(archive);
  const auto before = statOf(archive);
  ArchiveWriter w;
  w.open(archive);
  for (const auto& f : {latin1, utf8}) {
    const auto index = w.find(name(f));
    ASSERT_GE(index, 0) << f;
    EXPECT_EQ(w.entryDate(index), ArchiveWriter::fileDate(f));
  }
  update(w, {latin1, utf8});
  w.save();
  EXPECT_EQ(readFile(archive), bytes);
  // An unchanged inode shows that nothing was rewritten.
  EXPECT_EQ(statOf(archive).st_ino, before.st_ino);

  // A changed one is replaced under its own bytes, its twin kept.
  file("caf\xE9.txt", "Latin-1, second version", 1800000000);
  runOnce({latin1, utf8});
  const auto after = readWithPython(archive);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after.at(name(latin1)).crc, crcOf("Latin-1, second version"));
  EXPECT_EQ(after.at(name(utf8)).crc, crcOf("UTF-8"));
}

// Many files compressed at once on other threads: each entry holds its own file, encrypted,
// in the order the files were added.
TEST_F(ArchiveWriterTest, ManyFilesKeepTheirOrderAndTheirBytes) {
  std::vector<std::string> files, contents;
  for (int i = 0; i < 120; ++i) {
    // Every tenth file may reach 2.5 MB and the others up to 40000 bytes. For example, i=10 gives
    // 1 + 79190 = 79191 bytes and i=1 gives 7920 bytes.
    const std::size_t size = static_cast<std::size_t>(1 + (i * 7919) % (i % 10 == 0 ? 2500000 : 40000));
    // One file in three is random, stored rather than deflated; the rest are text with its index
    // added.
    contents.push_back(i % 3 == 0 ? randomBytes(size, static_cast<unsigned>(i)) : text(size) + std::to_string(i));
    // 37 and 120 share no factor, so (i*37)%120 gives 120 distinct names in an order unlike the
    // add order. The test then checks the add order, not the name order.
    files.push_back(file("lot/" + std::to_string((i * 37) % 120) + ".dat", contents.back()));
  }
  runOnce(files, "secret");
  std::vector<std::string> names;
  for (const auto& f : files) names.push_back(name(f));
  EXPECT_EQ(testsupport::namesInOrder(archive), names);
  const auto entries = readWithPython(archive, "secret");
  ASSERT_EQ(entries.size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(entries.at(names[i]).crc, crcOf(contents[i])) << files[i];
    EXPECT_TRUE(entries.at(names[i]).encrypted);
  }
  EXPECT_EQ(unzipTest(archive, "secret"), 0);
}

// A file's bytes that look like an entry's header, written by libzip in one piece as its
// stored data, are no header: the files after it keep their place and the save goes through.
TEST_F(ArchiveWriterTest, DataThatLooksLikeAnEntryHeaderIsNoHeader) {
  // 30 bytes starting with the ZIP local-header signature, the size of a local header's fixed
  // part.
  std::string fake = "PK\x03\x04" + randomBytes(26, 7);
  // Offset 26 holds the header's two-byte little-endian name length; 30 makes a reader that takes
  // these bytes for a header treat the next real header as its name.
  fake[26] = 30;  // a name as long as the next header's fixed part
  fake[27] = 0;
  const std::vector<std::string> files = {file("a/faux.bin", fake), file("a/suite.txt", text(5000)),
                                          file("a/fin.txt", "fin")};
  runOnce(files);
  const auto entries = readWithPython(archive);
  ASSERT_EQ(entries.size(), files.size());
  EXPECT_EQ(entries.at(name(files[0])).crc, crcOf(fake));
  EXPECT_EQ(unzipTest(archive), 0);
}

// The paths of many files, over many blocks of the writer's arena, are given back block by
// block as libzip takes their names, and taken from libzip's copies: a file that vanishes late
// in the save makes it write again, from paths kept anew; some spellings ("//") keep a name of
// their own beside their path.
TEST_F(ArchiveWriterTest, ManyPathsGivenBackAsLibzipTakesThemSurviveAWriteAgain) {
  const std::string longPart(90, 'p');
  std::vector<std::string> files, spellings;
  // Six folders of 500 files each, with a 90-character path part, give long paths spread over many
  // blocks.
  for (int i = 0; i < 3000; ++i) {
    const std::string folder = "d" + std::to_string(i / 500) + "/" + longPart;
    files.push_back(file(folder + "/f" + std::to_string(i) + ".txt", "contenu " + std::to_string(i)));
    // One file in 400 (i = 7, 407, …, 2807, eight in all) is given with "//", so its stored name
    // differs from the path it was given as.
    spellings.push_back(i % 400 == 7 ? dir.str() + "//" + folder + "/f" + std::to_string(i) + ".txt" : files.back());
  }
  const std::string gone = files[2900];
  std::vector<std::string> skipped;
  ArchiveWriter w;
  w.OnFileSkipped = [&](const platform::EFOpenError& e) { skipped.push_back(e.what()); };
  w.OnArchiveItemProgress = [&](const std::string& item, int) {
    // Removed while file 1500 is read, so the failure comes late in the save, after many paths
    // have already been handed over.
    if (item == name(files[1500])) std::filesystem::remove(gone);
  };
  w.open(archive);
  for (const auto& s : spellings) w.add(s);
  w.save();

  ASSERT_EQ(skipped.size(), 1u);
  EXPECT_EQ(skipped[0].find("Impossible d'ouvrir le fichier \"" + gone + "\""), 0u) << skipped[0];
  const auto entries = readWithPython(archive);
  ASSERT_EQ(entries.size(), files.size() - 1);
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (files[i] == gone) continue;
    ASSERT_EQ(entries.count(name(files[i])), 1u) << files[i];
    EXPECT_EQ(entries.at(name(files[i])).crc, crcOf("contenu " + std::to_string(i))) << files[i];
  }
}

TEST_F(ArchiveWriterTest, SaveReportsProgressOfTheArchiveAndOfEachFile) {
  const auto big = file("gros.txt", text(3 << 20));
  const auto small = file("petit.txt", "petit");
  ArchiveWriter w;
  std::map<std::string, std::vector<int>> items;
  std::vector<int> overall, saving;
  int pumps = 0;
  w.OnArchiveItemProgress = [&](const std::string& n, int p) { items[n].push_back(p); };
  w.OnArchiveProgress = [&](int p) { overall.push_back(p); };
  // The save progress is expected to report just its start and end, unlike the per-file steps.
  w.OnArchiveSaveProgress = [&](int p) { saving.push_back(p); };
  w.MessagePump = [&] { ++pumps; };
  w.open(archive);
  w.add(big);
  w.add(small);
  w.save();

  ASSERT_EQ(items.size(), 2u);
  for (const auto& [n, progress] : items) {
    SCOPED_TRACE(n);
    EXPECT_EQ(progress.front(), 0);
    EXPECT_EQ(progress.back(), 100);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  }
  // A 3 MiB file is read in steps, so it reports more than just 0 and 100.
  EXPECT_GT(items.at(name(big)).size(), 3u);  // intermediate steps for a large file
  ASSERT_FALSE(overall.empty());
  EXPECT_EQ(overall.back(), 100);
  EXPECT_EQ(saving, (std::vector<int>{0, 100}));
  EXPECT_GT(pumps, 5);
}

}  // namespace
