// The selected game's page in the hero's place of the library window's home: its support
// tag, title and facts line over its main button, the button beside it and its overflow menu
// (or, while it starts, the control that cancels the launch). Every value is read from the
// snapshot on each apply; every press calls one of the page's calls.
#pragma once

#include <QPointer>
#include <optional>

#include "ui/game/game_page_calls.h"
#include "ui/game/primary_controls.h"
#include "ui/library/home_stage.h"

class QShortcut;

namespace ombrel {

class FactsLine;
class GameOverflow;
class PrimaryButton;
class QuietButton;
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
  const std::optional<PrimaryControls::Main>& mainControl() const { return main_; }

 private:
  void pressMain();
  void pressSecondary();
  void cancelLaunch();

  GamePageCalls calls_;
  std::string gameID_;
  std::string gameTitle_;
  PrimaryAction lastPrimary_;
  std::optional<Store> store_;
  SupportTag* tag_;
  TextBlock* title_;
  FactsLine* facts_;
  PrimaryButton* primary_;
  QuietButton* secondary_;
  QuietButton* cancel_;
  SupportLevelButton* supportButton_;
  GameOverflow* overflow_;
  QShortcut* returnKey_;
  QShortcut* enterKey_;
  QShortcut* escapeKey_;
  QShortcut* periodKey_;
  std::optional<PrimaryControls::Main> main_;
  std::optional<PrimaryControls::Secondary> second_;
};

}  // namespace ombrel
