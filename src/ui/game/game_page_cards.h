// The game page's smaller views, kept in step with the snapshot and the action row's model:
// the launch capsule in the main button's place while the game starts, the import note and
// the shader line of the status block, the tuning session line, the ready check card, the Report a Problem link and
// the corner run panel. The page places the slots; the run panel lays itself over the page's
// bottom-trailing corner.
#pragma once

#include <QObject>
#include <QPointer>
#include <optional>
#include <string>

#include "core/game_item.h"
#include "model/view/view_state.h"
#include "ui/game/action_row_model.h"
#include "ui/game/game_page_calls.h"

class QWidget;

namespace ombrel {

class CaptionTextButton;
class ImportNote;
class LastRunCard;
class LaunchCapsule;
class PlayerSettingsCard;
class PlayerSettingsLine;
class ReadyCheckCard;
class RunChangesCard;
class RunPanelSlot;
class RunQuestionCard;
class RunThanksCard;
class ShaderLine;
class TuningSessionLine;

class GamePageCards : public QObject {
 public:
  // The views are children of `page`; the calls are read at each press.
  GamePageCards(const GamePageCalls* calls, QWidget* page);

  void apply(const GameItem& game, const ViewState& state, const ActionRowModel& row,
             bool compact);

  // Shown only while the game starts.
  LaunchCapsule* capsule() const { return capsule_; }
  // Containers for the page's layout; each empty and hidden while its view is not wanted.
  QWidget* importNoteSlot() const { return importSlot_; }
  QWidget* tuningSlot() const { return tuningSlot_; }
  // Under the controls, before the tuning line: the players' settings in use.
  QWidget* settingsLineSlot() const { return settingsLineSlot_; }
  // Last in the status block, under the facts.
  QWidget* shaderSlot() const { return shaderSlot_; }
  QWidget* cardSlot() const { return cardSlot_; }
  QWidget* reportSlot() const { return reportSlot_; }
  RunPanelSlot* runPanel() const { return runPanel_; }

  // The views shown now, else null.
  ImportNote* importNote() const { return importNote_; }
  TuningSessionLine* tuningLine() const { return tuningLine_; }
  PlayerSettingsLine* playerSettingsLine() const { return settingsLine_; }
  PlayerSettingsCard* playerSettingsCard() const { return offerCard_; }
  // The page that doesn't fit shows the settings card in its compact form; a compact page
  // shows it so anyway.
  void fitOfferCard(bool compact);
  // The settings card's height at `width` in either form; 0 without the card.
  int offerCardHeight(bool compact, int width);
  // The compact page's card of what changed; the wide page's is in the run panel.
  RunChangesCard* runChangesCard() const { return changesCard_; }
  // The compact page's last-run card in the row; the wide page's is the run panel's.
  LastRunCard* lastRunCard() const { return lastRunCard_; }
  ShaderLine* shaderLine() const { return shaderLine_; }
  ReadyCheckCard* readyCheckCard() const { return readyCheck_; }
  CaptionTextButton* reportLine() const { return reportLine_; }
  RunQuestionCard* questionCard() const { return question_; }
  RunThanksCard* thanksCard() const { return thanks_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void placeRunPanel();
  void placeRunCards(const GameItem& game, const ViewState& state, const ActionRowModel& row,
                     bool compact);
  void placeRunViews(const GameItem& game, const ViewState& state, const ActionRowModel& row,
                     bool compact);
  PlayerSettingsCard* makeOfferCard(const PlayerSettingsOffer& offer, bool compact) const;
  void placeOfferCard(const PlayerSettingsOffer& offer, bool compact);

  const GamePageCalls* calls_;
  QWidget* page_;
  LaunchCapsule* capsule_;
  QWidget* importSlot_;
  QWidget* tuningSlot_;
  QWidget* settingsLineSlot_;
  QWidget* shaderSlot_;
  QWidget* cardSlot_;
  QWidget* reportSlot_;
  RunPanelSlot* runPanel_;
  // Holds the run panel over the home stage; null off the stage.
  QPointer<QWidget> panelHost_;
  ImportNote* importNote_ = nullptr;
  TuningSessionLine* tuningLine_ = nullptr;
  PlayerSettingsLine* settingsLine_ = nullptr;
  PlayerSettingsCard* offerCard_ = nullptr;
  // The other form of the settings card, kept hidden to be measured.
  PlayerSettingsCard* offerSpare_ = nullptr;
  std::string offerTitle_;
  bool offerCompact_ = false;
  bool offerFits_ = false;
  bool pageCompact_ = false;
  RunChangesCard* changesCard_ = nullptr;
  LastRunCard* lastRunCard_ = nullptr;
  ShaderLine* shaderLine_ = nullptr;
  ReadyCheckCard* readyCheck_ = nullptr;
  CaptionTextButton* reportLine_ = nullptr;
  RunQuestionCard* question_ = nullptr;
  RunThanksCard* thanks_ = nullptr;
  std::string questionShown_;
  std::optional<PlayerReports::Thanks> thanksShown_;
  std::optional<std::pair<CrossOverInfo, std::string>> importShown_;
  std::optional<TuningSaved> tuningShown_;
  std::optional<ReadyCheck> readyShown_;
  std::string reportShown_;
};

}  // namespace ombrel
