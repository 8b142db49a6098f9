// What the tray and app-icon menu tests share: menu actions over a model that records what it
// is asked, with questions that are recorded and answered by a script (Cancel by default).
#pragma once

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/game_item.h"
#include "ui/kit/alert_presenter.h"
#include "ui/kit/menu_actions.h"

namespace ombrel::testing {

// Test code scripts both sides of a menu action here: the presenter stands in for alerts and the
// bound model for the app. A test fills `answers`, `state` and `blockers`, triggers an item found
// by its text, drains Qt's queue, then reads `shown`, `posted` and `calls`. Alerts and model
// closures point back to the object that made them, so both recorders must outlive whatever uses
// them.
class RecordingPresenter final : public AlertPresenter {
 public:
  class Question final : public Alert {
   public:
    Question(RecordingPresenter& owner, AlertQuestion question)
        : owner_(owner), question_(std::move(question)) {}
    AlertAnswer run() override {
      owner_.shown.push_back(question_);
      // With no scripted answer the last button is chosen, so of two buttons index 1 is returned.
      // This counts as Cancel only while Cancel comes last, and the question needs at least one
      // button.
      if (owner_.answers.empty()) return {question_.buttons.size() - 1, false};
      AlertAnswer next = owner_.answers.front();
      owner_.answers.pop_front();
      return next;
    }
    bool isCurrentModal() const override { return false; }
    void abort() override {}

   private:
    RecordingPresenter& owner_;
    AlertQuestion question_;
  };

  // Making an alert records nothing; the question reaches `shown` only when the alert is run.
  std::shared_ptr<Alert> make(const AlertQuestion& question) override {
    return std::make_shared<Question>(*this, question);
  }
  void activateApplication() override { ++activations; }
  // The work is kept, not run, so a test that needs its effect must call the stored closure
  // itself.
  void post(std::function<void()> work) override { posted.push_back(std::move(work)); }
  // The callback is dropped, here and in `after`, so timed work never fires under this presenter.
  std::unique_ptr<TimerHandle> every(std::chrono::milliseconds, std::function<void()>) override {
    return std::make_unique<TimerHandle>();
  }
  std::unique_ptr<TimerHandle> after(std::chrono::milliseconds, std::function<void()>) override {
    return std::make_unique<TimerHandle>();
  }

  std::vector<AlertQuestion> shown;
  std::deque<AlertAnswer> answers;
  std::vector<std::function<void()>> posted;
  int activations = 0;
};

// A model of closures that note each call as "name:argument".
struct RecordingModel {
  ViewState state;
  std::vector<std::string> calls;
  // The title of the work that keeps each game from starting.
  std::map<std::string, std::string> blockers;

  // The closures capture this object's address, so it must stay in place after binding. State and
  // blockers are read at each call, so changes made later still count.
  MenuModel bind() {
    MenuModel model;
    model.currentView = [this] { return state; };
    auto note = [this](std::string name) {
      // The name is copied into the returned closure because the parameter is gone by the time it
      // is called.
      return [this, name](const std::string& id) { calls.push_back(name + ":" + id); };
    };
    model.showGame = note("showGame");
    model.forceStop = note("forceStop");
    model.play = note("play");
    model.playBlocker = [this](const std::string& id) -> std::optional<std::string> {
      const auto found = blockers.find(id);
      if (found == blockers.end()) return std::nullopt;
      return found->second;
    };
    // The completion callback is ignored, so nothing that waits for the stop to finish will run.
    model.stop = [this](const std::string& id, std::function<void(bool)>) {
      calls.push_back("stop:" + id);
    };
    auto noteStore = [this](std::string name) {
      return [this, name](Store s) { calls.push_back(name + ":" + std::string(rawValue(s))); };
    };
    model.openStore = noteStore("openStore");
    model.bringStoreToFront = noteStore("front");
    model.quitStore = noteStore("quitStore");
    model.addGame = [this] { calls.push_back("addGame"); };
    model.openApp = [this] { calls.push_back("openApp"); };
    model.saveClip = [this] { calls.push_back("saveClip"); };
    return model;
  }
};

inline GameItem menuGame(std::string id, std::string title, GameState state,
                         std::optional<Store> store = std::nullopt) {
  GameItem item;
  item.id = std::move(id);
  item.title = std::move(title);
  item.state = std::move(state);
  item.store = store;
  item.inLibrary = true;
  return item;
}

// The menu's items as their texts, separators as "—".
inline std::vector<std::string> itemTexts(const QMenu& menu) {
  std::vector<std::string> texts;
  for (const QAction* action : menu.actions()) {
    texts.push_back(action->isSeparator() ? "—" : action->text().toStdString());
  }
  return texts;
}

// Finds the first top-level action with exactly this text, or null; submenus aren't searched.
inline QAction* itemTitled(const QMenu& menu, const QString& text) {
  for (QAction* action : menu.actions()) {
    if (action->text() == text) return action;
  }
  return nullptr;
}

// Runs what a chosen item queued for after the menu closed.
inline void runQueued() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

}  // namespace ombrel::testing
