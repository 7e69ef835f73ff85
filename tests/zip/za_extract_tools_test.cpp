// Archives made by other tools, opened the way the update installer opens
// them and extracted byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/scoped_responder.h"
#include "support/temp_dir.h"
#include "zip/za_archive_fixture.h"
#include "zip/za_archiver.h"
#include "zip/za_except.h"
#include "zip/za_failure_log.h"
#include "zip/zip_builder.h"

using namespace zip;
using ziptest::FailureLog;
using ziptest::runIn;
using ziptest::Tree;

namespace {

namespace fs = std::filesystem;

// Called by absolute path, so the commands do not depend on PATH to find the interpreter.
const char kPython[] = "/usr/bin/python3";

// One foreign archive: the shell command that writes it from ./src, the file name that command
// leaves in the work folder, the password extraction supplies, and whether the empty folder of the
// tree must come back out.
struct ToolCase {
  const char* label;
  const char* archive;  // file name made in the work folder
  const char* command;  // run in the work folder; the tree is in ./src
  const char* password;
  // When false, "vide/" is dropped from the expected tree; every case listed below sets it true.
  bool keepsEmptyFolders;
};

// python's zipfile over ./src into py.zip, entries deflated or stored, with
// Zip64 records forced or not; streamed through a pipe, python cannot seek
// back, so sizes and CRC follow the data in descriptors.
std::string pythonZip(const char* method, bool force, bool streamed = false) {
  // The python program goes to -c inside double quotes, newlines and indents included. Folders
  // under src get entries of their own before their files, and the sorted walk keeps entry order
  // stable. ZipInfo.from_file keeps each file's time and mode. When streamed, the archive goes to
  // stdout and cat writes py.zip.
  return std::string(kPython) +
         " -c \"import zipfile,os,sys\n"
         "z=zipfile.ZipFile(" +
         (streamed ? "sys.stdout.buffer" : "'py.zip'") +
         ",'w')\n"
         "for d,ds,fs in sorted(os.walk('src')):\n"
         "  r=os.path.relpath(d,'src')\n"
         "  if r!='.': z.write(d, r)\n"
         "  for f in sorted(fs):\n"
         "    p=os.path.join(d,f); i=zipfile.ZipInfo.from_file(p, os.path.normpath(os.path.join(r,f)))\n"
         "    i.compress_type=zipfile." +
         method +
         "\n"
         "    with open(p,'rb') as s, z.open(i,'w',force_zip64=" +
         (force ? "True" : "False") +
         ") as o: o.write(s.read())\n"
         "z.close()\"" +
         (streamed ? " | cat > py.zip" : "");
}

// gtest prints a failing parameter through this; only the label is shown, not the raw pointers of
// the case.
void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.label; }

class ToolArchives : public ::testing::TestWithParam<ToolCase> {};

TEST_P(ToolArchives, ExtractByteForByte) {
  const ToolCase& c = GetParam();
  testsupport::TempDir work;
  const Tree tree = ziptest::sampleTree();
  ziptest::writeTree(work / "src", tree);
  // The tool runs in the work folder and reads ./src, so entry names are relative to src.
  runIn(work.path(), c.command);

  // Answers any dialog the archiver raises, so a password or volume prompt cannot block the run.
  testsupport::ScopedResponder noDialogs;
  TZipArchiver archiver;
  FailureLog failures;
  // Every failure the archiver reports is recorded; the check after extraction expects none.
  failures.listen(archiver);
  archiver.FileName = (work / c.archive).string();
  archiver.Password = c.password;
  std::vector<double> progress;
  // Each report must belong to extraction; the percentages are kept to check that they start at 0,
  // end at 100 and never leave that range. cancel is set false so no report stops the run.
  archiver.OnFileProgress = [&](TZABaseArchiver*, const std::string&, double p, TZAProcessOperation op,
                                TZAProgressPhase, bool& cancel) {
    EXPECT_EQ(op, poExtract);
    progress.push_back(p);
    cancel = false;
  };
  // Read-only with writes denied to others; the out folder is made before ExtractFiles writes
  // below BaseDir.
  archiver.OpenArchive(kOpenReadDenyWrite);
  archiver.BaseDir = (work / "out").string();
  fs::create_directories(work / "out");
  // "*.*" with any attribute selects every entry, folders included.
  archiver.ExtractFiles("*.*", kAttrAnyFile, "");
  archiver.CloseArchive();

  EXPECT_TRUE(failures.empty()) << failures.first();
  Tree expected = tree;
  // Tools that do not record empty folders cannot bring "vide/" back, so it leaves the
  // expectation.
  if (!c.keepsEmptyFolders) expected.erase("vide/");
  EXPECT_EQ(ziptest::treeDiff(ziptest::readTree(work / "out"), expected), "");
  // Asserted first, since front() and back() on an empty vector would be undefined.
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front(), 0);
  EXPECT_EQ(progress.back(), 100);
  for (double p : progress) EXPECT_TRUE(p >= 0 && p <= 100) << p;
}

// The python commands are static so the c_str pointers kept in the cases stay valid after this
// returns and while the suite runs.
std::vector<ToolCase> toolCases() {
  static const std::string py = pythonZip("ZIP_DEFLATED", false);
  static const std::string py64 = pythonZip("ZIP_DEFLATED", true);
  static const std::string py64Stored = pythonZip("ZIP_STORED", true);
  static const std::string streamed = pythonZip("ZIP_DEFLATED", false, true);
  // In zip_split, ls exits non-zero when either split part is missing. zip -A in zip_sfx_adjusted
  // corrects the offsets for the stub in front; the raw stub cases leave offsets counted from the
  // start of the bare archive.
  return {
      {"zip_deflated", "z.zip", "cd src && zip -q -r ../z.zip .", "", true},
      {"zip_stored", "z.zip", "cd src && zip -q -r -0 ../z.zip .", "", true},
      {"zip_zip64", "z.zip", "cd src && zip -q -r -fz ../z.zip .", "", true},
      {"zip_encrypted", "z.zip", "cd src && zip -q -r -P 'mot de passe' ../z.zip .", "mot de passe", true},
      {"zip_split", "z.zip", "cd src && zip -q -r -s 64k ../z.zip . && ls ../z.z01 ../z.z02", "", true},
      {"zip_sfx_adjusted", "setup.exe",
       "head -c 5000 /dev/urandom > stub && (cd src && zip -q -r ../z.zip .) && cat stub z.zip > setup.exe && zip -q "
       "-A "
       "setup.exe",
       "", true},
      {"zip_sfx_raw", "setup.exe",
       "printf 'MZ stub without ZIP offsets' > stub && (cd src && zip -q -r ../z.zip .) && cat stub z.zip > setup.exe",
       "", true},
      {"sevenzip", "s.zip", "cd src && 7z a -tzip -bd ../s.zip . > /dev/null", "", true},
      {"sevenzip_encrypted", "s.zip", "cd src && 7z a -tzip -psecret -mem=ZipCrypto -bd ../s.zip . > /dev/null",
       "secret", true},
      {"python_streamed", "py.zip", streamed.c_str(), "", true},
      {"sevenzip_stored", "s.zip", "cd src && 7z a -tzip -mx=0 -bd ../s.zip . > /dev/null", "", true},
      {"python_deflated", "py.zip", py.c_str(), "", true},
      {"python_zip64", "py.zip", py64.c_str(), "", true},
      {"python_zip64_stored", "py.zip", py64Stored.c_str(), "", true},
      {"sevenzip_sfx_raw", "setup.exe",
       "(cd src && 7z a -tzip -bd ../s.zip . > /dev/null) && printf 'MZ' > stub && cat stub s.zip > setup.exe", "",
       true},
  };
}

// Test names come from the labels, made only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Tools, ToolArchives, ::testing::ValuesIn(toolCases()),
                         [](const auto& info) { return std::string(info.param.label); });

// Shapes of foreign archives met in the field: bytes after the end record, a
// stub in front of Zip64 records, and other writers' layouts.
std::vector<ToolCase> shapeCases() {
  // Static for the same reason as in toolCases; the stub in front makes every offset the python
  // archive records short by the stub's length.
  static const std::string py64Stub =
      pythonZip("ZIP_DEFLATED", true) + " && printf 'MZ stub' > stub && cat stub py.zip > stubbed.zip";
  // In zip_trailing_bytes, 5000 zero bytes follow the end record, so it no longer sits at the end
  // of the file. The stub cases put bytes in front of Zip64 records; bsdtar writes its own
  // layouts, stored or compressed.
  return {
      {"zip_trailing_bytes", "z.zip", "cd src && zip -q -r ../z.zip . && head -c 5000 /dev/zero >> ../z.zip", "", true},
      {"zip_zip64_stub", "stubbed.zip",
       "printf 'MZ stub' > stub && (cd src && zip -q -r -fz ../z.zip .) && cat stub z.zip > stubbed.zip", "", true},
      {"zip_zip64_stub_exe", "setup.exe",
       "head -c 3000 /dev/zero > stub && (cd src && zip -q -r -fz ../z.zip .) && cat stub z.zip > setup.exe", "", true},
      {"python_zip64_stub", "stubbed.zip", py64Stub.c_str(), "", true},
      {"bsdtar", "b.zip", "cd src && bsdtar -a -cf ../b.zip .", "", true},
      {"bsdtar_stored", "b.zip", "cd src && bsdtar --format zip --options zip:compression=store -cf ../b.zip .", "",
       true},
      {"sevenzip_zip64_stub", "stubbed.zip",
       "(cd src && 7z a -tzip -bd ../s.zip . > /dev/null) && printf 'MZ' > stub && cat stub s.zip > stubbed.zip", "",
       true},
  };
}

// Same test body as the tool cases, under its own suite name.
INSTANTIATE_TEST_SUITE_P(Shapes, ToolArchives, ::testing::ValuesIn(shapeCases()),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
