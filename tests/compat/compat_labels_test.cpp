/*
 * Checks the words that tell a player how well a game should run. A label is made from a scan
 * report, the database's entry, the engine's features and a flag for DirectX 12 being on by
 * default. One table of rows feeds two tests, the first on the words and the second on which
 * engine features can change them. Later tests cover whole games, where bottle, profile and
 * settings also count, and the renderer line. Tags are stored in English and translated when
 * shown, while lines are translated when made, so the wording test swaps in a localizer that marks
 * what it touches.
 */
#include "compat/compat_labels.h"

#include <gtest/gtest.h>

#include "base/brand.h"
#include "core/compat_evidence.h"
#include "core/localizer.h"
#include "support/game_builder.h"

namespace ombrel {
namespace {

using A = GraphicsAPI;
using V = CompatReport::Verdict;
using DBV = CompatDB::Verdict;

// Taken from Brand so that the expected texts follow the product's name.
const std::string N = Brand::name;
// The comparisons are exact, so the apostrophes matter: lines use the curved ’, while stored tags
// such as "won't run" use the straight one.
const std::string kTry = "Try it; if it doesn’t start, send diagnostics.";

// Fields not given here keep their defaults. In particular dx12Only isn't set even for notYet, so
// tests that need it set it themselves.
CompatReport report(V verdict, std::set<A> apis = {}, std::vector<AntiCheat> antiCheats = {},
                    bool is32Bit = false) {
  CompatReport r;
  r.verdict = verdict;
  r.apis = std::move(apis);
  r.antiCheats = std::move(antiCheats);
  r.is32Bit = is32Bit;
  return r;
}

// An entry may have a reason or a hold but no verdict, and some labels then ignore the reason. No
// app id and no anti-cheats are set, so what a row knows about anti-cheats comes from its report.
CompatDB::Entry entry(std::optional<DBV> verdict, std::optional<std::string> reason = std::nullopt,
                      std::optional<std::string> hold = std::nullopt) {
  return CompatDB::Entry{.title = "T", .verdict = verdict, .reason = reason, .hold = hold};
}

// A row must use the set that holds just the features its words depend on, because the second
// table test compares it with what featuresRead() keeps.
const EngineFeatures none;
const EngineFeatures dx12(std::vector<std::string>{"dxmt-d3d12-experimental"});
const EngineFeatures bits32(std::vector<std::string>{"dxmt-32bit"});

struct LabelCase {
  const char* what;
  CompatReport report;
  std::optional<CompatDB::Entry> entry;
  EngineFeatures features;
  std::string tag;
  std::string line;
  bool blocksPlay = false;
};

// GoogleTest finds this by argument type when it prints a parameter; without it a failing row
// would show as raw bytes. It has to stay in the namespace of LabelCase.
void PrintTo(const LabelCase& c, std::ostream* out) { *out << c.what; }

class VerdictTable : public ::testing::TestWithParam<LabelCase> {};

TEST_P(VerdictTable, TagLineAndBlocking) {
  const LabelCase& c = GetParam();
  // The false means that DirectX 12 is not on by default, so the experimental rows expect the line
  // that asks the player to turn it on.
  CompatLabel label = CompatLabels::label(c.report, c.entry, c.features, false);
  EXPECT_EQ(label.tag, c.tag) << c.what;
  EXPECT_EQ(label.line, c.line) << c.what;
  EXPECT_EQ(label.blocksPlay, c.blocksPlay) << c.what;
  // No row reports a Mac version, which is what adds a note.
  EXPECT_TRUE(label.notes.empty()) << c.what;
}

// The rows keep their words when only other features change, so the features a label reads
// must be the ones featuresRead() keeps: every other feature added changes nothing.
TEST_P(VerdictTable, OnlyTheFeaturesItReadsChangeTheWords) {
  const LabelCase& c = GetParam();
  // Starts from the row's own features and adds all others but the two that labels read. Adding
  // those two would change the words: a 64-bit notYet row without features would turn
  // experimental.
  std::vector<std::string> names(c.features.names().begin(), c.features.names().end());
  for (std::string_view name : EngineFeature::all())
    if (name != EngineFeature::dxmt32Bit && name != EngineFeature::dxmtD3D12Experimental)
      names.emplace_back(name);
  const EngineFeatures every(names);
  const EngineFeatures read = CompatLabels::featuresRead(every);
  EXPECT_EQ(read, c.features) << c.what;
  const CompatLabel withEvery = CompatLabels::label(c.report, c.entry, every, false);
  const CompatLabel withRead = CompatLabels::label(c.report, c.entry, read, false);
  EXPECT_EQ(withEvery.tag, withRead.tag) << c.what;
  EXPECT_EQ(withEvery.line, withRead.line) << c.what;
  EXPECT_EQ(withEvery.blocksPlay, withRead.blocksPlay) << c.what;
  // The renderer line reads features as well, so featuresRead() must keep enough for it too.
  EXPECT_EQ(CompatLabels::rendererLine(c.report, every), CompatLabels::rendererLine(c.report, read))
      << c.what;
}

// Rows that list both show which one gets named: vanguard needs the Windows kernel and is picked
// as the blocker even when it comes second.
const AntiCheat& eac = AntiCheat::easyAntiCheat();
const AntiCheat& vanguard = AntiCheat::riotVanguard();

// With DirectX 10 and 11 the newer one is named, and likewise 9 before 8. An empty set reads as
// DirectX 11 for likely and as DirectDraw for slower. Where the report names an anti-cheat, the
// entry's reason takes over the line only with a fitting verdict: BattlEye with a reason but no
// verdict keeps the built text. VAC is passed over for the next one in the list. The notYet rows
// turn experimental when the engine has the feature and the game is 64-bit, unless a kernel
// blocker or a single-player listing comes first.
INSTANTIATE_TEST_SUITE_P(
    Rows, VerdictTable,
    ::testing::Values(
        LabelCase{"shouldRun", report(V::shouldRun, {A::d3d11}), std::nullopt, none,
                  "Should run · DirectX 11",
                  "Not tuned yet. Runs with " + N + "’s standard DirectX 11 settings."},
        LabelCase{"likely, DirectX 10 only", report(V::likely, {A::d3d10}), std::nullopt, none,
                  "Likely to run · DirectX 10", "Not tuned yet. It looks like a DirectX 10 game."},
        LabelCase{"likely, DirectX 10 and 11", report(V::likely, {A::d3d10, A::d3d11}),
                  std::nullopt, none, "Likely to run · DirectX 11",
                  "Not tuned yet. It looks like a DirectX 11 game."},
        LabelCase{"likely, neither", report(V::likely), std::nullopt, none,
                  "Likely to run · DirectX 11", "Not tuned yet. It looks like a DirectX 11 game."},
        LabelCase{"slower, DirectX 9", report(V::slower, {A::d3d9, A::d3d8}), std::nullopt, none,
                  "Runs · DirectX 9 · may be slower",
                  "DirectX 9 runs through Wine’s OpenGL renderer, which can be slower for it."},
        LabelCase{"slower, DirectX 8", report(V::slower, {A::d3d8, A::ddraw}), std::nullopt, none,
                  "Runs · DirectX 8 · may be slower",
                  "DirectX 8 runs through Wine’s OpenGL renderer, which can be slower for it."},
        LabelCase{"slower, neither names DirectDraw", report(V::slower), std::nullopt, none,
                  "Runs · DirectDraw · may be slower",
                  "DirectDraw runs through Wine’s OpenGL renderer, which can be slower for it."},
        LabelCase{"mayRun, Vulkan", report(V::mayRun, {A::vulkan, A::opengl}), std::nullopt, none,
                  "May run · Vulkan", "Vulkan goes through Wine to your graphics driver."},
        LabelCase{
            "mayRun, OpenGL", report(V::mayRun, {A::opengl}), std::nullopt, none,
            "May run · OpenGL",
            "OpenGL goes through Wine to your graphics driver. Games that need a newer version "
            "than it offers won’t start."},
        LabelCase{"onlineMayFail, single-player with a reason", report(V::onlineMayFail, {}, {eac}),
                  entry(DBV::singlePlayerOnly, "Play alone."), none, "Single-player only",
                  "Play alone."},
        LabelCase{"onlineMayFail, single-player",
                  report(V::onlineMayFail, {}, {AntiCheat::vac(), eac}),
                  entry(DBV::singlePlayerOnly), none, "Single-player only",
                  "Online uses Easy Anti-Cheat, which doesn’t work under Wine here. Single-player "
                  "works."},
        LabelCase{
            "onlineMayFail, single-player without an opt-in anti-cheat", report(V::onlineMayFail),
            entry(DBV::singlePlayerOnly), none, "Single-player only",
            "Online uses an anti-cheat, which doesn’t work under Wine here. Single-player works."},
        LabelCase{"onlineMayFail, listed with a reason", report(V::onlineMayFail, {}, {eac}),
                  entry(DBV::onlineMayFail, "Servers may refuse Wine."), none,
                  "Anti-cheat · online may not work", "Servers may refuse Wine."},
        LabelCase{"onlineMayFail, no opt-in anti-cheat, a reason", report(V::onlineMayFail),
                  entry(std::nullopt, "A reason."), none, "Anti-cheat · online may not work",
                  "A reason."},
        LabelCase{"onlineMayFail, no opt-in anti-cheat", report(V::onlineMayFail), std::nullopt,
                  none, "Anti-cheat · online may not work",
                  "Its online play needs an anti-cheat that doesn’t work under Wine."},
        LabelCase{
            "onlineMayFail, GameGuard",
            report(V::onlineMayFail, {}, {AntiCheat::nProtectGameGuard()}), std::nullopt, none,
            "Anti-cheat · online may break",
            "nProtect GameGuard runs under Wine today, but a game patch can stop it until the "
            "next one."},
        LabelCase{"onlineMayFail, opt-in anti-cheat ignores the reason",
                  report(V::onlineMayFail, {}, {AntiCheat::battlEye()}),
                  entry(std::nullopt, "Not used."), none, "Anti-cheat · online may not work",
                  "Uses BattlEye. Its Wine support is made for Steam’s Proton, so online play "
                  "usually fails "
                  "here."},
        LabelCase{"mayNotRun, a blocker", report(V::mayNotRun, {}, {eac, vanguard}), std::nullopt,
                  none, "Anti-cheat · may not run",
                  "Its folder has files from Riot Vanguard, which needs the Windows kernel."},
        LabelCase{"mayNotRun, unknown on a Mac",
                  report(V::mayNotRun, {}, {AntiCheat::equ8(), AntiCheat::xigncode3()}),
                  std::nullopt, none, "Anti-cheat · may not run",
                  "Uses EQU8, which isn’t known to work under Wine."},
        LabelCase{"mayNotRun, none named", report(V::mayNotRun), std::nullopt, none,
                  "Anti-cheat · may not run",
                  "Uses an anti-cheat, which isn’t known to work under Wine."},
        LabelCase{"notYet without experimental DirectX 12", report(V::notYet), std::nullopt, none,
                  "DirectX 12 · not yet",
                  N + " runs DirectX 10 and 11. Games that only support DirectX 12 won’t start."},
        LabelCase{"notYet, 32-bit with experimental DirectX 12", report(V::notYet, {}, {}, true),
                  std::nullopt, dx12, "DirectX 12 · not yet",
                  N + " runs DirectX 10 and 11. Games that only support DirectX 12 won’t start."},
        LabelCase{"notYet with experimental DirectX 12", report(V::notYet), std::nullopt, dx12,
                  "DirectX 12 · experimental",
                  N + "’s DirectX 12 is experimental. Turn on Try DirectX 12 in the game’s "
                      "settings. Some DirectX 12 games run; others may not start or may crash."},
        LabelCase{"notYet, a blocker, experimental DirectX 12", report(V::notYet, {}, {vanguard}),
                  std::nullopt, dx12, "Anti-cheat · may not run",
                  "Its folder has files from Riot Vanguard, which needs the Windows kernel."},
        LabelCase{
            "notYet, single-player listed, experimental DirectX 12", report(V::notYet),
            entry(DBV::singlePlayerOnly), dx12, "Single-player only",
            "Online uses an anti-cheat, which doesn’t work under Wine here. Single-player works."},
        LabelCase{"wontRun, publisher block", report(V::wontRun), entry(DBV::publisherBlock), none,
                  "Not on Mac · publisher block",
                  "The publisher’s launcher refuses to start on Linux.", true},
        LabelCase{"wontRun, publisher block with a reason", report(V::wontRun),
                  entry(DBV::publisherBlock, "Its launcher checks the system."), none,
                  "Not on Mac · publisher block", "Its launcher checks the system.", true},
        LabelCase{"wontRun, kernel anti-cheat", report(V::wontRun, {}, {eac, vanguard}),
                  std::nullopt, none, "Kernel anti-cheat · won't run",
                  "Uses Riot Vanguard, which needs the Windows kernel. No Linux tool can run it.",
                  true},
        LabelCase{"wontRun, kernel anti-cheat with the list's reason",
                  report(V::wontRun, {}, {vanguard}), entry(DBV::wontRun, "Vanguard says no."),
                  none, "Kernel anti-cheat · won't run", "Vanguard says no.", true},
        LabelCase{"wontRun, kernel anti-cheat keeps its line without the list's verdict",
                  report(V::wontRun, {}, {vanguard}), entry(std::nullopt, "Unused."), none,
                  "Kernel anti-cheat · won't run",
                  "Uses Riot Vanguard, which needs the Windows kernel. No Linux tool can run it.",
                  true},
        LabelCase{"wontRun otherwise", report(V::wontRun), entry(DBV::wontRun), none,
                  "Anti-cheat · won't run",
                  "Its anti-cheat blocks Wine, so no Linux tool can run it.", true},
        LabelCase{"wontRun otherwise with a reason", report(V::wontRun),
                  entry(DBV::wontRun, "It checks for Windows."), none, "Anti-cheat · won't run",
                  "It checks for Windows.", true},
        LabelCase{
            "unknown with a hold", report(V::unknown),
            entry(std::nullopt, std::nullopt, "online"), none, "Untested",
            "It’s played online, and nobody has checked its anti-cheat on Linux yet. " + kTry},
        LabelCase{"unknown", report(V::unknown), std::nullopt, none, "Untested",
                  N + " couldn’t tell which graphics it uses. Try it; if it doesn’t start, send "
                      "diagnostics."}),
    [](const ::testing::TestParamInfo<LabelCase>& test) {
      // GoogleTest accepts only letters, digits and underscores in a name, so the rest is dropped:
      // "likely, DirectX 10 only" becomes "likelyDirectX10only". Names must also be unique, so two
      // rows may not differ in signs or spaces alone.
      std::string name;
      for (char ch : std::string(test.param.what)) {
        // isalnum is undefined for negative values other than EOF, which a plain char can hold;
        // the cast prevents that.
        if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
      }
      return name;
    });

TEST(CompatLabels, ThirtyTwoBitRule) {
  // A 32-bit game with DirectX 11 and 9 falls back to 9 on an engine without the 32-bit feature,
  // so a likely report reads as slower.
  CompatReport likely = report(V::likely, {A::d3d11, A::d3d9}, {}, true);
  EXPECT_EQ(CompatLabels::label(likely, std::nullopt, none, false).tag,
            "Runs · DirectX 9 · may be slower");
  EXPECT_EQ(CompatLabels::label(likely, std::nullopt, bits32, false).tag,
            "Likely to run · DirectX 11");
  // The rule also works upward: with the 32-bit feature, a slower report that lists DirectX 11
  // becomes likely again.
  CompatReport slower = likely;
  slower.verdict = V::slower;
  EXPECT_EQ(CompatLabels::label(slower, std::nullopt, bits32, false).tag,
            "Likely to run · DirectX 11");
  // DirectX 10 alone leaves nothing older to fall back to, so without the feature the label says
  // not yet. Play is still not blocked.
  CompatReport shouldRun = report(V::shouldRun, {A::d3d10}, {}, true);
  EXPECT_EQ(CompatLabels::label(shouldRun, std::nullopt, bits32, false).tag,
            "Should run · DirectX 10");
  CompatLabel noOlder = CompatLabels::label(shouldRun, std::nullopt, none, false);
  EXPECT_EQ(noOlder.tag, "32-bit DirectX 10/11 · not yet");
  EXPECT_EQ(noOlder.line, N + "’s engine runs 64-bit DirectX 10 and 11 games. This one is 32-bit, "
                              "so it won’t start yet.");
  EXPECT_FALSE(noOlder.blocksPlay);
  // Only the three playable verdicts, and only with DirectX 10 or 11.
  EXPECT_EQ(CompatLabels::label(report(V::mayRun, {A::d3d11, A::vulkan}, {}, true), std::nullopt,
                                none, false)
                .tag,
            "May run · Vulkan");
  EXPECT_EQ(
      CompatLabels::label(report(V::slower, {A::d3d9}, {}, true), std::nullopt, none, false).tag,
      "Runs · DirectX 9 · may be slower");
}

TEST(CompatLabels, DirectX12OnByDefault) {
  // The last argument changes the line, not the tag.
  CompatLabel on = CompatLabels::label(report(V::notYet), std::nullopt, dx12, true);
  EXPECT_EQ(on.tag, "DirectX 12 · experimental");
  EXPECT_EQ(on.line, CompatLabels::dx12OnByDefaultLine());
  EXPECT_EQ(CompatLabels::dx12OnByDefaultLine(),
            N + "’s DirectX 12 is experimental, and Try DirectX 12 is on by default for this "
                "game. Some DirectX 12 games run; others may not start or may crash.");
  // Needs both the engine's feature and a 64-bit game.
  EXPECT_TRUE(CompatLabels::directX12Available(report(V::notYet), dx12));
  EXPECT_FALSE(CompatLabels::directX12Available(report(V::notYet, {}, {}, true), dx12));
  EXPECT_FALSE(CompatLabels::directX12Available(report(V::notYet), none));
}

TEST(CompatLabels, HoldTable) {
  struct Case {
    std::string hold;
    std::string line;
  };
  // The hold is matched exactly: "Online" with a capital is not "online" and gets the general
  // sentence, just as an empty hold does. The two holds that name an app end with a note that the
  // game may still work, not with kTry.
  const std::vector<Case> cases = {
      {"online", "It’s played online, and nobody has checked its anti-cheat on Linux yet. " + kTry},
      {"graphics",
       "Its Steam page asks for newer graphics (DirectX 12, Shader Model 6 or Vulkan), so it may "
       "not start yet. " +
           kTry},
      {"anti-cheat",
       "Its Steam page names an anti-cheat that nobody has checked on Linux yet. " + kTry},
      {"EA app", "It needs the EA app, which " + N + " doesn’t support yet. It may still work."},
      {"Ubisoft Connect",
       "It needs Ubisoft Connect, which " + N + " doesn’t support yet. It may still work."},
      {"Battle.net account",
       "It asks for your Battle.net account. Nobody has checked that sign-in "
       "with " +
           N + " yet. " + kTry},
      {"Online", "Nobody has checked this game with " + N + " yet. " + kTry},
      {"", "Nobody has checked this game with " + N + " yet. " + kTry},
  };
  for (const Case& c : cases) {
    CompatLabel label = CompatLabels::holdLabel(c.hold);
    EXPECT_EQ(label.tag, "Untested") << c.hold;
    EXPECT_EQ(label.line, c.line) << c.hold;
    EXPECT_FALSE(label.blocksPlay);
  }
}

TEST(CompatLabels, AMacVersionAddsExactlyOneNote) {
  // The note is added to whatever the verdict gives and must leave the play block alone: wontRun
  // stays blocked even with a Mac version.
  for (V verdict : compat_verdict::allCases()) {
    CompatReport r = report(verdict, {A::d3d11});
    r.hasMacVersion = true;
    CompatLabel label = CompatLabels::label(r, std::nullopt, none, false);
    ASSERT_EQ(label.notes.size(), 1u) << rawValue(verdict);
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    EXPECT_EQ(label.notes[0],
              (CompatLabel::Note{"Has a Mac version",
                                 "There’s a Linux version on Steam. It will usually run better."}));
    EXPECT_EQ(label.blocksPlay, verdict == V::wontRun) << rawValue(verdict);
  }
  CompatReport r = report(V::likely, {A::d3d11});
  r.hasMacVersion = true;
  // The catalogue's reason speaks of another system's version: Steam's sentence stays.
  EXPECT_EQ(CompatLabels::label(r, entry(DBV::hasMacVersion, "Buy the Mac one."), none, false)
                .notes[0]
                .line,
            "There’s a Linux version on Steam. It will usually run better.");
  EXPECT_EQ(CompatLabels::label(r, entry(DBV::hasMacVersion), none, false).notes[0].line,
            "There’s a Linux version on Steam. It will usually run better.");
}

TEST(CompatLabels, WithoutAReportTheEntryDecides) {
  CompatDB::Entry listed = entry(DBV::wontRun);
  // With no report, the entry's own anti-cheats are searched for the kernel blocker; without this
  // line the tag would be the plain "Anti-cheat · won't run".
  listed.antiCheats = {vanguard};
  CompatLabel label = CompatLabels::label(std::nullopt, listed, none, false);
  EXPECT_EQ(label.tag, "Kernel anti-cheat · won't run");
  EXPECT_TRUE(label.blocksPlay);
  EXPECT_EQ(CompatLabels::label(std::nullopt, std::nullopt, none, false).tag, "Untested");
  // The note depends on the report's flag; an entry's verdict alone doesn't bring it.
  EXPECT_EQ(CompatLabels::label(std::nullopt, entry(DBV::hasMacVersion), none, false).notes.size(),
            0u);
}

// The database test below finds its entry by the title "Sample". An empty compat stands for a game
// without a report, an empty profile for an untuned one.
Game gameIn(BottleID bottle, std::optional<CompatReport> compat,
            std::optional<TuningProfile> profile = std::nullopt) {
  return testing::gameWith(
      {.id = GameID{"user:1"},
       .title = "Sample",
       .bottle = std::move(bottle),
       .launch = LaunchMethod::direct(DirectLaunch{HostPath::external("/g/Game.exe")}),
       .profile = std::move(profile),
       .mainExe = "Game.exe",
       .processNames = {"Game.exe"},
       .compat = std::move(compat)});
}

TEST(CompatLabels, GamesInALaunchersBottleGetItsLabel) {
  // The same report is used twice: inside a launcher's bottle the launcher decides the label, in
  // the ordinary games bottle the report does.
  Game game = gameIn(*BottleID::launcher("epic"), report(V::shouldRun, {A::d3d11}));
  CompatLabel label = CompatLabels::label(game, none, CompatDB::empty());
  EXPECT_EQ(label.tag, "Not supported yet · Epic Games Launcher");
  EXPECT_EQ(label.line, "It runs inside the Epic Games Launcher, which " + N +
                            " doesn’t support yet. It may still work.");
  // shortTag() keeps what stands before the first " · ", so the launcher's name drops out.
  EXPECT_EQ(label.shortTag(), "Not supported yet");
  EXPECT_EQ(CompatLabels::label(gameIn(BottleID::games(), report(V::shouldRun, {A::d3d11})), none,
                                CompatDB::empty())
                .tag,
            "Should run · DirectX 11");
}

TEST(CompatLabels, TunedGamesGetNoLabel) {
  // An id alone is enough: having a profile is what suppresses the label, although the report
  // would give one.
  TuningProfile profile;
  profile.id = "hades";
  EXPECT_EQ(CompatLabels::untunedLabel(gameIn(BottleID::steam(), report(V::likely), profile), none,
                                       CompatDB::empty()),
            std::nullopt);
  EXPECT_TRUE(CompatLabels::untunedLabel(gameIn(BottleID::steam(), report(V::likely)), none,
                                         CompatDB::empty()));
}

TEST(CompatLabels, GameLabelsLookUpTheDatabaseAndTheDirectX12Default) {
  // Found by title, since the entry has no id. The game has no report, so this entry's verdict
  // makes the label.
  CompatDB db(1, {CompatDB::Entry{.title = "Sample", .verdict = DBV::publisherBlock}});
  EXPECT_EQ(CompatLabels::label(gameIn(BottleID::games(), std::nullopt), none, db).tag,
            "Not on Mac · publisher block");

  // These fields together make the game one that tries DirectX 12 by default. The 400000000 is
  // also the scanner version of the empty database passed below.
  CompatReport dx12Only = report(V::notYet);
  dx12Only.dx12Only = true;
  dx12Only.scannerVersion = 400000000;
  dx12Only.evidence = {std::string(CompatScanner::Evidence::onlyD3D12Renderer)};
  Game game = gameIn(BottleID::games(), dx12Only);
  // Checked first, because without this default the next comparisons would prove nothing.
  ASSERT_TRUE(game.defaultTryDirectX12());
  // The on-by-default line needs both the default and the setting as it stands: once the setting
  // is off, the line has to change even though the default is the same.
  game.settings.tryDirectX12 = true;
  EXPECT_EQ(CompatLabels::label(game, dx12, CompatDB::empty()).line,
            CompatLabels::dx12OnByDefaultLine());
  game.settings.tryDirectX12 = false;
  EXPECT_NE(CompatLabels::label(game, dx12, CompatDB::empty()).line,
            CompatLabels::dx12OnByDefaultLine());
}

TEST(CompatLabels, TallyCountsGameLabelsWhileBound) {
  // Of the game labels below, those made inside the binding's block count, label() and
  // untunedLabel() by one each. The one before and the one after don't, so the total is 2.
  CompatLabels::Tally tally;
  Game game = gameIn(BottleID::games(), report(V::likely));
  (void)CompatLabels::label(game, none, CompatDB::empty());
  {
    // Counting ends when this object goes out of scope, so it needs a name: an unnamed one would
    // be gone at the end of the line.
    CompatLabels::TallyBinding binding(tally);
    (void)CompatLabels::label(game, none, CompatDB::empty());
    (void)CompatLabels::untunedLabel(game, none, CompatDB::empty());
    // Labels of bare reports are no game labels.
    (void)CompatLabels::label(report(V::likely), std::nullopt, none, false);
  }
  (void)CompatLabels::label(game, none, CompatDB::empty());
  EXPECT_EQ(tally.count(), 2);
}

TEST(CompatLabels, LabelBuilders) {
  CompatLabel kernel = CompatLabels::kernelAntiCheatLabel(AntiCheat{"Hyperion"});
  EXPECT_EQ(kernel.tag, "Kernel anti-cheat · won't run");
  EXPECT_EQ(kernel.line, "Uses Hyperion, which needs the Windows kernel. No Linux tool can run it.");
  EXPECT_TRUE(kernel.blocksPlay);
  // A given reason becomes the line, so no anti-cheat has to be known.
  EXPECT_EQ(CompatLabels::singlePlayerLabel(std::nullopt, "Only alone.").line, "Only alone.");
  EXPECT_FALSE(CompatLabels::onlineMayBreakLabel(eac).blocksPlay);
}

// ---- Renderer line and wording -------------------------------------------------------------

TEST(CompatLabels, RendererLine) {
  struct Case {
    const char* what;
    CompatReport report;
    EngineFeatures features;
    std::optional<std::string> line;
  };
  // Sets the flag as well as the API, because report() doesn't.
  auto dx12Only = [](bool is32Bit) {
    CompatReport r = report(V::notYet, {A::d3d12}, {}, is32Bit);
    r.dx12Only = true;
    return r;
  };
  // The part before the arrow follows the 32-bit rule of the labels: DirectX 9 and 11 give 11 in a
  // 64-bit game but 9 in a 32-bit one without the engine's feature. With no older API to use, the
  // line says not yet and names the version, 10 or 11. Vulkan goes before OpenGL, and both end at
  // the graphics driver rather than at Wine's renderer. The unknown report without an API has no
  // line at all.
  const std::vector<Case> cases = {
      {"DirectX 12 only", dx12Only(false), none, "DirectX 12 · not yet"},
      {"DirectX 12 only, experimental", dx12Only(false), dx12, "DirectX 12 · experimental"},
      {"DirectX 12 only, 32-bit, experimental", dx12Only(true), dx12, "DirectX 12 · not yet"},
      {"DirectX 9 and 11", report(V::likely, {A::d3d9, A::d3d11}), none,
       "DirectX 11 → Wine’s OpenGL renderer"},
      {"DirectX 9 and 11, 32-bit", report(V::likely, {A::d3d9, A::d3d11}, {}, true), none,
       "DirectX 9 → Wine’s OpenGL renderer"},
      {"DirectX 11, 32-bit", report(V::likely, {A::d3d11}, {}, true), none,
       "32-bit DirectX 11 · not yet"},
      {"DirectX 10, 32-bit", report(V::likely, {A::d3d10}, {}, true), none,
       "32-bit DirectX 10 · not yet"},
      {"DirectX 11, 32-bit, engine runs 32-bit", report(V::likely, {A::d3d11}, {}, true), bits32,
       "DirectX 11 → Wine’s OpenGL renderer"},
      {"DirectX 10", report(V::likely, {A::d3d10}), none, "DirectX 10 → Wine’s OpenGL renderer"},
      {"DirectX 8", report(V::slower, {A::d3d8}), none, "DirectX 8 → Wine’s OpenGL renderer"},
      {"DirectDraw", report(V::slower, {A::ddraw}), none, "DirectDraw → Wine’s OpenGL renderer"},
      {"Vulkan", report(V::mayRun, {A::vulkan, A::opengl}), none, "Vulkan → your graphics driver"},
      {"OpenGL", report(V::mayRun, {A::opengl}), none, "OpenGL → your graphics driver"},
      {"nothing", report(V::unknown), none, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompatLabels::rendererLine(c.report, c.features), c.line) << c.what;
  }
}

// Puts brackets around every text it translates.
class BracketLocalizer final : public Localizer {
 public:
  // Brackets show more than that a text was translated: text passed through twice would carry two
  // pairs, and text left out none. The second argument plays no part in the result.
  std::string localized(std::string_view key, std::string_view) const override {
    return "[" + std::string(key) + "]";
  }
};

TEST(CompatLabels, TagWording) {
  auto scope = Localizer::sharedHolder().override(std::make_shared<BracketLocalizer>());
  // Splits at " · " and translates each part and the comma on its own. "DirectX 9" stays bare
  // because it is a product's name; plainCommaJoined() skips translation altogether.
  EXPECT_EQ(CompatLabels::commaJoined("Runs · DirectX 9 · may be slower"),
            "[Runs][, ]DirectX 9[, ][may be slower]");
  EXPECT_EQ(CompatLabels::plainCommaJoined("Runs · DirectX 9 · may be slower"),
            "Runs, DirectX 9, may be slower");
  EXPECT_EQ(CompatLabels::plainCommaJoined("Untested"), "Untested");
  EXPECT_EQ((CompatLabel{"Not supported yet · itch", "", false, {}}.shortTag()),
            "[Not supported yet]");
  EXPECT_EQ((CompatLabel{"Untested", "", false, {}}.shortTag()), "[Untested]");
  EXPECT_EQ(CompatLabels::localizedPart("DirectX 11"), "DirectX 11");
  EXPECT_EQ(CompatLabels::localizedPart("won't run"), "[won't run]");
  // With the curved apostrophe the part isn't the stored one, so it comes back unchanged.
  EXPECT_EQ(CompatLabels::localizedPart("won’t run"), "won’t run");
  // Each stored part is shown in the words written for it; the tag itself stays as stored.
  const std::pair<const char*, const char*> shown[] = {
      {"Should run", "Should run"},
      {"Likely to run", "Likely to run"},
      {"May run", "May run"},
      {"Runs", "Runs"},
      {"may be slower", "may be slower"},
      {"Untested", "Untested"},
      {"not yet", "not yet"},
      {"experimental", "experimental"},
      {"32-bit DirectX 10/11", "32-bit DirectX 10/11"},
      {"Not supported yet", "Not supported yet"},
      {"Not on Mac", "Not on Linux"},
      {"publisher block", "publisher block"},
      {"Anti-cheat", "Anti-cheat"},
      {"Kernel anti-cheat", "Kernel anti-cheat"},
      {"won't run", "won't run"},
      {"may not run", "may not run"},
      {"online may not work", "online may not work"},
      {"online may break", "online may break"},
      {"Single-player only", "Single-player only"},
      {"Has a Mac version", "Has a Linux version"},
  };
  // Two parts are shown in other words: "Not on Mac" as "Not on Linux" and "Has a Mac version" as
  // "Has a Linux version". The stored words serve as the keys, so a part changed in a tag but not
  // in the look-up would appear untranslated.
  for (const auto& [part, words] : shown) {
    EXPECT_EQ(CompatLabels::localizedPart(part), std::string("[") + words + "]") << part;
  }
  // Lines are translated when made; tags stay English.
  CompatLabel label = CompatLabels::label(report(V::likely, {A::d3d11}), std::nullopt, none, false);
  EXPECT_EQ(label.tag, "Likely to run · DirectX 11");
  EXPECT_EQ(label.line, "[Not tuned yet. It looks like a DirectX 11 game.]");
  EXPECT_EQ(CompatLabels::rendererLine(report(V::likely, {A::d3d11}, {}, true), none),
            "[32-bit DirectX 11 · not yet]");
}

TEST(Localizer, FillsPlacesInOrder) {
  // Values go in from left to right in one pass. Places without a value stay, spare values are
  // dropped, and an inserted "%@" isn't filled again. A percent sign that doesn't start "%@" is
  // plain text, so "%%@" with "a" gives "%a".
  EXPECT_EQ(localized("%@ and %@", "", {"a", "b"}), "a and b");
  EXPECT_EQ(localized("%@ and %@", "", {"a"}), "a and %@");
  EXPECT_EQ(localized("100%", "", {"a"}), "100%");
  EXPECT_EQ(localized("%@", "", {"%@"}), "%@");
  EXPECT_EQ(localized("%%@ at %@%@", "", {"a", "b", "c"}), "%a at bc");
  EXPECT_EQ(localized("%@", "", {}), "%@");
  EXPECT_EQ(localized("no places", "", {"a"}), "no places");
}

}  // namespace
}  // namespace ombrel
