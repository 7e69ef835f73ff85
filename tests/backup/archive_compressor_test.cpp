#include "backup/archive_compressor.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <zlib.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

using backup::ArchiveCompressor;

namespace {

// Started inside a two-CPU mask (taskset, a container's cpuset), the pool has two workers,
// not one per CPU of the machine, and still compresses every file.
TEST(ArchiveCompressor, PoolSizedByTheCpusItMayUse) {
  cpu_set_t mine;
  CPU_ZERO(&mine);
  ASSERT_EQ(::sched_getaffinity(0, sizeof mine, &mine), 0);
  cpu_set_t two;
  CPU_ZERO(&two);
  int taken = 0;
  for (int c = 0; c < CPU_SETSIZE && taken < 2; ++c)
    if (CPU_ISSET(c, &mine)) {
      CPU_SET(c, &two);
      ++taken;
    }
  testsupport::TempDir dir;
  std::vector<std::string> names;
  for (int i = 0; i < 12; ++i) {
    names.push_back((dir / (std::to_string(i) + ".txt")).string());
    testsupport::writeFile(names.back(), std::string(5000 + i, static_cast<char>('a' + i)));
  }

  std::size_t workers = 0;
  std::vector<std::uint64_t> sizes;
  std::thread([&] {
    ASSERT_EQ(::sched_setaffinity(0, sizeof two, &two), 0);
    ArchiveCompressor pool(names.size(), [&names](std::size_t i) { return names[i].c_str(); });
    workers = pool.threadCount();
    for (std::size_t i = 0; i < names.size(); ++i) {
      const backup::CompressedFile* f = pool.wait(i, [] { return true; });
      ASSERT_NE(f, nullptr);
      sizes.push_back(f->size);
      pool.release(i);
    }
  }).join();
  EXPECT_EQ(workers, static_cast<std::size_t>(taken));
  ASSERT_EQ(sizes.size(), names.size());
  for (std::size_t i = 0; i < sizes.size(); ++i) EXPECT_EQ(sizes[i], 5000 + i);
}

// Many more files than the pool keeps slots for: each file it hands over is its own, in order,
// also when the reader passes over some (they are never read), and one asked for again after
// its release is left to the reader.
TEST(ArchiveCompressor, ManyFilesThroughItsFewSlotsEachComeBackAsThemselves) {
  testsupport::TempDir dir;
  std::vector<std::string> names, contents;
  for (int i = 0; i < 400; ++i) {
    names.push_back((dir / ("f" + std::to_string(i) + ".txt")).string());
    contents.push_back(std::string(100 + (i * 37) % 900, static_cast<char>('a' + i % 26)) + std::to_string(i));
    testsupport::writeFile(names.back(), contents.back());
  }
  ArchiveCompressor pool(names.size(), [&names](std::size_t i) { return names[i].c_str(); }, 2);
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Now and then the workers fill every slot they may while the reader waits.
    if (i % 100 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (i % 50 == 7) continue;  // passed over
    const backup::CompressedFile* f = pool.wait(i, [] { return true; });
    ASSERT_NE(f, nullptr);
    ASSERT_FALSE(f->inlined) << i;
    EXPECT_EQ(f->size, contents[i].size()) << i;
    EXPECT_EQ(f->crc, crc32(0, reinterpret_cast<const Bytef*>(contents[i].data()), static_cast<uInt>(contents[i].size())))
        << i;
    pool.release(i);
  }
  const backup::CompressedFile* again = pool.wait(3, [] { return true; });
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(again->inlined);
  pool.release(3);
}

}  // namespace
