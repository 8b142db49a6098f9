/*
 * Turns a game's settings snapshot into rows for couch mode, and a press on a row into the value
 * it would set. The free functions work on plain values; SnapshotCouchSettings fetches the
 * snapshot, context and game for a game ID and passes them on. Nothing here stores a setting: the
 * editors get a set function that does nothing, and the caller has to apply the Change it
 * receives.
 */
#include "ui/settings/couch_settings_rules.h"

#include <algorithm>

#include "core/localizer.h"
#include "ui/settings/setting_words.h"

namespace ombrel {

namespace CouchSettingsRules {

namespace {

// The choice a stored upscaling value names; anything else counts as off.
Upscaling upscalingOf(const GameSettingValue& value) {
  // A value that holds no text, such as a flag or a number, ends as off too, so callers always
  // have a case to show or to step from.
  if (const auto* text = std::get_if<std::string>(&value.value)) {
    if (auto named = upscaling::fromRaw(*text)) return *named;
  }
  return Upscaling::off;
}

// An editor good for looking values up and no more: the full-screen area and the core count are
// fillers and the game stays unset. Something that depends on those must not be read through it.
GameSettingsEditor readOnlyEditor(const GameSettingsSnapshot& snapshot,
                                  const GameSettingsContext& context) {
  GameSettingsEditor editor;
  editor.snapshot = snapshot;
  editor.context.fullscreenArea = {0, 0};
  editor.context.displayRate = context.displayRate;
  editor.context.cores = 1;
  editor.context.display = context.display;
  editor.set = [](GameSettingKey, const GameSettingValue&) {};
  return editor;
}

}  // namespace

// The type held decides first and the key second. An upscaling value that holds no text therefore
// gives an empty string here, although change() steps it as if it were off.
std::string valueText(const GameSettingValue& value, GameSettingKey key, std::int64_t displayRate) {
  if (const auto* flag = std::get_if<bool>(&value.value)) {
    return *flag ? localized("On") : localized("Off");
  }
  if (const auto* number = std::get_if<std::int64_t>(&value.value)) {
    if (key == GameSettingKey::frameRateLimit) {
      return GameSettingChoices::frameRateLabel(*number, displayRate);
    }
    return std::to_string(*number);
  }
  if (const auto* text = std::get_if<std::string>(&value.value)) {
    if (key == GameSettingKey::upscaling) return localized(upscaling::title(upscalingOf(value)));
    return *text;
  }
  return {};
}

// Rows keep the order of couchKeys. A key is left out when the snapshot doesn't offer it or when
// it has no title to show.
std::vector<CouchSettings::Row> rows(const GameSettingsSnapshot& snapshot,
                                     const GameSettingsContext& context) {
  GameSettingsEditor editor = readOnlyEditor(snapshot, context);
  std::vector<CouchSettings::Row> made;
  for (GameSettingKey key : CouchSettings::couchKeys) {
    if (!editor.has(key)) continue;
    std::optional<SettingWords> words = GameSettingCopy::words(key);
    if (!words || words->title.empty()) continue;
    CouchSettings::Row row;
    row.key = key;
    row.title = words->title;
    // The upscaling explanation depends on the current choice, on whether a canvas size is known
    // and on the display; the other keys have one fixed text.
    row.explanation = key == GameSettingKey::upscaling
                          ? GameSettingCopy::upscalingExplanation(upscalingOf(editor.value(key)),
                                                                  editor.hasCanvasSize(),
                                                                  context.display)
                          : words->explanation;
    // As on the sheet, a game that can't record says why on its record row.
    if (key == GameSettingKey::recordPerformance && snapshot.recordingUnavailable)
      row.explanation = *snapshot.recordingUnavailable;
    row.value = valueText(editor.value(key), key, context.displayRate);
    row.scope = snapshot.scope(key);
    row.readOnly = snapshot.readOnly.contains(key);
    row.kind = CouchSettings::kindOf(key);
    row.experimental = GameSettingCopy::isExperimental(key);
    made.push_back(std::move(row));
  }
  return made;
}

std::optional<CouchSettings::Change> change(const CouchSettings::Row& row, int step,
                                            const GameSettingsEditor& editor) {
  if (row.readOnly) return std::nullopt;
  const GameSettingValue current = editor.value(row.key);
  if (row.kind == CouchSettings::Kind::choice) {
    // A plain press (0) moves forward like a step to the right, so a choice can be cycled with one
    // button.
    const int direction = step < 0 ? -1 : 1;
    if (row.key == GameSettingKey::upscaling) {
      const auto& all = upscaling::allCases();
      auto at = std::find(all.begin(), all.end(), upscalingOf(current));
      int index = at == all.end() ? 0 : static_cast<int>(at - all.begin());
      // Adding 4 before the remainder keeps a step left from going negative: from index 0, (0 - 1
      // + 4) % 4 = 3, the last case; from 3 to the right, (3 + 1 + 4) % 4 = 0. The 4 has to match
      // the number of cases in allCases().
      int next = (index + direction + 4) % 4;
      return CouchSettings::Change{
          row.key, GameSettingValue::text(std::string(rawValue(all[static_cast<std::size_t>(next)])))};
    }
    if (row.key == GameSettingKey::frameRateLimit) {
      const auto* stored = std::get_if<std::int64_t>(&current.value);
      std::int64_t limit = stored ? *stored : 0;
      // The stored limit is passed in along with the display rate. If the list still lacks it, the
      // step starts from index 0. With three choices, a step right from the last gives (2 + 1 + 3)
      // % 3 = 0. The list must hold at least one choice.
      std::vector<std::int64_t> choices =
          GameSettingChoices::frameRateOptions(editor.context.displayRate, limit);
      auto at = std::find(choices.begin(), choices.end(), limit);
      int count = static_cast<int>(choices.size());
      int index = at == choices.end() ? 0 : static_cast<int>(at - choices.begin());
      int next = (index + direction + count) % count;
      return CouchSettings::Change{row.key,
                                   GameSettingValue::integer(choices[static_cast<std::size_t>(next)])};
    }
    return std::nullopt;
  }
  // A value that isn't a flag counts as off, so a press or a step right turns it on and a step
  // left changes nothing.
  const auto* flag = std::get_if<bool>(&current.value);
  const bool on = flag && *flag;
  if (step == 0) return CouchSettings::Change{row.key, GameSettingValue::boolean(!on)};
  if (step > 0 && !on) return CouchSettings::Change{row.key, GameSettingValue::boolean(true)};
  if (step < 0 && on) return CouchSettings::Change{row.key, GameSettingValue::boolean(false)};
  return std::nullopt;
}

}  // namespace CouchSettingsRules

GameSettingsContext SnapshotCouchSettings::context() const {
  return in_.context ? in_.context() : GameSettingsContext::withoutScreen();
}

// Without a snapshot source there are no rows, running() answers false and change() answers none.
std::vector<CouchSettings::Row> SnapshotCouchSettings::rows(const std::string& gameID) const {
  if (!in_.snapshot) return {};
  return CouchSettingsRules::rows(in_.snapshot(gameID), context());
}

bool SnapshotCouchSettings::running(const std::string& gameID) const {
  return in_.snapshot && in_.snapshot(gameID).running;
}

// Takes a fresh snapshot, so the step starts from the value stored now and not from the text the
// row shows. The key, the kind and the read-only mark still come from the row. Unlike the editor
// for rows, this one has the real game and the full context.
std::optional<CouchSettings::Change> SnapshotCouchSettings::change(const std::string& gameID,
                                                                   const CouchSettings::Row& row,
                                                                   int step) const {
  if (!in_.snapshot) return std::nullopt;
  GameSettingsEditor editor;
  editor.snapshot = in_.snapshot(gameID);
  editor.game = in_.game ? in_.game(gameID) : std::nullopt;
  editor.context = context();
  editor.set = [](GameSettingKey, const GameSettingValue&) {};
  return CouchSettingsRules::change(row, step, editor);
}

}  // namespace ombrel
