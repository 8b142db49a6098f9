// Couch mode's settings rows: which keys a game offers, how each value reads, and what one
// press, left or right on a row changes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ui/settings/couch_settings_rules.h"

namespace ombrel {
namespace {

using K = GameSettingKey;
using V = GameSettingValue;

// The cases vary only the refresh rate; the size stays 2560 by 1440. The rate matters to the
// frame-rate limit: at 144 Hz its choices gain a 144 entry and that entry reads as the display's
// own, while 60 and 120 are in the list anyway.
GameSettingsContext displayAt(std::int64_t rate) {
  GameSettingsContext context;
  context.displayRate = rate;
  context.display = Resolution{2560, 1440};
  return context;
}

// Keeps the rows' order, so comparing the result with a list checks the order as well as which
// keys are there.
std::vector<K> keysOf(const std::vector<CouchSettings::Row>& rows) {
  std::vector<K> keys;
  for (const CouchSettings::Row& row : rows) keys.push_back(row.key);
  return keys;
}

TEST(CouchSettingsRowsTest, OnlyTheOfferedCouchKeysInTheCouchOrder) {
  GameSettingsSnapshot snapshot;
  // Out of order, with keys couch mode never offers.
  snapshot.values = {{K::upscaling, V::text("quality")},
                     {K::rawMouse, V::boolean(true)},
                     {K::lowLatency, V::useDefault()},
                     {K::gameMode, V::boolean(false)},
                     {K::cpuLimit, V::integer(4)}};
  // Low latency is stored as useDefault, so its row has to look here for its value: true reads
  // "On". Game mode has no default and reads its own stored false as "Off".
  snapshot.defaults = {{K::lowLatency, V::boolean(true)}};
  snapshot.readOnly = {K::gameMode};
  // Only low latency gets a scope. Game mode has no entry, and its row is expected to fall back to
  // SettingScope::game().
  snapshot.scopes = {{K::lowLatency, SettingScope::bottle(BottleID::steam())}};
  std::vector<CouchSettings::Row> rows = CouchSettingsRules::rows(snapshot, displayAt(60));
  // Stops the test when the list is wrong, since the checks below index rows 0 to 2 and would read
  // past the end of a shorter one.
  ASSERT_EQ(keysOf(rows), (std::vector<K>{K::gameMode, K::lowLatency, K::upscaling}));

  EXPECT_EQ(rows[0].title, "Game Mode");
  EXPECT_EQ(rows[0].value, "Off");
  EXPECT_TRUE(rows[0].readOnly);
  EXPECT_EQ(rows[0].kind, CouchSettings::Kind::toggle);
  EXPECT_EQ(rows[0].scope, SettingScope::game());
  // An unset value reads its default; the scope comes from the snapshot.
  EXPECT_EQ(rows[1].value, "On");
  EXPECT_EQ(rows[1].scope, SettingScope::bottle(BottleID::steam()));
  EXPECT_EQ(rows[1].explanation,
            "Keeps fewer frames waiting to be shown. It can lower the frame rate.");
  EXPECT_EQ(rows[2].title, "Upscaling");
  EXPECT_EQ(rows[2].value, "Quality");
  EXPECT_EQ(rows[2].kind, CouchSettings::Kind::choice);
  EXPECT_FALSE(rows[2].explanation.empty());
  // Only upscaling is experimental among the couch keys.
  for (const CouchSettings::Row& row : rows) EXPECT_EQ(row.experimental, row.key == K::upscaling);
}

// A game the engine can't record keeps its record row, read-only and saying why, and a press
// on it changes nothing; the performance overlay's row beside it keeps its words.
TEST(CouchSettingsRowsTest, TheRecordRowOfAGameThatCantRecordSaysWhyAndDoesNothing) {
  // The row has to carry this sentence word for word as its explanation, in place of its usual
  // words.
  const std::string why =
      "Steam games can’t be recorded with this engine: it can’t give one game an environment of "
      "its own.";
  GameSettingsSnapshot snapshot;
  snapshot.values = {{K::performanceHUD, V::boolean(false)},
                     {K::recordPerformance, V::boolean(false)}};
  // The lock and the reason are two separate fields, and the test sets both by hand. It doesn't
  // show that giving a reason alone would lock the row.
  snapshot.readOnly = {K::recordPerformance};
  snapshot.recordingUnavailable = why;
  const std::vector<CouchSettings::Row> rows = CouchSettingsRules::rows(snapshot, displayAt(60));
  ASSERT_EQ(keysOf(rows), (std::vector<K>{K::performanceHUD, K::recordPerformance}));
  // The reason belongs to the record row alone. If it replaced the explanation of each row, this
  // check would catch it.
  EXPECT_NE(rows[0].explanation, why);
  EXPECT_EQ(rows[1].explanation, why);
  EXPECT_EQ(rows[1].value, "Off");
  EXPECT_TRUE(rows[1].readOnly);
  GameSettingsEditor editor;
  // The editor holds the same snapshot the rows were built from, so row and editor agree that the
  // key is read-only. No set callback is needed, because change hands back what to write instead
  // of writing it.
  editor.snapshot = snapshot;
  // The steps are 0 for a press, -1 for left and 1 for right. An empty optional means there is
  // nothing to write.
  for (int step : {0, -1, 1}) EXPECT_FALSE(CouchSettingsRules::change(rows[1], step, editor));
}

TEST(CouchSettingsRowsTest, ASnapshotWithoutCouchKeysGivesNoRows) {
  GameSettingsSnapshot snapshot;
  EXPECT_TRUE(CouchSettingsRules::rows(snapshot, displayAt(60)).empty());
  // The second snapshot does hold values, so this also shows that a key without a place in couch
  // mode is dropped rather than shown as a bare row.
  snapshot.values = {{K::rawMouse, V::boolean(true)}, {K::environment, V::useDefault()}};
  EXPECT_TRUE(CouchSettingsRules::rows(snapshot, displayAt(60)).empty());
}

TEST(CouchSettingsRowsTest, EveryCouchKeyHasWordsAndTheRightKind) {
  GameSettingsSnapshot snapshot;
  // Each couch key is stored without a value of its own and without a default, so all of them are
  // offered and none has anything to read.
  for (K key : CouchSettings::couchKeys) snapshot.values[key] = V::useDefault();
  std::vector<CouchSettings::Row> rows = CouchSettingsRules::rows(snapshot, displayAt(60));
  // The loop uses one index for both lists, so the sizes must match first.
  ASSERT_EQ(rows.size(), CouchSettings::couchKeys.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].key, CouchSettings::couchKeys[i]);
    EXPECT_FALSE(rows[i].title.empty()) << rawValue(rows[i].key);
    // These two keys step through a list; the other couch keys are toggles. A new couch key with a
    // list of choices has to be added here as well, or the kind check below fails for it.
    bool choice = rows[i].key == K::frameRateLimit || rows[i].key == K::upscaling;
    EXPECT_EQ(rows[i].kind == CouchSettings::Kind::choice, choice);
    // useDefault without a default shows nothing.
    EXPECT_EQ(rows[i].value, "");
  }
}

// One reading of a value. The name becomes the end of the test's name, so it must be unique in the
// table and hold only characters that GoogleTest accepts there. The display rate changes the text
// only for the frame-rate limit.
struct ValueCase {
  const char* name;
  V value;
  K key;
  std::int64_t displayRate;
  std::string shown;
};

class CouchSettingsValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(CouchSettingsValueTest, ReadsAsTheRowShowsIt) {
  const ValueCase& c = GetParam();
  // valueText gets the value without a snapshot, so it can't look up a default. That is why
  // useDefault reads "" here, while a row built from a snapshot with a default shows that default.
  EXPECT_EQ(CouchSettingsRules::valueText(c.value, c.key, c.displayRate), c.shown);
}

// A limit is compared with the display: 30 at 144 Hz reads "30 fps", but 144 at 144 Hz adds "(your
// display)". Zero and -5 both read "Off", and so does an upscaling text that isn't known, such as
// "ultra". Keys outside couch mode still get an answer: plain numbers and texts read as they are,
// and pairs read as nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, CouchSettingsValueTest,
    ::testing::Values(
        ValueCase{"on", V::boolean(true), K::gameMode, 60, "On"},
        ValueCase{"off", V::boolean(false), K::lowLatency, 60, "Off"},
        ValueCase{"noLimit", V::integer(0), K::frameRateLimit, 60, "Off"},
        ValueCase{"negativeLimit", V::integer(-5), K::frameRateLimit, 60, "Off"},
        ValueCase{"limit", V::integer(30), K::frameRateLimit, 144, "30 fps"},
        ValueCase{"displayLimit", V::integer(144), K::frameRateLimit, 144, "144 fps (your display)"},
        ValueCase{"otherNumber", V::integer(7), K::cpuLimit, 60, "7"},
        ValueCase{"upscaling", V::text("balanced"), K::upscaling, 60, "Balanced"},
        ValueCase{"unknownUpscaling", V::text("ultra"), K::upscaling, 60, "Off"},
        ValueCase{"otherText", V::text("-dx11"), K::arguments, 60, "-dx11"},
        ValueCase{"pairs", V::pairs({{"A", "1"}}), K::environment, 60, ""},
        ValueCase{"useDefault", V::useDefault(), K::gameMode, 60, ""}),
    [](const ::testing::TestParamInfo<ValueCase>& shown) { return std::string(shown.param.name); });

// One press on one row: what is stored, which way the step goes, and what should be written. An
// empty written value means that no change may come back, either because the row is read-only or
// because the value already is what the step asks for.
struct ChangeCase {
  const char* name;
  K key;
  V stored;
  std::int64_t displayRate;
  int step;
  bool readOnly;
  std::optional<V> written;
};

class CouchSettingsChangeTest : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(CouchSettingsChangeTest, OnePressMakesThisChange) {
  const ChangeCase& c = GetParam();
  GameSettingsEditor editor;
  // The snapshot holds a single key, so exactly one row comes back and rows[0] is the row under
  // test.
  editor.snapshot.values = {{c.key, c.stored}};
  // The rows and the change are worked out from the same context. With different rates, the
  // choices could differ between what the row shows and what the press steps through.
  editor.context = displayAt(c.displayRate);
  // This has to come before the rows are built, so that the lock is in the row as well as in the
  // editor's snapshot.
  if (c.readOnly) editor.snapshot.readOnly = {c.key};
  std::vector<CouchSettings::Row> rows = CouchSettingsRules::rows(editor.snapshot, editor.context);
  ASSERT_EQ(rows.size(), 1u);
  std::optional<CouchSettings::Change> change = CouchSettingsRules::change(rows[0], c.step, editor);
  // Refused presses end here; the checks further down read through the optional and need it to
  // hold a change.
  if (!c.written) {
    EXPECT_FALSE(change.has_value());
    return;
  }
  ASSERT_TRUE(change.has_value());
  EXPECT_EQ(change->first, c.key);
  EXPECT_EQ(change->second, *c.written);
}

// On a list a press acts like right: 60 steps to 120. At 120 Hz the list is 0, 30, 60, 120 with no
// second 120, so left from 0 wraps to 120; at 144 Hz the last entry is 144 and left from 0 lands
// there. A stored 45 is sorted in as 0, 30, 45, 60, 120, so right gives 60 and left gives 30.
INSTANTIATE_TEST_SUITE_P(
    Table, CouchSettingsChangeTest,
    ::testing::Values(
        // Toggles: a press flips, right sets on, left sets off, each only when it changes.
        ChangeCase{"pressOff", K::gameMode, V::boolean(false), 60, 0, false, V::boolean(true)},
        ChangeCase{"pressOn", K::gameMode, V::boolean(true), 60, 0, false, V::boolean(false)},
        ChangeCase{"rightOff", K::lowLatency, V::boolean(false), 60, 1, false, V::boolean(true)},
        ChangeCase{"rightOn", K::lowLatency, V::boolean(true), 60, 1, false, std::nullopt},
        ChangeCase{"leftOn", K::capOnBattery, V::boolean(true), 60, -1, false, V::boolean(false)},
        ChangeCase{"leftOff", K::capOnBattery, V::boolean(false), 60, -1, false, std::nullopt},
        // A toggle whose value is no bool counts as off.
        ChangeCase{"pressUnset", K::performanceHUD, V::useDefault(), 60, 0, false, V::boolean(true)},
        // Frame-rate limit: Off, 30, 60, 120 and the display's rate, wrapping.
        ChangeCase{"limitRight120Hz", K::frameRateLimit, V::integer(0), 120, 1, false, V::integer(30)},
        ChangeCase{"limitLeft120Hz", K::frameRateLimit, V::integer(0), 120, -1, false, V::integer(120)},
        ChangeCase{"limitLeft144Hz", K::frameRateLimit, V::integer(0), 144, -1, false, V::integer(144)},
        ChangeCase{"limitWrapsForward", K::frameRateLimit, V::integer(144), 144, 1, false, V::integer(0)},
        ChangeCase{"limitPressSteps", K::frameRateLimit, V::integer(60), 60, 0, false, V::integer(120)},
        // A stored limit in no list is a choice of its own.
        ChangeCase{"limit45Right", K::frameRateLimit, V::integer(45), 60, 1, false, V::integer(60)},
        ChangeCase{"limit45Left", K::frameRateLimit, V::integer(45), 60, -1, false, V::integer(30)},
        // Upscaling: off, quality, balanced, performance, wrapping; unknown text is off.
        ChangeCase{"upscalingWraps", K::upscaling, V::text("performance"), 60, 1, false, V::text("off")},
        ChangeCase{"upscalingBack", K::upscaling, V::text("off"), 60, -1, false, V::text("performance")},
        ChangeCase{"upscalingUnknown", K::upscaling, V::text("sharper"), 60, 1, false, V::text("quality")},
        ChangeCase{"upscalingPress", K::upscaling, V::text("quality"), 60, 0, false, V::text("balanced")},
        // A read-only row never changes, whatever the step.
        ChangeCase{"readOnlyToggle", K::gameMode, V::boolean(false), 60, 0, true, std::nullopt},
        ChangeCase{"readOnlyRight", K::gameMode, V::boolean(false), 60, 1, true, std::nullopt},
        ChangeCase{"readOnlyChoice", K::frameRateLimit, V::integer(0), 60, -1, true, std::nullopt},
        ChangeCase{"readOnlyUpscaling", K::upscaling, V::text("off"), 60, 1, true, std::nullopt}),
    [](const ::testing::TestParamInfo<ChangeCase>& shown) { return std::string(shown.param.name); });

TEST(SnapshotCouchSettingsTest, WorksTheChangeOutAgainstAFreshSnapshot) {
  GameSettingsSnapshot first;
  first.gameID = GameID{"g"};
  first.values = {{K::gameMode, V::boolean(false)}};
  GameSettingsSnapshot later = first;
  later.values[K::gameMode] = V::boolean(true);
  later.running = true;
  // Counts the snapshot reads. The first read returns the old state and those after it the new
  // one, so the result depends on how often and when the source reads. The lambda holds references
  // to the counter and to both snapshots, which therefore have to outlive the source.
  int reads = 0;
  SnapshotCouchSettings source({.snapshot = [&](const std::string&) {
                                  return reads++ == 0 ? first : later;
                                },
                                .context = [] { return displayAt(60); },
                                .game = nullptr});
  // This takes the first read, where game mode is still off.
  std::vector<CouchSettings::Row> rows = source.rows("g");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].value, "Off");
  // The rows said off; the game is on now, so a press turns it off.
  std::optional<CouchSettings::Change> change = source.change("g", rows[0], 0);
  ASSERT_TRUE(change);
  // The press flips the fresh value, true to false. Working from the row's "Off" instead would
  // write true and leave the game as it already is.
  EXPECT_EQ(change->second, V::boolean(false));
  // Only the later snapshot was set to running, so this answer too has to come from a fresh read
  // and not from the one behind the rows.
  EXPECT_TRUE(source.running("g"));
}

}  // namespace
}  // namespace ombrel
