// The rules behind couch mode's settings rows, taken from the game settings sheet's own
// editor and words: which of the couch keys a game offers and how each reads, and what one
// press on a row changes. Plain C++.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/couch/couch_settings.h"
#include "ui/settings/game_settings_editor.h"

namespace ombrel {

namespace CouchSettingsRules {

// The couch keys the snapshot offers and the copy words, in the couch order. Only the
// context's display rate and resolution count.
std::vector<CouchSettings::Row> rows(const GameSettingsSnapshot& snapshot,
                                     const GameSettingsContext& context);
// "On" or "Off"; a frame-rate label; an upscaling title (an unknown text is off); an other
// key's number or text as it stands; nothing for pairs, art and useDefault.
std::string valueText(const GameSettingValue& value, GameSettingKey key, std::int64_t displayRate);
// What a press (0), left (-1) or right (+1) on the row changes; none for a read-only row, a
// toggle already where the step sets it, and a choice key couch mode doesn't step.
std::optional<CouchSettings::Change> change(const CouchSettings::Row& row, int step,
                                            const GameSettingsEditor& editor);

}  // namespace CouchSettingsRules

// Couch mode's rows over a snapshot source: the model's, or a demo scene's fixtures.
class SnapshotCouchSettings final : public CouchSettingsSource {
 public:
  struct Inputs {
    std::function<GameSettingsSnapshot(const std::string& gameID)> snapshot;
    // Read at every use: the display may change while couch mode shows.
    std::function<GameSettingsContext()> context;
    std::function<std::optional<GameItem>(const std::string& gameID)> game;
  };

  explicit SnapshotCouchSettings(Inputs inputs) : in_(std::move(inputs)) {}

  std::vector<CouchSettings::Row> rows(const std::string& gameID) const override;
  bool running(const std::string& gameID) const override;
  std::optional<CouchSettings::Change> change(const std::string& gameID,
                                              const CouchSettings::Row& row,
                                              int step) const override;

 private:
  GameSettingsContext context() const;

  Inputs in_;
};

}  // namespace ombrel
