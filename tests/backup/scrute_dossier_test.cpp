/*
 * Tests a folder walker that fires OnExecute, then OnFichier for each matching file and OnDossier
 * for each subfolder, then OnFinExecute, calling Pump between entries. A test sets Dossier,
 * Filtre, SousDossier and MaxPenetration, attaches handlers and calls Execute. Recorder turns the
 * handler calls into strings, so a whole walk can be compared with one expected list. WalkFixture
 * builds a tree with dotfiles, links and a FIFO, which the walk must report or pass over. Later
 * tests check the pump against a fixed program clock, long names, deep trees under a low
 * descriptor limit, and a large benchmark tree.
 */
#include "backup/components/scrute_dossier.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/clock.h"
#include "platform/core/paced_pump.h"
#include "support/temp_dir.h"

using namespace backup;

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

using Events = std::vector<std::string>;

// Records every event as "E", "F <path>", "D <path>", "X", with the walked root shown as "~".
struct Recorder {
  std::string root;
  Events events;

  std::string shown(const std::string& path) const {
    // A path that starts with root has that prefix replaced by "~", so "<root>/sub1/c.txt" reads
    // "~/sub1/c.txt". Any other path is kept as given.
    return path.compare(0, root.size(), root) == 0 ? "~" + path.substr(root.size()) : path;
  }
  void attach(TScruteDossier& w) {
    w.OnExecute = [this](TScruteDossier&) { events.push_back("E"); };
    w.OnFinExecute = [this](TScruteDossier&) { events.push_back("X"); };
    w.OnFichier = [this](TScruteDossier&, const std::string& nom) { events.push_back("F " + shown(nom)); };
    w.OnDossier = [this](TScruteDossier&, const std::string& nom) { events.push_back("D " + shown(nom)); };
    // A no-op pump keeps the default pump, which processes Qt events, out of these walks.
    w.Pump = [] {};
  }
};

// Dotfiles, a folder named like a file, two levels, a link loop, links to files, a FIFO.
class WalkFixture : public ::testing::Test {
 protected:
  // Each test gets a fresh fixture, so rec.events starts empty and walk() returns only that test's
  // events.
  void SetUp() override {
    const fs::path r = tmp.path();
    for (const char* f : {".hidden", "B.TXT", "a.txt", "z.doc", ".hiddendir/h.txt", "match.txt/inner.doc", "sub1/c.txt",
                          "sub1/deep/d.txt", "sub2/e.txt"})
      writeFile(r / f, "x");
    // The target is relative to the folder that holds the link, so link.txt resolves to the
    // regular file a.txt.
    fs::create_symlink("a.txt", r / "link.txt");
    fs::create_symlink("missing", r / "broken.txt");
    // A link from a folder to itself: a walk that entered linked folders would never reach its
    // end.
    fs::create_directory_symlink(".", r / "loop");
    // Points back up to the root from inside sub2, a second way into a loop.
    fs::create_directory_symlink("..", r / "sub2" / "up");
    // A FIFO matches "*.txt" by name but is not a regular file. Opening it for reading would block
    // until a writer appears.
    ASSERT_EQ(::mkfifo((r / "fifo.txt").c_str(), 0600), 0);
    rec.root = tmp.str();
  }

  Events walk(const std::string& filtre, bool sousDossier = true, int maxPenetration = 10000) {
    TScruteDossier w;
    rec.attach(w);
    w.Dossier = tmp.str();
    w.Filtre = filtre;
    w.SousDossier = sousDossier;
    w.MaxPenetration = maxPenetration;
    w.Execute();
    return rec.events;
  }

  TempDir tmp;
  Recorder rec;
};

// Files of a folder come first, in byte order ('.' < 'B' < 'a'). Then each subfolder is announced
// and walked before the next one. match.txt matches "*.*" yet shows only as a folder. broken.txt,
// fifo.txt, loop and sub2/up never appear.
const Events kFullWalk = {"E",
                          "F ~/.hidden",
                          "F ~/B.TXT",
                          "F ~/a.txt",
                          "F ~/link.txt",
                          "F ~/z.doc",
                          "D ~/.hiddendir",
                          "F ~/.hiddendir/h.txt",
                          "D ~/match.txt",
                          "F ~/match.txt/inner.doc",
                          "D ~/sub1",
                          "F ~/sub1/c.txt",
                          "D ~/sub1/deep",
                          "F ~/sub1/deep/d.txt",
                          "D ~/sub2",
                          "F ~/sub2/e.txt",
                          "X"};

// Subfolders are still announced when they are not entered.
const Events kStartFolderOnly = {"E",         "F ~/.hidden",    "F ~/B.TXT",     "F ~/a.txt", "F ~/link.txt",
                                 "F ~/z.doc", "D ~/.hiddendir", "D ~/match.txt", "D ~/sub1",  "D ~/sub2",
                                 "X"};

struct WalkCase {
  const char* label;
  std::string filtre;
  bool sousDossier;
  int maxPenetration;
  Events expected;
};

// Lets gtest print a case by its label instead of dumping the bytes of the struct.
void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.label; }

class WalkOrderTest : public WalkFixture, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(WalkOrderTest, ReportsInOrder) {
  const WalkCase& c = GetParam();
  EXPECT_EQ(walk(c.filtre, c.sousDossier, c.maxPenetration), c.expected);
}

// The label names each instantiated test, so it must stay a valid gtest name: letters and digits
// only.
INSTANTIATE_TEST_SUITE_P(
    Cases, WalkOrderTest,
    ::testing::Values(WalkCase{"DefaultDepth", "*.*", true, 10000, kFullWalk},
                      WalkCase{"NoLimit", "*.*", true, -1, kFullWalk},
                      WalkCase{"DepthZero", "*.*", true, 0, kStartFolderOnly},
                      WalkCase{"NoSubfoldersWhateverTheDepth", "*.*", false, 10000, kStartFolderOnly},
                      WalkCase{"DepthOneAnnouncesButSkipsLevelTwo",
                               "*",
                               true,
                               1,
                               {"E", "F ~/.hidden", "F ~/B.TXT", "F ~/a.txt", "F ~/link.txt", "F ~/z.doc",
                                "D ~/.hiddendir", "F ~/.hiddendir/h.txt", "D ~/match.txt", "F ~/match.txt/inner.doc",
                                "D ~/sub1", "F ~/sub1/c.txt", "D ~/sub1/deep", "D ~/sub2", "F ~/sub2/e.txt", "X"}},
                      // Mask by mask within a folder: a file matching both masks comes twice.
                      WalkCase{"DoubledMask",
                               "*.txt;*.TXT",
                               true,
                               10000,
                               {"E",
                                "F ~/B.TXT",
                                "F ~/a.txt",
                                "F ~/link.txt",
                                "F ~/B.TXT",
                                "F ~/a.txt",
                                "F ~/link.txt",
                                "D ~/.hiddendir",
                                "F ~/.hiddendir/h.txt",
                                "F ~/.hiddendir/h.txt",
                                "D ~/match.txt",
                                "D ~/sub1",
                                "F ~/sub1/c.txt",
                                "F ~/sub1/c.txt",
                                "D ~/sub1/deep",
                                "F ~/sub1/deep/d.txt",
                                "F ~/sub1/deep/d.txt",
                                "D ~/sub2",
                                "F ~/sub2/e.txt",
                                "F ~/sub2/e.txt",
                                "X"}},
                      WalkCase{"EmptyMaskFindsNoFileButWalks",
                               "",
                               true,
                               10000,
                               {"E", "D ~/.hiddendir", "D ~/match.txt", "D ~/sub1", "D ~/sub1/deep", "D ~/sub2", "X"}},
                      WalkCase{"EmptyMasksBetweenSeparators",
                               ";*.doc;;",
                               true,
                               10000,
                               {"E", "F ~/z.doc", "D ~/.hiddendir", "D ~/match.txt", "F ~/match.txt/inner.doc",
                                "D ~/sub1", "D ~/sub1/deep", "D ~/sub2", "X"}},
                      WalkCase{"BlanksAroundEachMaskAreTrimmed",
                               " *.doc ;\t*.TXT",
                               false,
                               10000,
                               {"E", "F ~/z.doc", "F ~/B.TXT", "F ~/a.txt", "F ~/link.txt", "D ~/.hiddendir",
                                "D ~/match.txt", "D ~/sub1", "D ~/sub2", "X"}}),
    [](const auto& info) { return std::string(info.param.label); });

// A missing start folder raises no error: the start and end events still fire.
TEST_F(WalkFixture, MissingStartFolderFiresOnlyStartAndEnd) {
  TScruteDossier w;
  rec.attach(w);
  w.Dossier = (tmp.path() / "absent").string();
  w.Execute();
  EXPECT_EQ(rec.events, (Events{"E", "X"}));
}

// Without this, paths would read "<root>//a.txt" and fail to match kFullWalk.
TEST_F(WalkFixture, TrailingSeparatorIsNotDoubled) {
  TScruteDossier w;
  rec.attach(w);
  w.Dossier = tmp.str() + "/";
  w.Execute();
  EXPECT_EQ(rec.events, kFullWalk);
}

// The exception leaves Execute at once: no later file is reported and OnFinExecute ("X") never
// fires.
TEST_F(WalkFixture, HandlerErrorEndsTheWalkAndReachesTheCaller) {
  TScruteDossier w;
  rec.attach(w);
  w.Dossier = tmp.str();
  w.OnFichier = [this](TScruteDossier&, const std::string& nom) {
    rec.events.push_back("F " + rec.shown(nom));
    if (nom == tmp.str() + "/a.txt") throw std::runtime_error("refus");
  };
  EXPECT_THROW(w.Execute(), std::runtime_error);
  EXPECT_EQ(rec.events, (Events{"E", "F ~/.hidden", "F ~/B.TXT", "F ~/a.txt"}));
}

// Dossier and Filtre set in OnExecute take effect: the walk covers tmp with "*.doc". The handler,
// mask and depth changed inside OnFichier do not. inner.doc is still reported, and sub1/deep is
// still reached, although MaxPenetration was set to 0.
TEST_F(WalkFixture, HandlersMayReconfigureTheComponentDuringTheWalk) {
  TScruteDossier w;
  rec.attach(w);
  w.Dossier = "/nowhere";
  // Settings made when the walk starts apply; changes made later wait for the next walk.
  w.OnExecute = [this](TScruteDossier& s) {
    rec.events.push_back("E");
    s.Dossier = tmp.str();
    s.Filtre = "*.doc";
  };
  w.OnFichier = [this](TScruteDossier& s, const std::string& nom) {
    rec.events.push_back("F " + rec.shown(nom));
    s.OnFichier = nullptr;
    s.Filtre = "*.txt";
    s.MaxPenetration = 0;
  };
  w.Execute();
  EXPECT_EQ(rec.events, (Events{"E", "F ~/z.doc", "D ~/.hiddendir", "D ~/match.txt", "F ~/match.txt/inner.doc",
                                "D ~/sub1", "D ~/sub1/deep", "D ~/sub2", "X"}));
}

// With OnExecute and OnFinExecute cleared, a null handler is simply not called, so only pumps and
// entries are recorded.
TEST(ScruteDossier, PumpRunsBeforeEachEntryAndAfterEachSubfolder) {
  TempDir tmp;
  writeFile(tmp / "f1", "x");
  writeFile(tmp / "sub" / "f2", "x");
  Recorder rec{tmp.str(), {}};
  TScruteDossier w;
  rec.attach(w);
  w.OnExecute = nullptr;
  w.OnFinExecute = nullptr;
  w.Pump = [&rec] { rec.events.push_back("P"); };
  w.Dossier = tmp.str();
  w.Execute();
  // "sub" matches "*.*" too: it costs one pump as a listed entry, one more once walked.
  EXPECT_EQ(rec.events, (Events{"P", "F ~/f1", "P", "D ~/sub", "P", "F ~/sub/f2", "P"}));
}

// Moving the fixed clock on by one slice lets the first pump find a slice already elapsed.
TEST(ScruteDossier, DefaultPumpProcessesPendingEvents) {
  TempDir tmp;
  writeFile(tmp / "f1", "x");
  platform::FixedClock clock;
  clock.stepSteadyMs(platform::kPumpSliceMs);
  const platform::ScopedClock useClock(clock);
  bool delivered = false;
  // A queued call waits in the application's event queue, so only event processing inside the walk
  // can set delivered before OnFichier runs.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [&delivered] { delivered = true; }, Qt::QueuedConnection);
  TScruteDossier w;
  w.Dossier = tmp.str();
  bool seenInHandler = false;
  w.OnFichier = [&](TScruteDossier&, const std::string&) { seenInHandler = delivered; };
  w.Execute();
  EXPECT_TRUE(seenInHandler);
}

// A long walk of files that each take a while: the default pump passes the window's events
// once per slice of the program clock, neither at every file nor never.
TEST(ScruteDossier, DefaultPumpKeepsTheWindowsGoingOncePerSlice) {
  // Sixty names of three digits each ("100" to "159") sort in byte order the same way as in number
  // order.
  TempDir tmp;
  constexpr int kFiles = 60;
  constexpr int kStepMs = 10;
  for (int i = 0; i < kFiles; ++i) writeFile(tmp / std::to_string(100 + i), "x");
  platform::FixedClock clock;
  const platform::ScopedClock useClock(clock);
  // pending is nonzero while a posted call waits in the queue. The handler posts a new one only
  // after the last was delivered, so passes counts the pumps that really processed events.
  int pending = 0, passes = 0;
  const auto post = [&] {
    ++pending;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { --pending; }, Qt::QueuedConnection);
  };
  TScruteDossier w;
  w.Dossier = tmp.str();
  w.OnFichier = [&](TScruteDossier&, const std::string&) {
    if (pending == 0) {
      ++passes;
      post();
    }
    // Each file costs 10 ms of program time, 600 ms for the whole walk.
    clock.advanceSteadyMs(kStepMs);
  };
  // Posted before the walk so that the first pass must come from the pump, not from the handler.
  post();
  w.Execute();
  // Delivers the call still queued, so it cannot run during a later test and touch the dead
  // locals.
  QCoreApplication::processEvents();
  // The walk covers 600 ms of program time, so the pump should process events about once per slice
  // in that span. The bounds allow one pass fewer and two passes more.
  const int slices = kFiles * kStepMs / static_cast<int>(platform::kPumpSliceMs);
  EXPECT_GE(passes, slices - 1);
  EXPECT_LE(passes, slices + 2);
}

TEST(ScruteDossier, Defaults) {
  const TScruteDossier w;
  EXPECT_EQ(w.Dossier, "/");
  EXPECT_EQ(w.Filtre, "*.*");
  EXPECT_TRUE(w.SousDossier);
  EXPECT_EQ(w.MaxPenetration, 10000);
}

TEST(ScruteDossier, RootFolderGivesSingleSeparator) {
  TempDir tmp;
  // The first component of the temp path below "/", for example "/tmp", has to appear as a folder
  // of "/".
  const std::string top = "/" + std::next(tmp.path().begin())->string();  // e.g. "/tmp"
  std::vector<std::string> folders;
  TScruteDossier w;
  w.Pump = [] {};
  w.Dossier = "/";
  // No mask and no subfolders: only the folders at the top of "/" are reported.
  w.Filtre = "";
  w.SousDossier = false;
  w.OnDossier = [&](TScruteDossier&, const std::string& nom) { folders.push_back(nom); };
  w.Execute();
  EXPECT_NE(std::find(folders.begin(), folders.end(), top), folders.end());
  for (const auto& f : folders) EXPECT_EQ(f.rfind("//", 0), std::string::npos) << f;
}

// Names of every length up to the longest a file system allows, more of them than a listing
// keeps in its first blocks of text: each is reported whole, in byte order, with its own size
// and date.
TEST(ScruteDossier, ManyLongNamesAreReportedWholeWithTheirSizeAndDate) {
  TempDir tmp;
  struct Seen {
    std::string name;
    std::int64_t size;
    std::time_t modified;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> expected;
  for (int i = 0; i < 2000; ++i) {
    std::string name = std::to_string(i) + "-";
    // Lengths run from 8 to 255 bytes: i = 0 gives 8, i = 7 gives 8 + 259 % 248 = 19. The leading
    // "<i>-" is at most 5 bytes, so resize never cuts into it.
    name.resize(static_cast<std::size_t>(8 + (i * 37) % 248), static_cast<char>('a' + i % 26));
    // Each file gets its own modification time, 7 seconds after the last, and a size of i + 1
    // bytes.
    const std::time_t when = 1'600'000'000 + i * 7;
    writeFile(tmp.path() / name, std::string(static_cast<std::size_t>(i + 1), 'x'));
    const timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (tmp.path() / name).c_str(), times, 0), 0) << name;
    expected.push_back({name, i + 1, when});
  }
  // std::string comparison is byte order, the order in which the walk reports files.
  std::sort(expected.begin(), expected.end(), [](const Seen& a, const Seen& b) { return a.name < b.name; });
  // Each name is unique: its number starts it.
  ASSERT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 2000);

  std::vector<Seen> seen;
  TScruteDossier w;
  w.Pump = [] {};
  w.Dossier = tmp.str();
  w.OnFichier = [&](TScruteDossier& sender, const std::string& nom) {
    // FichierVu() read inside OnFichier gives the size and date of the file being reported.
    seen.push_back({nom.substr(tmp.str().size() + 1), sender.FichierVu().Taille, sender.FichierVu().Modifie});
  };
  w.Execute();
  ASSERT_EQ(seen.size(), expected.size());
  const auto [got, want] = std::mismatch(seen.begin(), seen.end(), expected.begin());
  EXPECT_EQ(got, seen.end()) << "first difference at " << (got - seen.begin()) << ": " << got->name << " ("
                             << got->size << ", " << got->modified << ") instead of " << want->name;
}

// The listing holds a descriptor of its own while it runs. Both counts include it, so
// before-and-after comparisons still match.
int openDescriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// Starts at 2 so that the result is never below the standard streams.
int highestDescriptor() {
  int high = 2;
  for (const auto& e : fs::directory_iterator("/proc/self/fd"))
    high = std::max(high, std::stoi(e.path().filename().string()));
  return high;
}

// A walk that kept a listing open per level would run out of descriptors long before
// the bottom of this tree.
TEST(ScruteDossier, DeepTreeNeedsOneDescriptorAtATime) {
  constexpr int kLevels = 300;
  TempDir tmp;
  fs::path p = tmp.path();
  for (int i = 0; i < kLevels; ++i) {
    p /= "d";
    writeFile(p / "f.txt", "x");
  }

  const int before = openDescriptors();
  // The lowered limit applies only inside the child, so the test process keeps its own limit.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Descriptor numbers must stay below the limit, so the walk can open only about two more than
    // are already open.
    const rlimit low{static_cast<rlim_t>(highestDescriptor() + 3), static_cast<rlim_t>(highestDescriptor() + 3)};
    // Exit code 2 tells a failed setrlimit apart from a wrong walk (1).
    if (::setrlimit(RLIMIT_NOFILE, &low) != 0) ::_exit(2);
    int files = 0, deepest = 0;
    TScruteDossier w;
    w.Pump = [] {};
    w.Dossier = tmp.str();
    w.OnFichier = [&](TScruteDossier&, const std::string& nom) {
      ++files;
      deepest = std::max(deepest, static_cast<int>(std::count(nom.begin(), nom.end(), '/')));
    };
    w.Execute();
    const std::string root = tmp.str();
    // The deepest file is "<root>" plus 300 "/d" plus "/f.txt", which is rootSlashes + 301
    // slashes. _exit leaves the child without running gtest or atexit teardown.
    const int rootSlashes = static_cast<int>(std::count(root.begin(), root.end(), '/'));
    ::_exit(files == kLevels && deepest == rootSlashes + kLevels + 1 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);

  // The same walk in the test process must hand back every descriptor it opened.
  TScruteDossier w;
  w.Pump = [] {};
  w.Dossier = tmp.str();
  w.Execute();
  EXPECT_EQ(openDescriptors(), before);
}

}  // namespace

namespace {

// A large real tree, run by bench/walk_tree.sh: every regular file is reported once per
// matching mask and the walk gives back every descriptor. Prints the figures it measures.
TEST(ScruteDossierBench, DISABLED_LargeTree) {
  const char* wanted = std::getenv("PALVREN_BENCH_FILES");
  // PALVREN_BENCH_FILES sets the number of files. Without it the tree holds 100000 files.
  const int total = wanted ? std::atoi(wanted) : 100000;
  constexpr int kPerFolder = 500;
  TempDir tmp;
  const auto started = std::chrono::steady_clock::now();
  std::vector<std::string> expected;
  expected.reserve(total);
  for (int i = 0; i < total; ++i) {
    // Folders nest in pairs so that the tree has several levels, not one flat list.
    const int folder = i / kPerFolder;
    // 500 files per folder f<n>, and ten such folders under each g<n/10>: files 0 to 499 go in
    // g0/f0, and file 5000 starts g1/f10.
    const fs::path dir = tmp.path() / ("g" + std::to_string(folder / 10)) / ("f" + std::to_string(folder));
    if (i % kPerFolder == 0) fs::create_directories(dir);
    // Odd i gives "n", even i gives "N". i not divisible by 3 gives ".dat", otherwise ".txt". So 1
    // gives n1.dat and 3 gives n3.txt.
    const fs::path file = dir / ((i % 2 ? "n" : "N") + std::to_string(i) + (i % 3 ? ".dat" : ".txt"));
    const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    expected.push_back(file.string());
  }
  const auto built = std::chrono::steady_clock::now();

  std::unordered_map<std::string, int> seen;
  seen.reserve(total * 2);
  TScruteDossier w;
  w.Pump = [] {};
  w.Dossier = tmp.str();
  // Matching ignores case, so a .dat file matches both masks and is reported twice. A .txt file
  // matches only "*.*" and is reported once.
  w.Filtre = "*.DAT;*.*";
  w.OnFichier = [&](TScruteDossier&, const std::string& nom) { ++seen[nom]; };
  // Counted just before the walk, so only descriptors opened by Execute can change the figure.
  const int before = openDescriptors();
  w.Execute();
  const auto walked = std::chrono::steady_clock::now();
  EXPECT_EQ(openDescriptors(), before);

  ASSERT_EQ(seen.size(), expected.size());
  for (int i = 0; i < total; ++i) {
    const int masks = (i % 3) ? 2 : 1;
    EXPECT_EQ(seen[expected[i]], masks) << expected[i];
  }
  using ms = std::chrono::milliseconds;
  std::printf("files %d: tree built in %lld ms, walked in %lld ms\n", total,
              static_cast<long long>(std::chrono::duration_cast<ms>(built - started).count()),
              static_cast<long long>(std::chrono::duration_cast<ms>(walked - built).count()));
}

}  // namespace
