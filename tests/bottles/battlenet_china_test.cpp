/*
 * Follows a browser's start command from the Exec text of a desktop entry to the value Wine reads
 * from its registry. The first two tests are plain string tables: Exec text split into arguments,
 * and arguments joined into one Windows command line. The HostTree tests write real entries and
 * scripts under a temporary folder, look them up through XdgHostBrowsers and pass the result to
 * BattlenetChina. host() builds a new lookup at each call, so a file written between two
 * expectations counts for the second.
 */
#include "bottles/battlenet_china.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using Browser = ChinaSignInBrowser;

TEST(DesktopEntryExec, SplitsAsTheDesktopEntryRulesSay) {
  struct Case {
    std::string name;
    std::string exec;
    std::optional<Args> arguments;
  };
  // A field code takes its whole argument with it: --icon=%i vanishes instead of leaving --icon=.
  // Only %% yields text, so 50%% becomes 50%. The @@u and @@ marks are ordinary arguments and
  // stay, though the %u between them goes. An unclosed quote, or a command left without a program,
  // gives nullopt rather than an empty list.
  const std::vector<Case> cases{
      {"Plain", "/usr/bin/firefox-esr %u", Args{"/usr/bin/firefox-esr"}},
      {"FieldCodesDropped", "chromium --new-window %U %i %c %k", Args{"chromium", "--new-window"}},
      {"FieldCodeInsideAnArgument", "browser --icon=%i --x", Args{"browser", "--x"}},
      {"PercentSign", "browser --ratio=50%%", Args{"browser", "--ratio=50%"}},
      {"Quoted", R"("/opt/My Browser/run" --profile "a \"b\" \$c \\ d")",
       Args{"/opt/My Browser/run", "--profile", R"(a "b" $c \ d)"}},
      {"RepeatedBlanks", "  browser \t  --x  ", Args{"browser", "--x"}},
      {"Flatpak",
       "/usr/bin/flatpak run --branch=stable --command=firefox --file-forwarding "
       "org.mozilla.firefox @@u %u @@",
       Args{"/usr/bin/flatpak", "run", "--branch=stable", "--command=firefox", "--file-forwarding",
            "org.mozilla.firefox", "@@u", "@@"}},
      {"UnclosedQuote", R"("/usr/bin/firefox --x)", std::nullopt},
      {"Empty", "", std::nullopt},
      {"OnlyAFieldCode", "%u", std::nullopt},
      {"EmptyProgram", R"("" --x)", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(XdgHostBrowsers::execArguments(c.exec), c.arguments) << c.name;
  }
}

TEST(WindowsCommandLine, SplitsBackIntoTheSameArguments) {
  struct Case {
    std::string name;
    Args arguments;
    std::string line;
  };
  const std::vector<Case> cases{
      {"Plain", {"/usr/bin/firefox"}, "/usr/bin/firefox"},
      {"Blank", {"/opt/My Browser/run", "--x"}, R"("/opt/My Browser/run" --x)"},
      {"Quote", {"/b", R"(say "hi")"}, R"(/b "say \"hi\"")"},
      {"QuoteWithoutBlank", {"/b", R"(a"b)"}, R"(/b a\"b)"},
      {"BackslashesBeforeAQuote", {"/b", R"(a\"b)"}, R"(/b a\\\"b)"},
      {"TrailingBackslashInQuotes", {"/b", R"(c d\)"}, R"(/b "c d\\")"},
      {"LoneBackslashes", {"/b", R"(a\b\)"}, R"(/b a\b\)"},
      {"Empty", {"/b", ""}, R"(/b "")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BattlenetChina::windowsCommandLine(c.arguments), c.line) << c.name;
  }
}

// A host of the test's making: a user's and a system's applications folder and one PATH
// folder, with browser programs that are small scripts.
struct HostTree : ::testing::Test {
  // Stays the first member: the paths below are built from it, and members are initialised in
  // order of declaration.
  testing::TempDir root;
  fs::path user = root / "home" / ".local" / "share" / "applications";
  fs::path system = root / "usr" / "share" / "applications";
  fs::path bin = root / "bin";

  // The user's folder is listed before the system's, which is what lets a user's entry win.
  XdgHostBrowsers host() const {
    return XdgHostBrowsers({.applications = {user, system}, .path = {bin}});
  }

  fs::path program(const std::string& name) {
    const fs::path file = bin / name;
    testing::writeFile(file, "#!/bin/sh\nexit 0\n");
    // Replaces the mode writeFile left, so the owner can run the script.
    fs::permissions(file, fs::perms::owner_all);
    return file;
  }

  // The keys land inside the [Desktop Entry] group, after its type and name. Tests that need
  // another type or group write the file themselves.
  static void entry(const fs::path& folder, const std::string& id, const std::string& keys) {
    testing::writeFile(folder / id, "[Desktop Entry]\nType=Application\nName=Browser\n" + keys);
  }
};

TEST_F(HostTree, NothingInstalledGivesNoBrowserAndNoValue) {
  entry(system, "firefox.desktop", "Exec=firefox %u\n");  // its program is nowhere
  EXPECT_EQ(BattlenetChina::signInBrowser(host()), std::nullopt);
  EXPECT_TRUE(BattlenetChina::registryFile(std::nullopt, host()).isEmpty());
  // Even a browser chosen by name writes no value while no command for it is found.
  EXPECT_TRUE(BattlenetChina::registryFile(Browser::firefox, host()).isEmpty());
  EXPECT_TRUE(BattlenetChina::signInBrowser(NoHostBrowsers()) == std::nullopt);
}

TEST_F(HostTree, ChromeComesFirstThenChromiumThenFirefox) {
  // Programs are added from the least to the most preferred and none is removed, so each new one
  // has to displace the answer before it. No desktop entry exists here: PATH alone finds them.
  program("firefox");
  EXPECT_EQ(BattlenetChina::signInBrowser(host()), Browser::firefox);
  program("chromium");
  EXPECT_EQ(BattlenetChina::signInBrowser(host()), Browser::chromium);
  program("google-chrome");
  EXPECT_EQ(BattlenetChina::signInBrowser(host()), Browser::chrome);
}

TEST_F(HostTree, TheDesktopEntryNamesTheCommandAndTheUsersEntryWins) {
  const fs::path esr = program("firefox-esr");
  const fs::path own = program("my-firefox");
  entry(system, "firefox-esr.desktop", "Exec=firefox-esr %u\n");
  EXPECT_EQ(host().command(Browser::firefox), (Args{esr.string()}))
      << "a bare program name goes through PATH";
  entry(user, "firefox-esr.desktop", "Exec=\"" + own.string() + "\" --new-window %u\n");
  EXPECT_EQ(host().command(Browser::firefox), (Args{own.string(), "--new-window"}));
  // Holds because the temporary path has no blank; with one, the program would come back in
  // quotes.
  EXPECT_EQ(BattlenetChina::browserCommand(Browser::firefox, host()),
            own.string() + " --new-window");
}

TEST_F(HostTree, AnEntrysEscapesAndQuotesGiveOneProgramWithABlank) {
  const fs::path spaced = program("My Browser");
  // "\s" is a blank in any value; the quotes keep it inside one argument.
  entry(user, "google-chrome.desktop", "Exec=\"" + bin.string() + "/My\\sBrowser\" %U\n");
  EXPECT_EQ(host().command(Browser::chrome), (Args{spaced.string()}));
  // Splitting the Exec line took the quotes off; the Windows command line has to put them back
  // because of the blank.
  EXPECT_EQ(BattlenetChina::browserCommand(Browser::chrome, host()), "\"" + spaced.string() + "\"");
}

TEST_F(HostTree, EntriesThatCantStartTheBrowserAreLeftOut) {
  const fs::path chromium = program("chromium");
  struct Case {
    std::string name;
    std::string keys;
  };
  // Each user entry hides the system's entry of the same id; PATH still finds the program.
  const std::vector<Case> cases{
      {"Hidden", "Hidden=true\nExec=" + chromium.string() + "\n"},
      {"MissingTryExec", "TryExec=no-such-program\nExec=" + chromium.string() + "\n"},
      {"RelativeProgram", "Exec=bin/chromium\n"},
      {"NoExec", ""},
      {"ControlCharacter", "Exec=" + chromium.string() + " --x\x01y\n"},
  };
  // The extra argument is a marker: if a rejected user entry let the lookup fall through to this
  // one, --from-the-system would show up in the result. The bare path expected below can only come
  // from PATH.
  entry(system, "chromium.desktop", "Exec=" + chromium.string() + " --from-the-system %u\n");
  for (const auto& c : cases) {
    entry(user, "chromium.desktop", c.keys);
    EXPECT_EQ(host().command(Browser::chromium), (Args{chromium.string()})) << c.name;
  }
  // Not an application, or not in the entry's group.
  testing::writeFile(user / "chromium.desktop",
                     "[Desktop Entry]\nType=Link\nExec=" + chromium.string() + " --link\n");
  EXPECT_EQ(host().command(Browser::chromium), (Args{chromium.string()}));
  // The action's Exec stands first in the file, so taking the first Exec found, whatever its
  // group, would give --action.
  testing::writeFile(user / "chromium.desktop", "[Desktop Action new]\nExec=" + chromium.string() +
                                                    " --action\n[Desktop Entry]\nType=Application\n"
                                                    "Exec=" +
                                                    chromium.string() + " --entry\n");
  EXPECT_EQ(host().command(Browser::chromium), (Args{chromium.string(), "--entry"}));
}

TEST_F(HostTree, TheRegistryValueNamesTheCommand) {
  const fs::path firefox = program("firefox");
  const auto file = BattlenetChina::registryFile(Browser::firefox, host());
  // An assertion rather than an expectation, since the lines below index the first entry.
  ASSERT_EQ(file.entries().size(), 1u);
  EXPECT_EQ(file.entries()[0].key, "HKEY_CURRENT_USER\\Software\\Wine\\WineBrowser");
  EXPECT_EQ(file.entries()[0].name, "Browsers");
  EXPECT_EQ(file.entries()[0].value, RegistryFile::Value::string(firefox.string()));
  // Wine splits its list of browsers at commas: such a command is never written.
  entry(user, "firefox.desktop", "Exec=" + firefox.string() + " --lang=en,zh %u\n");
  EXPECT_TRUE(BattlenetChina::registryFile(Browser::firefox, host()).isEmpty());
}

TEST_F(HostTree, PlacesComeFromTheEnvironment) {
  testing::ScopedEnv dataHome("XDG_DATA_HOME", (root / "data").string());
  testing::ScopedEnv dataDirs("XDG_DATA_DIRS",
                              (root / "a").string() + ":relative:" + (root / "b").string());
  // The double colon makes an empty element; it is dropped like the relative one, which leaves
  // only bin.
  testing::ScopedEnv path("PATH", bin.string() + "::relative");
  const auto places = XdgHostBrowsers::Places::fromEnvironment();
  EXPECT_EQ(places.applications,
            (std::vector<fs::path>{root / "data" / "applications", root / "a" / "applications",
                                   root / "b" / "applications"}));
  EXPECT_EQ(places.path, std::vector<fs::path>{bin});
  // Without a list, the two standard system folders take its place, still after the folder from
  // XDG_DATA_HOME.
  testing::ScopedEnv noDirs("XDG_DATA_DIRS", std::nullopt);
  EXPECT_EQ(XdgHostBrowsers::Places::fromEnvironment().applications,
            (std::vector<fs::path>{root / "data" / "applications", "/usr/local/share/applications",
                                   "/usr/share/applications"}));
}

}  // namespace
}  // namespace ombrel
