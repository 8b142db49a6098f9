/*
 * Runs tables of names through the steps that give a new game its title. A name from a program's
 * version resource is preferred; when it is missing or names an installer, the title is cut out of
 * the file or folder name instead. The first two tests check one step each on plain strings, the
 * third reads files, and the last chains the steps on freshly built installers.
 */
#include "ui/adding/title_suggestion.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/data_root.h"
#include "support/nsis_installer.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

using testing::TempDir;

using TitleSuggestion::suggestedTitle;
using TitleSuggestion::titleFromProductName;

// For setup_my_game_v1.2_(64bit).exe the extension, the setup word, the version and the bracketed
// part go, underscores become spaces and the words left are capitalised: My Game. When nothing
// would be left, as with setup.exe or Setup-Install.exe, the name without its extension is kept as
// it stands.
TEST(TitleSuggestion, MakesCleanTitlesFromFileAndFolderNames) {
  struct Case {
    const char* name;
    const char* title;
  };
  const Case cases[] = {
      {"setup_my_game_v1.2_(64bit).exe", "My Game"},
      {"Some-Game-Installer.exe", "Some Game"},
      // Words run together stay together; only the installer's suffix goes.
      {"GameNameSetup.exe", "GameName"},
      {"HTMLGameSetup.exe", "HTMLGame"},
      {"XCOM2Setup.exe", "XCOM2"},
      {"iPhoneQuest.exe", "iPhoneQuest"},
      {"ÉtéÉternel_Setup.exe", "ÉtéÉternel"},
      {"my_game_GOG/", "My Game"},
      {"setup.exe", "setup"},
      {"Game 2.exe", "Game 2"},
      {"tool_v2_1.0.3.msi", "Tool"},
      {"cool game x86_64.exe", "Cool Game 64"},
      // Bracketed words go whatever they say; known words go with or without brackets.
      {"quest [unofficial] (GOG).exe", "Quest"},
      {"quest_[gog].exe", "Quest"},
      {"The KnightsOfOld.exe", "The KnightsOfOld"},
      // A folder without its slash counts as a file: what follows the dot goes.
      {"/games/Space.Odyssey", "Space"},
      {"/games/Space.Odyssey/", "Space.Odyssey"},
      {"Setup-Install.exe", "Setup-Install"},
      {"MySetup_Installer.exe", "My"},
  };
  for (const auto& c : cases) EXPECT_EQ(suggestedTitle(c.name), c.title) << c.name;
}

// A refused name comes back as nullopt, which lets the caller fall back to the file name. Blank
// names and a single letter are refused too, while accepted ones lose their outer spaces and line
// breaks.
TEST(TitleSuggestion, RefusesProductNamesThatNameAnInstaller) {
  struct Case {
    std::optional<std::string> name;
    std::optional<std::string> title;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {"   ", std::nullopt},
      {" X ", std::nullopt},
      {"Game Setup", std::nullopt},
      {"Uninstaller", std::nullopt},
      {"Inno helper", std::nullopt},
      {"NSIS", std::nullopt},
      {"WiXToolset", std::nullopt},
      {"Runtime Redistributable", std::nullopt},
      {"  Knights of Old \n", "Knights of Old"},
      {"ConsoleApp1", "ConsoleApp1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(titleFromProductName(c.name), c.title) << c.name.value_or("(none)");
}

TEST(TitleSuggestion, ReadsTheProductNameOfAWindowsProgramOnly) {
  const auto fixtures = std::filesystem::path("/work/shared/fixtures/pe");
  // Where the fixture folder is absent, the test goes on with the file it makes itself.
  if (std::filesystem::exists(fixtures / "playnite_NoIcon.exe")) {
    EXPECT_EQ(TitleSuggestion::productName(fixtures / "playnite_NoIcon.exe"), "ConsoleApp1");
    EXPECT_EQ(TitleSuggestion::productName(fixtures / "osslsigncode_unsigned.exe"), std::nullopt);
  }
  TempDir dir;
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // file is read.
  std::ofstream(dir / "notes.msi") << "not a program";
  EXPECT_EQ(TitleSuggestion::productName(dir / "notes.msi"), std::nullopt);
  EXPECT_EQ(TitleSuggestion::productName(dir / "missing.exe"), std::nullopt);
}

// Real installers made with makensis: the name their version resource gives wins over the
// file's; without one, the file name gives it.
TEST(TitleSuggestion, NamesARealInstallerByItsProductElseByItsFileName) {
  if (!std::filesystem::exists("/usr/bin/makensis")) GTEST_SKIP() << "makensis is not installed";
  testing::TempDataRoot root;
  struct Case {
    const char* what;
    const char* versionLines;
    std::optional<std::string> product;
    const char* title;
  };
  const Case cases[] = {
      {"with a product name",
       "VIProductVersion \"1.2.3.4\"\n"
       "VIAddVersionKey /LANG=1033 \"ProductName\" \"Frame Quest: Redux\"\n"
       "VIAddVersionKey /LANG=1033 \"FileVersion\" \"1.2.3.4\"\n",
       "Frame Quest: Redux", "Frame Quest: Redux"},
      {"whose product name is the installer's",
       "VIProductVersion \"1.2.3.4\"\n"
       "VIAddVersionKey /LANG=1033 \"ProductName\" \"Frame Quest Setup\"\n"
       "VIAddVersionKey /LANG=1033 \"FileVersion\" \"1.2.3.4\"\n",
       "Frame Quest Setup", "FrameQuest"},
      {"without a version resource", "", std::nullopt, "FrameQuest"},
  };
  // Every case builds an installer with the same file name, so each gets a numbered folder of its
  // own.
  int made = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::filesystem::path work = root / ("installer" + std::to_string(++made));
    const std::string script =
        "Unicode true\nName \"Frame Quest\"\nOutFile \"FrameQuestSetup.exe\"\n"
        "RequestExecutionLevel user\n" +
        std::string(c.versionLines) + "Section\nSectionEnd\n";
    // A failed build stops the test here, since the checks below would have no installer to read.
    ASSERT_EQ(testing::makeNsisInstaller(work, script), 0);
    const std::filesystem::path installer = work / "FrameQuestSetup.exe";
    const auto product = TitleSuggestion::productName(installer);
    EXPECT_EQ(product, c.product);
    // The second case shows the fallback: Frame Quest Setup is refused for its last word, so
    // FrameQuestSetup.exe gives FrameQuest.
    EXPECT_EQ(titleFromProductName(product).value_or(suggestedTitle(installer)), c.title);
  }
}

}  // namespace
}  // namespace ombrel
