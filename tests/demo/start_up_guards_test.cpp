/*
 * Tests the start-up decisions at two levels: by direct calls with made-up dictionaries,
 * environments and arguments, then by running a child program and reading its exit status and
 * output. A direct verdict is an optional exit, where no value lets the start go on. In the child
 * runs, status 0 is a quiet end or a printed list, 2 a refused data root, 3 an unknown scene and
 * 10 a start that went on. Both levels compare the refusal with one text constant. The process
 * fixture writes each run's output to files of its own and reads them after the child has ended.
 */
#include "demo/start_up_guards.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "demo/demo_scenes.h"
#include "platform/process.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// Compared whole, with its final line break, against both the direct verdict and the child's error
// output. A change of wording has to be made here and in the guard together.
const std::string dataRootMessage =
    "Scenes and snapshots need OMBREL_DATA_ROOT set to an absolute scratch folder.\n";

// One row of the table below. The name becomes part of the test's name, so it must be unique and
// hold only letters, digits and underscores.
struct GuardCase {
  std::string name;
  // No value becomes a null pointer, meaning no dictionary at all. That is a different case from a
  // dictionary whose key is absent, false or of the wrong type.
  std::optional<nlohmann::json> info;
  EnvironmentMap environment;
  std::vector<std::string> arguments;
  // Tells whether this start has to have a data root, not whether it has one. It stays true in
  // rows where a good root lets the start go on.
  bool needsRoot;
  // None: the start goes on.
  std::optional<StartUpExit> exit;
};

// The loud ending, expected when a scene or snapshot was asked for and the data root is absent,
// empty or relative.
StartUpExit refused() {
  return StartUpExit{.status = 2, .standardOutput = {}, .standardError = dataRootMessage};
}
// The ending without text, expected when the build key is the only reason for needing a data root.
StartUpExit quietEnd() {
  return StartUpExit{.status = 0, .standardOutput = {}, .standardError = {}};
}

const nlohmann::json requiring = {{"OmbrelRequiresDataRoot", true}};

class DataRootGuardTable : public ::testing::TestWithParam<GuardCase> {};

// Runs each row through both functions, because the need for a root and the resulting exit can
// differ: a snapshot with /scratch needs a root and still has no exit.
TEST_P(DataRootGuardTable, DecidesWhetherTheStartGoesOn) {
  const GuardCase& c = GetParam();
  const nlohmann::json* info = c.info ? &*c.info : nullptr;
  // The program's path comes first, as in argv, so a row with --snapshot and out.png is tested as
  // three arguments.
  std::vector<std::string> arguments{"/usr/bin/ombrel"};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  EXPECT_EQ(DataRootGuard::needsDataRoot(info, c.environment, arguments), c.needsRoot);
  EXPECT_EQ(DataRootGuard::verdict(info, c.environment, arguments), c.exit);
}

// The rows pin which rule wins. With the build key and no root the end is quiet, but adding a
// scene turns the same missing root into status 2 with the message. Only the form of the root
// counts: "scratch/root" is refused, while /no/such/folder passes without existing. The key counts
// only as the boolean true; the text "true", the number 1 and a dictionary that is really an array
// are all ignored.
INSTANTIATE_TEST_SUITE_P(
    Starts, DataRootGuardTable,
    ::testing::Values(
        GuardCase{"aNormalStart", std::nullopt, {}, {}, false, std::nullopt},
        GuardCase{"anEmptySceneIsNoDemoRun",
                  std::nullopt,
                  {{"OMBREL_SCENE", ""}},
                  {},
                  false,
                  std::nullopt},
        GuardCase{"aSceneWithoutDataRoot",
                  std::nullopt,
                  {{"OMBREL_SCENE", "debug-fixtures"}},
                  {},
                  true,
                  refused()},
        GuardCase{"aSceneWithARelativeDataRoot",
                  std::nullopt,
                  {{"OMBREL_SCENE", "debug-fixtures"}, {"OMBREL_DATA_ROOT", "scratch/root"}},
                  {},
                  true,
                  refused()},
        GuardCase{"aSceneWithAnEmptyDataRoot",
                  std::nullopt,
                  {{"OMBREL_SCENE", "debug-fixtures"}, {"OMBREL_DATA_ROOT", ""}},
                  {},
                  true,
                  refused()},
        GuardCase{"aSceneWithAnAbsoluteFolderThatDoesNotExist",
                  std::nullopt,
                  {{"OMBREL_SCENE", "debug-fixtures"}, {"OMBREL_DATA_ROOT", "/no/such/folder"}},
                  {},
                  true,
                  std::nullopt},
        GuardCase{"anUnknownSceneIsStillOnlyCheckedForItsDataRoot",
                  std::nullopt,
                  {{"OMBREL_SCENE", "nope"}, {"OMBREL_DATA_ROOT", "/scratch"}},
                  {},
                  true,
                  std::nullopt},
        GuardCase{"aSnapshotWithoutDataRoot",
                  std::nullopt,
                  {},
                  {"--snapshot", "out.png"},
                  true,
                  refused()},
        GuardCase{"aSnapshotWithDataRoot",
                  std::nullopt,
                  {{"OMBREL_DATA_ROOT", "/scratch"}},
                  {"--snapshot", "out.png"},
                  true,
                  std::nullopt},
        GuardCase{"oneDashIsNoSnapshot", std::nullopt, {}, {"-snapshot"}, false, std::nullopt},
        GuardCase{"anArgumentThatOnlyBeginsWithTheSwitch",
                  std::nullopt,
                  {},
                  {"--snapshot=out.png"},
                  false,
                  std::nullopt},
        GuardCase{"aSnapshotPathIsNoSwitch",
                  std::nullopt,
                  {},
                  {"--output", "--snapshotting"},
                  false,
                  std::nullopt},
        GuardCase{"theBuildKeyWithoutDataRootEndsQuietly", requiring, {}, {}, true, quietEnd()},
        GuardCase{"theBuildKeyWithARelativeDataRoot",
                  requiring,
                  {{"OMBREL_DATA_ROOT", "root"}},
                  {},
                  true,
                  quietEnd()},
        GuardCase{"theBuildKeyWithAnAbsoluteDataRoot",
                  requiring,
                  {{"OMBREL_DATA_ROOT", "/"}},
                  {},
                  true,
                  std::nullopt},
        GuardCase{"theBuildKeyAndASceneSpeakUp",
                  requiring,
                  {{"OMBREL_SCENE", "debug-fixtures"}},
                  {},
                  true,
                  refused()},
        GuardCase{"theBuildKeyListsNothingWithoutDataRoot",
                  requiring,
                  {},
                  {"--list-scenes"},
                  true,
                  quietEnd()},
        GuardCase{
            "listingNeedsNoDataRoot", std::nullopt, {}, {"--list-scenes"}, false, std::nullopt},
        GuardCase{"aKeyHoldingTextIsIgnored",
                  nlohmann::json{{"OmbrelRequiresDataRoot", "true"}},
                  {},
                  {},
                  false,
                  std::nullopt},
        GuardCase{"aKeyHoldingANumberIsIgnored",
                  nlohmann::json{{"OmbrelRequiresDataRoot", 1}},
                  {},
                  {},
                  false,
                  std::nullopt},
        GuardCase{"aFalseKey",
                  nlohmann::json{{"OmbrelRequiresDataRoot", false}},
                  {},
                  {},
                  false,
                  std::nullopt},
        GuardCase{"anInfoThatIsNoDictionary",
                  nlohmann::json::array({true}),
                  {},
                  {},
                  false,
                  std::nullopt}),
    [](const auto& test) { return test.param.name; });

// The match is exact and case-sensitive: --Snapshot and a bare snapshot do not count, and neither
// does a variable that merely resembles the scene's.
TEST(DataRootGuard, ASceneOrSnapshotRunIsASceneWithAValueOrTheWholeSnapshotArgument) {
  EXPECT_TRUE(DataRootGuard::isSceneOrSnapshotRun({{"OMBREL_SCENE", "x"}}, {}));
  EXPECT_TRUE(DataRootGuard::isSceneOrSnapshotRun({}, {"ombrel", "--snapshot"}));
  EXPECT_FALSE(DataRootGuard::isSceneOrSnapshotRun({{"OMBREL_SCENE", ""}}, {"ombrel"}));
  EXPECT_FALSE(DataRootGuard::isSceneOrSnapshotRun({{"OMBREL_SNAPSHOT_SIZE", "1x1"}},
                                                   {"ombrel", "--Snapshot", "snapshot"}));
}

// Passes in both kinds of build. Either the key is there and is true, or the dictionary is empty;
// a key stored as false fails.
TEST(DataRootGuard, TheBuildsDictionaryHoldsTheKeyOnlyWhenTheBuildAsksForIt) {
  const nlohmann::json& info = DataRootGuard::buildInfo();
  // Needed before the branch: a JSON null contains no key and also reports itself as empty, so it
  // would otherwise pass as a build without the key.
  ASSERT_TRUE(info.is_object());
  if (info.contains("OmbrelRequiresDataRoot")) {
    EXPECT_EQ(info.at("OmbrelRequiresDataRoot"), true);
  } else {
    EXPECT_TRUE(info.empty());
  }
}

TEST(DataRootGuard, TheLiveEnvironmentIsReadAtEachCall) {
  testing::ScopedEnv variable("OMBREL_GUARD_TEST", "first");
  EXPECT_EQ(DataRootGuard::liveEnvironment().at("OMBREL_GUARD_TEST"), "first");
  // The value itself begins with an equals sign, so the raw entry reads OMBREL_GUARD_TEST==second=
  // and must be split at the first sign only.
  testing::ScopedEnv changed("OMBREL_GUARD_TEST", "=second=");
  EXPECT_EQ(DataRootGuard::liveEnvironment().at("OMBREL_GUARD_TEST"), "=second=");
}

TEST(SceneList, ListsEveryIdOnALineOfItsOwnInCatalogueOrder) {
  const std::optional<StartUpExit> listed = DemoScenes::listing({"ombrel", "--list-scenes"});
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->status, 0);
  EXPECT_TRUE(listed->standardError.empty());
  std::string expected;
  // The expected text is built from the catalogue, so a new scene needs no change here. The last
  // id gets a line break too.
  for (const DemoScene& scene : DemoScenes::all()) expected += scene.id + "\n";
  EXPECT_EQ(listed->standardOutput, expected);
  // Pins the first three ids literally, since the comparison above would also hold if the
  // catalogue itself were reordered.
  EXPECT_TRUE(listed->standardOutput.starts_with("debug-viewstate\ndebug-fixtures\ncomponents\n"));
}

TEST(SceneList, OnlyTheWholeArgumentAsksForTheList) {
  // Near misses: one dash, an attached value, no dashes and an empty argument. None of them may
  // produce a listing.
  for (const char* argument : {"-list-scenes", "--list-scenes=all", "list-scenes", ""}) {
    EXPECT_FALSE(DemoScenes::listing({"ombrel", argument})) << argument;
  }
}

// ---- The switches as the app runs them, in a process of their own.

struct ChildRun {
  // An exit status is never negative, so a result that was not filled in cannot pass for a normal
  // end.
  int status = -1;
  std::string out;
  std::string err;
};

// Binary mode keeps the bytes as written. A file that is empty or cannot be opened gives an empty
// string.
std::string readAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class StartUpProcess : public ::testing::Test {
 protected:
  // Runs the child to its end and returns its status with both texts. Because the output goes to
  // files, a long list cannot fill a pipe and block the child while the test is waiting for it.
  ChildRun start(EnvironmentMap environment, std::vector<std::string> arguments) {
    // The counter keeps the runs of one test apart: the first writes out0 and err0, the second
    // out1 and err1.
    const fs::path outFile = outputs / ("out" + std::to_string(runs));
    const fs::path errFile = outputs / ("err" + std::to_string(runs));
    ++runs;
    // Close-on-exec keeps these descriptors from staying open in a started program under their own
    // numbers; the child gets them only as its standard streams.
    const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // Lets the sanitizers find their own files; nothing else of the test's environment.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
      // Unset variables are skipped, and emplace leaves a value alone that the caller has already
      // put in the map.
      if (const char* value = std::getenv(name)) environment.emplace(name, value);
    }
    Process child = Process::start({.executable = testing::builtPath("OMBREL_START_UP_CHILD"),
                                    .arguments = std::move(arguments),
                                    .environment = std::move(environment),
                                    .standardOutput = out,
                                    .standardError = err,
                                    .lifetime = ChildLifetime::endsWithApp});
    ::close(out);
    ::close(err);
    // The wait has to come before the files are read, or the texts could be incomplete.
    const ExitStatus status = child.wait();
    // Checked apart from the number, so a child killed by a signal fails even when its number
    // happens to equal the expected status.
    EXPECT_FALSE(status.wasSignalled());
    return ChildRun{status.number, readAll(outFile), readAll(errFile)};
  }

  testing::TempDir outputs;
  // Separate from the output folder, so that tests can require it to be still empty after a run.
  testing::TempDir dataRoot;
  int runs = 0;
};

// A final line break adds no empty entry: "a\nb\n" gives two lines, and so does "a\nb". A test
// that cares about the last break must look at the text itself.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST_F(StartUpProcess, ListsTheWholeCatalogueWithoutDataRootAndEndsWithZero) {
  const ChildRun run = start({}, {"--list-scenes"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  const std::vector<std::string> ids = lines(run.out);
  // Stops here on a short or empty list, before front() and back() are called.
  ASSERT_EQ(ids.size(), DemoScenes::all().size()) << "a piped list must arrive whole";
  EXPECT_EQ(ids.front(), "debug-viewstate");
  EXPECT_EQ(run.out.back(), '\n');
}

// The same kind of scene ends with status 3 when no list is asked for, so status 0 shows that the
// listing comes first.
TEST_F(StartUpProcess, ListsBeforeAnUnknownSceneIsResolved) {
  const ChildRun run =
      start({{"OMBREL_SCENE", "no-such-scene"}, {"OMBREL_DATA_ROOT", dataRoot.path()}},
            {"--list-scenes"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(lines(run.out).size(), DemoScenes::all().size());
  EXPECT_TRUE(fs::is_empty(dataRoot.path()));
}

// The child takes the JSON in DEMO_CHILD_INFO as the build's dictionary. The key wins over
// --list-scenes, so not even the ids are printed.
TEST_F(StartUpProcess, ABuildThatRequiresADataRootEndsSilentlyEvenWhenAskedForTheList) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, std::vector<std::string>{"--list-scenes"}}) {
    const ChildRun run =
        start({{"DEMO_CHILD_INFO", R"({"OmbrelRequiresDataRoot": true})"}}, arguments);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
  }
}

// Status 10 and the "went on" line are the child's report that no check ended the start.
TEST_F(StartUpProcess, ABuildKeyOfTheWrongKindLetsTheStartGoOn) {
  const ChildRun run = start({{"DEMO_CHILD_INFO", R"({"OmbrelRequiresDataRoot": "yes"})"}}, {});
  EXPECT_EQ(run.status, 10);
  EXPECT_EQ(run.out, "went on: scene none, demo run no\n");
}

TEST_F(StartUpProcess, ASceneWithoutAnAbsoluteDataRootIsRefusedWithStatusTwo) {
  for (const std::string root : {"", "relative/root"}) {
    EnvironmentMap environment{{"OMBREL_SCENE", "debug-fixtures"}};
    // The empty entry of the loop stands for a variable that is not set at all; a variable set to
    // an empty value is a row of the table above.
    if (!root.empty()) environment.emplace("OMBREL_DATA_ROOT", root);
    const ChildRun run = start(environment, {});
    EXPECT_EQ(run.status, 2) << root;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, dataRootMessage);
  }
}

TEST_F(StartUpProcess, ASnapshotWithoutADataRootIsRefusedWithStatusTwo) {
  const ChildRun run = start({}, {"--snapshot", "picture.png"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, dataRootMessage);
}

// The part before the plus sign is a known id, but the whole text is refused because of its
// suffix. The root is absolute here, which leaves the scene as the only ground for ending.
TEST_F(StartUpProcess, AnUnknownSceneEndsWithStatusThreeAndTouchesNoDataFolder) {
  const ChildRun run =
      start({{"OMBREL_SCENE", "debug-fixtures+glow"}, {"OMBREL_DATA_ROOT", dataRoot.path()}}, {});
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Unknown scene \"debug-fixtures+glow\". --list-scenes prints the ids.\n");
  EXPECT_TRUE(fs::is_empty(dataRoot.path()));
}

// Suffixes stay in the reported scene text instead of being cut to the id. The folder does not
// exist, and the start still goes on.
TEST_F(StartUpProcess, AResolvedSceneReachesTheModelUnderTheWholeRequestedText) {
  const ChildRun run = start({{"OMBREL_SCENE", "debug-fixtures+contrast@1440x900"},
                              {"OMBREL_DATA_ROOT", "/folder/that/need/not/exist"}},
                             {});
  EXPECT_EQ(run.status, 10);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "went on: scene debug-fixtures+contrast@1440x900, demo run yes\n");
}

// Having a scene and being a demo run are separate facts: the snapshot switch alone gives a demo
// run with no scene.
TEST_F(StartUpProcess, ASnapshotWithoutASceneIsADemoRunWithoutAScene) {
  const ChildRun run =
      start({{"OMBREL_DATA_ROOT", dataRoot.path()}}, {"--snapshot", "picture.png"});
  EXPECT_EQ(run.status, 10);
  EXPECT_EQ(run.out, "went on: scene none, demo run yes\n");
}

TEST_F(StartUpProcess, ANormalStartAndAnEmptySceneGoOnWithoutAScene) {
  for (const EnvironmentMap& environment :
       {EnvironmentMap{}, EnvironmentMap{{"OMBREL_SCENE", ""}}}) {
    const ChildRun run = start(environment, {});
    EXPECT_EQ(run.status, 10);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "went on: scene none, demo run no\n");
  }
}

}  // namespace
}  // namespace ombrel
