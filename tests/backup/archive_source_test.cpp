#include "backup/archive_source.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "backup/archive_file.h"
#include "support/temp_dir.h"

namespace {

// The bytes a source hands over until its end; -1 on a failed read.
zip_int64_t readAll(zip_source_t* source) {
  char buffer[4096];
  zip_int64_t total = 0;
  for (;;) {
    const zip_int64_t n = zip_source_read(source, buffer, sizeof buffer);
    if (n <= 0) return n < 0 ? -1 : total;
    total += n;
  }
}

// An entry's local header as libzip writes it: its fixed part, then its name.
void writeHeader(zip_source_t* archive, const std::string& name) {
  unsigned char fixed[30] = {'P', 'K', 3, 4};
  fixed[26] = static_cast<unsigned char>(name.size() & 0xFF);
  fixed[27] = static_cast<unsigned char>(name.size() >> 8);
  ASSERT_EQ(zip_source_write(archive, fixed, sizeof fixed), 30);
  ASSERT_EQ(zip_source_write(archive, name.data(), name.size()), static_cast<zip_int64_t>(name.size()));
}

// libzip writes the entries one after the other, each from its size to its attributes, and one
// source serves them all in turn. A file is read only behind its own entry's header: behind
// another's, the open fails without blaming the file, which is served once its header is there.
TEST(ArchiveFileSource, ServesTheEntriesInTurnEachBehindItsOwnHeader) {
  testsupport::TempDir dir;
  const std::string first = (dir / "premier.txt").string(), second = (dir / "second.txt").string();
  testsupport::writeFile(first, std::string(5000, 'a'));
  testsupport::writeFile(second, "second");
  std::deque<backup::ArchiveAddition> files(3);
  files[0].path = first.c_str();
  files[1].path = (dir / "absent.txt").c_str();  // not handed to libzip: passed over
  files[2].path = second.c_str();
  for (std::uint32_t i = 0; i < files.size(); ++i) {
    files[i].index = i;
    files[i].nameStart = 1;
    files[i].inArchive = i != 1;
  }
  backup::ArchiveFile archive((dir / "archive.zip").string());
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* written = archive.makeSource(&error);
  ASSERT_NE(written, nullptr);
  ASSERT_EQ(zip_source_begin_write(written), 0);

  backup::ArchiveFileSource reader;
  reader.files = &files;
  reader.archive = &archive;
  zip_source_t* source = reader.makeSource(&error);
  ASSERT_NE(source, nullptr);
  zip_stat_t st;
  zip_file_attributes_t attributes;

  writeHeader(written, files[0].name());
  ASSERT_EQ(zip_source_stat(source, &st), 0);
  EXPECT_EQ(st.size, 5000u);
  ASSERT_EQ(zip_source_open(source), 0);
  EXPECT_GT(readAll(source), 0);
  zip_source_close(source);
  ASSERT_EQ(zip_source_stat(source, &st), 0);
  EXPECT_EQ(st.size, 5000u);
  EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE);
  ASSERT_EQ(zip_source_get_file_attributes(source, &attributes), 0);

  // The next entry is the third file; its data behind the first one's header is refused.
  writeHeader(written, files[0].name());
  ASSERT_EQ(zip_source_stat(source, &st), 0);
  EXPECT_EQ(st.size, 6u);
  EXPECT_EQ(zip_source_open(source), -1);
  EXPECT_EQ(zip_error_code_zip(zip_source_error(source)), ZIP_ER_INTERNAL);
  writeHeader(written, files[2].name());
  ASSERT_EQ(zip_source_open(source), 0);
  EXPECT_EQ(readAll(source), 6);  // too small to shrink: stored
  zip_source_close(source);
  ASSERT_EQ(zip_source_stat(source, &st), 0);
  EXPECT_EQ(st.comp_method, ZIP_CM_STORE);
  ASSERT_EQ(zip_source_get_file_attributes(source, &attributes), 0);
  EXPECT_FALSE(files[0].failed || files[2].failed || files[0].changed || files[2].changed);

  // No entry left to serve.
  EXPECT_EQ(zip_source_stat(source, &st), -1);

  zip_source_free(source);
  zip_source_rollback_write(written);
  zip_source_free(written);
  zip_error_fini(&error);
}

}  // namespace
