// The one card in the bottom-trailing corner of a wide game page: what changed since the game
// last ran well, its last run, or its tip. The card belongs to the selected game: another
// game's card replaces it rather than updating it. While any floating popover of the app is
// open the slot steps aside.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include "compat/game_page_facts.h"
#include "core/game_item.h"
#include "ui/game/last_run_copy.h"
#include "ui/game/run_card_content.h"
#include "ui/game/tip_card.h"
#include "ui/kit/run_changes_line.h"

namespace ombrel {

class FloatingPopovers;

// What the last-run card is made from.
struct LastRunPanelInput {
  LastRun run;
  std::vector<LastRun> history;
  // The page is drawn by a demo scene.
  bool demo = false;
  std::optional<GameTip> tip;
  // What "Copy Run Details" writes besides the run.
  std::optional<RunDetailsCopy::Context> details;
  // The run's card, when it has a frame rate.
  std::optional<RunCardContent> share;
  bool operator==(const LastRunPanelInput&) const = default;
};

struct RunPanelContent {
  struct Tip {
    GameTip tip;
    bool operator==(const Tip&) const = default;
  };
  struct LastRunCard {
    LastRunPanelInput input;
    bool operator==(const LastRunCard&) const = default;
  };
  struct Changes {
    RunChangesReport report;
    bool operator==(const Changes&) const = default;
  };
  std::variant<LastRunCard, Tip, Changes> value;
  bool operator==(const RunPanelContent&) const = default;
};

class RunPanelSlot : public QWidget {
 public:
  static constexpr int panelWidth = 400;

  // Makes the last-run and changes cards, which the run views own; without it, or when it
  // makes none, those contents show nothing.
  using CardMaker = std::function<QWidget*(const RunPanelContent&, QWidget* parent)>;

  explicit RunPanelSlot(TipDismissal tips, CardMaker cards = {},
                        FloatingPopovers* registry = nullptr, QWidget* parent = nullptr);

  void apply(const std::optional<RunPanelContent>& content, const std::string& gameID);

  const std::optional<RunPanelContent>& content() const { return content_; }
  // Null without content.
  QWidget* card() const { return card_; }
  // False while a floating popover is open.
  bool stepsAside() const;

  QSize sizeHint() const override;

 private:
  void follow();

  TipDismissal tips_;
  CardMaker cards_;
  QPointer<FloatingPopovers> registry_;
  std::optional<RunPanelContent> content_;
  std::string gameID_;
  QWidget* card_ = nullptr;
};

}  // namespace ombrel
