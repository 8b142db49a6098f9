/*
 * Checks how the programs an installer left behind are found, named, ordered and annotated. Most
 * tests take a Snapshot of a temporary drive before and after adding files, then pass both to
 * installedPrograms, which offers what is new, rewritten or newly named by a shortcut. Others call
 * the helpers directly: the generic folder table, the game folder search, the title lookup and the
 * comparison used for sorting. The last tests cover the note shown for a candidate, in English and
 * through a replaced string table.
 */
#include "library/adding/installed_programs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/brand.h"
#include "core/compat_evidence.h"
#include "support/string_table.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using AddGame::Snapshot;
using testing::writeFile;

TEST(GenericFolders, TheTableOfSharedFolders) {
  // Each list holds the folder names from the drive root downwards, so the empty list is the drive
  // itself. Generic means shared by many programs: AppData/Roaming/Microsoft is generic, while
  // AppData/Roaming/Studio belongs to one maker and is not.
  const std::vector<std::pair<std::vector<std::string>, bool>> cases = {
      {{}, true},
      {{"Program Files"}, true},
      {{"GOG Games"}, true},
      {{"Studio"}, false},
      {{"users", "me"}, true},
      {{"Program Files (x86)", "Common Files"}, true},
      {{"Program Files", "Studio"}, false},
      {{"users", "me", "Saved Games"}, true},
      {{"users", "me", "AppData", "LocalLow"}, true},
      {{"users", "Public", "Documents", "My Games"}, true},
      {{"users", "Public", "Documents", "Other"}, false},
      {{"users", "me", "AppData", "Roaming", "Microsoft"}, true},
      {{"users", "me", "AppData", "Roaming", "Studio"}, false},
      {{"users", "a", "b", "c", "d", "e"}, false},
  };
  for (const auto& [parts, generic] : cases) {
    EXPECT_EQ(AddGame::isGenericFolder(parts), generic) << ::testing::PrintToString(parts);
  }
}

class InstalledProgramsTest : public ::testing::Test {
 protected:
  fs::path drive() const { return temp_ / "bottle" / "drive_c"; }
  // The default text is just the two signature bytes that open a DOS or Windows program, enough
  // for tests that don't depend on size or content.
  void file(const std::string& relative, const std::string& text = "MZ") {
    fs::create_directories((drive() / relative).parent_path());
    writeFile(drive() / relative, text);
  }
  std::vector<std::string> titles(const std::vector<AddGame::InstalledProgram>& programs) {
    std::vector<std::string> result;
    for (const auto& program : programs) result.push_back(program.title);
    return result;
  }

  testing::TempDir temp_;
};

TEST_F(InstalledProgramsTest, GameFoldersStopBelowGenericFoldersAndGoDownLoneFolders) {
  // The search starts at the first folder below the generic ones, here Studio. Studio has a single
  // entry, so it goes down to Game, which holds bin and data.pak and ends the descent.
  file("Program Files/Studio/Game/bin/game.exe");
  file("Program Files/Studio/Game/data.pak");
  // The keys of before are lower-case paths relative to the drive, as in program
  // files/studio/old.exe, unlike the keys of Snapshot::exes, which keep their case.
  const auto folder = [&](const std::string& program,
                          const std::map<std::string, AddGame::FileTime>& before = {}) {
    return AddGame::gameFolder(drive() / program, before, drive());
  };
  // Studio holds only Game, and Game more than one entry.
  EXPECT_EQ(folder("Program Files/Studio/Game/bin/game.exe"),
            drive() / "Program Files/Studio/Game");
  // A second entry makes Studio the stopping point. Once before lists a program directly in
  // Studio, that folder is no longer taken as the new game's own, and the result is Game again.
  file("Program Files/Studio/Other/x.txt");
  EXPECT_EQ(folder("Program Files/Studio/Game/bin/game.exe"), drive() / "Program Files/Studio");
  // Past folders that held programs before.
  EXPECT_EQ(
      folder("Program Files/Studio/Game/bin/game.exe", {{"program files/studio/old.exe", {}}}),
      drive() / "Program Files/Studio/Game");
  // A program lying directly in a generic folder has no folder of its own, so the generic folder
  // is returned; for x.exe below that is the drive itself.
  EXPECT_EQ(folder("Program Files/x.exe"), drive() / "Program Files");
  EXPECT_EQ(folder("users/Public/Documents/My Games/X/x.exe"),
            drive() / "users/Public/Documents/My Games/X");
  EXPECT_EQ(folder("x.exe"), drive());
}

TEST_F(InstalledProgramsTest, NewAndRewrittenProgramsAreOfferedUntouchedOnesAreNot) {
  file("Games/Old/old.exe");
  file("Games/Same/same.exe");
  const Snapshot before = Snapshot::take(drive());
  // Comparing a snapshot with itself shows no change, so programs that were there all along are
  // not offered.
  EXPECT_TRUE(AddGame::installedPrograms(before, before, drive(), std::nullopt).empty());

  file("Games/New/New Game.exe", std::string(4096, 'x'));
  file("Games/New/unins000.exe");
  Snapshot after = Snapshot::take(drive());
  // The recorded time is changed in the snapshot rather than on disk, so the test needn't wait for
  // the clock. The key must match the stored case exactly, because operator[] would otherwise add
  // a new entry.
  after.exes["Games/Old/old.exe"].seconds += 5;  // rewritten by the installer
  const auto programs = AddGame::installedPrograms(before, after, drive(), "New Game");
  // New Game.exe, unins000.exe and the rewritten old.exe; same.exe kept its time and is missing.
  // ASSERT stops the test here, before the indexing below could run past the end.
  ASSERT_EQ(programs.size(), 3u);
  EXPECT_EQ(programs[0].title, "New Game");
  EXPECT_FALSE(programs[0].candidate.hidden);
  // The uninstaller is never first.
  EXPECT_EQ(programs.back().candidate.url.filename(), "unins000.exe");
  EXPECT_TRUE(programs.back().candidate.hidden);
}

// Wine rewrites its own programs in a prefix when it brings the prefix up to date, which an
// installer's first run can do: those copies are never the installed game.
TEST_F(InstalledProgramsTest, WinesOwnProgramsRewrittenDuringTheInstallAreNotOffered) {
  // Puts the marker at offset 0x40, right after a 64-byte DOS header that is blank except for MZ,
  // and pads it with 64 zero bytes.
  const auto wineFile = [](const std::string& marker) {
    std::string bytes(0x40, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    return bytes + marker + std::string(64, '\0');
  };
  // Nothing has been written yet, so drive_c does not exist. Its snapshot serves as an empty
  // starting state, and every program written below counts as new.
  const Snapshot before = Snapshot::take(drive());
  file("Program Files/Windows NT/Accessories/wordpad.exe", wineFile("Wine builtin DLL"));
  file("Program Files (x86)/Internet Explorer/iexplore.exe", wineFile("Wine placeholder DLL"));
  // A short file and one whose stub only starts like the marker stay candidates.
  file("Games/Tiny/tiny.exe", "MZ");
  file("Games/Lantern/lantern.exe", wineFile("Wine built"));
  const Snapshot after = Snapshot::take(drive());
  std::vector<std::string> names;
  for (const auto& program : AddGame::installedPrograms(before, after, drive(), std::nullopt))
    names.push_back(program.candidate.url.filename().string());
  // Sorted by name because this test is about which programs are offered, not their order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"lantern.exe", "tiny.exe"}));
}

TEST_F(InstalledProgramsTest, ANewShortcutOffersAnUnchangedProgramWithItsNameAndBonus) {
  file("Games/G/g.exe");
  const Snapshot before = Snapshot::take(drive());
  // The program is the same in both snapshots, so only this shortcut can bring it in. Its URL
  // names drive C, which stands for drive_c, and its file name without the extension becomes the
  // title.
  file("users/me/Desktop/Great Game.url", "[InternetShortcut]\r\nURL=file:///C:/Games/G/g.exe\r\n");
  const Snapshot after = Snapshot::take(drive());
  const auto programs = AddGame::installedPrograms(before, after, drive(), std::nullopt);
  ASSERT_EQ(programs.size(), 1u);
  EXPECT_EQ(programs[0].title, "Great Game");
  const auto& reasons = programs[0].candidate.reasons;
  // Whether this two-byte program is hidden is left open here, and a hidden one would not carry
  // the reason.
  if (!programs[0].candidate.hidden) {
    EXPECT_NE(std::find(reasons.begin(), reasons.end(), "has a shortcut"), reasons.end());
  }
}

// The bonus of a shortcut goes only to programs the sheet shows; a hidden one keeps its score
// and reasons, though the shortcut still names it.
TEST_F(InstalledProgramsTest, TheShortcutBonusIsNeverGivenToAHiddenProgram) {
  struct Case {
    std::string program;
    bool hidden;
    std::int64_t bonus;
  };
  const std::vector<Case> cases = {
      {"Games/G/g.exe", false, 200},
      {"Games/G/unins000.exe", true, 0},
  };
  for (const Case& c : cases) {
    // Clears the files of the previous case, which would otherwise be in the before snapshot and
    // no longer count as new.
    fs::remove_all(drive());
    file("Games/G/data.pak", "d");
    const Snapshot before = Snapshot::take(drive());
    file(c.program, std::string(4096, 'x'));
    // Taken before the shortcut is written, while linked is taken after it. Both are compared with
    // the same before snapshot, so a difference in score can come only from the shortcut.
    const Snapshot plain = Snapshot::take(drive());
    file("users/Public/Desktop/Named.url",
         "[InternetShortcut]\r\nURL=file:///C:/" + c.program + "\r\n");
    const Snapshot linked = Snapshot::take(drive());

    const auto without = AddGame::installedPrograms(before, plain, drive(), std::nullopt);
    const auto with = AddGame::installedPrograms(before, linked, drive(), std::nullopt);
    ASSERT_EQ(without.size(), 1u) << c.program;
    ASSERT_EQ(with.size(), 1u) << c.program;
    EXPECT_EQ(with[0].candidate.hidden, c.hidden) << c.program;
    // The visible g.exe must score exactly 200 more with the shortcut than without it, and the
    // hidden unins000.exe exactly the same. Both still take the title Named from the shortcut.
    EXPECT_EQ(with[0].candidate.score, without[0].candidate.score + c.bonus) << c.program;
    const auto& reasons = with[0].candidate.reasons;
    EXPECT_EQ(std::find(reasons.begin(), reasons.end(), "has a shortcut") != reasons.end(),
              !c.hidden)
        << c.program;
    EXPECT_EQ(with[0].title, "Named") << c.program;
  }
}

TEST_F(InstalledProgramsTest, TheVersionResourceNamesTheProgram) {
  const fs::path game = testing::sourceDir() / "tests/fixtures/pe/game.exe";
  ExeCandidate candidate;
  candidate.url = game;
  // The title comes from the version resource inside the file, as the file name alone would give
  // game. A file that can't be opened gives no title.
  EXPECT_EQ(AddGame::productTitle(candidate), "Shadow Game");
  candidate.url = drive() / "missing.exe";
  EXPECT_EQ(AddGame::productTitle(candidate), std::nullopt);
}

TEST_F(InstalledProgramsTest, OrderIsVisibleScoreMainSizeThenPath) {
  auto make = [](std::string path, bool hidden, std::int64_t score, bool secondary,
                 std::int64_t size) {
    AddGame::InstalledProgram program;
    program.candidate.url = path;
    program.candidate.hidden = hidden;
    program.candidate.score = score;
    program.candidate.secondary = secondary;
    program.candidate.sizeBytes = size;
    program.title = path;
    return program;
  };
  // Each entry tests one rule. /h is last despite its 900 points because it is hidden. /top wins
  // on score although it is secondary and small. Among those with 10 points, /s follows the main
  // programs despite its size of 99, /big leads with 50, and /a and /b tie on size and fall back
  // to the path.
  std::vector<AddGame::InstalledProgram> programs = {
      make("/h", true, 900, false, 9),    make("/b", false, 10, false, 5),
      make("/a", false, 10, false, 5),    make("/s", false, 10, true, 99),
      make("/big", false, 10, false, 50), make("/top", false, 20, true, 1)};
  std::sort(programs.begin(), programs.end(), AddGame::compareInstalled);
  EXPECT_EQ(titles(programs), (std::vector<std::string>{"/top", "/big", "/a", "/b", "/s", "/h"}));
}

TEST_F(InstalledProgramsTest, ProgramsAtAChosenFileOrFolder) {
  file("Pick/Game.EXE");
  file("Pick/run.bat");
  // A chosen file is offered by itself if it is a program, with the extension matched in any
  // letter case. A batch file or a missing path gives an empty list rather than an error.
  EXPECT_EQ(AddGame::programs(drive() / "Pick/Game.EXE", std::nullopt).size(), 1u);
  EXPECT_TRUE(AddGame::programs(drive() / "Pick/run.bat", std::nullopt).empty());
  EXPECT_TRUE(AddGame::programs(drive() / "nothing", std::nullopt).empty());
  EXPECT_FALSE(AddGame::programs(drive() / "Pick", std::nullopt).empty());
}

TEST(CandidateNotes, InstallersAndDirectX12OnlyProgramsGetTheirLine) {
  ExeCandidate installer;
  installer.url = "/g/setup.exe";
  installer.hidden = true;
  installer.reasons = {"looks like an installer (setup)"};
  EXPECT_EQ(AddGame::note(installer, EngineFeatures::none(), {}),
            "Looks like an installer or uninstaller.");
  // The candidate is still hidden and still called setup.exe, so the note depends on the recorded
  // reason and not on either of those.
  installer.reasons = {"not looked at closely"};
  EXPECT_EQ(AddGame::note(installer, EngineFeatures::none(), {}), std::nullopt);

  ExeCandidate game;
  game.url = "/g/Game.exe";
  // An empty report gives no note; only the dx12Only flag set below brings one.
  game.compat = CompatReport{};
  EXPECT_EQ(AddGame::note(game, EngineFeatures::none(), {}), std::nullopt);
  game.compat->dx12Only = true;
  EXPECT_EQ(AddGame::note(game, EngineFeatures::none(), {}),
            "Needs DirectX 12. It probably won’t start yet.");
  const EngineFeatures experimental({std::string(EngineFeature::dxmtD3D12Experimental)});
  TuningProfile profile;
  profile.match.exeNames = {"game.EXE"};
  EXPECT_EQ(AddGame::note(game, experimental, {profile}),
            "Needs DirectX 12, experimental in " + std::string(Brand::name) +
                ". Turn on Try DirectX 12 in the game’s settings.");
  // A 32-bit program can't use it even so.
  game.compat->is32Bit = true;
  EXPECT_EQ(AddGame::note(game, experimental, {profile}),
            "Needs DirectX 12. It probably won’t start yet.");
}

// Each note is looked up in the string table under its English text, the ones around the
// product's name as one pattern: a second language shows in every one.
TEST(CandidateNotes, EachNoteComesFromTheStringTable) {
  // The product's name is still the placeholder %@ in the keys. A lookup made after filling in the
  // name would miss these entries and leave the note in English.
  const std::map<std::string, std::string> french{
      {"Looks like an installer or uninstaller.",
       "Ressemble à un programme d’installation ou de désinstallation."},
      {"Needs DirectX 12. It probably won’t start yet.",
       "Demande DirectX 12. Il ne démarrera sans doute pas encore."},
      {"Needs DirectX 12, experimental in %@. Turn on Try DirectX 12 in the game’s settings.",
       "Demande DirectX 12, à l’essai dans %@. Activez Essayer DirectX 12 dans ses réglages."},
      {"Needs DirectX 12, experimental in %@. Try DirectX 12 is on by default for this game.",
       "Demande DirectX 12, à l’essai dans %@. Essayer DirectX 12 est activé d’office ici."},
  };
  // Kept in a named variable so that it lives to the end of the test; an unnamed result would be
  // destroyed at the end of this statement.
  const auto spoken = Localizer::sharedHolder().override(
      std::make_shared<const testing::StringTable>(french));
  const std::string brand(Brand::name);
  const EngineFeatures experimental({std::string(EngineFeature::dxmtD3D12Experimental)});
  TuningProfile profile;
  profile.match.exeNames = {"game.EXE"};
  const auto dx12Only = [](const char* url, std::vector<std::string> evidence = {}) {
    ExeCandidate candidate;
    candidate.url = url;
    candidate.compat = CompatReport{};
    candidate.compat->dx12Only = true;
    candidate.compat->scannerVersion = 400'000'000;
    candidate.compat->evidence = std::move(evidence);
    return candidate;
  };
  ExeCandidate installer;
  installer.url = "/g/setup.exe";
  installer.hidden = true;
  installer.reasons = {"looks like an installer (setup)"};
  struct Case {
    const char* name;
    ExeCandidate candidate;
    EngineFeatures features;
    std::vector<TuningProfile> profiles;
    std::string note;
  };
  // The profile names only game.EXE, so Other.exe is an untuned program. The last two cases differ
  // only in their evidence: with onlyD3D12Renderer the note says the setting is on by default, and
  // without it the note asks for the setting to be turned on, as for the tuned game.
  const Case cases[] = {
      {"an installer", installer, EngineFeatures::none(), {},
       "Ressemble à un programme d’installation ou de désinstallation."},
      {"no DirectX 12 in the engine", dx12Only("/g/Game.exe"), EngineFeatures::none(), {},
       "Demande DirectX 12. Il ne démarrera sans doute pas encore."},
      {"a tuned game", dx12Only("/g/Game.exe"), experimental, {profile},
       "Demande DirectX 12, à l’essai dans " + brand + ". Activez Essayer DirectX 12 dans ses "
       "réglages."},
      {"on by default",
       dx12Only("/g/Other.exe", {std::string(CompatScanner::Evidence::onlyD3D12Renderer)}),
       experimental, {profile},
       "Demande DirectX 12, à l’essai dans " + brand + ". Essayer DirectX 12 est activé d’office "
       "ici."},
      {"neither", dx12Only("/g/Other.exe"), experimental, {profile},
       "Demande DirectX 12, à l’essai dans " + brand + ". Activez Essayer DirectX 12 dans ses "
       "réglages."},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    EXPECT_EQ(AddGame::note(each.candidate, each.features, each.profiles), each.note);
  }
}

}  // namespace
}  // namespace ombrel
