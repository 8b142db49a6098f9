// The short verdict a game without a tuning profile gets in the library: a tag such as
// "Likely to run · DirectX 11", one sentence that explains it, whether it blocks play, and
// notes; plus the renderer line of the game page and the display words of tags. Tags stay
// English (they are also the keys the interface groups by); lines are translated when made.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compat/compat_db.h"
#include "core/compat_report.h"
#include "core/game.h"
#include "core/known_launcher.h"
#include "engine/engine_features.h"

namespace ombrel {

struct CompatLabel {
  struct Note {
    std::optional<std::string> tag;
    std::string line;
    bool operator==(const Note&) const = default;
  };

  // English parts joined by " · ".
  std::string tag;
  std::string line;
  // The game is known not to start.
  bool blocksPlay = false;
  std::vector<Note> notes;

  // The tag's first part, translated.
  std::string shortTag() const;

  bool operator==(const CompatLabel&) const = default;
};

namespace CompatLabels {

// The engine features the labels and the renderer line ask for.
inline constexpr std::string_view dxmt32Bit = "dxmt-32bit";
inline constexpr std::string_view dxmtD3D12Experimental = "dxmt-d3d12-experimental";

// Counts the game labels worked out while it is bound.
class Tally {
 public:
  void add();
  std::int64_t count() const;

 private:
  // Guards count_.
  mutable std::mutex mutex_;
  std::int64_t count_ = 0;
};

// Binds a tally to the calling thread for the scope's life, standing in for a value bound to
// the task: every game label worked out on this thread meanwhile adds one to it.
class [[nodiscard]] TallyBinding {
 public:
  explicit TallyBinding(Tally& tally);
  ~TallyBinding();
  TallyBinding(const TallyBinding&) = delete;
  TallyBinding& operator=(const TallyBinding&) = delete;

 private:
  Tally* previous_;
};

// None for a game with a tuning profile; otherwise label(game, …).
std::optional<CompatLabel> untunedLabel(const Game& game, const EngineFeatures& features,
                                        const CompatDB& db);

// A game in a known launcher's bottle gets that launcher's label; otherwise the label of its
// report and database entry, with Try DirectX 12's default taken into account.
CompatLabel label(const Game& game, const EngineFeatures& features, const CompatDB& db);

// The label of a report (none: one made from the entry alone) and its database entry.
CompatLabel label(const std::optional<CompatReport>& report,
                  const std::optional<CompatDB::Entry>& entry, const EngineFeatures& features,
                  bool dx12OnByDefault);
CompatLabel label(const std::optional<CompatReport>& report,
                  const std::optional<CompatDB::Entry>& entry);

CompatLabel launcherLabel(const AddGame::KnownLauncher& launcher);
CompatLabel kernelAntiCheatLabel(const AntiCheat& antiCheat);
CompatLabel singlePlayerLabel(const std::optional<AntiCheat>& antiCheat,
                              const std::optional<std::string>& reason);
CompatLabel onlineMayBreakLabel(const AntiCheat& antiCheat);
CompatLabel holdLabel(std::string_view hold);

// The features of `features` that a label or renderer line reads; the others never change
// one.
EngineFeatures featuresRead(const EngineFeatures& features);

// The engine has experimental DirectX 12 and the report is not 32-bit.
bool directX12Available(const CompatReport& report, const EngineFeatures& features);

// The line of a game whose Try DirectX 12 is on by default.
std::string dx12OnByDefaultLine();

// Which graphics path the game takes on the Mac, in a few words; none when the report names
// no interface.
std::optional<std::string> rendererLine(const CompatReport& report, const EngineFeatures& features);
std::optional<std::string> rendererLine(const CompatReport& report);

// A tag part in the player's language; parts that are names pass unchanged.
std::string localizedPart(std::string_view part);
// The tag's first part, as the player reads it ("Not on Linux" of a publisher block).
std::string localizedFirstPart(std::string_view tag);
// The tag read as one phrase: each part translated, joined with a translated ", ".
std::string commaJoined(std::string_view tag);
// The tag with every " · " replaced by ", ", nothing translated.
std::string plainCommaJoined(std::string_view tag);

}  // namespace CompatLabels

}  // namespace ombrel

template <>
struct std::hash<ombrel::CompatLabel::Note> {
  std::size_t operator()(const ombrel::CompatLabel::Note& note) const noexcept;
};

template <>
struct std::hash<ombrel::CompatLabel> {
  std::size_t operator()(const ombrel::CompatLabel& label) const noexcept;
};
