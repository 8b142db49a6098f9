/*
 * Checks how capture folders on disk are read back: first the date held in a folder's name, then a
 * game's folders with their numbers, engine and date. Both tests pin the time zone, since the
 * names hold local time.
 */
#include "play/capture_records.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "play/capture_recorder.h"
#include "support/data_root.h"
#include "support/test_support.h"

namespace ombrel::PerformanceCapture {
namespace {

namespace fs = std::filesystem;
using testing::writeFile;

TEST(CaptureRecords, FolderDatesAreLocalTimesOrNone) {
  // Must come before the first conversion: in UTC, 09:30:00 on 14 March 2025 is 1741944600, while
  // another zone would shift it.
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(folderDate("doom-20250314-093000"), Date::fromUnixSeconds(1741944600));
  // The first three names break the pattern; the others fit it but name 31 April, month 14 and
  // hour 25, which must be refused, not rolled over.
  for (const char* name : {"doom-20250314-0930", "doom-2025031x-093000", "doom-20250314_093000",
                           "doom-20250431-093000", "doom-20251314-093000", "doom-20250314-253000"})
    EXPECT_FALSE(folderDate(name)) << name;
}

TEST(CaptureRecords, ReadsTheNewestFoldersWithTheirNumbersEngineAndDate) {
  testing::TempDataRoot data;
  setenv("TZ", "UTC", 1);
  tzset();
  const fs::path perf = root();
  writeFile(perf / "doom-20250314-093000/summary.json",
            "{\"per_frame\": true, \"frames\": 900, \"seconds\": 15, \"avg_fps\": 60}");
  writeFile(perf / "doom-20250314-093000/engine.txt", "10.2\n");
  // Written last yet dated earlier, so it must list second; its unreadable summary keeps it in the
  // list but yields no capture.
  writeFile(perf / "doom-20250309-200000/summary.json", "not json");
  const LiveRecords records;
  const auto folders = records.folders("Doom");
  ASSERT_EQ(folders.size(), 2u);
  const auto newest = records.capture(folders[0]);
  ASSERT_TRUE(newest);
  EXPECT_EQ(newest->date, Date::fromUnixSeconds(1741944600));
  EXPECT_TRUE(newest->summary.perFrame);
  EXPECT_EQ(newest->summary.frames, 900);
  EXPECT_EQ(newest->summary.avgFPS, 60);
  EXPECT_EQ(newest->engine, "10.2");
  EXPECT_EQ(newest->folder, folders[0]);
  EXPECT_FALSE(records.capture(folders[1]));
  // Without frames.log there is nothing to draw.
  EXPECT_FALSE(records.timeline(folders[0]).hasData());
}

}  // namespace
}  // namespace ombrel::PerformanceCapture
