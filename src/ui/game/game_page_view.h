// The selected game's page in the hero's place of the library window's home (the hero panel):
// its support tag, title, summary and caveat over the action row (the line of a session that
// just ended, the status block, the main button, the button beside it and the overflow menu,
// or while it starts the control that cancels the launch), or while the game plays the playing
// panel, and while it finishes up the still-closing panel. Every value is read from the
// snapshot on each apply; every press calls one of the page's calls.
#pragma once

#include <QPointer>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "ui/game/action_row_model.h"
#include "ui/game/game_page_calls.h"
#include "ui/game/game_page_copy.h"
#include "ui/game/hero_motion.h"
#include "ui/game/primary_controls.h"
#include "ui/library/home_stage.h"

class QGraphicsOpacityEffect;
class QShortcut;
class QSpacerItem;

namespace ombrel {

class FactsLine;
class GameOverflow;
class GameTitle;
class PlayersLine;
class GamePageCards;
class PrimaryMorph;
class IssueView;
class MotionValue;
class PlayingPanel;
class PrimaryButton;
class ProgressLine;
class StatusTag;
class StillClosingPanel;
class QuietButton;
class ScreenshotsRow;
class SupportLevelButton;
class SupportTag;
class TextBlock;

class GamePageView : public HeroContent {
 public:
  explicit GamePageView(GamePageCalls calls, QWidget* parent = nullptr);

  void apply(const GameItem& game, const ViewState& state, bool compact) override;

  SupportTag* supportTag() const { return tag_; }
  FactsLine* factsLine() const { return facts_; }
  // Present only while shown.
  PrimaryButton* mainButton() const;
  QuietButton* secondaryButton() const;
  QuietButton* cancelButton() const;
  GameOverflow* overflow() const;
  // The capsule, notes, lines, cards and corner card beside the action row.
  GamePageCards* cards() const { return cards_; }
  PrimaryMorph* morph() const { return morph_; }
  const std::optional<PrimaryControls::Main>& mainControl() const { return main_; }
  // The action row as last worked out; none while the game plays.
  const std::optional<ActionRowModel>& actionRow() const { return row_; }
  // Present only while shown.
  PlayingPanel* playingPanel() const;
  StillClosingPanel* stillClosingPanel() const;
  StatusTag* sessionTag() const;
  IssueView* issueCard() const;
  TextBlock* summaryText() const;
  TextBlock* caveatText() const;
  GameTitle* gameTitle() const { return title_; }
  PlayersLine* playersLine() const { return players_; }
  // The strip of the game's Steam screenshots under the action row; hidden while it has none.
  ScreenshotsRow* screenshotsRow() const { return screenshots_; }
  // Present only while the snapshot has the players' frame rates for the game.
  TextBlock* frameRatesText() const;
  // What the page said to assistive technology, oldest first.
  const std::vector<std::string>& announcements() const { return announcements_; }

  // How shown a row of the stack is, from 0 to 1: its reveal, or the move of a changed part.
  double rowShown(HeroMotion::Row row) const;
  MotionValue& rowMotion(HeroMotion::Row row);
  // The picture of the previous game's stack while it fades out; none otherwise.
  QWidget* fadingStack() const;
  MotionValue& stackFadeMotion() { return *stackFade_; }

  int heightForWidth(int width) const override;
  bool hasHeightForWidth() const override { return true; }
  // When the whole page is taller than the room, the rows above the action row step aside
  // one by one, in `yieldOrder`, until it fits; the choice is measured on the whole page, so
  // a page that has just stepped aside doesn't come back at the same room.
  void fitTo(QSize room) override;
  // The players' settings card gives way by taking its compact form.
  enum class Yield { frameRates, summary, caveat, settingsCard, tagRow, title };
  static constexpr Yield yieldOrder[] = {Yield::frameRates, Yield::summary,
                                         Yield::caveat,     Yield::settingsCard,
                                         Yield::tagRow,     Yield::title};
  // How many rows of `yieldOrder` have stepped aside.
  int yieldedRows() const { return yielded_; }
  // The rows above the action row that show.
  struct RowsAbove {
    bool tag = true, rates = false, title = true, summary = false, caveat = false;
    bool compactSettings = false;
  };

 protected:
  bool event(QEvent* event) override;

 private:
  void pressMain();
  void pressSecondary();
  void cancelLaunch();
  void applyActionRow(const GameItem& game, const ViewState& state, bool compact);
  void applyIssue(const ActionRowModel& row);
  void followFailedStart(const ActionRowModel& row, const std::string& gameID,
                         const std::vector<LastRun>& history);
  void applyRows(const GameItem& game, const ViewState& state, bool compact);
  // Which rows above the action row show with the first `yielded` rows stepped aside.
  RowsAbove rowsAbove(int yielded) const;
  int heightAbove(const RowsAbove& rows, int width) const;
  // The height of the parts that give way, the settings card's form among them.
  int heightGiving(const RowsAbove& rows, int width) const;
  void showRowsAbove();
  void announcePhase(const GameItem& game);
  void applyStack(const GameItem& game, const ViewState& state, bool compact);
  void fadeOldStack(const std::optional<HeroMotion::Look>& was, const HeroMotion::Look& now);
  void moveRows(const std::optional<HeroMotion::Look>& was, const HeroMotion::Look& now);
  struct RowMotion {
    MotionValue* value = nullptr;
    std::vector<QGraphicsOpacityEffect*> effects;
  };

  GamePageCalls calls_;

  GamePageCalls::ExtraLine voteLine_;
  std::string gameID_;
  std::string gameTitle_;
  PrimaryAction lastPrimary_;
  std::optional<Store> store_;
  SupportTag* tag_;
  PlayersLine* players_;
  TextBlock* frameRates_;
  GameTitle* title_;
  std::optional<GamePageCopy::Moment> moment_;
  std::vector<std::string> announcements_;
  QWidget* tagRow_ = nullptr;
  // What the game gives the rows above the action row; some may have stepped aside.
  bool wantsRates_ = false;
  bool wantsSummary_ = false;
  bool wantsCaveat_ = false;
  bool caveatSet_ = false;
  int yielded_ = 0;
  // The gaps below the rows, which depend on what the rows show.
  QSpacerItem* belowTag_;
  QSpacerItem* belowRates_;
  QSpacerItem* belowTitle_;
  QSpacerItem* belowSummary_;
  QSpacerItem* belowCaveat_;
  FactsLine* facts_;
  PrimaryButton* primary_;
  QuietButton* secondary_;
  QuietButton* cancel_;
  SupportLevelButton* supportButton_;
  GameOverflow* overflow_;
  GamePageCards* cards_ = nullptr;
  PrimaryMorph* morph_ = nullptr;
  QShortcut* returnKey_;
  QShortcut* enterKey_;
  QShortcut* escapeKey_;
  QShortcut* periodKey_;
  std::optional<PrimaryControls::Main> main_;
  std::optional<PrimaryControls::Secondary> second_;
  std::optional<ActionRowModel> row_;
  std::string pageFactsKey_;
  QWidget* actionRow_;
  QWidget* status_;
  bool statusAbove_ = false;
  TextBlock* summary_;
  TextBlock* caveat_;
  StatusTag* session_ = nullptr;
  QWidget* sessionBox_;
  IssueView* issue_ = nullptr;
  ScreenshotsRow* screenshots_ = nullptr;
  std::optional<Issue> shownIssue_;
  std::optional<RunChangesReport> shownChanges_;
  // What changed before the failed start the issue card tells of, fetched once per key.
  std::optional<std::string> failedStartKey_;
  std::optional<RunChangesReport> failedStart_;
  std::stop_source failedStartStop_;
  ProgressLine* progress_;
  PlayingPanel* playing_;
  StillClosingPanel* closing_;
  std::optional<HeroMotion::Look> look_;
  std::vector<RowMotion> rowMotions_;
  QWidget* fading_;
  MotionValue* stackFade_;
};

}  // namespace ombrel
