/*
 * Pins down how a compatibility report is read from JSON, written back, compared and hashed, along
 * with the enums and anti-cheat names it holds. Two reading policies stand side by side: inside a
 * report a bad value leaves its key at the blank default, while a bad enum or anti-cheat value
 * read on its own throws DecodingError. The lenient cases start from a default report and edit in
 * what should survive, whereas the round-trip and hash tests start from one fully populated
 * report. The last two tests cover the raw names themselves, on which both the JSON form and the
 * anti-cheat kinds rest.
 */
#include "core/compat_report.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/decoding_error.h"

namespace ombrel {
namespace {

using nlohmann::json;

// Each field differs from its blank default, so a key lost in writing or reading breaks the round
// trip. A field added to the report needs a non-default value here too, or that protection doesn't
// cover it.
CompatReport fullReport() {
  return CompatReport{
      .verdict = CompatVerdict::onlineMayFail,
      .confidence = CompatConfidence::medium,
      .apis = {GraphicsAPI::d3d11, GraphicsAPI::d3d9},
      .is32Bit = true,
      .dx12Only = true,
      .antiCheats = {AntiCheat::easyAntiCheat(), AntiCheat{"Home-made Guard"}},
      .dlss = true,
      .hasMacVersion = true,
      .evidence = {"Steam: DirectX 11", "Unity (UnityPlayer.dll)"},
      .scannerVersion = 400'000'123,
      .scannedAt = Date{789'012'345.5},
      .programKey = std::string(CompatReport::installedProgramKey),
  };
}

TEST(CompatReportTest, EmptyObjectReadsAsTheBlankReport) {
  CompatReport blank = json::object().get<CompatReport>();
  EXPECT_EQ(blank, CompatReport());
  EXPECT_EQ(blank.verdict, CompatVerdict::unknown);
  EXPECT_EQ(blank.confidence, CompatConfidence::low);
  // The blank date is the Unix epoch, not zero on the scale that Date is built from, which starts
  // in 2001. That is why a blank report writes scannedAt as -978307200.
  EXPECT_EQ(blank.scannedAt.unixSeconds(), 0);
  EXPECT_EQ(blank.programKey, std::nullopt);
}

struct LenientCase {
  // Becomes the suffix of the generated test name, so it must be unique in the table and hold only
  // characters GoogleTest accepts there, with no spaces or hyphens.
  const char* name;
  const char* json;
  std::function<void(CompatReport&)> expect;  // turns the blank report into the expected one
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LenientCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const LenientCase& c, std::ostream* out) { *out << c.name; }

class CompatReportLenientTest : public ::testing::TestWithParam<LenientCase> {};

TEST_P(CompatReportLenientTest, ReadsEachKeyOnItsOwn) {
  // An edit that does nothing therefore claims that the whole text reads as the blank report, and
  // a key that is read when it should be ignored fails the comparison.
  CompatReport expected;
  GetParam().expect(expected);
  EXPECT_EQ(json::parse(GetParam().json).get<CompatReport>(), expected);
}

// Lists are lenient about content but not about type. An unknown interface such as "metal" is
// skipped and a repeated "d3d11" collapses in the set, but one number in the array discards all of
// it, the valid "d3d11" and "vulkan" included. Anti-cheat names differ in that unknown ones are
// kept. Flags accept JSON booleans only, so 1 and "true" both read as false, and a scanner version
// of 2^64 - 1 is out of range and reads as 0.
INSTANTIATE_TEST_SUITE_P(
    Keys, CompatReportLenientTest,
    ::testing::Values(
        LenientCase{"UnknownVerdict", R"({"verdict":"fine","confidence":"high"})",
                    [](CompatReport& r) { r.confidence = CompatConfidence::high; }},
        LenientCase{"VerdictInOtherCase", R"({"verdict":"ShouldRun"})", [](CompatReport&) {}},
        LenientCase{"KnownVerdict", R"({"verdict":"wontRun","confidence":"medium"})",
                    [](CompatReport& r) {
                      r.verdict = CompatVerdict::wontRun;
                      r.confidence = CompatConfidence::medium;
                    }},
        LenientCase{"ConfidenceOnlyHighOrMedium", R"({"confidence":"certain"})",
                    [](CompatReport&) {}},
        LenientCase{"UnknownInterfaceSkipped", R"({"apis":["metal","d3d11","d3d11"]})",
                    [](CompatReport& r) { r.apis = {GraphicsAPI::d3d11}; }},
        LenientCase{"NonTextInterfaceEmptiesTheSet", R"({"apis":["d3d11",11,"vulkan"]})",
                    [](CompatReport&) {}},
        LenientCase{"NonTextAntiCheatEmptiesTheList", R"({"antiCheats":["BattlEye",7]})",
                    [](CompatReport&) {}},
        LenientCase{"UnknownAntiCheatKept", R"({"antiCheats":["Warden ","VAC"]})",
                    [](CompatReport& r) {
                      // Names aren't trimmed on reading: the trailing space stays, so this entry
                      // is not the known Warden, whose kind is found by exact name.
                      r.antiCheats = {AntiCheat{"Warden "}, AntiCheat::vac()};
                    }},
        LenientCase{"FlagsOnlyFromBooleans",
                    R"({"is32Bit":1,"dx12Only":"true","dlss":true,"hasMacVersion":null})",
                    [](CompatReport& r) { r.dlss = true; }},
        LenientCase{"EvidenceWithANumber", R"({"evidence":["a",1]})", [](CompatReport&) {}},
        LenientCase{"ScannerVersionMustBeAnInteger", R"({"scannerVersion":4.5})",
                    [](CompatReport&) {}},
        LenientCase{"ScannerVersionBeyondRange", R"({"scannerVersion":18446744073709551615})",
                    [](CompatReport&) {}},
        LenientCase{"ScannedAtAsText", R"({"scannedAt":"2024-01-01T00:00:00Z"})",
                    [](CompatReport&) {}},
        LenientCase{"ScannedAtAsSecondsSince2001", R"({"scannedAt":7.5e8,"scannerVersion":3})",
                    [](CompatReport& r) {
                      // The JSON number is already on Date's scale, so 7.5e8 becomes 750'000'000
                      // without any shift between epochs.
                      r.scannedAt = Date{750'000'000};
                      r.scannerVersion = 3;
                    }},
        LenientCase{"ProgramKeyMustBeText", R"({"programKey":5})", [](CompatReport&) {}},
        LenientCase{"UnknownKeysIgnored", R"({"future":{"x":1},"programKey":"game.exe"})",
                    [](CompatReport& r) { r.programKey = "game.exe"; }}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(CompatReportTest, OnlyAnObjectIsAReport) {
  // All four texts are valid JSON, so parsing succeeds and the exception comes from the
  // conversion. Falling back to defaults applies to the keys of an object, never to the top-level
  // value.
  for (const char* text : {"[]", "null", "\"likely\"", "3"}) {
    EXPECT_THROW(json::parse(text).get<CompatReport>(), DecodingError) << text;
  }
}

TEST(CompatReportTest, WritesEveryKeyAndReadsBackEqual) {
  CompatReport report = fullReport();
  json written = report;
  EXPECT_EQ(written.at("verdict"), "onlineMayFail");
  EXPECT_EQ(written.at("confidence"), "medium");
  // The interfaces come out in the order of the enum's cases, although fullReport names d3d11
  // first. The anti-cheat list below keeps the order it was given.
  EXPECT_EQ(written.at("apis"), json::parse(R"(["d3d9","d3d11"])"));
  EXPECT_EQ(written.at("antiCheats"), json::parse(R"(["Easy Anti-Cheat","Home-made Guard"])"));
  EXPECT_EQ(written.at("scannedAt"), 789'012'345.5);
  EXPECT_EQ(written.at("programKey"), "installed");
  EXPECT_EQ(written.get<CompatReport>(), report);
  // Unlike the check above, this one goes through text, so it also proves that the half second in
  // 789'012'345.5 survives printing and parsing.
  EXPECT_EQ(json::parse(written.dump()).get<CompatReport>(), report);
}

TEST(CompatReportTest, WithoutProgramKeyWritesNoSuchKey) {
  CompatReport report = fullReport();
  report.programKey.reset();
  json written = report;
  EXPECT_FALSE(written.contains("programKey"));
  // The report has twelve fields, and an absent program key is left out rather than written as
  // null, which leaves eleven.
  EXPECT_EQ(written.size(), 11u);
  EXPECT_EQ(written.get<CompatReport>(), report);

  json blank = CompatReport();
  // The exact string can be compared because nlohmann::json keeps object keys sorted by default.
  // The date ends in ".0" because it is stored as a floating-point number, unlike the scanner
  // version.
  EXPECT_EQ(blank.dump(),
            R"({"antiCheats":[],"apis":[],"confidence":"low","dlss":false,"dx12Only":false,)"
            R"("evidence":[],"hasMacVersion":false,"is32Bit":false,"scannedAt":-978307200.0,)"
            R"("scannerVersion":0,"verdict":"unknown"})");
}

TEST(CompatReportTest, EqualReportsHashEqualAndEveryFieldCounts) {
  std::hash<CompatReport> hash;
  EXPECT_EQ(hash(fullReport()), hash(fullReport()));
  // One entry per field, each changing that field alone, so a field forgotten in equality or in
  // the hash fails under its own index. A new field needs a new entry, since nothing here notices
  // that one is absent.
  std::vector<std::function<void(CompatReport&)>> changes = {
      [](CompatReport& r) { r.verdict = CompatVerdict::likely; },
      [](CompatReport& r) { r.confidence = CompatConfidence::high; },
      [](CompatReport& r) { r.apis.insert(GraphicsAPI::vulkan); },
      [](CompatReport& r) { r.is32Bit = false; },
      [](CompatReport& r) { r.dx12Only = false; },
      [](CompatReport& r) { r.antiCheats.pop_back(); },
      [](CompatReport& r) { r.dlss = false; },
      [](CompatReport& r) { r.hasMacVersion = false; },
      [](CompatReport& r) { r.evidence.push_back("exports D3D12SDKVersion"); },
      [](CompatReport& r) { r.scannerVersion += 1; },
      [](CompatReport& r) { r.scannedAt = r.scannedAt.adding(1); },
      [](CompatReport& r) { r.programKey.reset(); },
  };
  for (std::size_t i = 0; i < changes.size(); ++i) {
    CompatReport changed = fullReport();
    changes[i](changed);
    EXPECT_NE(changed, fullReport()) << i;
    // Unequal values may share a hash in principle, so this relies on these particular values not
    // colliding. If a new entry fails here but passes the line above, look at the hash function
    // first.
    EXPECT_NE(hash(changed), hash(fullReport())) << i;
  }
}

// Read outside a report there is no default to fall back on, so unknown enum names and values that
// aren't text throw. An anti-cheat throws only for the wrong type, because any text is a possible
// name.
TEST(CompatReportTest, BareValuesAreStrict) {
  EXPECT_EQ(json("mayNotRun").get<CompatVerdict>(), CompatVerdict::mayNotRun);
  EXPECT_EQ(json("high").get<CompatConfidence>(), CompatConfidence::high);
  EXPECT_EQ(json("ddraw").get<GraphicsAPI>(), GraphicsAPI::ddraw);
  EXPECT_THROW(json("fine").get<CompatVerdict>(), DecodingError);
  EXPECT_THROW(json("certain").get<CompatConfidence>(), DecodingError);
  EXPECT_THROW(json("metal").get<GraphicsAPI>(), DecodingError);
  EXPECT_THROW(json(3).get<GraphicsAPI>(), DecodingError);
  EXPECT_THROW(json(3).get<AntiCheat>(), DecodingError);
  EXPECT_EQ(json(CompatVerdict::shouldRun), "shouldRun");
  EXPECT_EQ(json(AntiCheat::faceit()), "FACEIT");
}

TEST(CompatReportTest, RawValuesRoundTripInCaseOrder) {
  std::vector<std::string> verdicts;
  for (CompatVerdict v : compat_verdict::allCases()) {
    verdicts.emplace_back(rawValue(v));
    EXPECT_EQ(compat_verdict::fromRaw(rawValue(v)), v);
  }
  // Spelling and order are both fixed by this list. The spellings are what stored reports contain,
  // so renaming a case would make an old verdict read as unknown.
  EXPECT_EQ(verdicts,
            (std::vector<std::string>{"shouldRun", "likely", "slower", "mayRun", "onlineMayFail",
                                      "mayNotRun", "notYet", "wontRun", "unknown"}));
  std::vector<std::string> apis;
  for (GraphicsAPI api : graphics_api::allCases()) {
    apis.emplace_back(rawValue(api));
    EXPECT_EQ(graphics_api::fromRaw(rawValue(api)), api);
  }
  EXPECT_EQ(apis, (std::vector<std::string>{"d3d8", "d3d9", "ddraw", "d3d10", "d3d11", "d3d12",
                                            "vulkan", "opengl"}));
  // For confidence levels and anti-cheat kinds only the round trip is checked, not the spelling or
  // the order.
  for (CompatConfidence c : compat_confidence::allCases()) {
    EXPECT_EQ(compat_confidence::fromRaw(rawValue(c)), c);
  }
  for (AntiCheatKind k : anti_cheat_kind::allCases()) {
    EXPECT_EQ(anti_cheat_kind::fromRaw(rawValue(k)), k);
  }
}

TEST(AntiCheatTest, KnownSystemsHaveTheirKindsByExactName) {
  using K = AntiCheatKind;
  struct Row {
    // Initialising the rows with braces binds this directly, so even an accessor that returned a
    // temporary would have it kept alive as long as the array.
    const AntiCheat& antiCheat;
    const char* name;
    K kind;
  };
  const Row rows[] = {
      {AntiCheat::easyAntiCheat(), "Easy Anti-Cheat", K::linuxOptIn},
      {AntiCheat::battlEye(), "BattlEye", K::linuxOptIn},
      {AntiCheat::riotVanguard(), "Riot Vanguard", K::blocksWine},
      {AntiCheat::ricochet(), "Ricochet", K::blocksWine},
      {AntiCheat::antiCheatExpert(), "Anti-Cheat Expert", K::blocksWine},
      {AntiCheat::faceit(), "FACEIT", K::blocksWine},
      {AntiCheat::eaJavelin(), "EA Javelin", K::blocksWine},
      {AntiCheat::hyperion(), "Hyperion", K::blocksWine},
      {AntiCheat::mhyprot(), "mhyprot", K::blocksWine},
      {AntiCheat::nProtectGameGuard(), "nProtect GameGuard", K::linuxOptIn},
      {AntiCheat::xigncode3(), "XIGNCODE3", K::unknownOnMac},
      {AntiCheat::neteaseAntiCheat(), "NetEase Anti-Cheat", K::unknownOnMac},
      {AntiCheat::nexonGameSecurity(), "Nexon Game Security", K::unknownOnMac},
      {AntiCheat::equ8(), "EQU8", K::unknownOnMac},
      {AntiCheat::vac(), "VAC", K::harmless},
      {AntiCheat::warden(), "Warden", K::harmless},
      {AntiCheat::punkBuster(), "PunkBuster", K::harmless},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.antiCheat.rawValue, row.name);
    EXPECT_EQ(row.antiCheat.kind(), row.kind) << row.name;
    // An object built from the bare name gets the same kind as the predefined one, so the kind
    // follows from the name. This is what lets an anti-cheat read from JSON as plain text regain
    // its kind.
    EXPECT_EQ(AntiCheat{row.name}.kind(), row.kind) << row.name;
  }
  // The match is exact: other capitals, a doubled space or an empty name all miss the table and
  // give unknownOnMac rather than an error.
  for (const char* other : {"easy anti-cheat", "Easy  Anti-Cheat", "vac", "", "Home-made Guard"}) {
    EXPECT_EQ(AntiCheat{other}.kind(), K::unknownOnMac) << other;
  }
}

}  // namespace
}  // namespace ombrel
