#include "backup/archive_source.h"

#include <gtest/gtest.h>

#include <string>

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

// libzip reads the files of a save one after the other, and one reader serves all their
// sources. Asked about a second file while one is open, it refuses without blaming that
// file, and the open one reads on; closed, the second one is served.
TEST(ArchiveFileSource, ServesOneOpenFileAndRefusesAnother) {
  testsupport::TempDir dir;
  const std::string first = (dir / "premier.txt").string(), second = (dir / "second.txt").string();
  testsupport::writeFile(first, std::string(5000, 'a'));
  testsupport::writeFile(second, "second");
  backup::ArchiveFileSource reader;
  backup::ArchiveAddition a, b;
  a.path = first.c_str();
  b.path = second.c_str();
  a.nameStart = b.nameStart = 1;
  b.index = 1;
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* sa = reader.makeSource(a, &error);
  zip_source_t* sb = reader.makeSource(b, &error);
  ASSERT_NE(sa, nullptr);
  ASSERT_NE(sb, nullptr);

  zip_stat_t st;
  ASSERT_EQ(zip_source_open(sa), 0);
  EXPECT_EQ(zip_source_open(sb), -1);
  EXPECT_EQ(zip_error_code_zip(zip_source_error(sb)), ZIP_ER_INTERNAL);
  EXPECT_EQ(zip_source_stat(sb, &st), -1);
  EXPECT_GT(readAll(sa), 0);
  zip_source_close(sa);
  ASSERT_EQ(zip_source_stat(sa, &st), 0);
  EXPECT_EQ(st.size, 5000u);
  EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE);

  ASSERT_EQ(zip_source_stat(sb, &st), 0);
  ASSERT_EQ(zip_source_open(sb), 0);
  EXPECT_EQ(readAll(sb), 6);  // too small to shrink: stored
  zip_source_close(sb);
  ASSERT_EQ(zip_source_stat(sb, &st), 0);
  EXPECT_EQ(st.size, 6u);
  EXPECT_EQ(st.comp_method, ZIP_CM_STORE);
  EXPECT_FALSE(a.failed || b.failed || a.changed || b.changed);

  zip_source_free(sa);
  zip_source_free(sb);
  zip_error_fini(&error);
}

}  // namespace
