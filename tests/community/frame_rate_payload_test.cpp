// The frame-rate payload of a finished play, the conditions read from the launch's graphics
// profile, the sharing constants, and the ledger's lenient file form.
#include "community/frame_rate_payload.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/decoding_error.h"
#include "community/frame_rate_ledger.h"
#include "support/game_builder.h"

namespace ombrel {
namespace {

using Upscaling = FrameRateConditions::Upscaling;

// The text in mac is the source of two payload fields: "Apple M2 Pro, 16 GB" becomes the chip "M2
// Pro" and a memory of 16. Steam app 440 makes the play one that can be shared.
RunContext context(std::string mac = "Apple M2 Pro, 16 GB") {
  return RunContext{.gameID = "steam:440",
                    .steamAppID = 440,
                    .engine = "ombrel-10.2",
                    .mac = std::move(mac),
                    .macOS = "15.2"};
}

// The measured seconds and the length of the play are set apart from each other, because the
// payload uses both. The other figures lie within their ranges, so a test that changes one knows
// what caused the result.
LastRun run(double seconds, std::optional<double> fps, double duration = 600) {
  FrameSummary summary;
  summary.frames = 1000;
  summary.seconds = seconds;
  summary.averageFPS = fps;
  summary.low1FPS = 40;
  summary.over100 = 3;
  summary.drawnWidth = 1920;
  summary.drawnHeight = 1080;
  return LastRun{.started = Date{0}, .ended = Date{duration}, .frames = summary, .engine = {}};
}

TEST(FrameRateRules, WholeRateAndShareInterval) {
  // Rounding comes before the range of 1 to 1000 is applied: 0.4 becomes 0 and is refused, 0.5
  // becomes 1 and passes, 1000.49 becomes 1000 and passes, 1000.5 becomes 1001 and is refused.
  const std::vector<std::pair<double, std::optional<std::int64_t>>> rates = {
      {0.4, std::nullopt}, {0.5, 1}, {59.5, 60}, {1000.49, 1000}, {1000.5, std::nullopt},
      {std::nan(""), std::nullopt}};
  for (const auto& [rate, whole] : rates) EXPECT_EQ(FrameRateRules::wholeRate(rate), whole) << rate;
  const Date now{1'000'000};
  EXPECT_TRUE(FrameRateRules::mayShare(std::nullopt, now));
  // A game may be shared again after a full day of 86,400 seconds, and the exact second counts as
  // enough.
  EXPECT_FALSE(FrameRateRules::mayShare(now.adding(-86'399), now));
  EXPECT_TRUE(FrameRateRules::mayShare(now.adding(-86'400), now));
  // The last share lies in the future, as happens when the clock is set back. It doesn't block, or
  // the game would have to wait until the clock caught up and a day more.
  EXPECT_TRUE(FrameRateRules::mayShare(now.adding(3600), now));
}

TEST(FrameRatePayload, WhenAPlayMayBeShared) {
  struct Case {
    std::string name;
    LastRun lastRun;
    FrameRateConditions conditions;
    std::string mac;
    bool shared;
  };
  LastRun unmeasured = run(600, 60);
  // The average of 60 stays in place, so this case shows that a frame count of 0 is enough to
  // refuse the play.
  unmeasured.frames->frames = 0;
  // Each refused case differs in one point from a play that is shared. The pairs 299.9 and 300
  // seconds, and limits of 1001 and 1000, mark the last value on each side.
  const std::vector<Case> cases = {
      {"299.9 measured seconds", run(299.9, 60), {}, "Apple M1", false},
      {"300 measured seconds", run(300, 60), {}, "Apple M1", true},
      {"an average of 0.4", run(600, 0.4), {}, "Apple M1", false},
      {"no average", run(600, std::nullopt), {}, "Apple M1", false},
      {"no frames counted", unmeasured, {}, "Apple M1", false},
      {"a limit of 1001", run(600, 60), {.frameLimit = 1001}, "Apple M1", false},
      {"a limit of 1000", run(600, 60), {.frameLimit = 1000}, "Apple M1", true},
      {"a chip of no family", run(600, 60), {}, "Intel(R) Xeon(R) E5", false},
      {"a Linux processor's family", run(600, 60), {}, "AMD Ryzen 7 7840U", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FrameRatePayload::make(context(c.mac), c.conditions, c.lastRun).has_value(), c.shared)
        << c.name;
  RunContext noApp = context();
  noApp.steamAppID = 0;
  EXPECT_FALSE(FrameRatePayload::make(noApp, {}, run(600, 60)));
}

TEST(FrameRatePayload, FieldsAndTheirRanges) {
  // Three days are 4320 minutes, which played cuts to 1440, one day.
  LastRun lastRun = run(300, 1000.49, 3 * 86'400);
  // A figure out of range is left out by itself and the rest of the play is still shared. An
  // average or frame limit out of range refuses the whole play instead.
  lastRun.frames->low1FPS = 1200;
  lastRun.frames->over100 = 1'000'001;
  // The width of 1920 would be fine alone, but a size with one bad side is dropped as a pair.
  lastRun.frames->drawnHeight = 150;
  const FrameRateConditions conditions{.frameLimit = 60,
                                       .upscaling = Upscaling::balanced,
                                       .frameGeneration = true,
                                       .lowLatency = false};
  const FrameRatePayload payload = *FrameRatePayload::make(context(), conditions, lastRun);
  EXPECT_EQ(payload.chip, "M2 Pro");
  EXPECT_EQ(payload.memoryGB, 16);
  EXPECT_EQ(payload.fps, 1000);
  EXPECT_EQ(payload.played, 1440);
  EXPECT_EQ(payload.low1, std::nullopt);
  EXPECT_EQ(payload.hitches, std::nullopt);
  EXPECT_EQ(payload.width, std::nullopt);
  EXPECT_EQ(payload.height, std::nullopt);
  const nlohmann::json object = payload.jsonObject();
  for (const char* key : {"low1", "hitches", "width", "height"}) EXPECT_FALSE(object.contains(key));
  EXPECT_EQ(object["upscaling"], "balanced");
  // Reading back gives an equal payload, so fields left out of the JSON return as unset.
  EXPECT_EQ(FrameRatePayload::fromJSON(object), payload);

  // A short run measured for 300 seconds plays 5 minutes; a million hitches still go.
  LastRun shortRun = run(300, 60, 59);
  shortRun.frames->over100 = 1'000'000;
  const FrameRatePayload second = *FrameRatePayload::make(context(), {}, shortRun);
  EXPECT_EQ(second.played, 5);
  EXPECT_EQ(second.hitches, 1'000'000);
  EXPECT_EQ(second.low1, 40);
  EXPECT_EQ(second.width, 1920);

  // A summary that counted no long frames shares no hitches, never a count of 0.
  LastRun uncounted = run(300, 60, 59);
  uncounted.frames->over100.reset();
  EXPECT_EQ(FrameRatePayload::make(context(), {}, uncounted)->hitches, std::nullopt);
}

TEST(FrameRatePayload, ReadingRequiresTheTenFields) {
  const nlohmann::json object = FrameRatePayload::make(context(), {}, run(600, 60))->jsonObject();
  // No frame limit is set in this payload, yet its key is written and must be there on reading:
  // unset and missing are not the same for these ten.
  for (const char* key : {"appID", "chip", "macOS", "engine", "played", "fps", "frameLimit",
                          "upscaling", "frameGeneration", "lowLatency"}) {
    nlohmann::json without = object;
    without.erase(key);
    EXPECT_THROW(FrameRatePayload::fromJSON(without), DecodingError) << key;
  }
  // An unknown name is an error and is not read as "other".
  nlohmann::json unknown = object;
  unknown["upscaling"] = "ultra";
  EXPECT_THROW(FrameRatePayload::fromJSON(unknown), DecodingError);
  nlohmann::json extra = object;
  // low1 may be missing, unlike the ten fields above.
  extra.erase("low1");
  extra["width"] = 100;  // no range applies on reading
  EXPECT_EQ(FrameRatePayload::fromJSON(extra).width, 100);
}

TEST(FrameRateConditions, ReadFromTheLaunchProfile) {
  // With every feature present, a case that expects a condition to be off must get that from its
  // settings. The one case with no features shows the opposite: the setting is on but does not
  // take effect.
  const EngineFeatures all({std::string(EngineFeature::metalFX),
                            std::string(EngineFeature::lowLatency),
                            std::string(EngineFeature::frameGenerationExperimental)});
  struct Case {
    std::string name;
    EffectiveSettings settings;
    EngineFeatures features;
    bool battery;
    FrameRateConditions expected;
  };
  EffectiveSettings base = EffectiveSettings::merge(GameSettings::Defaults());
  EffectiveSettings limited = base;
  limited.frameRateLimit = 60;
  EffectiveSettings onBattery = base;
  onBattery.capOnBattery = true;
  EffectiveSettings balanced = base;
  // The namespace is needed because the alias at the top gives the plain name to the type used in
  // the conditions, which is not the type of the setting.
  balanced.upscaling = ombrel::Upscaling::balanced;
  EffectiveSettings latency = base;
  latency.lowLatency = true;
  EffectiveSettings generation = base;
  generation.frameGeneration = true;
  const std::vector<Case> cases = {
      {"nothing set", base, all, false, {}},
      {"a limit of 60", limited, all, false, {.frameLimit = 60}},
      {"the battery cap", onBattery, all, true, {.frameLimit = 60}},
      {"balanced upscaling", balanced, all, false, {.upscaling = Upscaling::balanced}},
      {"upscaling without MetalFX", balanced, EngineFeatures(), false, {}},
      {"low latency", latency, all, false, {.lowLatency = true}},
      {"frame generation", generation, all, false, {.frameGeneration = true}},
  };
  const GameLibrary library;
  // What is expected is what the launch really gets, not what the settings ask for. The battery
  // cap counts as a limit of 60 when the launch is on battery, and balanced upscaling counts only
  // with MetalFX.
  for (const Case& c : cases) {
    const Game game = testing::gameWith({.settings = c.settings});
    EXPECT_EQ(FrameRateConditionsRules::ofLaunch(game, library, c.battery, c.features), c.expected)
        << c.name;
  }
}

TEST(FrameRateConditions, JSONNeedsAllFourKeys) {
  const FrameRateConditions conditions{.frameLimit = 30, .upscaling = Upscaling::other};
  const nlohmann::json object = FrameRateConditionsRules::toJSON(conditions);
  EXPECT_EQ(FrameRateConditionsRules::fromJSON(object), conditions);
  for (const char* key : {"frameLimit", "upscaling", "frameGeneration", "lowLatency"}) {
    nlohmann::json without = object;
    without.erase(key);
    EXPECT_THROW(FrameRateConditionsRules::fromJSON(without), DecodingError) << key;
  }
}

TEST(FrameRateLedger, LenientReading) {
  const nlohmann::json payload = FrameRatePayload::make(context(), {}, run(600, 60))->jsonObject();
  // Unreadable in one field only, so the entry that holds it has a good sent date and would
  // otherwise be kept.
  nlohmann::json badPayload = payload;
  badPayload["upscaling"] = "ultra";
  struct Case {
    std::string name;
    nlohmann::json document;
    std::int64_t schema;
    std::vector<std::string> games;
    bool forget;
  };
  // Damage costs the smallest part that can't be read. Games given as a list read as none while
  // the forget date beside them survives, and a bad payload or date drops that one game and not
  // its neighbour. A null counts as not set, so that game stays, and a missing schema reads as 0.
  const std::vector<Case> cases = {
      {"no schema", {{"games", nlohmann::json::object()}}, 0, {}, false},
      {"games as a list", {{"schema", 1}, {"games", nlohmann::json::array()}, {"forget", 5}}, 1, {},
       true},
      {"one game unreadable",
       {{"schema", 1},
        {"games", {{"440", {{"sent", 10}, {"pending", badPayload}}}, {"570", {{"sent", 11}}}}}},
       1,
       {"570"},
       false},
      {"a date of the wrong kind",
       {{"schema", 1}, {"games", {{"440", {{"sent", "yesterday"}}}, {"570", nlohmann::json::object()}}}},
       1,
       {"570"},
       false},
      {"forget as text", {{"schema", 1}, {"games", nlohmann::json::object()}, {"forget", "now"}}, 1,
       {}, false},
      {"null fields", {{"schema", 1}, {"games", {{"440", {{"sent", nullptr}, {"pending", nullptr}}}}}},
       1, {"440"}, false},
  };
  for (const Case& c : cases) {
    const FrameRateLedger ledger = FrameRateLedger::fromJSON(c.document);
    EXPECT_EQ(ledger.schema, c.schema) << c.name;
    std::vector<std::string> keys;
    for (const auto& [key, game] : ledger.games) keys.push_back(key);
    EXPECT_EQ(keys, c.games) << c.name;
    EXPECT_EQ(ledger.forget.has_value(), c.forget) << c.name;
  }
  // Leniency ends at the outermost level: a document that is not an object is an error, not an
  // empty ledger.
  EXPECT_THROW(FrameRateLedger::fromJSON(nlohmann::json::array()), DecodingError);
}

TEST(FrameRateLedger, WritesOnlyWhatIsSet) {
  FrameRateLedger ledger;
  // Not the usual number, so the check below shows that the ledger's own schema is written and not
  // a fixed one.
  ledger.schema = 0;
  // A game with nothing set is still written, as an empty object, so its key is not lost on the
  // way through the file.
  ledger.games["440"] = {};
  ledger.games["570"] = {.sent = Date{12.5},
                         .pending = FrameRatePayload::make(context(), {}, run(600, 60)),
                         .pendingSince = Date{13}};
  const nlohmann::json written = ledger.toJSON();
  EXPECT_EQ(written["schema"], 0);
  EXPECT_EQ(written["games"]["440"], nlohmann::json::object());
  EXPECT_FALSE(written.contains("forget"));
  EXPECT_EQ(written["games"]["570"]["sent"], 12.5);
  EXPECT_EQ(FrameRateLedger::fromJSON(written), ledger);
  // Whole numbers read as the same dates.
  const FrameRateLedger whole = FrameRateLedger::fromJSON(
      nlohmann::json::parse(R"({"schema":1,"games":{"440":{"sent":13}},"forget":2})"));
  EXPECT_EQ(whole.games.at("440").sent, Date{13});
  EXPECT_EQ(whole.forget, Date{2});
}

}  // namespace
}  // namespace ombrel
