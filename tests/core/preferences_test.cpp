/*
 * Checks the settings record: decoding it from JSON, writing it back, and choosing a full-screen
 * resolution from it and the screen. Decoding goes key by key, so a bad value costs only its own
 * key, while a document that is no object throws. Preferences::load() turns a missing or broken
 * file into the defaults, and save() reports failure through its result. The data root and the
 * after-write hook belong to the whole process, so the tests that use them put them back. The
 * resolution tests pass in made-up displays to be independent of the machine.
 */
#include "core/preferences.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/decoding_error.h"
#include "base/json_store.h"
#include "base/log.h"
#include "core/identifiers.h"
#include "core/paths.h"
#include "support/data_root.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::readFile;
using testing::writeFile;

// A record in which every field differs from its default.
Preferences changedRecord() {
  // A new field has to be set here as well. Left at its default, it would survive the round trip
  // even if encode() or decode() forgot its key.
  Preferences p;
  // Must be at least 2, because lower values decode as 1, the default.
  p.schema = 3;
  p.performanceHUD = true;
  p.rawMouseOff = {"overwatch", "diablo-iv"};
  p.fullscreenWidth = 2560;
  p.fullscreenHeight = 1600;
  p.largeStoreWindows = false;
  p.engineID = "experimental-next";
  p.usePreviousEngine = true;
  p.installEngineUpdates = false;
  p.showSteamArtwork = false;
  p.scanCrossOver = false;
  p.rawMouseForAddedGames = true;
  p.debugLogging = true;
  p.performanceSwitchesOff = true;
  p.proxyAutoDetect = {"steam", "games"};
  p.shaderCacheSize = ShaderCacheSize::gb16;
  p.gamesFirst = false;
  p.playStationAsXbox = true;
  p.quitStoreAfterPlay = false;
  return p;
}

TEST(PreferencesDecode, EmptyObjectIsTheDefaultRecordWithSchemaOne) {
  const Preferences p = Preferences::decode(json::object());
  EXPECT_EQ(p, Preferences());
  EXPECT_EQ(p.schema, 1);
  EXPECT_TRUE(p.largeStoreWindows);
  // Unset is a state of its own for the two optional fields, different from an empty text or
  // false.
  EXPECT_FALSE(p.engineID.has_value());
  EXPECT_FALSE(p.quitStoreAfterPlay.has_value());
}

TEST(PreferencesDecode, EveryKeyRoundTrips) {
  const Preferences p = changedRecord();
  EXPECT_EQ(Preferences::decode(p.encode()), p);
}

// Each key on its own with a value of the wrong kind: only that key falls back, so the
// record comes out as the defaults.
struct WrongKind {
  const char* key;
  json value;

  // GoogleTest finds this through the argument's type and prints the key and value instead of the
  // raw bytes of the struct.
  friend void PrintTo(const WrongKind& c, std::ostream* out) {
    *out << c.key << " = " << c.value.dump();
  }
};

class PreferencesWrongKind : public ::testing::TestWithParam<WrongKind> {};

TEST_P(PreferencesWrongKind, TakesTheDefault) {
  json document = json::object();
  document[GetParam().key] = GetParam().value;
  EXPECT_EQ(Preferences::decode(document), Preferences()) << document.dump();

  // Next to good values of every other key, only this one is lost.
  json full = changedRecord().encode();
  // Overwrites one good value, so that a decoder giving up at the first bad key would lose the
  // others and be noticed.
  full[GetParam().key] = GetParam().value;
  const Preferences decoded = Preferences::decode(full);
  json expected = changedRecord().encode();
  json got = decoded.encode();
  // The broken key is taken out of both sides, as it holds the changed value in one and the
  // default in the other; it is compared by itself below.
  expected.erase(GetParam().key);
  got.erase(GetParam().key);
  EXPECT_EQ(got, expected) << GetParam().key;
  // An unset optional is not written at all, so value() supplies null for it on both sides. A bad
  // engineID is therefore compared as null with null, other keys as their real defaults.
  EXPECT_EQ(decoded.encode().value(GetParam().key, json()),
            Preferences().encode().value(GetParam().key, json()))
      << GetParam().key;
}

INSTANTIATE_TEST_SUITE_P(
    EachKey, PreferencesWrongKind,
    ::testing::Values(
        WrongKind{"schema", "3"}, WrongKind{"schema", 2.5}, WrongKind{"performanceHUD", 1},
        WrongKind{"rawMouseOff", "overwatch"},
        WrongKind{"rawMouseOff", json::array({"overwatch", 7})},
        WrongKind{"fullscreenWidth", "2560"}, WrongKind{"fullscreenWidth", 2560.5},
        WrongKind{"fullscreenWidth", 18446744073709551615ULL}, WrongKind{"fullscreenHeight", true},
        WrongKind{"largeStoreWindows", "false"}, WrongKind{"engineID", 12},
        WrongKind{"engineID", nullptr}, WrongKind{"usePreviousEngine", "yes"},
        WrongKind{"installEngineUpdates", 0}, WrongKind{"showSteamArtwork", "no"},
        WrongKind{"scanCrossOver", json::object()}, WrongKind{"rawMouseForAddedGames", 1},
        WrongKind{"debugLogging", json::array()}, WrongKind{"performanceSwitchesOff", "true"},
        WrongKind{"proxyAutoDetect", json::object({{"steam", true}})},
        WrongKind{"shaderCacheSize", "32gb"}, WrongKind{"shaderCacheSize", 2},
        WrongKind{"gamesFirst", nullptr}, WrongKind{"playStationAsXbox", "1"},
        WrongKind{"quitStoreAfterPlay", "true"}));

TEST(PreferencesDecode, WholeNumbersMayBeWrittenWithAFraction) {
  // 1.44e3 is 1440, a whole number in spite of its notation, so the value decides and not the way
  // it is written.
  const Preferences p = Preferences::decode(
      json::parse(R"({"schema":2.0,"fullscreenWidth":2560.0,"fullscreenHeight":1.44e3})"));
  EXPECT_EQ(p.schema, 2);
  EXPECT_EQ(p.fullscreenWidth, 2560);
  EXPECT_EQ(p.fullscreenHeight, 1440);
  // This is 2 to the power of 53, from where a double no longer holds every whole number. It could
  // be a rounded neighbour, so the key falls back to its default.
  EXPECT_EQ(Preferences::decode(json::parse(R"({"fullscreenWidth":9007199254740992.0})")),
            Preferences());
}

TEST(PreferencesDecode, SchemaBelowTwoBecomesOne) {
  // Zero and negative numbers are lifted to 1 as well; from 2 upwards the stored number is kept.
  const std::vector<std::pair<json, std::int64_t>> cases = {
      {json(0), 1}, {json(1), 1}, {json(-4), 1}, {json(2), 2}, {json(3), 3}};
  for (const auto& [stored, expected] : cases) {
    EXPECT_EQ(Preferences::decode(json{{"schema", stored}}).schema, expected) << stored;
  }
}

TEST(PreferencesDecode, EveryShaderCacheSizeText) {
  // Runs over allCases(), so a newly listed size is checked without a change here.
  for (ShaderCacheSize size : shader_cache_size::allCases()) {
    const json document{{"shaderCacheSize", std::string(rawValue(size))}};
    EXPECT_EQ(Preferences::decode(document).shaderCacheSize, size);
  }
}

TEST(PreferencesDecode, ADocumentThatIsNoObjectDoesNotDecode) {
  // Without an object there are no keys to fall back one by one, so the caller is told by an
  // exception and not handed a default record.
  EXPECT_THROW(Preferences::decode(json::array()), DecodingError);
  EXPECT_THROW(Preferences::decode(json("settings")), DecodingError);
}

TEST(PreferencesEncode, WritesEveryKeySortedAndCompactOptionalsOnlyWhenSet) {
  testing::TempDir folder;
  const fs::path file = folder / "settings.json";
  // This overload writes to the given file, so no data root is needed.
  Preferences().save(file);
  // Compared byte for byte: 17 keys in sorted order, no spaces and no final line break. engineID
  // and quitStoreAfterPlay are missing because they are unset.
  EXPECT_EQ(readFile(file),
            R"({"debugLogging":false,"fullscreenHeight":0,"fullscreenWidth":0,)"
            R"("gamesFirst":true,"installEngineUpdates":true,"largeStoreWindows":true,)"
            R"("performanceHUD":false,"performanceSwitchesOff":false,"playStationAsXbox":false,)"
            R"("proxyAutoDetect":[],"rawMouseForAddedGames":false,"rawMouseOff":[],)"
            R"("scanCrossOver":true,"schema":1,"shaderCacheSize":"automatic",)"
            R"("showSteamArtwork":true,"usePreviousEngine":false})");

  Preferences set;
  set.engineID = "1.0";
  set.quitStoreAfterPlay = true;
  set.save(file);
  const json written = json::parse(readFile(file));
  EXPECT_EQ(written.at("engineID"), "1.0");
  EXPECT_EQ(written.at("quitStoreAfterPlay"), true);
  // The 17 keys that are written in any case, plus the two optionals set above.
  EXPECT_EQ(written.size(), 19u);
}

TEST(PreferencesEncode, UnknownKeysAreNotWrittenBack) {
  testing::TempDir folder;
  const fs::path file = folder / "settings.json";
  writeFile(file, R"({"gamesFirst":false,"somethingNewer":42})");
  std::shared_ptr<JSONStoreState> state = std::make_shared<JSONStoreState>();
  const auto loaded = JSONStore(file, state).load([](const json& document) {
    return Preferences::decode(document);
  });
  ASSERT_TRUE(loaded);
  EXPECT_FALSE(loaded->gamesFirst);
  // The record has no place for a key it doesn't know, so loading and saving a file drops it.
  loaded->save(file);
  EXPECT_FALSE(json::parse(readFile(file)).contains("somethingNewer"));
}

// Counts the runs of the after-write hook.
class WriteCount {
 public:
  WriteCount() {
    // The hook holds a pointer to this object, which is why the destructor has to clear it: a
    // later save would otherwise count into a destroyed object.
    Preferences::setAfterWrite([this] { ++count; });
  }
  ~WriteCount() { Preferences::setAfterWrite(nullptr); }
  int count = 0;
};

class PreferencesFile : public ::testing::Test {
 protected:
  // Declared before the counter and so destroyed after it, which means the hook is gone before the
  // temporary root is.
  testing::TempDataRoot root;
  WriteCount writes;
};

TEST_F(PreferencesFile, MissingFileLoadsDefaults) { EXPECT_EQ(Preferences::load(), Preferences()); }

TEST_F(PreferencesFile, SaveThenLoadGivesTheSameRecordAndRunsTheHook) {
  EXPECT_TRUE(changedRecord().save());
  EXPECT_EQ(writes.count, 1);
  EXPECT_TRUE(fs::exists(root / "settings.json"));
  EXPECT_EQ(Preferences::load(), changedRecord());
}

TEST_F(PreferencesFile, UndecodableFileLoadsDefaults) {
  // The text breaks off in the middle of "false", as after an interrupted write.
  writeFile(root / "settings.json", "{\"gamesFirst\": fals");
  EXPECT_EQ(Preferences::load(), Preferences());
}

TEST_F(PreferencesFile, FailedWriteIsLoggedAndStillRunsTheHook) {
  Paths::createFolders();
  // A folder in the file's place makes the write fail for any user, which missing write permission
  // would not do for root.
  fs::create_directories(root / "settings.json");  // a folder where the file belongs
  EXPECT_FALSE(changedRecord().save());
  // The hook means that a write was tried, not that it worked.
  EXPECT_EQ(writes.count, 1);
  const std::string log = readFile(Log::fileURL());
  // Searches for two neighbouring fields as one text, so it also depends on "event" directly
  // following "cat" in the log line.
  EXPECT_NE(log.find(R"("cat":"state","event":"settings.save-failed")"), std::string::npos) << log;
}

TEST(PreferencesSave, UncreatableDataRootWritesNothingAndSkipsTheHook) {
  WriteCount writes;
  testing::TempDir folder;
  writeFile(folder / "file", "not a folder");
  // The root would lie below a plain file, so it can't be created whatever rights the user has.
  // Here save() gives up before writing, unlike the failed write above, and the hook stays silent.
  testing::ScopedEnv environment("OMBREL_DATA_ROOT", (folder / "file" / "root").string());
  // Needed after setting the variable, or save() could use a root kept from an earlier test.
  Paths::resetDataRootForTesting();
  EXPECT_FALSE(Preferences().save());
  EXPECT_EQ(writes.count, 0);
  EXPECT_FALSE(fs::exists(folder / "file" / "root" / "settings.json"));
  Paths::resetDataRootForTesting();
}

TEST(PreferencesProxy, SetsAndClearsPerBottle) {
  Preferences p;
  EXPECT_FALSE(p.proxyAutoDetectFor(BottleID::steam()));
  p.setProxyAutoDetect(true, BottleID::steam());
  EXPECT_TRUE(p.proxyAutoDetectFor(BottleID::steam()));
  EXPECT_FALSE(p.proxyAutoDetectFor(BottleID::games()));
  p.setProxyAutoDetect(false, BottleID::steam());
  // Switching off removes the bottle from the list instead of storing a "false", so the record is
  // back at its default.
  EXPECT_TRUE(p.proxyAutoDetect.empty());
}

TEST(Resolution, Texts) {
  const Resolution size{2560, 1440};
  EXPECT_EQ(size.plainText(), "2560x1440");
  EXPECT_EQ(size.id(), "2560x1440");
  // The shown text uses the multiplication sign with spaces round it, the plain one a letter "x"
  // without.
  EXPECT_EQ(size.displayText(), "2560 \u00D7 1440");
}

TEST(Resolution, StoredSizeIsUsedOnlyWhenOffered) {
  // Different from every size in notOffered, so a result equal to it can only be the fallback and
  // not the stored size.
  const Resolution fallback{1234, 567};
  for (const Resolution& choice : Resolution::fullscreenChoices()) {
    Preferences p;
    p.fullscreenWidth = choice.width;
    p.fullscreenHeight = choice.height;
    EXPECT_EQ(p.fullscreenResolution(fallback), choice);
  }
  // Width and height must match as a pair: 2560 x 1080 is refused although 2560 is an offered
  // width, and 1080 x 1920 because the sides are swapped. 0 x 0 is what an untouched record holds.
  const std::vector<Resolution> notOffered = {{0, 0}, {2560, 1080}, {1080, 1920}, {3840, 1600}};
  for (const Resolution& stored : notOffered) {
    Preferences p;
    p.fullscreenWidth = stored.width;
    p.fullscreenHeight = stored.height;
    EXPECT_EQ(p.fullscreenResolution(fallback), fallback) << stored.plainText();
  }
}

struct DefaultCase {
  const char* name;
  // Empty stands for a machine without a screen, which is treated as one of 1920 x 1200.
  std::optional<Displays::Screen> screen;
  Resolution expected;

  friend void PrintTo(const DefaultCase& c, std::ostream* out) { *out << c.name; }
};

class ResolutionDefault : public ::testing::TestWithParam<DefaultCase> {};

// The default follows the screen alone: the displays are the test's, and no processor is
// asked, so a machine whose processor's name holds "Max" or "Ultra" gets what any other does.
TEST_P(ResolutionDefault, FollowsTheScreenShape) {
  // The second argument, the display mode, is left empty, since the default must come from the
  // screen alone.
  const FixedDisplays displays(GetParam().screen, std::nullopt);
  EXPECT_EQ(Resolution::defaultFullscreen(displays), GetParam().expected);
}

// A 16:10 screen whose usable height is 1080: 1728 x 1117 less a 37-point inset.
constexpr Displays::Screen kSixteenTen{1728, 1117, 37};
// 3440 / 1440 is about 2.39, far from both 16:9 (1.78) and 16:10 (1.6).
constexpr Displays::Screen kUltraWide{3440, 1440, 0};
// Its default is 1920 x 1080 although 2560 x 1440 would fit: the default isn't simply the largest
// fitting size.
constexpr Displays::Screen kSixteenNine{2560, 1440, 0};
constexpr Displays::Screen kFullHD{1920, 1080, 0};
// The inset takes up the whole height, 30 - 30 = 0, so there is no shape to work out.
constexpr Displays::Screen kNoHeight{1920, 30, 30};
constexpr Displays::Screen kLaptop{1366, 768, 0};
constexpr Displays::Screen kSixteenTenSmall{1680, 1050, 0};
constexpr Displays::Screen kSixteenTenFull{1920, 1200, 0};
// 4:3, and too small even for 1920 x 1080, so its default is its own size.
constexpr Displays::Screen kFourThree{1024, 768, 0};
// No offered size has this shape either, but 1920 x 1080 fits inside it and is taken.
constexpr Displays::Screen kSmallUltraWide{2560, 1080, 0};

// No default is larger than the screen: a smaller screen than every offered size of its shape
// gets its own size.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResolutionDefault,
    ::testing::Values(
        DefaultCase{"SixteenTenSmallerThanEveryOfferedSize", kSixteenTen, {1728, 1080}},
        DefaultCase{"UltraWideHasNoOfferedShape", kUltraWide, {1920, 1080}},
        DefaultCase{"SixteenNine", kSixteenNine, {1920, 1080}},
        DefaultCase{"FullHD", kFullHD, {1920, 1080}},
        DefaultCase{"NoScreenIsSixteenTen", std::nullopt, {1920, 1200}},
        DefaultCase{"NoUsableHeight", kNoHeight, {1920, 1080}},
        DefaultCase{"LaptopSmallerThanFullHD", kLaptop, {1366, 768}},
        DefaultCase{"SixteenTenSmallerThanOffered", kSixteenTenSmall, {1680, 1050}},
        DefaultCase{"SixteenTenOffered", kSixteenTenFull, {1920, 1200}},
        DefaultCase{"FourThreeHasNoOfferedShapeAndNoneFits", kFourThree, {1024, 768}},
        DefaultCase{"NarrowUltraWideTakesTheFittingFallback", kSmallUltraWide, {1920, 1080}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(Resolution, ScreenSizeAndShape) {
  const FixedDisplays none(std::nullopt, std::nullopt);
  EXPECT_EQ(Resolution::screenSize(none), (Resolution::ScreenSize{1920, 1200}));
  // 2560 / 1600 is 1.6, the same as 1920 / 1200 of the assumed screen; 2560 / 1440 is 1.78 and
  // doesn't match.
  EXPECT_TRUE(Resolution::matchesScreenShape(2560, 1600, none));
  EXPECT_FALSE(Resolution::matchesScreenShape(2560, 1440, none));

  const FixedDisplays inset(kSixteenTen, std::nullopt);
  EXPECT_EQ(Resolution::screenSize(inset), (Resolution::ScreenSize{1728, 1080}));
  // The inset decides this: 1728 / 1080 is exactly 1.6, whereas the full height of 1117 would give
  // about 1.55.
  EXPECT_TRUE(Resolution::matchesScreenShape(1920, 1200, inset));

  const FixedDisplays flat(kNoHeight, std::nullopt);
  // With no usable height there is no ratio, so no size matches.
  EXPECT_FALSE(Resolution::matchesScreenShape(1920, 1200, flat));
}

struct FitCase {
  Resolution wanted;
  Resolution bounds;
  Resolution expected;
};

TEST(Resolution, Fitted) {
  // Shape comes before area. In 2560 x 1500 the 2560 x 1440 size has more pixels, but 1920 x 1200
  // has the 16:10 shape of the wanted 3840 x 2400 and wins. Only where no size of that shape fits
  // does the largest area decide. When nothing fits, the wanted size comes back unchanged, so a
  // caller can't rely on the result being within the bounds.
  const std::vector<FitCase> cases = {
      // Fits as it is.
      {{3840, 2160}, {3840, 2160}, {3840, 2160}},
      // The largest 16:9 size that fits.
      {{3840, 2160}, {2880, 1800}, {2560, 1440}},
      // Nothing offered fits: unchanged.
      {{3840, 2400}, {1800, 1100}, {3840, 2400}},
      // No fitting size of the 64:27 shape: the largest of all.
      {{2560, 1080}, {2000, 1300}, {1920, 1200}},
      // 16:10 preferred over the larger-area 16:9 candidate.
      {{3840, 2400}, {2560, 1500}, {1920, 1200}},
      // Only the width is too large.
      {{3840, 1600}, {3000, 3000}, {2560, 1600}},
  };
  for (const FitCase& c : cases) {
    EXPECT_EQ(Resolution::fitted(c.wanted.width, c.wanted.height, c.bounds.width, c.bounds.height),
              c.expected)
        << c.wanted.plainText() << " in " << c.bounds.plainText();
  }
}

TEST(Resolution, FittedToMainDisplayDoublesTheMode) {
  // The bounds are twice the mode, 2880 x 1800. 3840 x 2160 is too large and becomes 2560 x 1440,
  // while 2560 x 1600 fits and stays; without the doubling it would not fit.
  const FixedDisplays laptop(kSixteenTen, Displays::Mode{1440, 900});
  EXPECT_EQ(Resolution::fittedToMainDisplay(3840, 2160, laptop), (Resolution{2560, 1440}));
  EXPECT_EQ(Resolution::fittedToMainDisplay(2560, 1600, laptop), (Resolution{2560, 1600}));
  // Without a mode there are no bounds, and the screen isn't used in their place, so the wanted
  // size stays.
  const FixedDisplays unknown(kSixteenTen, std::nullopt);
  EXPECT_EQ(Resolution::fittedToMainDisplay(3840, 2160, unknown), (Resolution{3840, 2160}));
}

TEST(Resolution, HeadlessByDefault) {
  // In a test run the shared displays report nothing, so code that is handed no displays gives the
  // same result on every machine.
  EXPECT_FALSE(Displays::shared()->firstScreen().has_value());
  EXPECT_FALSE(Displays::shared()->mainDisplayMode().has_value());
  EXPECT_EQ(Resolution::screenSize(), (Resolution::ScreenSize{1920, 1200}));
}

}  // namespace
}  // namespace ombrel
