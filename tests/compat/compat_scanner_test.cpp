/*
 * Pins down how the scanner turns collected facts into a report: verdict, confidence, graphics
 * interfaces, anti-cheats and evidence lines. Small builders make a probe, marker, database entry
 * or Steam facts; tests gather them in Inputs, and judge passes them to scan with a fixed version
 * and date, so no disk or store stands between input and expectation. One parameterised table
 * covers the order of the verdict rules, and separate tests cover evidence order and single
 * signals. The last tests use the other scan overloads, which start from a real folder or ask a
 * store, here replaced by a recording fake.
 */
#include "compat/compat_scanner.h"

#include <gtest/gtest.h>

#include "base/brand.h"
#include "support/test_support.h"

namespace ombrel::CompatScanner {
namespace {

namespace fs = std::filesystem;
using A = GraphicsAPI;
using V = CompatReport::Verdict;
using C = CompatReport::Confidence;
using DBV = CompatDB::Verdict;

// Start of the line that quotes the database. It is built from Brand::name, so the expected text
// follows the brand, and its curly apostrophe must match the scanner's output byte for byte.
const std::string kList = std::string(Brand::name) + "’s list: ";

// The defaults describe a program with interfaces but no evidence lines and no SDK export, so a
// row that passes only a set tests the interfaces alone. The same path serves as exe and renderer.
ExeProbe program(std::set<A> apis, std::vector<std::string> evidence = {},
                 bool exportsSDK = false) {
  ExeProbe probe;
  probe.exe = "/g/Game.exe";
  probe.renderer = probe.exe;
  probe.apis = std::move(apis);
  probe.evidence = std::move(evidence);
  probe.exportsD3D12SDK = exportsSDK;
  return probe;
}

// Sets only the DirectX version. The second field is the flag behind the "Steam lists a Linux
// version" line and the third is the DRM text, so both stay neutral here.
SteamFacts steamDX(std::int64_t version) { return SteamFacts{version, false, std::nullopt}; }

// A null verdict means listed without a judgement, which leaves the outcome to the anti-cheats.
// Reason, checked date and hold keep their defaults; tests that need them set them afterwards.
CompatDB::Entry entry(std::optional<DBV> verdict, std::vector<AntiCheat> antiCheats = {}) {
  return CompatDB::Entry{
      .steamAppID = 1, .title = "T", .antiCheats = std::move(antiCheats), .verdict = verdict};
}

// The name "x" comes back in the evidence, for example as "found x (Easy Anti-Cheat)".
Marker marker(const AntiCheat& antiCheat) { return Marker{antiCheat, "x", "file:x"}; }

// Named arguments for judge. Each member has a default, so a test names just the facts it cares
// about. Designated initialisers must follow declaration order, so moving a member here breaks the
// callers that name several.
struct Inputs {
  std::optional<ExeProbe> probe{};
  std::vector<Marker> markers{};
  std::optional<CompatDB::Entry> entry{};
  std::optional<SteamFacts> steam{};
  bool mac = false;
  std::optional<std::string> dlss{};
};

// Version and date are constants, which makes the report reproducible and lets a test compare it
// whole.
CompatReport judge(const Inputs& in) {
  return scan(in.probe, in.markers, in.entry, in.steam, in.mac, 400000007, Date{5}, in.dlss);
}

// One row: the facts going in and the verdict and confidence that must come out. The text in what
// labels failures and also becomes the test's name, so it has to stay unique once spaces and
// punctuation are dropped.
struct VerdictCase {
  const char* what;
  Inputs inputs;
  V verdict;
  C confidence;
};

// GoogleTest finds this overload by argument-dependent lookup. Without it a failing row would be
// printed as the raw bytes of the struct.
void PrintTo(const VerdictCase& c, std::ostream* out) { *out << c.what; }

class VerdictRules : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(VerdictRules, DecideVerdictAndConfidence) {
  CompatReport report = judge(GetParam().inputs);
  EXPECT_EQ(report.verdict, GetParam().verdict) << GetParam().what;
  EXPECT_EQ(report.confidence, GetParam().confidence) << GetParam().what;
}

// Short names for the table below and later tests. A const reference at namespace scope stays
// valid to the end of the program, whether the accessor returns a reference or a value.
const AntiCheat& vanguard = AntiCheat::riotVanguard();
const AntiCheat& eac = AntiCheat::easyAntiCheat();

// The numbers in the row comments give the order of the rules, and rows with two competing facts
// hold that order in place. A d3d12 program with a Riot Vanguard marker gives notYet (4) rather
// than mayNotRun (5), yet a listed Riot Vanguard gives wontRun (2) even over d3d12. Confidence
// tracks agreement: d3d11 alone is likely with medium, and Steam saying 11 as well lifts it to
// shouldRun with high. A new rule needs a row against each neighbour it could be confused with.
INSTANTIATE_TEST_SUITE_P(
    Table, VerdictRules,
    ::testing::Values(
        VerdictCase{"nothing at all", {}, V::unknown, C::low},
        // 1: the database says it won't run.
        VerdictCase{"listed wontRun", {.entry = entry(DBV::wontRun)}, V::wontRun, C::high},
        VerdictCase{"publisher block",
                    {.probe = program({A::d3d11}), .entry = entry(DBV::publisherBlock)},
                    V::wontRun,
                    C::high},
        VerdictCase{"listed wontRun with a harmless marker",
                    {.markers = {marker(AntiCheat::vac())}, .entry = entry(DBV::wontRun)},
                    V::wontRun,
                    C::high},
        // 2: a listed blocker.
        VerdictCase{"listed Riot Vanguard",
                    {.entry = entry(std::nullopt, {vanguard})},
                    V::wontRun,
                    C::high},
        VerdictCase{
            "listed Riot Vanguard and a BattlEye marker",
            {.markers = {marker(AntiCheat::battlEye())}, .entry = entry(std::nullopt, {vanguard})},
            V::wontRun,
            C::medium},
        VerdictCase{"listed blocker outranks DirectX 12",
                    {.probe = program({A::d3d12}), .entry = entry(std::nullopt, {vanguard})},
                    V::wontRun,
                    C::high},
        // 3: the database says not yet.
        VerdictCase{"listed notYet",
                    {.probe = program({A::d3d12}), .entry = entry(DBV::notYet)},
                    V::notYet,
                    C::high},
        // 4: DirectX 12 only.
        VerdictCase{"only d3d12", {.probe = program({A::d3d12})}, V::notYet, C::medium},
        VerdictCase{"only d3d12 with the SDK export",
                    {.probe = program({A::d3d12}, {}, true)},
                    V::notYet,
                    C::high},
        VerdictCase{"no probe, Steam DirectX 12", {.steam = steamDX(12)}, V::notYet, C::medium},
        VerdictCase{"DirectX 12 outranks marker-only blockers",
                    {.probe = program({A::d3d12}), .markers = {marker(vanguard)}},
                    V::notYet,
                    C::medium},
        VerdictCase{"d3d11 and d3d12 with SDK, Steam 11",
                    {.probe = program({A::d3d11, A::d3d12}, {}, true), .steam = steamDX(11)},
                    V::shouldRun,
                    C::high},
        // 5: anti-cheat verdicts.
        VerdictCase{
            "a Riot Vanguard marker", {.markers = {marker(vanguard)}}, V::mayNotRun, C::low},
        VerdictCase{
            "an Easy Anti-Cheat marker", {.markers = {marker(eac)}}, V::onlineMayFail, C::medium},
        VerdictCase{"listed onlineMayFail with a Riot Vanguard marker",
                    {.markers = {marker(vanguard)}, .entry = entry(DBV::onlineMayFail)},
                    V::onlineMayFail,
                    C::high},
        VerdictCase{"listed singlePlayerOnly",
                    {.entry = entry(DBV::singlePlayerOnly)},
                    V::onlineMayFail,
                    C::high},
        VerdictCase{"listed XIGNCODE3",
                    {.entry = entry(std::nullopt, {AntiCheat::xigncode3()})},
                    V::mayNotRun,
                    C::medium},
        VerdictCase{"listed Easy Anti-Cheat",
                    {.entry = entry(std::nullopt, {eac})},
                    V::onlineMayFail,
                    C::medium},
        // 6: a hold counts only without a probe.
        VerdictCase{"a hold without a probe",
                    {.entry = CompatDB::Entry{.title = "T", .hold = "online"}},
                    V::unknown,
                    C::low},
        VerdictCase{"a hold with a probed Direct3D 11 program",
                    {.probe = program({A::d3d11}),
                     .entry = CompatDB::Entry{.title = "T", .hold = "online"}},
                    V::likely,
                    C::medium},
        // 7 to 9: older and other interfaces.
        VerdictCase{"no probe, Steam DirectX 9", {.steam = steamDX(9)}, V::slower, C::medium},
        VerdictCase{"no probe, Steam DirectX 8", {.steam = steamDX(8)}, V::slower, C::medium},
        VerdictCase{"probed d3d9, Steam 9",
                    {.probe = program({A::d3d9}), .steam = steamDX(9)},
                    V::slower,
                    C::high},
        VerdictCase{"probed ddraw", {.probe = program({A::ddraw})}, V::slower, C::medium},
        VerdictCase{"d3d9 beside d3d11 is not slower",
                    {.probe = program({A::d3d9, A::d3d11})},
                    V::likely,
                    C::medium},
        VerdictCase{"vulkan", {.probe = program({A::vulkan})}, V::mayRun, C::medium},
        VerdictCase{"opengl", {.probe = program({A::opengl})}, V::mayRun, C::medium},
        VerdictCase{"no probe, Steam DirectX 7", {.steam = steamDX(7)}, V::unknown, C::low},
        VerdictCase{"a program without graphics", {.probe = program({})}, V::unknown, C::low},
        VerdictCase{"harmless anti-cheats only",
                    {.entry = entry(std::nullopt, {AntiCheat::vac(), AntiCheat::punkBuster()})},
                    V::unknown,
                    C::low},
        // 10 and 11.
        VerdictCase{"d3d11 with Steam 11",
                    {.probe = program({A::d3d11}), .steam = steamDX(11)},
                    V::shouldRun,
                    C::high},
        VerdictCase{"d3d10 with Steam 10",
                    {.probe = program({A::d3d10}), .steam = steamDX(10)},
                    V::shouldRun,
                    C::high},
        VerdictCase{
            "d3d11 without Steam facts", {.probe = program({A::d3d11})}, V::likely, C::medium},
        VerdictCase{"no probe, Steam DirectX 11", {.steam = steamDX(11)}, V::likely, C::medium},
        VerdictCase{"d3d11 with Steam 9",
                    {.probe = program({A::d3d11}), .steam = steamDX(9)},
                    V::likely,
                    C::medium},
        VerdictCase{"listed hasMacVersion falls through",
                    {.probe = program({A::d3d11}), .entry = entry(DBV::hasMacVersion)},
                    V::likely,
                    C::medium}),
    [](const ::testing::TestParamInfo<VerdictCase>& test) {
      // GoogleTest accepts just letters, digits and underscores in a parameter name and rejects
      // duplicates. "d3d9 beside d3d11 is not slower" becomes "d3d9besided3d11isnotslower".
      std::string name;
      for (char ch : std::string(test.param.what)) {
        // The cast matters because isalnum is undefined for negative values, which a plain char
        // can hold for non-ASCII text.
        if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
      }
      return name;
    });

// Compares the entire report, so a field that scan fills without any input shows up here. Together
// with the table's first row it also fixes the defaults of a new report as unknown and low.
TEST(CompatScan, BlankInputsGiveTheBlankReport) {
  CompatReport report = judge({});
  CompatReport blank;
  blank.scannerVersion = 400000007;
  blank.scannedAt = Date{5};
  EXPECT_EQ(report, blank);
}

TEST(CompatScan, InterfacesFromSteamOnlyWithoutAProbe) {
  struct Case {
    std::int64_t directX;
    std::set<A> apis;
  };
  // Versions above 12 count as d3d12, and 7 maps to no interface, which is why the table expects
  // unknown for it.
  for (const Case& c : std::vector<Case>{{13, {A::d3d12}},
                                         {12, {A::d3d12}},
                                         {11, {A::d3d11}},
                                         {10, {A::d3d10}},
                                         {9, {A::d3d9}},
                                         {8, {A::d3d8}},
                                         {7, {}}}) {
    EXPECT_EQ(judge({.steam = steamDX(c.directX)}).apis, c.apis) << c.directX;
  }
  // The probe wins outright: Steam's 11 adds no d3d11 beside the probed vulkan.
  EXPECT_EQ(judge({.probe = program({A::vulkan}), .steam = steamDX(11)}).apis,
            std::set<A>{A::vulkan});
}

TEST(CompatScan, DirectX12Signals) {
  // A lone d3d12 is enough for the signal, with no word from Steam and no SDK export.
  CompatReport only = judge({.probe = program({A::d3d12})});
  EXPECT_TRUE(only.dx12Only);
  EXPECT_EQ(only.evidence, std::vector<std::string>{"d3d12.dll is its only renderer"});
  // The store saying less than 12 takes the only-renderer signal away.
  CompatReport storeSays11 = judge({.probe = program({A::d3d12}), .steam = steamDX(11)});
  EXPECT_FALSE(storeSays11.dx12Only);
  // With the signal gone, d3d12 matches none of the later rules either, so the verdict falls to
  // unknown instead of likely.
  EXPECT_EQ(storeSays11.verdict, V::unknown);
  // An SDK export over DirectX 11 with the store below 12 is no DirectX 12 game.
  EXPECT_FALSE(judge({.probe = program({A::d3d11}, {}, true), .steam = steamDX(11)}).dx12Only);
  // The same d3d11 program with the SDK export, but with Steam silent: now the export alone
  // carries the signal.
  EXPECT_TRUE(judge({.probe = program({A::d3d11}, {}, true)}).dx12Only);
  // Sole renderer, SDK export and Steam's 12 all agree, which gives high. The table expects medium
  // for the sole renderer or Steam's 12 on its own.
  CompatReport three = judge({.probe = program({A::d3d12}, {}, true), .steam = steamDX(12)});
  EXPECT_EQ(three.verdict, V::notYet);
  EXPECT_EQ(three.confidence, C::high);
}

// Feeds in every source at once, since the order of the lines can be seen only when all of them
// appear. The probe's own lines come first, and the Steam DRM and Linux lines close the list.
TEST(CompatScan, EvidenceStandsInItsOrder) {
  CompatDB::Entry listed = entry(DBV::onlineMayFail, {eac});
  listed.reason = "Online play may fail.";
  listed.checked = "2026-01-02";
  // Easy Anti-Cheat is both listed and marked while Riot Vanguard is only marked, so the two paths
  // into the anti-cheat list meet in one report. The DRM text spells DENUVO in capitals to show
  // that the match ignores case and that the evidence uses its own wording.
  Inputs in{.probe = program({A::d3d12}, {"imports d3d12.dll"}),
            .markers = {marker(eac), Marker{vanguard, "vgk.sys", "file:vgk.sys"}},
            .entry = listed,
            .steam = SteamFacts{12, true, "Uses DENUVO anti-tamper."},
            .mac = false,
            .dlss = "bin/nvngx_dlss.dll"};
  CompatReport report = judge(in);
  EXPECT_EQ(report.evidence,
            (std::vector<std::string>{
                "imports d3d12.dll", "Steam: DirectX 12", "d3d12.dll is its only renderer",
                "anti-cheat list: Easy Anti-Cheat", "found x (Easy Anti-Cheat)",
                "found vgk.sys (Riot Vanguard)", "found bin/nvngx_dlss.dll",
                kList + "Online play may fail. (checked 2026-01-02)",
                "Steam: uses Denuvo Anti-tamper (DRM)", "Steam lists a Linux version"}));
  EXPECT_EQ(report.antiCheats, (std::vector<AntiCheat>{eac, vanguard}));
  EXPECT_TRUE(report.dlss);
  // The mac input is false, so this comes from the flag inside the Steam facts; either one is
  // enough.
  EXPECT_TRUE(report.hasMacVersion);
  EXPECT_TRUE(report.is32Bit == false);
  EXPECT_EQ(report.programKey, std::nullopt);
  // A marker for a listed anti-cheat adds its line but joins no list.
  EXPECT_EQ(judge({.markers = {marker(eac)}, .entry = entry(std::nullopt, {eac})}).antiCheats,
            std::vector<AntiCheat>{eac});
}

// Without a reason, the line falls back to the name of the verdict, here publisherBlock. A hold is
// worded differently and stands after the Linux line, whereas the ordinary database line stands
// before it.
TEST(CompatScan, DatabaseLineAndHeldBackLine) {
  CompatDB::Entry blocked = entry(DBV::publisherBlock);
  blocked.checked = "2026-01-05";
  EXPECT_EQ(judge({.entry = blocked}).evidence,
            std::vector<std::string>{kList + "publisherBlock (checked 2026-01-05)"});
  CompatDB::Entry held{.title = "T", .hold = "Battle.net account"};
  held.antiCheats = {AntiCheat::vac()};
  CompatReport report = judge({.entry = held, .mac = true});
  EXPECT_EQ(report.evidence,
            (std::vector<std::string>{"anti-cheat list: VAC", "Steam lists a Linux version",
                                      kList + "held back (Battle.net account)"}));
}

TEST(CompatScan, OwnVersionOnlyFromALinuxFlagAndDenuvo) {
  EXPECT_TRUE(judge({.mac = true}).hasMacVersion);
  EXPECT_TRUE(judge({.steam = SteamFacts{std::nullopt, true, std::nullopt}}).hasMacVersion);
  EXPECT_EQ(judge({.mac = true}).evidence, std::vector<std::string>{"Steam lists a Linux version"});
  // The catalogue's verdict speaks of another system's version: on its own it says nothing.
  CompatReport listed = judge({.entry = entry(DBV::hasMacVersion)});
  EXPECT_FALSE(listed.hasMacVersion);
  EXPECT_EQ(std::count(listed.evidence.begin(), listed.evidence.end(), "Steam lists a Linux version"),
            0);
  // Text about DRM that doesn't name Denuvo adds no line.
  EXPECT_TRUE(
      judge({.steam = SteamFacts{std::nullopt, false, "Third-party DRM: none"}}).evidence.empty());
}

// Calls antiCheatVerdict directly. The harshest anti-cheat in a list decides: BattlEye alone gives
// onlineMayFail, and adding Riot Vanguard makes it mayNotRun. A listed onlineMayFail or
// singlePlayerOnly overrides the list, while wontRun and hasMacVersion yield nothing here because
// this function doesn't settle them.
TEST(AntiCheatVerdict, Table) {
  struct Case {
    std::vector<AntiCheat> list;
    std::optional<DBV> listed;
    std::optional<V> expected;
  };
  const std::vector<Case> cases = {
      {{AntiCheat::vac(), AntiCheat::punkBuster()}, std::nullopt, std::nullopt},
      {{AntiCheat::battlEye()}, std::nullopt, V::onlineMayFail},
      {{AntiCheat::battlEye(), vanguard}, std::nullopt, V::mayNotRun},
      {{AntiCheat::xigncode3()}, std::nullopt, V::mayNotRun},
      {{AntiCheat::nProtectGameGuard()}, std::nullopt, V::onlineMayFail},
      {{AntiCheat{"easy anti-cheat"}}, std::nullopt, V::mayNotRun},
      {{}, DBV::singlePlayerOnly, V::onlineMayFail},
      {{vanguard}, DBV::onlineMayFail, V::onlineMayFail},
      {{}, DBV::hasMacVersion, std::nullopt},
      {{}, DBV::wontRun, std::nullopt},
      {{}, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(antiCheatVerdict(c.list, c.listed), c.expected);
  EXPECT_EQ(AntiCheat::easyAntiCheat().kind(), AntiCheat::Kind::linuxOptIn);
  // Names match exactly, including case. The lower-case spelling counts as an unknown anti-cheat
  // and so gets the stricter mayNotRun.
  EXPECT_EQ(AntiCheat{"easy anti-cheat"}.kind(), AntiCheat::Kind::unknownOnMac);
}

TEST(CompatScan, FromAFolder) {
  // Unqualified testing is the project's helper namespace here, not GoogleTest's, which is why the
  // table above writes ::testing with leading colons.
  testing::TempDir folder;
  // Needs the fixture in the source tree; copy_file throws if it is absent, which fails the test.
  // A real program is used because this overload probes the file itself.
  fs::copy_file(testing::sourceDir() / "tests/fixtures/pe/probe/d3d11.exe", folder / "Game.exe");
  testing::writeFile(folder / "EasyAntiCheat" / "EasyAntiCheat_x64.dll", "x");
  testing::writeFile(folder / "bin" / "nvngx_dlss.dll", "x");
  // The entry has another title and no verdict, so the scan for "Game" without an app ID must not
  // pick it up. It is reached by its ID 42 at the end, and then has nothing to say.
  CompatDB db(2026010500, {CompatDB::Entry{.steamAppID = 42, .title = "Other Game"}});
  CompatReport report = scan(folder.path(), folder / "Game.exe", std::nullopt, "Game", steamDX(11),
                             false, db, Date{100});
  // The version is derived from the database's: 2026010500 ends in the eight digits 26010500, and
  // the report carries them behind a 4.
  EXPECT_EQ(report.scannerVersion, 426010500);
  EXPECT_EQ(report.scannedAt, Date{100});
  EXPECT_EQ(report.apis, std::set<A>{A::d3d11});
  EXPECT_TRUE(report.dlss);
  EXPECT_EQ(report.antiCheats, std::vector<AntiCheat>{eac});
  // By interfaces alone, d3d11 with Steam 11 would be shouldRun. The Easy Anti-Cheat file found in
  // the subfolder is weighed earlier and decides.
  EXPECT_EQ(report.verdict, V::onlineMayFail);
  // Without a folder, the program's own is walked.
  EXPECT_EQ(scan(std::nullopt, folder / "Game.exe", std::nullopt, "Game", std::nullopt, false, db,
                 Date{0})
                .antiCheats,
            std::vector<AntiCheat>{eac});
  // Nothing to look at: the database decides alone.
  EXPECT_EQ(scan(std::nullopt, std::nullopt, 42, "", std::nullopt, false, db, Date{0}).verdict,
            V::unknown);
}

// Gives the same answer for any app ID and notes each request, so a test can check both what the
// scanner does with the answer and whether it asked at all.
class FixedSteamStore final : public SteamStore {
 public:
  std::optional<AppDetails> details;
  // Mutable because appDetails is const in the interface but still has to record the call.
  mutable std::vector<std::int64_t> asked;
  std::optional<AppDetails> appDetails(std::int64_t appID) const override {
    asked.push_back(appID);
    return details;
  }
};

TEST(CompatScan, AsksTheStoreOnlyWithAnAppID) {
  FixedSteamStore store;
  store.details = SteamStore::AppDetails{true, 9, false, std::nullopt};
  CompatReport report = scan(std::nullopt, std::nullopt, 7, "", false, store, CompatDB::empty());
  EXPECT_EQ(store.asked, std::vector<std::int64_t>{7});
  EXPECT_EQ(report.verdict, V::slower);
  // The DirectX 9 stays in the details, so the change from slower to unknown shows that found is
  // checked before the other fields are used.
  store.details->found = false;
  EXPECT_EQ(scan(std::nullopt, std::nullopt, 7, "", false, store, CompatDB::empty()).verdict,
            V::unknown);
  // The result is dropped on purpose; what counts is that the list still holds just the two
  // earlier requests.
  scan(std::nullopt, std::nullopt, std::nullopt, "", false, store, CompatDB::empty());
  EXPECT_EQ(store.asked.size(), 2u);
  // The shared store must come back empty in a test run; details returned here would fail the
  // test.
  EXPECT_FALSE(SteamStore::shared()->appDetails(620));
}

}  // namespace
}  // namespace ombrel::CompatScanner
