#include "model/report_logs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <random>

#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

FakeHostNames fixtureHost() {
  FakeHostNames host;
  host.home = "/home/marisol";
  host.user = "marisol";
  host.full = "Marisol Quintero";
  host.host = "quintero-desk";
  host.computer = "quintero-desk";
  return host;
}

const std::string kMachineID = "4f1c2a9be0d34c7f9a61b2c3d4e5f607";

// One log line with every private value in it, the way the app and Wine write them.
const std::string kFixtureLog =
    "{\"event\":\"launch.start\",\"exe\":\"/home/marisol/.local/share/ombrel/bottles/games/"
    "drive_c/Games/one/one.exe\"}\n"
    "wine: user marisol (Marisol Quintero) on quintero-desk\n"
    "dbus: machine id 4f1c2a9be0d34c7f9a61b2c3d4e5f607 from /etc/machine-id\n"
    "QUINTERO-DESK answered the ping\n";

class ReportLogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("report-logs-" + std::to_string(std::random_device{}()));
    fs::create_directories(folder);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  fs::path writeFile(const std::string& name, const std::string& text) {
    const fs::path file = folder / name;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }

  fs::path folder;
  FakeHostNames host = fixtureHost();
  Redaction redaction = Redaction::from(host);
};

TEST_F(ReportLogsTest, MachineIDsComeFromTheMachineIDFileAndTheHostName) {
  const fs::path idFile = writeFile("machine-id", "  " + kMachineID + "\n");
  EXPECT_EQ(ReportLogs::machineIDs(idFile, host),
            (std::vector<std::string>{kMachineID, "quintero-desk"}));

  // A missing file and no host name leave nothing to mask, rather than an empty pattern.
  FakeHostNames nameless = host;
  nameless.host = std::nullopt;
  EXPECT_TRUE(ReportLogs::machineIDs(folder / "missing", nameless).empty());
  EXPECT_TRUE(ReportLogs::machineIDs(writeFile("empty-id", "\n"), nameless).empty());
}

TEST_F(ReportLogsTest, MaskingLeavesNoPrivateValueInTheFixtureLog) {
  const std::string masked =
      ReportLogs::mask(kFixtureLog, redaction, {kMachineID, "quintero-desk"});
  for (const std::string& secret :
       {std::string("/home/marisol"), std::string("marisol"), std::string("Marisol Quintero"),
        kMachineID, std::string("quintero-desk"), std::string("QUINTERO-DESK")})
    EXPECT_EQ(masked.find(secret), std::string::npos) << secret << " survived in:\n" << masked;
  // What is left still reads as the log it was.
  EXPECT_NE(masked.find("drive_c/Games/one/one.exe"), std::string::npos) << masked;
  EXPECT_NE(masked.find("answered the ping"), std::string::npos) << masked;
  EXPECT_NE(masked.find(std::string(ReportLogs::machineMask)), std::string::npos) << masked;
}

TEST_F(ReportLogsTest, PackageNamesTheFilesAndMasksEachOne) {
  ReportLogs::Sources sources{.gameID = GameID{"one"},
                              .appLog = writeFile("ombrel.jsonl", kFixtureLog),
                              .sessionLog = writeFile("games/one-launch.log", kFixtureLog),
                              .sessionName = "game-launch.log",
                              .timelines = {writeFile("sessions/t1.json", kFixtureLog)}};
  const auto files =
      ReportLogs::package(sources, "1.4.0", redaction, {kMachineID, "quintero-desk"});
  std::vector<std::string> names;
  for (const auto& file : files) {
    names.push_back(file.name);
    EXPECT_EQ(file.text.find("marisol"), std::string::npos) << file.name;
    EXPECT_EQ(file.text.find(kMachineID), std::string::npos) << file.name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"about.txt", "ombrel.jsonl", "game-launch.log",
                                             "timelines/t1.json"}));
  EXPECT_NE(files.front().text.find("1.4.0"), std::string::npos);

  // A log that isn't there is left out, not sent empty.
  sources.sessionLog = folder / "missing.log";
  EXPECT_EQ(ReportLogs::package(sources, "dev", redaction, {}).size(), 3u);
}

TEST_F(ReportLogsTest, ZipStaysWithinItsLimitByCuttingTheLongestFile) {
  EXPECT_EQ(ReportLogs::zip({}), std::nullopt);

  // Random text doesn't compress, so only cutting brings it under the limit.
  std::mt19937 random(7);
  std::string noise;
  for (std::size_t i = 0; i < 3 * ReportLogs::zipLimit; ++i) {
    noise += static_cast<char>('!' + random() % 90);
    if (i % 100 == 99) noise += '\n';
  }
  const auto package = ReportLogs::zip({{"small.txt", "short"}, {"big.log", noise}});
  ASSERT_TRUE(package);
  EXPECT_LE(package->zip.size(), ReportLogs::zipLimit);
  EXPECT_EQ(package->files[0].text, "short");
  EXPECT_LT(package->files[1].text.size(), noise.size());
  // The newest lines are what is kept.
  EXPECT_TRUE(noise.ends_with(package->files[1].text));
}

TEST_F(ReportLogsTest, WriteMakesAPrivateFolderAndReplacesTheOldOne) {
  const fs::path preview = folder / "tmp" / "report-logs-preview";
  fs::create_directories(preview);
  std::ofstream(preview / "stale.txt") << "old";
  ReportLogs::write({{"about.txt", "a"}, {"timelines/t1.json", "{}"}}, preview);

  struct stat status {};
  ASSERT_EQ(::stat(preview.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  EXPECT_FALSE(fs::exists(preview / "stale.txt"));
  EXPECT_EQ(testing::readFile(preview / "timelines" / "t1.json"), "{}");
}

TEST_F(ReportLogsTest, WriteRefusesNamesThatLeaveTheFolderAndDoesNotFollowALink) {
  const fs::path preview = folder / "preview";
  for (const std::string name : {"../escape.txt", "/etc/escape.txt", "a/../../escape.txt", ""})
    EXPECT_ANY_THROW(ReportLogs::write({{name, "x"}}, preview)) << name;
  EXPECT_FALSE(fs::exists(folder / "escape.txt"));

  // A link planted at the preview's place is taken away, not followed.
  const fs::path elsewhere = folder / "elsewhere";
  fs::create_directories(elsewhere);
  std::ofstream(elsewhere / "keep.txt") << "mine";
  fs::remove_all(preview);
  fs::create_directory_symlink(elsewhere, preview);
  ReportLogs::write({{"about.txt", "a"}}, preview);
  EXPECT_FALSE(fs::is_symlink(preview));
  EXPECT_EQ(testing::readFile(elsewhere / "keep.txt"), "mine");
}

}  // namespace
}  // namespace ombrel
