// The backup run on real folders and a real archive, read back by unzip and python's zipfile.
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "archive_check.h"
#include "backup/stored_name.h"
#include "fmmain_fixture.h"
#include "platform/core/dos_datetime.h"
#include "support/child_process.h"
#include "support/python_zip.h"
#include "support/random_bytes.h"
#include "support/run_command.h"
#include "support/scoped_responder.h"

using namespace backup;

namespace fs = std::filesystem;
using testsupport::randomBytes;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Builds exactly n bytes by repeating `word` and cutting the last copy: n = 15 with the 11-byte
// default gives "sauvegarde sauv". Repetitive text like this deflates well, unlike the random
// bytes the tests use when they want the stored method.
std::string text(std::size_t n, const std::string& word = "sauvegarde ") {
  std::string s;
  while (s.size() < n) s += word;
  s.resize(n);
  return s;
}

// Sets both the access and the modification time to t, in whole seconds. On failure the assertion
// records the error and returns from this helper only, so the calling test goes on.
void setMtime(const fs::path& p, std::time_t t) {
  struct timeval tv[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(::utimes(p.c_str(), tv), 0) << p;
}

// The entry date python shows for a file of that modification time.
std::string entryDateOf(std::time_t t) {
  // Decodes the two 16-bit ZIP fields. The date holds the years since 1980 in bits 15–9, the month
  // in bits 8–5 and the day in bits 4–0. The time holds the hours in bits 15–11, the minutes in
  // bits 10–5 and the seconds halved in bits 4–0, so the seconds printed are always even.
  const platform::DosDateTime d = platform::dosDateTimeFromTime(t);
  const unsigned date = platform::dosDatePart(d), time = platform::dosTimePart(d);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", 1980 + (date >> 9), (date >> 5) & 15, date & 31,
                time >> 11, (time >> 5) & 63, (time & 31) * 2);
  return buf;
}

// A local port nothing listens on: the upload that ends the run fails at once, offline.
int closedPort() {
  // Binding to loopback with port 0 lets the kernel pick a free port. getsockname reads that port
  // back, and closing the socket leaves the port with no listener. The port is returned in host
  // byte order for the port text field.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// Each test gets real folders under the fixture's `dir`, a real archive beside them and an FTP
// target that refuses at once. Mail and rebuild are off and the Edit_1 field (the one the password
// test fills) starts empty, so a test turns on only what it checks.
class BackupRun : public WindowsTest {
 protected:
  void SetUp() override {
    WindowsTest::SetUp();
    // The windows must exist before `config->ui` is read on the next line.
    buildWindows();
    f = config->ui.get();
    f->hote_vesk->setText("127.0.0.1");
    f->utilisateur_vesk->setText("anonymous");
    // The upload that ends every run goes to this dead port, so it fails quickly without leaving
    // the machine.
    f->Port_ftp->setText(QString::number(closedPort()));
    f->recevoir_mail->setChecked(false);
    f->reconstruire_zip->setChecked(false);
    f->Edit_1->clear();
    // Every test writes the files it backs up under this folder.
    data = dir / "donnees";
    fs::create_directories(data);
  }

  // Replaces the whole list of backup lines, so lines from an earlier case never carry over.
  void folders(const QStringList& lines) {
    f->Repertoires_sauv->clear();
    f->Repertoires_sauv->addItems(lines);
  }
  // The list entry that walks `folder` with the masks, subfolders or not.
  static QString entry(const fs::path& folder, const QString& masks = "*.*", const QString& sub = "oui") {
    // A list line is three fields joined by '|'. The default walks every file and every subfolder,
    // giving "<folder>|*.*|oui".
    return QString::fromStdString(folder.string()) + '|' + masks + '|' + sub;
  }

  // One run; `during` runs at every turn of the message pump while it goes.
  void run(std::function<void()> during = {}) {
    // A zero-interval timer fires at each turn of the event loop. `during` therefore runs while
    // bnStartClick pumps events, and the tests read the archive and the log as soon as it returns.
    QTimer watcher;
    watcher.setInterval(0);
    if (during) {
      QObject::connect(&watcher, &QTimer::timeout, during);
      watcher.start();
    }
    main->bnStartClick();
    watcher.stop();
    // A failed upload arms its retry; the next run of a test is a fresh start.
    main->Timer4->stop();
    main->Timer5->stop();
  }

  // The archive sits in the fixture folder, next to `data` rather than inside it, except in the
  // test that backs up that folder itself.
  std::string archive() const { return (dir / "palvrenftp.zip").string(); }
  // The name an entry gets for a path on disk; the first test checks it is the path without its
  // leading '/'.
  static std::string nameOf(const fs::path& p) { return StoredArchiveName(p.string()); }
  // Both unzip and 7-Zip must accept the archive with exit code 0 before python's zipfile reads
  // it. The result maps each stored name to its entry, and an empty password reads an archive with
  // no encrypted entries.
  std::map<std::string, testsupport::PythonZipEntry> entries(const std::string& password = "") const {
    EXPECT_EQ(archivecheck::unzipTest(archive(), password), 0);
    EXPECT_EQ(archivecheck::sevenZipTest(archive(), password), 0);
    return testsupport::readWithPython(archive(), password);
  }
  QStringList logLines() const { return main->ui->Memo1->text().split('\n'); }
  // Lines of the log after the date, " : " and the given code.
  QStringList logged(const QString& code) const {
    // Keeps every line that starts with the stamp, " : " and the given prefix, with the stamp and
    // " : " cut off but the prefix kept. "<stamp> : 2 Le fichier …" thus comes back as "2 Le
    // fichier …".
    QStringList found;
    for (const QString& line : logLines())
      if (line.startsWith(stamp() + " : " + code)) found << line.mid(stamp().size() + 3);
    return found;
  }

  Ui::Form1* f = nullptr;
  fs::path data;
};

// Five files are written and the empty one gets no entry, so four are expected. While the run's
// writer exists the start button must stay disabled and Timer1 stopped. The progress bar must
// reach 100 at some point and be back at 0 at the end.
TEST_F(BackupRun, FirstRunStoresEveryFileThatHasBytes) {
  writeFile(data / "lettre.txt", text(200000));
  writeFile(data / "photo.jpg", randomBytes(300000, 1));
  writeFile(data / "sous" / "profond" / "note.txt", "une note");
  writeFile(data / "vide.txt", "");
  writeFile(data / "caf\xe9.txt", "nom en Latin-1");  // not UTF-8: saved all the same
  setMtime(data / "lettre.txt", 1700000000);
  folders({entry(data)});
  std::set<QString> panels;
  int highestProgress = 0;
  QObject::connect(main->ui->ProgressBar1, &QProgressBar::valueChanged,
                   [&](int v) { highestProgress = std::max(highestProgress, v); });
  // Starts true and is ANDed at every pump turn where a writer exists, so a single turn with the
  // controls open turns it false for good.
  bool lockedOut = true;
  run([&] {
    panels.insert(main->statusPanelText());
    if (main->RunWriter != nullptr)
      lockedOut = lockedOut && !main->ui->bnStart->isEnabled() && !main->Timer1->isActive();
  });

  const QStringList lines = logLines();
  ASSERT_GE(lines.size(), 3);
  // The log opens with the separator, then the start line, then the compression line; any line
  // with code 1, 2 or 3 means something was lost.
  EXPECT_EQ(lines[0], "-----------------------");
  EXPECT_EQ(lines[1], stamp() + " : Démarrage de la sauvegarde");
  EXPECT_EQ(lines[2], stamp() + " : Compression des données");
  EXPECT_TRUE(logged("1 ").isEmpty() && logged("2 ").isEmpty() && logged("3 ").isEmpty())
      << lines.join('\n').toStdString();

  const auto e = entries();
  ASSERT_EQ(e.size(), 4u);
  // The Latin-1 name is looked up by its raw bytes, built by hand rather than through nameOf.
  EXPECT_EQ(e.count(data.string().substr(1) + "/caf\xe9.txt"), 1u);  // its own bytes
  const auto& lettre = e.at(nameOf(data / "lettre.txt"));
  EXPECT_EQ(lettre.size, 200000u);
  // Method 8 is deflate and method 0 is stored, as the ZIP format numbers them.
  EXPECT_EQ(lettre.method, 8);
  EXPECT_EQ(lettre.crc, archivecheck::crcOf(text(200000)));
  // The entry's date is the file's modification time as the ZIP fields can hold it.
  EXPECT_EQ(lettre.date, entryDateOf(1700000000));
  EXPECT_FALSE(lettre.encrypted);
  // Incompressible data is stored rather than grown by deflate.
  EXPECT_EQ(e.at(nameOf(data / "photo.jpg")).method, 0);
  EXPECT_EQ(e.at(nameOf(data / "photo.jpg")).crc, archivecheck::crcOf(randomBytes(300000, 1)));
  EXPECT_EQ(e.count(nameOf(data / "sous" / "profond" / "note.txt")), 1u);
  EXPECT_EQ(nameOf(data / "lettre.txt"), data.string().substr(1) + "/lettre.txt");

  EXPECT_TRUE(lockedOut);
  // While a file is compressed the panel shows "Compression" and two blanks before its stored
  // name. At another step it shows the plain full path.
  EXPECT_TRUE(panels.count("Compression  " + QString::fromStdString(nameOf(data / "lettre.txt"))));
  EXPECT_TRUE(panels.count(QString::fromStdString((data / "photo.jpg").string())));
  EXPECT_EQ(highestProgress, 100);
  // Once the run ends the panel, both bars and the cursor are all back to their idle state.
  EXPECT_EQ(main->statusPanelText(), "");
  EXPECT_EQ(main->ui->ProgressBar1->value(), 0);
  EXPECT_EQ(main->ui->ProgressBar2->value(), 0);
  EXPECT_NE(main->cursor().shape(), Qt::WaitCursor);
}

// All five files share one date in the first run. In the second run two get new content with a
// date a day before or a day after. One is deleted, one is emptied, one stays the same and a sixth
// is created, so six entries are expected.
TEST_F(BackupRun, NextRunReplacesFilesWhoseDateDiffersAndKeepsTheOthers) {
  const std::time_t t = 1700000000;
  const char* names[] = {"plus_ancien.txt", "plus_recent.txt", "efface.txt", "pareil.txt", "vide_ensuite.txt"};
  for (const char* n : names) {
    writeFile(data / n, std::string("ancien ") + n);
    setMtime(data / n, t);
  }
  folders({entry(data)});
  run();
  ASSERT_EQ(entries().size(), 5u);

  writeFile(data / "plus_ancien.txt", "nouveau contenu, date plus ancienne");
  // A date older than the stored one still causes a replacement: the rule is "differs", not "is
  // newer".
  setMtime(data / "plus_ancien.txt", t - 86400);
  writeFile(data / "plus_recent.txt", "nouveau contenu, date plus récente");
  setMtime(data / "plus_recent.txt", t + 86400);
  fs::remove(data / "efface.txt");
  writeFile(data / "vide_ensuite.txt", "");
  writeFile(data / "nouveau.txt", "arrivé depuis");
  run();

  const auto e = entries();
  ASSERT_EQ(e.size(), 6u);
  EXPECT_EQ(e.at(nameOf(data / "plus_ancien.txt")).crc, archivecheck::crcOf("nouveau contenu, date plus ancienne"));
  EXPECT_EQ(e.at(nameOf(data / "plus_ancien.txt")).date, entryDateOf(t - 86400));
  EXPECT_EQ(e.at(nameOf(data / "plus_recent.txt")).crc, archivecheck::crcOf("nouveau contenu, date plus récente"));
  EXPECT_EQ(e.at(nameOf(data / "plus_recent.txt")).date, entryDateOf(t + 86400));
  // Gone from the disk, or emptied: the last copy stays in the archive.
  EXPECT_EQ(e.at(nameOf(data / "efface.txt")).crc, archivecheck::crcOf("ancien efface.txt"));
  EXPECT_EQ(e.at(nameOf(data / "vide_ensuite.txt")).crc, archivecheck::crcOf("ancien vide_ensuite.txt"));
  EXPECT_EQ(e.at(nameOf(data / "pareil.txt")).crc, archivecheck::crcOf("ancien pareil.txt"));
  EXPECT_EQ(e.at(nameOf(data / "nouveau.txt")).crc, archivecheck::crcOf("arrivé depuis"));
  EXPECT_TRUE(logged("1 ").isEmpty() && logged("2 ").isEmpty());
}

// Dates outside what the ZIP fields can hold are pinned to the first or last value the fields
// allow. A second run over unchanged files must then leave the archive exactly as it was.
TEST_F(BackupRun, FilesOfAnyDateAreStoredOnceAndLeftAloneAfter) {
  struct Case {
    const char* name;
    std::time_t mtime;
    const char* stored;  // the entry's date, clamped to what the ZIP form holds
  };
  const Case cases[] = {
      {"annees_70.txt", 157766400 /* 1975 */, "1980-01-01 00:00:00"},
      {"an_2110.txt", 4418064000 /* 2110 */, "2107-12-31 23:59:58"},
      {"ordinaire.txt", 1700000000, nullptr},
  };
  for (const Case& c : cases) {
    writeFile(data / c.name, std::string("contenu ") + c.name);
    setMtime(data / c.name, c.mtime);
  }
  folders({entry(data)});
  run();
  const auto first = entries();
  ASSERT_EQ(first.size(), 3u);
  for (const Case& c : cases)
    EXPECT_EQ(first.at(nameOf(data / c.name)).date, c.stored ? c.stored : entryDateOf(c.mtime)) << c.name;

  // The inode is kept as well as the bytes. Replacing the archive by a new file renamed over it
  // would keep the bytes but change the inode.
  struct stat before {};
  ASSERT_EQ(::stat(archive().c_str(), &before), 0);
  const std::string bytes = readFile(archive());
  run();
  struct stat after {};
  ASSERT_EQ(::stat(archive().c_str(), &after), 0);
  // Nothing changed: nothing replaced, the archive file not even rewritten.
  EXPECT_EQ(readFile(archive()), bytes);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_TRUE(logged("1 ").isEmpty() && logged("2 ").isEmpty());
}

// Without a rebuild a deleted file keeps its entry, as the previous test shows. With a rebuild the
// archive holds only what is on disk now, so "parti.txt" goes.
TEST_F(BackupRun, RebuildWritesTheArchiveAnew) {
  writeFile(data / "garde.txt", "garde");
  writeFile(data / "parti.txt", "parti");
  folders({entry(data)});
  run();
  ASSERT_EQ(entries().size(), 2u);
  fs::remove(data / "parti.txt");
  writeFile(data / "garde.txt", "garde, deuxième version");
  f->reconstruire_zip->setChecked(true);
  run();
  const auto e = entries();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e.at(nameOf(data / "garde.txt")).crc, archivecheck::crcOf("garde, deuxième version"));
}

// Each refused start logs only its reason and leaves the window visible, the start button enabled
// and Timer1 running. An existing archive stays as it is even with a rebuild asked for. Only the
// missing-folder reason also opens a message box.
TEST_F(BackupRun, RefusedRunsSayWhyAndLeaveTheControlsAlone) {
  writeFile(data / "a.txt", "a");
  struct Case {
    const char* what;
    QString host, user;
    bool withFolders;
    QString message;
    bool box;
  };
  const QString config = "Vous devez configurer (host, login) ou Mettre \"anonymous\" dans l'utilisateur .";
  const QString noFolder = "Vous devez choisir le ou les réperoires à sauvegarder.";
  const Case cases[] = {
      {"no host", "", "anonymous", true, config, false},
      {"no user", "127.0.0.1", "", true, config, false},
      // Blanks are not trimmed: a blank host passes this guard.
      {"no folder", " ", "anonymous", false, noFolder, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    f->hote_vesk->setText(c.host);
    f->utilisateur_vesk->setText(c.user);
    folders(c.withFolders ? QStringList{entry(data)} : QStringList{});
    // A rebuild that does not start keeps the archive there.
    f->reconstruire_zip->setChecked(true);
    writeFile(archive(), "ancienne archive");
    // Before each run the window is hidden, the controls are set and a log line is written, so the
    // expectations below prove the refusal touched none of them except the log.
    main->hide();
    main->ui->bnStart->setEnabled(true);
    main->Timer1->start();
    main->logMessage("ligne d'avant");
    testsupport::ScopedResponder answers;
    run();
    // The log holds just the reason, so the earlier "ligne d'avant" line is gone.
    EXPECT_EQ(logLines(), QStringList{stamp() + " : " + c.message});
    // ScopedResponder records each message box that opens instead of letting it wait for a click.
    ASSERT_EQ(answers.asked().size(), c.box ? 1u : 0u);
    if (c.box) {
      EXPECT_EQ(answers.asked()[0].text, c.message);
    }
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(main->ui->bnStart->isEnabled());
    EXPECT_TRUE(main->Timer1->isActive());
    EXPECT_EQ(readFile(archive()), "ancienne archive");
  }
  main->Timer1->stop();
}

// A folder standing where the archive goes makes the rebuild's replacement fail. The failure must
// be logged once with the archive path, the run must end with the incomplete warning and the
// separator, and the start button must come back.
TEST_F(BackupRun, AnArchiveThatCannotBeReplacedForARebuildIsReported) {
  writeFile(data / "a.txt", "a");
  folders({entry(data)});
  f->reconstruire_zip->setChecked(true);
  fs::create_directories(archive());  // a folder in its place cannot be replaced
  run();
  EXPECT_EQ(logLines().filter(QString::fromStdString(archive())).size(), 1) << logLines().join('\n').toStdString();
  const QStringList lines = logLines();
  EXPECT_EQ(lines.mid(lines.size() - 2).join('\n'),
            stamp() + " : +++++ Attention votre sauvegarde n'est pas compléte\n-----------------------");
  EXPECT_TRUE(main->RunIncomplete);
  EXPECT_TRUE(main->ui->bnStart->isEnabled());
  main->Timer1->stop();
}

// A file can be reached twice in one run in two ways: one line whose masks match it twice, or two
// lines whose folders overlap. In both cases, with or without a rebuild, it must get one entry in
// the first run and one updated entry in the next.
TEST_F(BackupRun, AFileReachedTwiceInOneRunGetsOneEntry) {
  struct Case {
    const char* what;
    bool rebuild;
    bool twoMasks;  // else overlapping folders
  };
  const Case cases[] = {
      {"two masks", false, true},
      {"overlapping folders", false, false},
      {"two masks, rebuild", true, true},
      {"overlapping folders, rebuild", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removing the archive at the start of each case makes the first run of that case start from
    // nothing.
    fs::remove(archive());
    f->reconstruire_zip->setChecked(c.rebuild);
    writeFile(data / "sous" / "rapport.txt", "première version");
    writeFile(data / "sous" / "autre.doc", "autre");
    setMtime(data / "sous" / "rapport.txt", 1700000000);
    // "rapport.txt" matches both "*.txt" and "rapport*". In the other list, "sous" is walked once
    // from `data` with its subfolders and once on its own without them.
    const QStringList list = c.twoMasks ? QStringList{entry(data, "*.txt;*.doc;rapport*")}
                                        : QStringList{entry(data), entry(data / "sous", "*.*", "non")};
    folders(list);
    run();  // every name new in this run
    auto e = entries();
    EXPECT_EQ(e.size(), 2u);
    // Changed: the first report replaces it, the second finds the new entry.
    writeFile(data / "sous" / "rapport.txt", "deuxième version");
    // The new date makes the file count as changed in the second run, so the first time it is
    // reached its entry is replaced.
    setMtime(data / "sous" / "rapport.txt", 1700000100);
    run();
    e = entries();
    EXPECT_EQ(e.size(), 2u);
    EXPECT_EQ(e.at(nameOf(data / "sous" / "rapport.txt")).crc, archivecheck::crcOf("deuxième version"));
    EXPECT_TRUE(logged("1 ").isEmpty() && logged("2 ").isEmpty() && logged("3 ").isEmpty())
        << logLines().join('\n').toStdString();
    EXPECT_TRUE(logLines().size() >= 3 && logLines()[1].endsWith("Démarrage de la sauvegarde"));
  }
}

// The password applies only to entries written by this run. "avant.txt" is unchanged and keeps its
// clear entry, while the text file and the incompressible file added now are both encrypted. The
// log line announcing the step also changes.
TEST_F(BackupRun, APasswordEncryptsWhatThisRunAdds) {
  writeFile(data / "avant.txt", text(5000, "clair "));
  folders({entry(data)});
  run();
  f->Edit_1->setText("s3cret");
  writeFile(data / "apres.txt", text(5000, "secret "));
  writeFile(data / "photo.bin", randomBytes(20000, 2));
  run();
  EXPECT_EQ(logLines()[2], stamp() + " : Compression et cryptage des données");
  const auto e = entries("s3cret");
  ASSERT_EQ(e.size(), 3u);
  EXPECT_FALSE(e.at(nameOf(data / "avant.txt")).encrypted);  // kept from before, as it was
  EXPECT_TRUE(e.at(nameOf(data / "apres.txt")).encrypted);
  EXPECT_EQ(e.at(nameOf(data / "apres.txt")).crc, archivecheck::crcOf(text(5000, "secret ")));
  EXPECT_TRUE(e.at(nameOf(data / "photo.bin")).encrypted);
  EXPECT_EQ(e.at(nameOf(data / "photo.bin")).crc, archivecheck::crcOf(randomBytes(20000, 2)));
  // A wrong password must make unzip's test fail, so the encryption really depends on it.
  EXPECT_NE(archivecheck::unzipTest(archive(), "mauvais"), 0);
}

TEST_F(BackupRun, TheArchiveInABackedUpFolderIsNotStoredInItself) {
  writeFile(dir / "dans_le_dossier.txt", "x");
  // A symlink next to the fixture folder, named after it with "-lien", gives a second spelling of
  // the same folder.
  const fs::path link = dir.path().parent_path() / (dir.path().filename().string() + "-lien");
  fs::create_directory_symlink(dir.path(), link);
  const fs::path spellings[] = {dir.path(), link};
  for (const fs::path& folder : spellings) {
    SCOPED_TRACE(folder.string());
    fs::remove(archive());
    folders({entry(folder, "*.*", "non")});
    // The second run is the one that finds the archive from the first run inside the folder it
    // walks.
    run();
    run();
    // No entry may hold the archive's own name, whichever spelling of the folder was listed.
    for (const auto& [name, entry] : entries()) EXPECT_EQ(name.find("palvrenftp.zip"), std::string::npos) << name;
    EXPECT_EQ(entries().count(nameOf(folder / "dans_le_dossier.txt")), 1u);
  }
  fs::remove(link);
}

// What makes the archive unreadable is the user's to look at: the file is set aside, never
// written over, and the run goes on with a new archive.
TEST_F(BackupRun, AnArchiveThatIsNotZipIsSetAsideAndTheRunGoesOn) {
  // The unreadable archive must be logged with code 2 and kept under a name with its own prefix,
  // byte for byte. The run then writes a new archive holding "a.txt", marks itself incomplete and
  // leaves no writer and no wait cursor behind.
  writeFile(data / "a.txt", "a");
  folders({entry(data)});
  const std::string garbage = text(4000, "pas une archive ");
  writeFile(archive(), garbage);
  run();
  const QStringList lost = logged("2 ");
  ASSERT_EQ(lost.size(), 1) << logLines().join('\n').toStdString();
  EXPECT_TRUE(lost[0].contains("n'est pas une archive ZIP")) << lost[0].toStdString();
  std::vector<fs::path> kept;
  for (const auto& e : fs::directory_iterator(dir.path()))
    if (e.path().filename().string().rfind("palvrenftp.endommagee-", 0) == 0) kept.push_back(e.path());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(readFile(kept[0]), garbage);
  const auto e = entries();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e.at(nameOf(data / "a.txt")).data, "a");
  EXPECT_TRUE(main->RunIncomplete);
  EXPECT_EQ(main->RunWriter, nullptr);
  EXPECT_NE(main->cursor().shape(), Qt::WaitCursor);
  main->Timer1->stop();
}

// Files deleted by another program while the save writes them: however many they are, the
// save writes the archive once more at most. The writes are counted as the temporary copies
// the save makes beside the archive.
TEST_F(BackupRun, FilesDeletedDuringTheSaveCostOneMoreWriteAtMost) {
  // Sparse files too large to be compressed ahead: each is read when the save reaches it.
  const auto sparse = [](const fs::path& p) {
    writeFile(p, "");
    // Resizing an empty file makes a 5 MiB file with no data blocks.
    fs::resize_file(p, 5 << 20);
  };
  const fs::path first = data / "a_premier.bin";
  sparse(first);
  std::vector<fs::path> victims;
  std::string removal = "rm -f";
  // Eight victims are removed by a single shell command at the same moment, once the first file is
  // being compressed.
  for (int i = 0; i < 8; ++i) {
    victims.push_back(data / ("v" + std::to_string(i) + ".bin"));
    sparse(victims.back());
    removal += " " + testsupport::shellQuote(victims.back().string());
  }
  writeFile(data / "z_dernier.txt", "dernier");
  folders({entry(data)});

  // Non-blocking, so the read loop below ends as soon as the event queue is empty instead of
  // waiting.
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, dir.path().c_str(), IN_CREATE), 0);
  // The files sort by name, so "a_premier.bin" is compressed before any victim; this panel text
  // marks the moment to delete them.
  const QString panel = "Compression  " + QString::fromStdString(nameOf(first));
  bool struck = false;
  run([&] {
    if (struck || main->statusPanelText() != panel) return;
    // The deletion runs only once: `struck` stays true after the first command that succeeds.
    struck = testsupport::runCommand(removal).status == 0;
  });
  int writes = 0;
  // The buffer is aligned for inotify_event so the records can be read in place.
  alignas(inotify_event) char buffer[64 * 1024];
  for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
    for (char* at = buffer; at < buffer + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      // Each temporary copy is created beside the archive with the archive's name, a dot and a
      // suffix, so each such creation counts as one write.
      if (event->len > 0 && std::string(event->name).rfind("palvrenftp.zip.", 0) == 0) ++writes;
      // A record is the fixed header followed by `len` bytes of name, padding included, so the
      // next record starts there.
      at += sizeof(inotify_event) + event->len;
    }
  ::close(watch);

  ASSERT_TRUE(struck);
  // Two writes means the first save plus one more, however many of the eight files disappeared.
  EXPECT_EQ(writes, 2);
  const QStringList skipped = logged("1 ");
  // Each victim must be logged with code 1 exactly once, and only "a_premier.bin" and the last
  // file reach the archive.
  ASSERT_EQ(skipped.size(), static_cast<int>(victims.size())) << logLines().join('\n').toStdString();
  for (const auto& victim : victims)
    EXPECT_EQ(skipped.filter(QString::fromStdString(victim.string())).size(), 1) << victim;
  EXPECT_TRUE(main->RunIncomplete);
  const auto e = entries();
  EXPECT_EQ(e.size(), 2u);
  EXPECT_EQ(e.at(nameOf(data / "z_dernier.txt")).data, "dernier");
  EXPECT_EQ(e.count(nameOf(first)), 1u);
}

// The file is removed when the panel shows its plain path, which happens before its compression
// step. The failure must be logged with code 1 and the path, and the walk must go on to
// "b_reste.txt".
TEST_F(BackupRun, AFileGoneBetweenItsSizeAndItsAddIsLoggedAndTheWalkGoesOn) {
  writeFile(data / "a_part.txt", "s'en va");
  writeFile(data / "b_reste.txt", "reste");
  folders({entry(data)});
  const QString reported = QString::fromStdString((data / "a_part.txt").string());
  run([&] {
    if (main->statusPanelText() == reported) fs::remove(data / "a_part.txt");
  });
  const QStringList failed = logged("1 ");
  ASSERT_EQ(failed.size(), 1) << logLines().join('\n').toStdString();
  EXPECT_TRUE(failed[0].contains(reported));
  const auto e = entries();
  EXPECT_EQ(e.size(), 1u);
  EXPECT_EQ(e.count(nameOf(data / "b_reste.txt")), 1u);
}

// Each case lists backup lines and the set of names that must end up stored. The third field
// starts a subfolder walk only when it is exactly "oui". Masks ignore case and lose blanks or tabs
// around them. An empty folder field skips the line with a logged message instead of walking the
// root. A missing folder stores nothing and logs no skip line.
TEST_F(BackupRun, ListEntriesAreReadFieldByField) {
  writeFile(data / "haut.txt", "haut");
  writeFile(data / "haut.doc", "doc");
  writeFile(data / "sous" / "bas.txt", "bas");
  struct Case {
    const char* what;
    QStringList list;
    std::set<std::string> stored;
    bool skippedLine;
  };
  const std::string haut = nameOf(data / "haut.txt"), doc = nameOf(data / "haut.doc"),
                    bas = nameOf(data / "sous" / "bas.txt");
  const QString d = QString::fromStdString(data.string());
  const Case cases[] = {
      {"oui walks below", {d + "|*.txt|oui"}, {haut, bas}, false},
      {"non stays on top", {d + "|*.txt|non"}, {haut}, false},
      {"Oui is not oui", {d + "|*.txt|Oui"}, {haut}, false},
      {"a blank after oui", {d + "|*.txt|oui "}, {haut}, false},
      {"no third field", {d + "|*.txt"}, {haut}, false},
      {"trailing slash", {d + "/|*.doc|non"}, {doc}, false},
      {"empty line skipped", {"", d + "|*.doc|non"}, {doc}, false},
      {"two masks, masks ignore case", {d + "|*.TXT;*.doc|non"}, {haut, doc}, false},
      {"a blank before the only mask", {d + "| *.txt|non"}, {haut}, false},
      {"blanks around each mask of a list", {d + "|*.txt; *.doc |non"}, {haut, doc}, false},
      {"a tab after the separator", {d + "|*.doc;\t*.txt|non"}, {haut, doc}, false},
      {"no folder: skipped, not the root", {"|*.txt|oui", d + "|*.doc|non"}, {doc}, true},
      {"missing folder", {d + "/absent|*.*|oui", d + "|*.doc|non"}, {doc}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starting each case without an archive makes the stored names depend on that case's list
    // alone.
    fs::remove(archive());
    folders(c.list);
    run();
    std::set<std::string> names;
    for (const auto& [name, entry] : entries()) names.insert(name);
    EXPECT_EQ(names, c.stored);
    const QString skipLine = "Aucun dossier dans la ligne « |*.txt|oui » : ligne ignorée";
    // The whole skip message is passed as the prefix, so this counts its exact lines.
    EXPECT_EQ(logged(skipLine).size(), c.skippedLine ? 1 : 0);
    // A line that backs up nothing is a loss of the run, not a remark.
    if (c.skippedLine) {
      EXPECT_TRUE(main->RunIncomplete);
    }
  }
}

// A save killed midway leaves its temporary copy of the archive beside it; the next run
// removes it, and nothing else.
TEST_F(BackupRun, TheCopyLeftByAKilledSaveGoesAtTheNextRun) {
  writeFile(data / "a.txt", "a");
  folders({entry(data)});
  run();
  const fs::path big = data / "gros.bin";
  writeFile(big, randomBytes(8 << 20, 3));
  testsupport::ChildProcess child({PALVREN_ARCHIVE_SAVE_CHILD, archive(), big.string()});
  ASSERT_EQ(child.readLine(), "saving");
  const auto leftovers = [&] {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(dir.path())) {
      const std::string name = e.path().filename().string();
      // "palvrenftp.zip." is 15 characters, so a length of 21 means a six-character suffix, the
      // form of the save's own copies.
      if (name.rfind("palvrenftp.zip.", 0) == 0 && name.size() == 21) found.push_back(e.path());
    }
    return found;
  };
  // Killed once its copy holds data.
  for (int i = 0; i < 500 && (leftovers().empty() || fs::file_size(leftovers()[0]) == 0); ++i) ::usleep(10000);
  child.signal(SIGKILL);
  child.wait(5000);
  const auto left = leftovers();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_GT(fs::file_size(left[0]), 0u);
  const std::vector<std::string> others{"palvrenftp.zip.old", "palvrenftp.zip.1234567", "autre.zip.A1b2C3"};
  for (const auto& o : others) writeFile(dir / o, "garder");
  fs::create_directory(dir / "palvrenftp.zip.D0ssie");
  run();
  EXPECT_FALSE(fs::exists(left[0]));
  for (const auto& o : others) EXPECT_TRUE(fs::exists(dir / o)) << o;
  EXPECT_TRUE(fs::is_directory(dir / "palvrenftp.zip.D0ssie"));
  const auto e = entries();
  // The two entries are "a.txt" from the first run and the large file, added by the run after the
  // kill.
  EXPECT_EQ(e.size(), 2u);
  EXPECT_EQ(e.count(nameOf(big)), 1u);
}

// A file that changes at every step of its reads is kept as read the second time, and the
// run says so and is marked; the other files go in as they are.
TEST_F(BackupRun, AFileThatKeepsChangingWhileReadIsLoggedAndMarksTheRun) {
  const fs::path moving = data / "mouvant.bin";
  writeFile(moving, randomBytes(6 << 20, 5));
  writeFile(data / "calme.txt", "calme");
  folders({entry(data)});
  const QString panel = "Compression  " + QString::fromStdString(nameOf(moving));
  int strikes = 0;
  run([&] {
    if (main->statusPanelText() != panel) return;
    ++strikes;
    std::FILE* f = std::fopen(moving.c_str(), "ab");
    std::fputs("encore", f);
    std::fclose(f);
  });
  ASSERT_GT(strikes, 0);
  EXPECT_EQ(logged("2 ").join('\n').toStdString(),
            "2 Le fichier \"" + moving.string() + "\" a changé pendant sa lecture : sa copie peut être incohérente");
  EXPECT_TRUE(main->RunIncomplete);
  const auto e = entries();
  EXPECT_EQ(e.at(nameOf(data / "calme.txt")).data, "calme");
  // The file only grows, so whatever was read must be a prefix of its final content.
  EXPECT_EQ(e.at(nameOf(moving)).data, readFile(moving).substr(0, e.at(nameOf(moving)).data.size()));
}

// The start action is triggered at every pump turn while a writer exists. The run must start once,
// log one start line and store all five files. The retry timers are stopped here as in run(),
// because this test clicks the button directly.
TEST_F(BackupRun, AStartRequestDuringARunIsRefused) {
  for (int i = 0; i < 5; ++i) writeFile(data / ("f" + std::to_string(i) + ".txt"), text(1000));
  folders({entry(data)});
  int starts = 0;
  QObject::connect(main.get(), &TfmMain::runStarting, [&] { ++starts; });
  QTimer during;
  during.setInterval(0);
  QObject::connect(&during, &QTimer::timeout, [&] {
    if (main->RunWriter != nullptr) main->Demarrer1->trigger();
  });
  during.start();
  main->ui->bnStart->click();
  during.stop();
  main->Timer4->stop();
  main->Timer5->stop();
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(logLines().filter("Démarrage de la sauvegarde").size(), 1);
  EXPECT_EQ(entries().size(), 5u);
}

// Counts the paints of the widgets it watches.
class PaintCounter : public QObject {
 public:
  // All watched widgets feed one counter; the filter is installed on each of them.
  explicit PaintCounter(std::initializer_list<QWidget*> widgets) {
    for (QWidget* w : widgets) w->installEventFilter(this);
  }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    // Returning false lets every paint go through, so counting does not change what is drawn.
    return false;
  }
};

// A bar repaints at once when its value changes: with one paint per file the window's thread
// spends the run painting. The window on screen shows the progress when its events run.
TEST_F(BackupRun, AShownWindowPaintsTheProgressAtThePacedPumpsTurns) {
  const int files = 3000;
  for (int i = 0; i < files; ++i)
    writeFile(data / ("d" + std::to_string(i % 30)) / ("f" + std::to_string(i) + ".txt"), text(40 + i % 200));
  folders({entry(data)});
  main->show();
  QCoreApplication::processEvents();
  ASSERT_TRUE(main->isVisible());
  // Time moves with the work: a slice passes every few files.
  clock.stepSteadyMs(1);
  PaintCounter counter{main->ui->ProgressBar1, main->ui->ProgressBar2, main->findChild<QLabel*>("StatusPanel0")};
  int passes = 0;
  run([&] { ++passes; });
  // Every file is stored, so the pacing of the display loses no work.
  EXPECT_EQ(testsupport::readWithPython(archive()).size(), static_cast<std::size_t>(files));
  EXPECT_LT(passes, files / 4);
  // Each of the three widgets paints at most once per pass of the events, and once more at the end.
  EXPECT_LE(counter.paints, 3 * (passes + 2)) << passes << " passes";
}

}  // namespace
