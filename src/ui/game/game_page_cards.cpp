/*
 * Keeps the small views of a game page matched to the latest snapshot. A run of `apply()` compares
 * what a slot shows with what the row model asks for, then builds, updates in place or removes the
 * view. The cards in `cardSlot_` need a fixed order of work: the ready check may hide the slot,
 * and `placeRunCards()` and `placeRunViews()` show it again when they have a card. Callbacks hold
 * the raw `GamePageCalls` pointer, so that object must outlive the views. The run panel lies
 * outside the page's layout and is positioned by hand, from `apply()` and from the event filter.
 */
#include "ui/game/game_page_cards.h"

#include <QAccessible>
#include <QEvent>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>
#include <utility>

#include "ui/game/caption_text_button.h"
#include "ui/game/import_note.h"
#include "ui/game/import_note_copy.h"
#include "ui/game/last_run_card.h"
#include "ui/game/player_settings_card.h"
#include "ui/game/run_changes_card.h"
#include "ui/game/launch_capsule.h"
#include "ui/game/ready_check_card.h"
#include "ui/game/run_question_card.h"
#include "ui/game/thanks_card.h"
#include "ui/game/run_panel_slot.h"
#include "ui/game/shader_line.h"
#include "ui/game/shader_line_copy.h"
#include "ui/game/tuning_session_line.h"
#include "ui/library/home_stage.h"
#include "ui/kit/tokens.h"

namespace ombrel {
namespace {

// The slot starts hidden and has no margins, so an unused one takes no room in the page's layout
// and a used one is as large as its view. The page owns it.
QWidget* makeSlot(QWidget* page, const char* name) {
  auto* slot = new QWidget(page);
  slot->setObjectName(name);
  auto* column = new QVBoxLayout(slot);
  column->setContentsMargins(0, 0, 0, 0);
  slot->hide();
  return slot;
}

// Takes the slot's view away and hides the slot.
template <class View>
void clear(QWidget* slot, View*& view) {
  // Hiding takes the view out of the layout's reckoning at once, while the deferred delete lets a
  // view be cleared as one of its own handlers is still running. The caller's pointer is nulled
  // through the reference, so a dying view is not used again.
  if (view) {
    view->hide();
    view->deleteLater();
    view = nullptr;
  }
  // This runs even when there was no view, which matters for the shared card slot: clearing an
  // absent ready check still hides it.
  slot->hide();
}

// Whether a tuning line other than `except` is in the slot, on its way out or not.
bool tuningLineShown(const QWidget* slot, const TuningSessionLine* except) {
  // Looks at the slot's children and not at `tuningLine_`, because a fading line has already lost
  // that pointer but is still a child. `isVisibleTo(slot)` leaves the slot's own visibility out of
  // it, so the answer is the same when the page is off screen.
  for (const QWidget* child : slot->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    const auto* line = dynamic_cast<const TuningSessionLine*>(child);
    if (line && line != except && line->isVisibleTo(slot)) return true;
  }
  return false;
}

// Swaps the slot's view for `made`, which is built without a parent; `addWidget` hands it to the
// slot. The slot is shown last because `clear()` has just hidden it.
template <class View>
void put(QWidget* slot, View*& view, View* made) {
  clear(slot, view);
  view = made;
  slot->layout()->addWidget(view);
  slot->show();
}

// What the last run's card shows, in the row's compact form or in the run panel.
LastRunPanelInput lastRunInput(const GameItem& game, const ViewState& state, const LastRun& run,
                               bool demo, const GamePageCalls* calls) {
  LastRunPanelInput input;
  input.run = run;
  // A game without an entry in `gamePages` keeps the default history.
  if (const auto found = state.gamePages.find(game.id); found != state.gamePages.end())
    input.history = found->second.history;
  input.demo = demo;
  input.tip = game.tip;
  input.details = RunDetailsCopy::Context{
      game.title, state.engine.usingPrevious ? state.engine.previousVersion : state.engine.version,
      state.mac, std::nullopt};
  // The card carries the settings of the session the run belongs to.
  std::optional<std::vector<std::string>> settings;
  // Three results are possible: an empty list for the demo, the caller's answer when `runSettings`
  // is set, and no value when there is nobody to ask.
  if (demo)
    settings = std::vector<std::string>{};
  else if (calls && calls->runSettings)
    settings = calls->runSettings(game.id, input.run);
  // `rfind` with position 0 can match only at the start, so this is a prefix test: "user:12"
  // passes and "my-user:12" does not. The version is that of the engine in use, so the previous
  // one while `usingPrevious` is set.
  input.share = RunCardContent::fromRun(
      input.run, game.title, game.id.rfind("user:", 0) == 0, state.mac,
      state.engine.usingPrevious ? state.engine.previousVersion : state.engine.version,
      settings);
  return input;
}

// The kind of panel and its data are separate fields of the row, so a kind that comes without its
// data gives no panel instead of reading an empty optional.
std::optional<RunPanelContent> panelContent(const GameItem& game, const ViewState& state,
                                            const ActionRowModel& row, bool demo,
                                            const GamePageCalls* calls) {
  using Panel = ActionRowModel::Panel;
  switch (row.panel) {
    case Panel::tip:
      if (row.panelTip) return RunPanelContent{RunPanelContent::Tip{*row.panelTip}};
      return std::nullopt;
    case Panel::lastRun:
      if (!row.lastRun) return std::nullopt;
      return RunPanelContent{
          RunPanelContent::LastRunCard{lastRunInput(game, state, *row.lastRun, demo, calls)}};
    case Panel::runChanges:
      if (row.changes) return RunPanelContent{RunPanelContent::Changes{*row.changes}};
      return std::nullopt;
    case Panel::none:
      break;
  }
  return std::nullopt;
}

// Builds the card for both places: compact and without a parent for the row, where the layout
// adopts it, or full size under the given parent for the run panel.
LastRunCard* makeLastRunCard(const LastRunPanelInput& input, bool compact,
                             const GamePageCalls* calls, QWidget* parent) {
  LastRunCard::Inputs inputs;
  inputs.run = input.run;
  inputs.compact = compact;
  inputs.history = input.history;
  inputs.details = input.details;
  inputs.tip = input.tip;
  inputs.share = input.share;
  inputs.demo = input.demo;
  auto* card = new LastRunCard(std::move(inputs),
                               TipDismissal{[calls](const std::string& id) {
                                              return calls->isTipDismissed &&
                                                     calls->isTipDismissed(id);
                                            },
                                            [calls](const std::string& id) {
                                              if (calls->dismissTip) calls->dismissTip(id);
                                            }},
                               parent);
  if (calls) card->setShowFile(calls->revealFile);
  return card;
}

// The lambdas keep the pointer and look the function up at the press, so a call set after the card
// was built still works and an unset one does nothing.
RunChangesCard::Calls changesCalls(const GamePageCalls* calls) {
  return {[calls](const RunFix& fix, const std::string& id) {
            if (calls->applyRunFix) calls->applyRunFix(fix, id);
          },
          [calls](const RunChangesReport& report) {
            if (calls->hideRunChanges) calls->hideRunChanges(report);
          }};
}

}  // namespace

GamePageCards::GamePageCards(const GamePageCalls* calls, QWidget* page)
    : QObject(page),
      calls_(calls),
      page_(page),
      capsule_(new LaunchCapsule(page)),
      importSlot_(makeSlot(page, "importNoteSlot")),
      tuningSlot_(makeSlot(page, "tuningLineSlot")),
      settingsLineSlot_(makeSlot(page, "playerSettingsLineSlot")),
      shaderSlot_(makeSlot(page, "shaderLineSlot")),
      cardSlot_(makeSlot(page, "readyCheckSlot")),
      reportSlot_(makeSlot(page, "reportLineSlot")),
      runPanel_(new RunPanelSlot(
          TipDismissal{[calls](const std::string& id) {
                         return calls->isTipDismissed && calls->isTipDismissed(id);
                       },
                       [calls](const std::string& id) {
                         if (calls->dismissTip) calls->dismissTip(id);
                       }},
          [calls](const RunPanelContent& content, QWidget* parent) -> QWidget* {
            // Builds the card for the panel's content in its wide form. Content of another kind,
            // such as a tip, gets null from here.
            if (const auto* changes = std::get_if<RunPanelContent::Changes>(&content.value))
              return new RunChangesCard(changes->report, false, changesCalls(calls), parent);
            const auto* last = std::get_if<RunPanelContent::LastRunCard>(&content.value);
            if (!last) return nullptr;
            return makeLastRunCard(last->input, false, calls, parent);
          },
          nullptr, page)) {
  capsule_->hide();
  // Installed last, since the filter leads to `placeRunPanel()`, which uses `runPanel_` without a
  // check.
  page_->installEventFilter(this);
}

void GamePageCards::apply(const GameItem& game, const ViewState& state,
                          const ActionRowModel& row, bool compact) {
  const auto* starting = game.state.as<GameState::Starting>();
  // Progress goes in before the capsule is made visible, so it doesn't appear with the figures of
  // an earlier start.
  if (starting) capsule_->apply(starting->progress, compact);
  capsule_->setVisible(starting != nullptr);

  if (row.status == ActionRowModel::Status::importNote && game.crossOver) {
    // The note is rebuilt when the CrossOver data, the store's title or its readiness changes. For
    // a store titled T the text part is "readyT" when ready and "T" when not, so turning ready is
    // enough to replace the note.
    const bool ready = ImportNoteCopy::storeReady(game.store, state.stores);
    auto shown = std::make_pair(*game.crossOver, std::string(ready ? "ready" : "") +
                                                     (game.store ? store::title(*game.store) : ""));
    if (!importNote_ || shown != importShown_) {
      put(importSlot_, importNote_, new ImportNote(*game.crossOver, game.store, ready));
      importShown_ = std::move(shown);
    }
  } else {
    clear(importSlot_, importNote_);
    importShown_.reset();
  }

  const auto page = state.gamePages.find(game.id);
  const std::optional<ShaderStatus> shaders = ShaderLineCopy::visibleStatus(
      page == state.gamePages.end() ? nullptr : &page->second, game);
  const bool factsShown = row.status == ActionRowModel::Status::facts ||
                          row.status == ActionRowModel::Status::progress;
  if (row.shaderLine && factsShown && shaders) {
    // The same game keeps its line and gets only the new status. Another game needs a new line,
    // because the id is given at construction.
    if (shaderLine_ && shaderLine_->gameID() == game.id) {
      shaderLine_->setStatus(*shaders);
    } else {
      const GamePageCalls* calls = calls_;
      ShaderLine::LearnedReader reader = [calls](const std::string& id, std::stop_token stop,
                                                 auto done) {
        if (calls->learnedShaders) calls->learnedShaders(id, std::move(stop), std::move(done));
      };
      put(shaderSlot_, shaderLine_, new ShaderLine(*shaders, game.id, std::move(reader)));
    }
  } else {
    clear(shaderSlot_, shaderLine_);
  }

  if (row.tuningLine && state.tuningSaved) {
    if (!tuningLine_ || tuningShown_ != state.tuningSaved) {
      const GamePageCalls* calls = calls_;
      TuningSessionLine::Calls lineCalls{
          [calls](const std::string& id) {
            if (calls->showTuningSession) calls->showTuningSession(id);
          },
          [calls] {
            if (calls->dismissTuningSaved) calls->dismissTuningSaved();
          }};
      // A notice that comes while the page is on screen fades its line in.
      const bool onScreen = page_->isVisible();
      // A line already in place is replaced without its fade, as `put()` clears it directly.
      put(tuningSlot_, tuningLine_, new TuningSessionLine(*state.tuningSaved, lineCalls));
      if (onScreen) tuningLine_->enter();
      tuningShown_ = state.tuningSaved;
    }
  } else {
    // The line fades away before its slot closes.
    if (TuningSessionLine* going = std::exchange(tuningLine_, nullptr)) {
      // `tuningLine_` is already null here, so a further `apply()` during the fade doesn't start
      // it again and a new line can join the slot meanwhile. The slot is held by `QPointer`
      // because it may be destroyed before the fade ends. The callback closes the slot only if no
      // other line is shown; `going` is left out of that check since it still counts as visible.
      QPointer<QWidget> slot = tuningSlot_;
      going->leave([going, slot] {
        going->deleteLater();
        if (slot && !tuningLineShown(slot, going)) slot->hide();
      });
    }
    // Closes the slot at once when there is nothing to fade. A line still fading counts here, so
    // the slot stays open until that line's callback.
    if (!tuningLineShown(tuningSlot_, nullptr)) tuningSlot_->hide();
    tuningShown_.reset();
  }

  if (row.card == ActionRowModel::Card::readyCheck && state.readyCheck) {
    if (!readyCheck_ || readyShown_ != state.readyCheck) {
      const GamePageCalls* calls = calls_;
      ReadyCheckCard::Calls cardCalls;
      cardCalls.quit = [calls](const std::string& id) {
        if (calls->quitBusyApp) calls->quitBusyApp(id);
      };
      cardCalls.dismiss = [calls] {
        if (calls->dismissReadyCheck) calls->dismissReadyCheck();
      };
      // Unlike quit and dismiss, settings and help are handed over only if set when the card is
      // built, and are then called without a check. They must stay set while the card lives, and
      // one set later is picked up when the card is next rebuilt.
      if (calls_->readyCheckSettings) cardCalls.settings = [calls] { calls->readyCheckSettings(); };
      if (calls_->showHelp) {
        cardCalls.help = [calls] { calls->showHelp(std::string("ready-to-play"), std::nullopt); };
      }
      put(cardSlot_, readyCheck_, new ReadyCheckCard(*state.readyCheck, cardCalls));
      readyShown_ = state.readyCheck;
    }
  } else {
    clear(cardSlot_, readyCheck_);
    readyShown_.reset();
  }

  // Both calls must follow the ready check, whose `clear()` hides the shared slot even while a
  // question or thanks card is in it.
  placeRunCards(game, state, row, compact);
  placeRunViews(game, state, row, compact);

  if (row.reportLink && calls_->show) {
    if (!reportLine_ || reportShown_ != game.id) {
      const GamePageCalls* calls = calls_;
      put(reportSlot_, reportLine_,
          makeReportLine(game.id, [calls](const std::string& id) {
            using Sheet = LibraryUIState::Sheet;
            if (calls->show) calls->show(Sheet{Sheet::RunReport{id, RunVerdict::problems, "", false}});
          }));
      reportShown_ = game.id;
    }
  } else {
    clear(reportSlot_, reportLine_);
    reportShown_.clear();
  }

  // A compact page passes no content, which empties the panel; its last run and changes cards go
  // into the card slot instead. The panel is placed afterwards because new content can change its
  // size hint.
  runPanel_->apply(compact ? std::nullopt : panelContent(game, state, row, false, calls_), game.id);
  placeRunPanel();
}

// The question and the thanks note share the card slot with the ready check, one at a time.
void GamePageCards::placeRunCards(const GameItem& game, const ViewState& state,
                                  const ActionRowModel& row, bool compact) {
  const GamePageCalls* calls = calls_;
  // Unlike `clear()`, this leaves the slot alone, since another card may still be standing in it.
  auto drop = [](auto*& view) {
    if (!view) return;
    view->hide();
    view->deleteLater();
    view = nullptr;
  };
  if (row.card == ActionRowModel::Card::question && state.runQuestion) {
    RunQuestionCard::Inputs inputs{*state.runQuestion, game.title, compact, row.questionSaysPlayed,
                                   calls->canSendOneTap && calls->canSendOneTap(game.id)};
    // The key joins the inputs that call for a new card. Id g1, title Foo, 90 played, compact, one
    // tap allowed gives "g1|Foo|90|cs"; the wide form that says played, without one tap, ends in
    // "|rp". An unchanged key keeps the card, so any further input that alters it belongs in the
    // key.
    const std::string key = game.id + "|" + game.title + "|" + std::to_string(state.runQuestion->played) +
                            (compact ? "|c" : "|r") + (inputs.saysPlayed ? "p" : "") +
                            (inputs.canSendOneTap ? "s" : "");
    if (!question_ || questionShown_ != key) {
      RunQuestionCard::Calls cardCalls;
      cardCalls.answer = [calls](const std::string& id, RunVerdict verdict) {
        if (calls->answerRunQuestion) calls->answerRunQuestion(id, verdict);
      };
      cardCalls.show = [calls](const LibraryUIState::Sheet& sheet) {
        if (calls->show) calls->show(sheet);
      };
      cardCalls.notNow = [calls](const std::string& id) {
        if (calls->dismissRunQuestion) calls->dismissRunQuestion(id);
      };
      put(cardSlot_, question_, new RunQuestionCard(std::move(inputs), std::move(cardCalls)));
      questionShown_ = key;
    }
  } else {
    drop(question_);
    questionShown_.clear();
  }

  const std::optional<PlayerReports::Thanks>& note = state.runThanks;
  const bool thanksCard = row.card == ActionRowModel::Card::thanks ||
                          row.card == ActionRowModel::Card::thanksWithSettings;
  if (thanksCard && note && note->gameID == game.id) {
    RunThanksCard::Inputs inputs{*note, std::nullopt, compact};
    // Without a positive app id the board stays empty and no lookup is made.
    if (game.steamAppID && *game.steamAppID > 0)
      inputs.board = PlayerReportBoard::shared()->game(*game.steamAppID);
    // The report id is compared before the whole note. A later phase of one answer differs from
    // `thanksShown_` too, and the second branch would rebuild its card.
    if (thanks_ && thanksShown_ && thanksShown_->reportID == note->reportID) {
      // The same answer in a later form: its card changes in place.
      thanks_->apply(std::move(inputs));
      thanksShown_ = note;
    } else if (!thanks_ || thanksShown_ != note) {
      RunThanksCard::Calls cardCalls;
      cardCalls.undo = [calls](const UUID& id) -> std::optional<RunReport> {
        return calls->undoReport ? calls->undoReport(id) : std::nullopt;
      };
      cardCalls.show = [calls](const LibraryUIState::Sheet& sheet) {
        if (calls->show) calls->show(sheet);
      };
      cardCalls.dismiss = [calls](const UUID& id) {
        if (calls->dismissThanks) calls->dismissThanks(id);
      };
      // Read at each wait: the card lives on through the answer's later phases.
      cardCalls.after = [calls](std::chrono::milliseconds delay, std::stop_token stop,
                                std::function<void()> work) {
        if (calls->after) calls->after(delay, std::move(stop), std::move(work));
      };
      // Qt has no announcement of its own: an alert on the page carrying the sentence.
      cardCalls.announce = [page = QPointer<QWidget>(page_)](const std::string& text) {
        // The card may announce something after the page is gone. The description is set before
        // the event goes out, so that a screen reader that reacts to the alert finds the new text.
        if (!page) return;
        page->setAccessibleDescription(QString::fromStdString(text));
        QAccessibleEvent event(page.data(), QAccessible::Alert);
        QAccessible::updateAccessibility(&event);
      };
      put(cardSlot_, thanks_, new RunThanksCard(std::move(inputs), std::move(cardCalls)));
      thanksShown_ = note;
    }
  } else {
    // `leave()` comes first, while the pointer is still valid; `drop()` nulls it.
    if (thanks_) thanks_->leave();
    drop(thanks_);
    thanksShown_.reset();
  }
  // The ready check's turn above hides the slot when it has no card of its own.
  if (question_ || thanks_) cardSlot_->show();
}

// The players' settings and what changed since the game last ran well: the line under the
// controls, and the cards that share the card slot (the settings card also under the thanks).
void GamePageCards::placeRunViews(const GameItem& game, const ViewState& state,
                                  const ActionRowModel& row, bool compact) {
  const GamePageCalls* calls = calls_;
  // Turns a member of `GamePageCalls` into a callback that reads that member at the press. An
  // empty member makes the press do nothing.
  auto each = [calls](auto pick) {
    return [calls, pick](const std::string& id) {
      if (const auto& call = calls->*pick) call(id);
    };
  };
  if (row.playerSettingsLine) {
    if (!settingsLine_ || settingsLine_->gameID() != game.id)
      put(settingsLineSlot_, settingsLine_,
          new PlayerSettingsLine(game.id, game.title,
                                 {each(&GamePageCalls::undoPlayerSettings),
                                  each(&GamePageCalls::forgetPlayerSettingsLine)}));
  } else {
    clear(settingsLineSlot_, settingsLine_);
  }

  auto drop = [](auto*& view) {
    if (!view) return;
    view->hide();
    view->deleteLater();
    view = nullptr;
  };
  const bool offerCard = row.offer && (row.card == ActionRowModel::Card::offer ||
                                       row.card == ActionRowModel::Card::thanksWithSettings);
  // Kept for `fitOfferCard()` and `offerCardHeight()`, which the page may call between two runs of
  // `apply()`.
  pageCompact_ = compact;
  if (offerCard) {
    // Either reason makes the card compact: a compact page, or a wide one whose last
    // `fitOfferCard()` asked for it. That request outlasts this call, so a new snapshot doesn't
    // spring the card back to its full form.
    const bool form = compact || offerFits_;
    if (!offerCard_ || offerCard_->offer() != *row.offer || offerTitle_ != game.title ||
        offerCompact_ != form) {
      // Set before the card is built, because `makeOfferCard()` takes the title from this field.
      offerTitle_ = game.title;
      placeOfferCard(*row.offer, form);
    }
  } else {
    drop(offerCard_);
    drop(offerSpare_);
    offerTitle_.clear();
  }

  const bool changesCard = row.card == ActionRowModel::Card::runChanges && row.changes;
  if (changesCard) {
    if (!changesCard_ || changesCard_->report() != *row.changes) {
      drop(changesCard_);
      changesCard_ = new RunChangesCard(*row.changes, true, changesCalls(calls));
      cardSlot_->layout()->addWidget(changesCard_);
      if (changesCard_->card()) changesCard_->card()->appear();
    }
  } else {
    drop(changesCard_);
  }
  // On a compact page the last run's card stands in the row, where the wide page's panel is.
  const bool lastRunCard = compact && row.card == ActionRowModel::Card::lastRun && row.lastRun;
  if (lastRunCard) {
    // Compared by run alone: history, tip and the other inputs are read afresh when the run
    // changes.
    if (!lastRunCard_ || lastRunCard_->inputs().run != *row.lastRun) {
      drop(lastRunCard_);
      lastRunCard_ =
          makeLastRunCard(lastRunInput(game, state, *row.lastRun, false, calls), true, calls,
                          nullptr);
      cardSlot_->layout()->addWidget(lastRunCard_);
    }
  } else {
    drop(lastRunCard_);
  }
  // The settings card stays under a thanks card made again after it.
  if (offerCard_ && cardSlot_->layout()->indexOf(offerCard_) != cardSlot_->layout()->count() - 1) {
    // With the offer at index 0 and a newer thanks card at 1, the count is 2 and 0 is not the last
    // index, so the offer is taken out and appended. The widget itself stays the same.
    cardSlot_->layout()->removeWidget(offerCard_);
    cardSlot_->layout()->addWidget(offerCard_);
  }
  if (offerCard_ || changesCard_ || lastRunCard_) cardSlot_->show();
}

PlayerSettingsCard* GamePageCards::makeOfferCard(const PlayerSettingsOffer& offer,
                                                 bool compact) const {
  const GamePageCalls* calls = calls_;
  auto each = [calls](auto pick) {
    return [calls, pick](const std::string& id) {
      if (const auto& call = calls->*pick) call(id);
    };
  };
  return new PlayerSettingsCard(offer, offerTitle_, compact,
                                {each(&GamePageCalls::usePlayerSettings),
                                 each(&GamePageCalls::hidePlayerSettings)});
}

// Replaces the card in the same place among its neighbours. The index is read before the old card
// leaves the layout, and the offer is copied because the caller may pass the one belonging to the
// card being taken down. The spare goes too, so it can't outlive a change of form or title.
void GamePageCards::placeOfferCard(const PlayerSettingsOffer& offer, bool compact) {
  const int at = offerCard_ ? cardSlot_->layout()->indexOf(offerCard_) : -1;
  PlayerSettingsOffer kept = offer;
  for (PlayerSettingsCard** view : {&offerCard_, &offerSpare_}) {
    if (!*view) continue;
    cardSlot_->layout()->removeWidget(*view);
    (*view)->hide();
    (*view)->deleteLater();
    *view = nullptr;
  }
  offerCard_ = makeOfferCard(kept, compact);
  offerCompact_ = compact;
  // The cast holds because `makeSlot()` gives its slots a `QVBoxLayout`; plain `QLayout` has no
  // `insertWidget`.
  auto* slot = static_cast<QBoxLayout*>(cardSlot_->layout());
  if (at >= 0)
    slot->insertWidget(at, offerCard_);
  else
    slot->addWidget(offerCard_);
  // Shown at once, not later as the layout would, so the page measures it where it stands.
  offerCard_->show();
}

// Remembers the page's verdict even when there is no card yet, then rebuilds only if the resulting
// form differs. On a compact page the form is compact whatever is passed.
void GamePageCards::fitOfferCard(bool compact) {
  offerFits_ = compact;
  const bool form = pageCompact_ || compact;
  if (offerCard_ && offerCompact_ != form) placeOfferCard(offerCard_->offer(), form);
}

int GamePageCards::offerCardHeight(bool compact, int width) {
  if (!offerCard_) return 0;
  const bool form = pageCompact_ || compact;
  // The card on show already has the form asked for, so it can be measured directly.
  if (form == offerCompact_) return offerCard_->heightForWidth(width);
  // The other form, measured but never shown, so the page can weigh it before it changes.
  if (!offerSpare_ || offerSpare_->offer() != offerCard_->offer()) {
    // Comparing the offer is enough to trust a spare: there are two forms, and `placeOfferCard()`
    // discards the spare whenever the shown card changes form.
    delete offerSpare_;
    offerSpare_ = makeOfferCard(offerCard_->offer(), form);
    // The slot as parent lets the spare inherit fonts and styles, but it is not added to the
    // layout, so it takes no room. The explicit `hide()` keeps it from appearing when the slot is
    // next shown, and polishing applies the style before the height is read.
    offerSpare_->setParent(cardSlot_);
    offerSpare_->hide();
    offerSpare_->ensurePolished();
  }
  return offerSpare_->heightForWidth(width);
}

bool GamePageCards::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (watched == page_ &&
      (type == QEvent::Resize || type == QEvent::LayoutRequest || type == QEvent::Move ||
       type == QEvent::Show || type == QEvent::Hide || type == QEvent::ParentChange))
    placeRunPanel();
  else if (panelHost_ && watched == panelHost_->parentWidget() && type == QEvent::Resize)
    placeRunPanel();
  // The events are only observed; they go on to their receiver as usual.
  return QObject::eventFilter(watched, event);
}

// On the home stage the panel lies over the stage's bottom-trailing corner, beside the page
// that takes only the clear column; elsewhere over the page's own corner.
void GamePageCards::placeRunPanel() {
  const QSize hint = runPanel_->sizeHint();
  auto* stage = dynamic_cast<HomeStage*>(page_->parentWidget());
  if (!stage) {
    runPanel_->setGeometry(page_->width() - hint.width(), page_->height() - hint.height(),
                           hint.width(), hint.height());
    runPanel_->raise();
    return;
  }
  if (!panelHost_ || panelHost_->parentWidget() != stage) {
    if (panelHost_) {
      // The panel is moved out first, since deleting the host would delete its children with it.
      runPanel_->setParent(page_);
      delete panelHost_;
    }
    panelHost_ = new QWidget(stage);
    panelHost_->setObjectName("runPanelHost");
    // The host goes with the page.
    connect(page_, &QObject::destroyed, panelHost_, &QObject::deleteLater);
    // The panel's place depends on the stage's width, which can change without the page being
    // resized.
    stage->installEventFilter(this);
    runPanel_->setParent(panelHost_);
    // `setParent` hides a widget, so its visibility has to be set again here.
    runPanel_->setVisible(runPanel_->card() && !runPanel_->stepsAside());
  }
  const QRect page = page_->geometry();
  // `QRect::bottom()` is the last row inside, hence the + 1. With a stage 1200 wide, a page
  // covering rows 0 to 699 and a hint of 300 by 120, the host goes to x 900, y 580.
  panelHost_->setGeometry(stage->width() - hint.width(), page.bottom() + 1 - hint.height(),
                          hint.width(), hint.height());
  runPanel_->setGeometry(0, 0, hint.width(), hint.height());
  // The host is the page's sibling, so it doesn't hide with the page and must copy its state. The
  // filter runs this again on the page's show and hide events.
  panelHost_->setVisible(page_->isVisibleTo(stage));
  panelHost_->raise();
}

}  // namespace ombrel
