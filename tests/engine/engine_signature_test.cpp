#include "engine/engine_signature.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "engine/feed_failure.h"
#include "platform/code_signature.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::writeFile;

// Validates everything but the refused paths, and records what it was asked about.
class RecordingSignatures final : public CodeSignature {
 public:
  // Records the text before answering, so a test can tell a requirement that failed to compile
  // from one that was never tried.
  bool compiles(std::string_view text) override {
    compiled.emplace_back(text);
    return compilable;
  }
  bool validates(const fs::path& code, std::string_view requirement) override {
    // Checked on each call, so a test that verifies against another team must also set `team`, as
    // the last test does.
    EXPECT_EQ(requirement, EngineCodeCheck::requirement(team));
    // Only the last path component is kept, in a set. Files of the same name in different folders
    // count as one, so tests that compare this set need distinct names.
    validated.insert(code.filename().string());
    return !refused.contains(code.filename().string());
  }

  std::string team = "TEAM1";
  bool compilable = true;
  std::set<std::string> refused;
  std::vector<std::string> compiled;
  std::set<std::string> validated;
};

// The default check takes an open folder instead of a path. O_DIRECTORY makes the open fail on
// anything that is not a folder.
FileHandle opened(const fs::path& folder) {
  return FileHandle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// Takes ints because a value such as 0xcf would be a narrowing error in a list of plain chars
// where char is signed. Appending one at a time also keeps zero bytes, which would end a C string.
std::string bytes(std::initializer_list<int> values) {
  std::string text;
  for (int v : values) text += static_cast<char>(v);
  return text;
}

// Returns nothing when the engine passes. Any other kind of exception is not caught and fails the
// test.
std::optional<FeedFailure> check(const fs::path& engine, RecordingSignatures& signatures,
                                 std::string_view team = "TEAM1") {
  try {
    EngineCodeCheck::verify(engine, signatures, team);
    return std::nullopt;
  } catch (const FeedFailureError& error) {
    return error.failure();
  }
}

TEST(EngineCodeCheck, RequirementNamesTheTeam) {
  EXPECT_EQ(EngineCodeCheck::requirement("AB12CD34EF"),
            "anchor apple generic and certificate leaf[subject.OU] = \"AB12CD34EF\"");
}

TEST(EngineCodeCheck, DataFilesAloneNeedNoSignature) {
  TempDir dir;
  writeFile(dir / "lib/wine/x86_64-windows/kernel32.dll", "MZ\x90\x00 windows program");
  writeFile(dir / "share/wine/wine.inf", "[Version]");
  writeFile(dir / "bin/wine", bytes({0x7f, 'E', 'L', 'F', 2, 1}));
  writeFile(dir / "short", bytes({0xcf, 0xfa, 0xed}));  // shorter than a magic
  writeFile(dir / "empty", "");
  fs::create_directories(dir / "lib/empty-folder");
  // Opening a pipe for reading normally blocks until a writer appears, so a walk that tried to
  // read the magic of anything but regular files could hang here.
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  RecordingSignatures signatures;
  EXPECT_EQ(check(dir.path(), signatures), std::nullopt);
  EXPECT_EQ(signatures.validated, std::set<std::string>{});
}

TEST(EngineCodeCheck, EveryMachOMagicAndEveryAppIsValidated) {
  TempDir dir;
  // Covers both byte orders, such as cf fa ed fe and fe ed fa cf. Several entries are just four
  // bytes long, so the magic alone must be enough for a file to be checked.
  std::vector<std::pair<std::string, std::string>> files = {
      {"thin64", bytes({0xcf, 0xfa, 0xed, 0xfe, 7, 0, 0, 1})},
      {"thin32", bytes({0xce, 0xfa, 0xed, 0xfe})},
      {"fat", bytes({0xca, 0xfe, 0xba, 0xbe, 0, 0, 0, 2})},
      {"fat-swapped", bytes({0xbe, 0xba, 0xfe, 0xca})},
      {"fat64", bytes({0xca, 0xfe, 0xba, 0xbf})},
      {"fat64-swapped", bytes({0xbf, 0xba, 0xfe, 0xca})},
      {"big32", bytes({0xfe, 0xed, 0xfa, 0xce})},
      {"big64", bytes({0xfe, 0xed, 0xfa, 0xcf})},
  };
  for (const auto& [name, content] : files) writeFile(dir / "bin" / name, content);
  // The bundle holds no program at all, so it can only be picked by its folder name. The exact
  // comparison below also shows that Info.plist is not validated itself.
  writeFile(dir / "lib/wine/game-mode/Game.app/Contents/Info.plist", "<plist/>");
  // Hidden folders are walked like others; skipping them would let a program go unchecked.
  writeFile(dir / ".hidden/tool", bytes({0xcf, 0xfa, 0xed, 0xfe}));
  RecordingSignatures signatures;
  EXPECT_EQ(check(dir.path(), signatures), std::nullopt);
  std::set<std::string> expected = {"Game.app", "tool"};
  for (const auto& file : files) expected.insert(file.first);
  EXPECT_EQ(signatures.validated, expected);
}

TEST(EngineCodeCheck, ARefusedProgramFailsTheCheck) {
  struct Case {
    std::string name;
    std::set<std::string> refused;
    std::optional<FeedFailure> result;
  } cases[] = {
      {"all signed", {}, std::nullopt},
      {"the app's main program", {"wine"}, FeedFailure::invalid},
      {"a second program inside the app", {"helper"}, FeedFailure::invalid},
      {"the bundle itself", {"Game.app"}, FeedFailure::invalid},
  };
  for (const Case& c : cases) {
    TempDir dir;
    writeFile(dir / "Game.app/Contents/MacOS/wine", bytes({0xcf, 0xfa, 0xed, 0xfe}));
    // Sits in Resources, away from the main program. Refusing it alone must fail the engine, so
    // validating the bundle does not replace validating each program within it.
    writeFile(dir / "Game.app/Contents/Resources/helper", bytes({0xca, 0xfe, 0xba, 0xbe}));
    RecordingSignatures signatures;
    signatures.refused = c.refused;
    EXPECT_EQ(check(dir.path(), signatures), c.result) << c.name;
  }
}

TEST(EngineCodeCheck, LinksAreNeitherFollowedNorChecked) {
  TempDir dir;
  writeFile(dir / "outside/unsigned", bytes({0xcf, 0xfa, 0xed, 0xfe}));
  // The walk starts here, and "outside" is a sibling folder, so its file can be reached only
  // through the two links.
  fs::path engine = dir / "engine";
  fs::create_directories(engine / "bin");
  fs::create_symlink(dir / "outside/unsigned", engine / "bin/linked");
  fs::create_symlink(dir / "outside", engine / "linked-folder");
  RecordingSignatures signatures;
  // Refuses the links' own names as well as the target's, so either following a link or checking
  // the link itself would make the check fail.
  signatures.refused = {"unsigned", "linked", "linked-folder"};
  EXPECT_EQ(check(engine, signatures), std::nullopt);
  EXPECT_EQ(signatures.validated, std::set<std::string>{});

  // The same file inside the walked folder is checked and refused.
  writeFile(engine / "lib/unsigned", bytes({0xcf, 0xfa, 0xed, 0xfe}));
  EXPECT_EQ(check(engine, signatures), FeedFailure::invalid);
}

TEST(EngineCodeCheck, FailsClosedBeforeLookingAtFiles) {
  TempDir dir;
  writeFile(dir / "bin/tool", bytes({0xcf, 0xfa, 0xed, 0xfe}));
  RecordingSignatures signatures;
  // Without a team the check stops before the requirement is even compiled, which the empty
  // `compiled` list shows.
  EXPECT_EQ(check(dir.path(), signatures, ""), FeedFailure::invalid);
  EXPECT_TRUE(signatures.compiled.empty());
  EXPECT_TRUE(signatures.validated.empty());

  // Now the requirement is tried and rejected, and still no file is validated: the check refuses
  // instead of going on without a usable requirement.
  signatures.compilable = false;
  EXPECT_EQ(check(dir.path(), signatures), FeedFailure::invalid);
  EXPECT_TRUE(signatures.validated.empty());

  RecordingSignatures fine;
  EXPECT_EQ(check(dir / "missing", fine), FeedFailure::invalid);
}

TEST(EngineCodeCheck, TheDefaultCheckUsesTheSharedServiceAndTheMakersTeam) {
  TempDir dir;
  writeFile(dir / "bin/tool", bytes({0xcf, 0xfa, 0xed, 0xfe}));
  auto signatures = std::make_shared<RecordingSignatures>();
  signatures->refused = {"tool"};
  signatures->team = EngineCodeCheck::teamIdentifier;
  {
    // The replacement lasts only as long as `scope`, so the last call of this test, outside the
    // block, reaches the regular service again.
    auto scope = CodeSignature::sharedHolder().override(signatures);
    EXPECT_THROW(EngineCodeCheck::defaultCheck()(opened(dir.path())), FeedFailureError);
  }
  // Shows that the default check really went to the shared service, and did so once, before the
  // next line reads the first entry.
  ASSERT_EQ(signatures->compiled.size(), 1u);
  EXPECT_EQ(signatures->compiled[0], EngineCodeCheck::requirement(EngineCodeCheck::teamIdentifier));
  // The Linux stand-in has no signatures to refuse.
  EXPECT_NO_THROW(EngineCodeCheck::defaultCheck()(opened(dir.path())));
}

}  // namespace
}  // namespace ombrel
