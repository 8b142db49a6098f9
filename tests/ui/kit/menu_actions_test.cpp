/*
 * Checks the questions that menu entries ask and what follows from each answer: stopping, playing,
 * quitting a store, removing. A test sets up FakeModel, queues answers in FakePresenter's script
 * and calls MenuActions, which reaches the model through the closures of bind() and shows its
 * questions through the presenter. In these fakes nothing moves by itself: posted work runs in
 * drain() or a wait, watches in tickWatches(), delays in advance(), so the test sets the order of
 * events. Later tests bind a real AppModel, and the last ones inspect real QMessageBox questions.
 */
#include "ui/kit/menu_actions.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <deque>
#include <stdexcept>
#include <tuple>

#include "base/brand.h"
#include "core/paths.h"
#include "library/library_store.h"
#include "library/removal_guards.h"
#include "model/app_model.h"
#include "model/library_command.h"
#include "model/menu_entries.h"
#include "support/data_root.h"
#include "support/qt/qt_testing.h"
#include "support/string_table.h"
#include "ui/kit/tokens.h"

namespace ombrel {
namespace {

using namespace std::chrono_literals;
using Role = AlertQuestion::Button::Role;
using Kind = RemovalQuestion::Kind;

// ---- Fakes: a presenter whose questions answer from a script, timers on a hand-moved clock,
// and a model that records what it was asked.

class FakePresenter;

// One question of the fake presenter. It shows nothing: run() takes the next handler from the
// owner's script and returns what that handler answers.
class FakeAlert final : public Alert {
 public:
  FakeAlert(FakePresenter& owner, AlertQuestion asked)
      : owner_(owner), question(std::move(asked)) {}
  AlertAnswer run() override;
  bool isCurrentModal() const override;
  // Only sets a flag. The handler that is running goes on to its end, and run() looks at the flag
  // afterwards.
  void abort() override { aborted = true; }

  // A plain reference, so the presenter has to outlive the alerts it makes.
  FakePresenter& owner_;
  AlertQuestion question;
  // Never set back to false, so an alert that was aborted once gives no answer in a later run
  // either.
  bool aborted = false;
};

// Stands in for the screen, the main loop and the clock. Its fields are public so that tests can
// queue answers, look at what is pending and change the modal stack by hand.
class FakePresenter final : public AlertPresenter {
 public:
  // What the player does while a question shows: may change the world, then answers.
  using Handler = std::function<AlertAnswer(FakeAlert&)>;

  // Making an alert does not count as showing it: the question enters `shown` when run() starts.
  std::shared_ptr<Alert> make(const AlertQuestion& question) override {
    return std::make_shared<FakeAlert>(*this, question);
  }
  void activateApplication() override { ++activations; }
  // Work is only queued here, so a test can look at `posted` between the request and its effect.
  void post(std::function<void()> work) override { posted.push_back(std::move(work)); }
  // The main loop a wait runs: what was posted, `whileWaiting` once and what that posted; then
  // the wait is over.
  std::shared_ptr<MainLoopWait> makeWait() override {
    struct Wait final : MainLoopWait {
      explicit Wait(FakePresenter& presenter) : owner(presenter) {}
      // Does not loop until end() is called, so a wait that is never ended still returns and can't
      // hang the test. If the first drain already ended the wait, `whileWaiting` is skipped. The
      // second drain delivers what `whileWaiting` posted, such as an answer that travels through
      // the queue.
      void run() override {
        owner.drain();
        if (!ended && owner.whileWaiting) owner.whileWaiting();
        owner.drain();
      }
      void end() override { ended = true; }
      FakePresenter& owner;
      bool ended = false;
    };
    return std::make_shared<Wait>(*this);
  }

  // The interval is recorded but does not drive anything: a watch ticks when the test calls
  // tickWatches(). The watch lasts as long as the returned handle, so dropping the handle ends it.
  std::unique_ptr<TimerHandle> every(std::chrono::milliseconds interval,
                                     std::function<void()> tick) override {
    const int id = nextTimer++;
    watches[id] = std::move(tick);
    watchIntervals.push_back(interval);
    return std::make_unique<Handle>(watches, id);
  }
  std::unique_ptr<TimerHandle> after(std::chrono::milliseconds delay,
                                     std::function<void()> fire) override {
    // Watches and waits draw their ids from one counter, so an id is never used twice, in either
    // map.
    const int id = nextTimer++;
    // Stores the absolute due time. A wait of 10 s set when the clock stands at 5 s is due at 15
    // s, however the clock gets there.
    waits[id] = {now + delay, std::move(fire)};
    return std::make_unique<WaitHandle>(waits, id);
  }

  // Runs the posted work, and what it posts, in order.
  void drain() {
    // Each piece of work leaves the queue before it runs. It may post more, which lands at the
    // back and runs in this same drain, and a nested drain() can't run it a second time.
    while (!posted.empty()) {
      std::function<void()> next = std::move(posted.front());
      posted.pop_front();
      next();
    }
  }
  // One tick of every watch that runs now.
  void tickWatches() {
    // The ids are copied first because a tick may end its own watch or another one, which changes
    // the map during the loop. A watch that was started by a tick is not in the list and waits for
    // the next call.
    std::vector<int> ids;
    for (const auto& [id, tick] : watches) ids.push_back(id);
    for (int id : ids) {
      if (auto found = watches.find(id); found != watches.end()) {
        // A copy, because the tick may drop its own handle, and that erases the stored function
        // while it is still running.
        std::function<void()> tick = found->second;
        tick();
      }
    }
  }
  // Moves the clock on and fires the waits that came due.
  void advance(std::chrono::milliseconds by) {
    // The clock jumps in one step, so a wait that fires sees the final time and not its own due
    // time. Waits that come due together fire in the order they were set: with 10 s set first and
    // 5 s second, advance(10s) fires the 10 s one first.
    now += by;
    std::vector<int> due;
    for (const auto& [id, wait] : waits) {
      // A wait fires at exactly its due time: after 9 s and then 1 s, a wait of 10 s is due
      // because 10 <= 10.
      if (wait.first <= now) due.push_back(id);
    }
    for (int id : due) {
      if (auto found = waits.find(id); found != waits.end()) {
        // The function is moved out and its entry erased before the call, so the callback already
        // finds its wait gone and may set a new one. The handle's later erase of the same id then
        // finds nothing, which is harmless.
        std::function<void()> fire = std::move(found->second.second);
        waits.erase(found);
        fire();
      }
    }
  }

  // A test that queues no answer gets the safe choice. The handler leaves the script before it
  // runs, so a question opened from inside it takes the next entry.
  Handler nextHandler() {
    if (script.empty()) return cancel();
    Handler next = std::move(script.front());
    script.pop_front();
    return next;
  }

  // The index counts in the order of the question's buttons: 0 is the first one, the action itself
  // where there is a choice.
  static Handler press(std::size_t button, bool checked = false) {
    return [button, checked](FakeAlert&) { return AlertAnswer{button, checked}; };
  }
  // The safe choice: the last button.
  static Handler cancel() {
    // With two buttons this is index 1, with a lone OK it is index 0. It needs a question with at
    // least one button, since the size is unsigned.
    return [](FakeAlert& alert) { return AlertAnswer{alert.question.buttons.size() - 1, false}; };
  }

  std::deque<Handler> script;
  std::function<void()> whileWaiting;
  // Copies in the order the questions came up. They stay readable after the alert itself is gone.
  std::vector<AlertQuestion> shown;
  // The questions now running, innermost last. The pointers are not owned; each run() takes its
  // own off again.
  std::vector<FakeAlert*> modal;
  std::deque<std::function<void()>> posted;
  std::map<int, std::function<void()>> watches;
  // Keeps the interval of every watch ever started, including those that have ended.
  std::vector<std::chrono::milliseconds> watchIntervals;
  // From the timer's id to its due time on the fake clock and the function to call.
  std::map<int, std::pair<std::chrono::milliseconds, std::function<void()>>> waits;
  std::chrono::milliseconds now{0};
  int activations = 0;
  int nextTimer = 0;

 private:
  // Owns a watch's place in the map: destroying the handle stops the watch. It refers to the
  // presenter's map, so it has to go before the presenter does.
  struct Handle final : TimerHandle {
    Handle(std::map<int, std::function<void()>>& timers, int key) : all(timers), id(key) {}
    ~Handle() override { all.erase(id); }
    std::map<int, std::function<void()>>& all;
    int id;
  };
  struct WaitHandle final : TimerHandle {
    using Map = std::map<int, std::pair<std::chrono::milliseconds, std::function<void()>>>;
    WaitHandle(Map& timers, int key) : all(timers), id(key) {}
    // Cancels a wait that has not fired. After it fired, advance() has already erased the id and
    // this does nothing.
    ~WaitHandle() override { all.erase(id); }
    Map& all;
    int id;
  };
};

AlertAnswer FakeAlert::run() {
  // Recorded before the handler runs, so a handler can already find its own question in `shown`.
  owner_.shown.push_back(question);
  // Goes on top of the questions that still run. A question that a handler opens lands above this
  // one and is popped before this one is.
  owner_.modal.push_back(this);
  FakePresenter::Handler handler = owner_.nextHandler();
  AlertAnswer answer = handler(*this);
  owner_.modal.pop_back();
  // An aborted question returns the default answer, whatever button the handler gave. Tests use
  // this by pressing the first button after an abort and checking that nothing was carried out.
  if (aborted) return {};
  return answer;
}

// False before run(), after it, and while another question runs on top.
bool FakeAlert::isCurrentModal() const {
  return !owner_.modal.empty() && owner_.modal.back() == this;
}

GameItem game(std::string id, std::string title, GameState state,
              std::optional<Store> store = std::nullopt) {
  GameItem item;
  item.id = std::move(id);
  item.title = std::move(title);
  item.state = std::move(state);
  item.store = store;
  // Every game made here counts as part of the library; the cases differ in state and store.
  item.inLibrary = true;
  return item;
}

// The fixed start date makes two playing states alike, whenever they are made.
GameState playing() { return GameState::playing(Date{1000}); }

// Holds the state that the closures of bind() read, and records what they were asked. Most fields
// can be changed between calls and take effect at once, as the closures look them up when they
// run.
struct FakeModel {
  ViewState state;
  std::vector<std::string> calls;
  // The stops asked for, each with the answer the test gives later.
  std::vector<std::pair<std::string, std::function<void(bool)>>> stops;
  Kind kind = Kind::reference();
  bool offersTrash = false;
  // The look finds nothing where the game's folder would go to the Trash from.
  bool folderAbsent = false;
  // Counts the looks at the disk, so a test can tell a removal that looked from one that did not.
  int trashAsks = 0;
  // The look at the disk answers at once; else its answers wait here.
  bool lookAnswers = true;
  std::vector<std::function<void(::ombrel::Removal::Asked)>> looks;
  // Read once, in bind(). A change after that has no effect until the model is bound again.
  bool demo = false;
  // Hides the application's own Removal inside this struct, which is why bind() spells that one
  // with its full namespace.
  struct Removal {
    std::string id;
    bool trashFolder;
    bool notInstalled;
    bool operator==(const Removal&) const = default;
  };
  std::vector<Removal> removals;
  // Handed to the callback of each removal. Null means that the removal succeeded.
  std::exception_ptr removalError;
  // The title of the work that keeps each game from starting.
  std::map<std::string, std::string> blockers;

  // Changes the game in place without telling MenuActions, which has to notice through a watch or
  // at its next look at the view. An unknown id changes nothing.
  void setState(const std::string& id, GameState next) {
    for (GameItem& item : state.games.edit()) {
      if (item.id == id) item.state = next;
    }
  }

  // The closures hold a bare pointer to this object, so it has to outlive whatever uses the
  // returned model.
  MenuModel bind() {
    MenuModel model;
    model.currentView = [this] { return state; };
    model.showGame = [this](const std::string& id) { calls.push_back("showGame:" + id); };
    model.stop = [this](const std::string& id, std::function<void(bool)> done) {
      // The callback is kept and not called, so a test decides when the stop ends: true says the
      // game did not close, false says it closed.
      stops.emplace_back(id, std::move(done));
    };
    model.forceStop = [this](const std::string& id) { calls.push_back("forceStop:" + id); };
    model.play = [this](const std::string& id) { calls.push_back("play:" + id); };
    model.playBlocker = [this](const std::string& id) -> std::optional<std::string> {
      const auto found = blockers.find(id);
      if (found == blockers.end()) return std::nullopt;
      return found->second;
    };
    model.openStore = [this](Store s) { calls.push_back("openStore:" + std::string(rawValue(s))); };
    model.bringStoreToFront = [this](Store s) {
      calls.push_back("front:" + std::string(rawValue(s)));
    };
    model.quitStore = [this](Store s) { calls.push_back("quitStore:" + std::string(rawValue(s))); };
    model.addGame = [this] { calls.push_back("addGame"); };
    model.openApp = [this] { calls.push_back("openApp"); };
    model.saveClip = [this] { calls.push_back("saveClip"); };
    // A demo leaves this function empty instead of making it do nothing, so callers have to check
    // it before the call.
    if (!demo) {
      model.openGameStore = [this](const std::string& id) {
        calls.push_back("openGameStore:" + id);
      };
    }
    model.removeGame = [this](const std::string& id, bool trash, bool notInstalled,
                              const ::ombrel::Removal::Confirmed&,
                              std::function<void(std::exception_ptr)> done) {
      removals.push_back({id, trash, notInstalled});
      // Answers inside the call itself, after the removal was recorded. A removal set to fail is
      // therefore recorded as well.
      done(removalError);
    };
    model.removalKind = [this](const std::string&, const std::optional<Store>&) { return kind; };
    model.offersTrashFolder = [this](const std::string&,
                                     std::function<void(::ombrel::Removal::Asked)> answer) {
      ++trashAsks;
      if (lookAnswers) {
        answer({.offersFolderToTrash = offersTrash, .folderAbsent = folderAbsent, .confirmed = {}});
      } else {
        // Held back until the test calls it, which leaves the removal waiting in between.
        looks.push_back(std::move(answer));
      }
    };
    return model;
  }
};

// Starts with g1 playing and g2 installed but idle, both from Steam, so one game can be stopped
// and the other played or removed.
class MenuActionsTest : public ::testing::Test {
 protected:
  MenuActionsTest() {
    model.state.games = {game("g1", "Rock & Roll", playing(), Store::steam),
                         game("g2", "Quiet Game", GameState::installed(), Store::steam)};
  }

  std::shared_ptr<MenuActions> actions() {
    // Bound at first use, so a test can set fields that bind() reads before it calls this. Setting
    // `actions_` to null forces a new binding.
    if (!actions_) actions_ = MenuActions::make(model.bind(), presenter);
    return actions_;
  }

  // Stops g1 with "Stop" answered.
  void confirmStop() {
    // Index 0 is Stop. stop() runs the question to its end before it returns, so a handler queued
    // afterwards goes to the next question.
    presenter->script.push_back(FakePresenter::press(0));
    actions()->stop("g1", "Rock & Roll");
  }

  std::size_t questionsWith(const std::string& message) const {
    std::size_t count = 0;
    // The comparison adds 1 for a match and 0 otherwise. Counting by message lets a test ignore
    // the other questions, such as the stop question before an offer.
    for (const AlertQuestion& q : presenter->shown) count += q.message == message;
    return count;
  }

  FakeModel model;
  std::shared_ptr<FakePresenter> presenter = std::make_shared<FakePresenter>();
  // Declared last and so destroyed first, while the model its closures point into is still there.
  std::shared_ptr<MenuActions> actions_;
};

// The title of the offer to force g1, which comes after a stop that took too long. The question of
// the Force Stop entry has other words.
const std::string didNotClose = "Rock & Roll didn’t close";

// ---- The questions' texts and buttons.

struct QuestionCase {
  const char* name;
  AlertQuestion question;
  std::string message;
  std::string informative;
  std::vector<AlertQuestion::Button> buttons;
  // An index into `buttons`. The stop and quit questions put Return on the second button, the one
  // that changes nothing; the removal questions put it on the first.
  std::size_t returnButton;
};

TEST(MenuActionQuestions, TextsButtonOrderAndTheSafeReturnKey) {
  const std::string name = Brand::name;
  const std::vector<QuestionCase> cases{
      {"stop",
       MenuActions::stopQuestion("Doom"),
       "Stop Doom?",
       name + " asks Doom to close, like quitting from its menu. Anything you haven’t saved "
              "may be lost.",
       {{"Stop", Role::confirm}, {"Cancel", Role::cancel}},
       1},
      {"force stop",
       MenuActions::forceStopQuestion("Doom"),
       "Force Doom to stop?",
       "It may still be saving. Anything it hasn’t saved is lost.",
       {{"Force Stop", Role::destructive}, {"Keep Waiting", Role::cancel}},
       1},
      {"did not close",
       MenuActions::didNotCloseQuestion("Doom"),
       "Doom didn’t close",
       "Force it to stop? Anything you haven’t saved is lost.",
       {{"Force Stop", Role::destructive}, {"Keep Waiting", Role::cancel}},
       1},
      {"quit store, one game",
       MenuActions::quitStoreQuestion(Store::steam, {"Doom"}),
       "Quit Steam and Doom?",
       "Your game closes too. Anything you haven’t saved is lost.",
       {{"Quit Both", Role::confirm}, {"Cancel", Role::cancel}},
       1},
      {"quit store, several",
       MenuActions::quitStoreQuestion(Store::steam, {"Doom", "Quake"}),
       "Quit Steam and its games?",
       "Your games close too. Anything you haven’t saved is lost.",
       {{"Quit Both", Role::confirm}, {"Cancel", Role::cancel}},
       1},
      {"remove installed",
       MenuActions::removeQuestion("Doom", Kind::installed(), false),
       "Uninstall “Doom”?",
       name + " runs the game’s own uninstaller. If it has none, the game’s folder goes to the "
              "Trash. Saves inside the game folder go with it; saves in Documents stay.",
       {{"Uninstall", Role::confirm}, {"Cancel", Role::cancel}},
       0},
      {"remove through the store",
       MenuActions::removeQuestion("Doom", Kind::ofStore(Store::steam), false),
       "Uninstall Doom in Steam?",
       "Steam opens and asks you to confirm. It removes the game’s files.",
       {{"Open Steam", Role::confirm}, {"Cancel", Role::cancel}},
       0},
      {"remove through Battle.net",
       MenuActions::removeQuestion("Doom", Kind::ofStore(Store::battlenetCN), false),
       "Uninstall Doom in " + store::title(Store::battlenetCN) + "?",
       "Battle.net opens. Choose Uninstall from the game’s menu next to Play.",
       {{"Open " + store::title(Store::battlenetCN), Role::confirm}, {"Cancel", Role::cancel}},
       0},
      {"remove through an add-on store",
       MenuActions::removeQuestion("Doom", Kind::ofStore(Store::gog), false),
       "Uninstall Doom in " + store::title(Store::gog) + "?",
       store::title(Store::gog) + " opens. Choose Uninstall from the game’s menu in its library.",
       {{"Open " + store::title(Store::gog), Role::confirm}, {"Cancel", Role::cancel}},
       0},
      {"remove store files",
       MenuActions::removeQuestion("Doom", Kind::storeFiles(Store::steam), false),
       "Remove “Doom” from " + name + "?",
       "Its files stay in Steam in " + name + ". To free the space, uninstall it in Steam.",
       {{"Remove", Role::confirm}, {"Cancel", Role::cancel}},
       0},
      {"remove not installed",
       MenuActions::removeQuestion("Doom", Kind::notInstalled(Store::steam), false),
       "Remove “Doom” from " + name + "?",
       "It isn’t installed on this computer, so no files change. If you install it in Steam "
       "later, it comes back to your library.",
       {{"Remove", Role::confirm}, {"Cancel", Role::cancel}},
       0},
      {"remove reference",
       MenuActions::removeQuestion("Doom", Kind::reference(), false),
       "Remove “Doom” from " + name + "?",
       "The game’s folder stays where it is.",
       {{"Remove", Role::confirm}, {"Cancel", Role::cancel}},
       0},
      {"removal failed",
       MenuActions::removalFailedQuestion("Doom", "The disk is full."),
       "Couldn’t remove “Doom”",
       "The disk is full.",
       {{"OK", Role::confirm}},
       0},
      {"play blocked",
       MenuActions::playBlockedNotice("Doom", "Repairing the engine"),
       "Doom didn’t start",
       "Repairing the engine isn’t finished yet. You can start Doom once it has finished.",
       {{"OK", Role::confirm}},
       0},
  };
  for (const QuestionCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.question.message, c.message);
    EXPECT_EQ(c.question.informative, c.informative);
    EXPECT_EQ(c.question.buttons, c.buttons);
    EXPECT_EQ(c.question.returnButton, c.returnButton);
    // The removal questions here are made with no offer of the Trash, and the other kinds have no
    // box.
    EXPECT_FALSE(c.question.checkBox);
  }
}

TEST(MenuActionQuestions, OnlyAnOfferedTrashFolderAddsTheCheckBox) {
  EXPECT_EQ(MenuActions::removeQuestion("Doom", Kind::reference(), true).checkBox,
            std::optional<std::string>("Also move the game folder to the Trash"));
  EXPECT_FALSE(MenuActions::removeQuestion("Doom", Kind::reference(), false).checkBox);
}

// ---- Whether a game runs, and the kind of removal the view shows.

TEST(MenuActionRunning, PlayingOrStartingGamesRunOthersAndUnknownIdsDoNot) {
  // A game that waits for its store does not count as running yet, and an id that is not in the
  // view gives false and no error.
  ViewState state;
  state.games = {game("p", "P", playing()), game("s", "S", GameState::starting({})),
                 game("i", "I", GameState::installed()),
                 game("w", "W", GameState::waitingForStore(Store::steam))};
  const std::vector<std::pair<std::string, bool>> cases{
      {"p", true}, {"s", true}, {"i", false}, {"w", false}, {"missing", false}};
  for (const auto& [id, runs] : cases) {
    EXPECT_EQ(MenuActions::isRunning(id, state), runs) << id;
  }
}

TEST(MenuActionRemovalKind, StoreGamesByOriginAndLeftoversOthersArePointedTo) {
  GameItem imported = game("a", "A", GameState::installed(), Store::steam);
  // The origin decides here: the game is installed and from Steam like the case `installed`, but
  // an imported one leaves its files with the store.
  imported.origin = Origin::imported;
  GameItem leftover = game("b", "B", GameState::notInstalled(), Store::steam);
  GameItem notScanned = leftover;
  // Until the stores were scanned, "not installed" may just mean not found yet. Such a game is
  // still removed through its store, not dropped as a leftover.
  notScanned.storesScanned = false;
  GameItem installed = game("c", "C", GameState::installed(), Store::steam);
  GameItem added = game("d", "D", GameState::installed());
  added.origin = Origin::added;
  const std::vector<std::tuple<const char*, const GameItem*, std::optional<Store>, Kind>> cases{
      {"imported", &imported, Store::steam, Kind::storeFiles(Store::steam)},
      {"leftover entry", &leftover, Store::steam, Kind::notInstalled(Store::steam)},
      {"stores not scanned yet", &notScanned, Store::steam, Kind::ofStore(Store::steam)},
      {"installed store game", &installed, Store::steam, Kind::ofStore(Store::steam)},
      {"unknown game of a store", nullptr, Store::gog, Kind::ofStore(Store::gog)},
      {"game without a store", &added, std::nullopt, Kind::reference()},
  };
  for (const auto& [name, item, store, kind] : cases) {
    // The store is passed beside the item because the item may be null: a game missing from the
    // view is still sent to its store if one is named.
    EXPECT_EQ(RemovalQuestion::kindFromView(item, store), kind) << name;
  }
}

// ---- Carrying out an entry.

TEST_F(MenuActionsTest, EachEntryGoesToItsActionAndTheRestDoNothing) {
  // GOG is open while Steam has no row, so the same kind of entry brings one store forward and
  // opens the other. Only Steam has a running game, so quitting GOG asks nothing.
  model.state.stores = {StoreItem{Store::gog, StoreItem::State::open()}};
  struct Case {
    MenuBarEntry entry;
    std::vector<std::string> calls;
    std::optional<std::string> question;
  };
  const std::vector<Case> cases{
      {MenuBarEntry::status("Playing"), {}, std::nullopt},
      {MenuBarEntry::show("g1", "Rock & Roll"), {"showGame:g1"}, std::nullopt},
      {MenuBarEntry::stop("g1", "Rock & Roll"), {}, "Stop Rock & Roll?"},
      {MenuBarEntry::forceStop("g1", "Rock & Roll"), {}, "Force Rock & Roll to stop?"},
      {MenuBarEntry::play("g2", "Quiet Game"), {"play:g2"}, std::nullopt},
      {MenuBarEntry::saveClip(false), {"saveClip"}, std::nullopt},
      {MenuBarEntry::openStore(Store::gog), {"front:gog"}, std::nullopt},
      {MenuBarEntry::openStore(Store::steam), {"openStore:steam"}, std::nullopt},
      {MenuBarEntry::quitStore(Store::steam), {}, "Quit Steam and Rock & Roll?"},
      {MenuBarEntry::quitStore(Store::gog), {"quitStore:gog"}, std::nullopt},
      {MenuBarEntry::addGame(), {"addGame"}, std::nullopt},
      {MenuBarEntry::openApp(), {"openApp"}, std::nullopt},
      {MenuBarEntry::settings(), {}, std::nullopt},
      {MenuBarEntry::quit(), {}, std::nullopt},
      {MenuBarEntry::divider(), {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry.key());
    // The same actions serve every case, so the records start empty each time. No answers are
    // queued: each question is cancelled, which is why the entries that ask show no call to the
    // model.
    model.calls.clear();
    presenter->shown.clear();
    actions()->perform(c.entry);
    EXPECT_EQ(model.calls, c.calls);
    if (c.question) {
      ASSERT_EQ(presenter->shown.size(), 1u);
      EXPECT_EQ(presenter->shown[0].message, *c.question);
    } else {
      EXPECT_TRUE(presenter->shown.empty());
    }
  }
}

// ---- A Play that other work keeps from starting.

// The model would refuse the start and only log it: the player is told which work stands in the
// way, and nothing is asked of the model, now or once the work has ended.
TEST_F(MenuActionsTest, APlayThatOtherWorkBlocksIsToldAndStartsNothing) {
  // The blocker's title starts the notice's sentence as it stands.
  model.blockers["g2"] = "Repairing the engine";
  actions()->perform(MenuBarEntry::play("g2", "Quiet Game"));
  ASSERT_EQ(presenter->shown.size(), 1u);
  EXPECT_EQ(presenter->shown[0].message, "Quiet Game didn’t start");
  EXPECT_EQ(presenter->shown[0].informative,
            "Repairing the engine isn’t finished yet. You can start Quiet Game once it has "
            "finished.");
  EXPECT_EQ(presenter->shown[0].buttons,
            (std::vector<AlertQuestion::Button>{{"OK", Role::confirm}}));
  EXPECT_EQ(presenter->activations, 1) << "the app comes forward first";
  EXPECT_TRUE(presenter->watches.empty());
  EXPECT_TRUE(model.calls.empty());

  // Once the work has ended, nothing was left to start by itself, and the next press starts.
  model.blockers.clear();
  // Running the queue and moving the clock an hour on would bring out a start that had been kept
  // for later, whether it was posted or set on a timer.
  presenter->drain();
  presenter->advance(1h);
  EXPECT_TRUE(model.calls.empty());
  actions()->play("g2", "Quiet Game");
  EXPECT_EQ(model.calls, std::vector<std::string>{"play:g2"});
  EXPECT_EQ(presenter->shown.size(), 1u) << "a press that is fine is not told";
}

TEST_F(MenuActionsTest, ASecondBlockedPressWhileTheFirstIsToldShowsNothingMore) {
  model.blockers["g2"] = "Setting up Steam";
  // Runs while the first notice is up. tellIfBlocked() still returns true, since the play is
  // blocked, but neither call opens a second notice.
  presenter->script.push_back([this](FakeAlert&) {
    EXPECT_TRUE(actions()->tellIfBlocked("g2", "Quiet Game")) << "its telling is up";
    actions()->perform(MenuBarEntry::play("g2", "Quiet Game"));
    return AlertAnswer{0, false};
  });
  actions()->perform(MenuBarEntry::play("g2", "Quiet Game"));
  EXPECT_EQ(presenter->shown.size(), 1u);
  EXPECT_TRUE(model.calls.empty());
  // Told again at the next press while the work still runs.
  actions()->perform(MenuBarEntry::play("g2", "Quiet Game"));
  EXPECT_EQ(presenter->shown.size(), 2u);
  EXPECT_TRUE(model.calls.empty());
}

// A game that plays or starts is not blocked: it has its own rows, and a late press of its Play
// goes to the model, which starts nothing twice.
TEST_F(MenuActionsTest, AGameThatPlaysOrStartsIsNeverToldBlocked) {
  // Both g1 and g3 get a blocker, so it is their state that keeps the notice away, not the lack of
  // a blocker.
  model.state.games.push_back(game("g3", "Starting Game", GameState::starting({})));
  model.blockers = {{"g1", "Setting up Steam"}, {"g3", "Repairing the engine"}};
  EXPECT_FALSE(actions()->tellIfBlocked("g1", "Rock & Roll"));
  EXPECT_FALSE(actions()->tellIfBlocked("g3", "Starting Game"));
  actions()->perform(MenuBarEntry::play("g3", "Starting Game"));
  EXPECT_TRUE(presenter->shown.empty());
  EXPECT_EQ(model.calls, std::vector<std::string>{"play:g3"});
  // Nor is a game nothing blocks, or a model that can't say.
  EXPECT_FALSE(actions()->tellIfBlocked("g2", "Quiet Game"));
  MenuModel bare = model.bind();
  // An empty function would throw if it were called, so a model that doesn't set one has to be
  // handled before the call.
  bare.playBlocker = {};
  EXPECT_FALSE(MenuActions::make(std::move(bare), presenter)->tellIfBlocked("g3", "Starting Game"));
  EXPECT_TRUE(presenter->shown.empty());
}

TEST_F(MenuActionsTest, TheBlockedPlaysTextsAreLookedUp) {
  const auto texts = testing::bracketed();
  model.blockers["g2"] = "Repairing the engine";
  actions()->perform(MenuBarEntry::play("g2", "Quiet Game"));
  ASSERT_EQ(presenter->shown.size(), 1u);
  // One pair of brackets surrounds the whole sentence: the game's title and the work's name are
  // filled into the looked-up text and not looked up by themselves.
  EXPECT_EQ(presenter->shown[0].message, "[Quiet Game didn’t start]");
  EXPECT_EQ(presenter->shown[0].informative,
            "[Repairing the engine isn’t finished yet. You can start Quiet Game once it has "
            "finished.]");
  ASSERT_EQ(presenter->shown[0].buttons.size(), 1u);
  EXPECT_EQ(presenter->shown[0].buttons[0].title, "[OK]");
}

// ---- Stopping and its follow-up.

TEST_F(MenuActionsTest, CancellingTheStopQuestionStopsNothing) {
  // Nothing is in the script, so the question is answered with Cancel. The app still came forward
  // once, because that happens for the question and not for its answer.
  actions()->stop("g1", "Rock & Roll");
  ASSERT_EQ(presenter->shown.size(), 1u);
  EXPECT_EQ(presenter->shown[0].message, "Stop Rock & Roll?");
  EXPECT_EQ(presenter->activations, 1);
  EXPECT_TRUE(model.stops.empty());
  EXPECT_TRUE(actions()->stopping().empty());
  EXPECT_TRUE(presenter->watches.empty()) << "the watch ends with the question";
}

TEST_F(MenuActionsTest, ASecondStopWhileTheFirstIsAskedOrRunningShowsNothing) {
  // The second press comes from inside the first question, the third after Stop was confirmed but
  // before the model answered. Both are dropped, so one question and one stop remain.
  presenter->script.push_back([this](FakeAlert&) {
    actions()->stop("g1", "Rock & Roll");
    return AlertAnswer{0, false};
  });
  actions()->stop("g1", "Rock & Roll");
  actions()->stop("g1", "Rock & Roll");
  EXPECT_EQ(presenter->shown.size(), 1u);
  ASSERT_EQ(model.stops.size(), 1u);
  // The value tells whether the offer to force this stop has been made. It is false until the ten
  // seconds are over.
  EXPECT_EQ(actions()->stopping(), (std::map<std::string, bool>{{"g1", false}}));
}

TEST_F(MenuActionsTest, TheStopQuestionClosesByItselfOnceTheGameEnds) {
  // The first tick finds the game playing and leaves the question open; the second finds it ended
  // and aborts. The handler then returns the index of Stop, which must not count.
  presenter->script.push_back([this](FakeAlert& alert) {
    presenter->tickWatches();
    EXPECT_FALSE(alert.aborted) << "the game still plays";
    model.setState("g1", GameState::installed());
    presenter->tickWatches();
    EXPECT_TRUE(alert.aborted);
    return AlertAnswer{0, false};
  });
  actions()->stop("g1", "Rock & Roll");
  // One watch was started for this question, with a tick each second.
  EXPECT_EQ(presenter->watchIntervals, std::vector<std::chrono::milliseconds>{1s});
  EXPECT_TRUE(model.stops.empty()) << "an aborted question is no answer";
  EXPECT_TRUE(actions()->stopping().empty());
}

TEST_F(MenuActionsTest, AWatchLeavesAQuestionThatIsNotInFrontAlone) {
  // The offer of another game runs on top of this stop question.
  model.state.games.push_back(game("g3", "Other", playing()));
  presenter->script.push_back([this](FakeAlert& stopQuestion) {
    // Put on the modal stack by hand, without run(), so that the stop question is no longer the
    // front one. It is popped again before it goes out of scope.
    FakeAlert other(*presenter, AlertQuestion{});
    presenter->modal.push_back(&other);
    model.setState("g1", GameState::installed());
    presenter->tickWatches();
    presenter->modal.pop_back();
    // The first tick saw that the game had ended but left the covered question open. The watch has
    // to stay alive after such a tick, or the next one could not close the question.
    EXPECT_FALSE(stopQuestion.aborted);
    presenter->tickWatches();
    EXPECT_TRUE(stopQuestion.aborted);
    return AlertAnswer{1, false};
  });
  actions()->stop("g1", "Rock & Roll");
}

TEST_F(MenuActionsTest, AGameThatClosesWithinTenSecondsGetsNoOffer) {
  confirmStop();
  ASSERT_EQ(model.stops.size(), 1u);
  // The stop began at 0 s and the game closes at 5 s. The later advance takes the clock to 15 s,
  // past the mark at 10 s, so a wait that was left behind would make its offer.
  presenter->advance(5s);
  model.setState("g1", GameState::installed());
  model.stops[0].second(false);
  presenter->advance(10s);
  presenter->drain();
  EXPECT_EQ(presenter->shown.size(), 1u);
  EXPECT_TRUE(actions()->stopping().empty());
  EXPECT_TRUE(actions()->forceStopAlerts().empty());
  // The close drops the stop's timer too, so there is nothing left to fire.
  EXPECT_TRUE(presenter->waits.empty());
}

TEST_F(MenuActionsTest, AfterTenSecondsTheOfferComesOnceAndLeavesWhenTheGameCloses) {
  confirmStop();
  presenter->advance(9s);
  presenter->drain();
  EXPECT_EQ(presenter->shown.size(), 1u) << "not before ten seconds";
  presenter->advance(1s);
  // At 9 + 1 = 10 s the wait fires. The stop stays in the list, now marked as offered, because the
  // model has not answered yet.
  EXPECT_EQ(actions()->stopping(), (std::map<std::string, bool>{{"g1", true}}));
  // The offer is registered as soon as it is posted, before it shows. This lets a close withdraw
  // it and keeps a second one from being posted.
  ASSERT_TRUE(actions()->forceStopAlerts().contains("g1"));
  EXPECT_EQ(presenter->shown.size(), 1u) << "the offer is posted, not shown inside the wait";

  presenter->script.push_back([this](FakeAlert& alert) {
    // The model's stop hears the game close while the offer shows.
    model.setState("g1", GameState::installed());
    // The model's answer arrives while the offer's run() is still on the stack. It aborts the
    // offer, so the Force Stop that the handler returns is ignored.
    model.stops[0].second(false);
    EXPECT_TRUE(alert.aborted);
    return AlertAnswer{0, false};
  });
  presenter->drain();
  EXPECT_EQ(questionsWith(didNotClose), 1u);
  // Once for the stop question and once for the offer.
  EXPECT_EQ(presenter->activations, 2);
  EXPECT_TRUE(model.calls.empty()) << "withdrawn without an answer";
  EXPECT_TRUE(actions()->forceStopAlerts().empty());
  EXPECT_TRUE(actions()->stopping().empty());
  presenter->advance(60s);
  presenter->drain();
  EXPECT_EQ(questionsWith(didNotClose), 1u);
}

TEST_F(MenuActionsTest, TheModelSayingItDidNotCloseOffersAtOnceAndTheWaitThenDoesNothing) {
  confirmStop();
  presenter->advance(3s);
  // The model gives up at 3 s, before the wait is over. The stop leaves the list at once and the
  // offer is posted without waiting for the ten seconds.
  model.stops[0].second(true);
  EXPECT_TRUE(actions()->stopping().empty());
  presenter->script.push_back(FakePresenter::press(1));
  presenter->drain();
  EXPECT_EQ(questionsWith(didNotClose), 1u);
  // The clock reaches 13 s, past the stop's mark at 10 s, and no second offer may come from it.
  presenter->advance(10s);
  presenter->drain();
  EXPECT_EQ(questionsWith(didNotClose), 1u);
  EXPECT_TRUE(model.calls.empty()) << "Keep Waiting leaves the game running";
}

TEST_F(MenuActionsTest, AnOfferAlreadyMadeIsNotRepeatedWhenTheModelGivesUp) {
  confirmStop();
  presenter->advance(10s);
  presenter->script.push_back(FakePresenter::press(1));
  presenter->drain();
  EXPECT_EQ(questionsWith(didNotClose), 1u);
  // The wait has already made the offer and marked the stop, so the model's late word that the
  // game did not close adds nothing.
  model.stops[0].second(true);
  presenter->drain();
  EXPECT_EQ(questionsWith(didNotClose), 1u) << "one offer per stop";
}

TEST_F(MenuActionsTest, AnOfferPostedButNotYetShownIsDroppedWhenTheGameCloses) {
  confirmStop();
  presenter->advance(10s);
  // The offer's work is in the queue and stays there. When it runs after the close, it has to see
  // that the offer was withdrawn and show nothing.
  ASSERT_EQ(presenter->posted.size(), 1u);
  model.setState("g1", GameState::installed());
  model.stops[0].second(false);
  EXPECT_TRUE(actions()->forceStopAlerts().empty());
  presenter->drain();
  EXPECT_EQ(questionsWith(didNotClose), 0u);
}

struct ForceAnswerCase {
  const char* name;
  std::size_t button;
  // The game ends while the question shows, without a tick or an answer from the model, so it is
  // the check after the button that has to notice.
  bool gameEndsMeanwhile;
  bool forced;
};

TEST_F(MenuActionsTest, TheOfferForcesOnlyAGameThatStillRuns) {
  const std::vector<ForceAnswerCase> cases{{"Force Stop, still running", 0, false, true},
                                           {"Force Stop, ended meanwhile", 0, true, false},
                                           {"Keep Waiting", 1, false, false}};
  for (const ForceAnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    model.calls.clear();
    // Cleared so that index 0 below is the stop of this round and not the one from the round
    // before.
    model.stops.clear();
    model.setState("g1", playing());
    confirmStop();
    // Brings the offer without moving the clock. It is only posted here, so the handler queued
    // next is the one that answers it.
    model.stops[0].second(true);
    presenter->script.push_back([this, c](FakeAlert&) {
      if (c.gameEndsMeanwhile) model.setState("g1", GameState::installed());
      return AlertAnswer{c.button, false};
    });
    presenter->drain();
    EXPECT_EQ(model.calls,
              c.forced ? std::vector<std::string>{"forceStop:g1"} : std::vector<std::string>{});
    EXPECT_TRUE(actions()->forceStopAlerts().empty());
  }
}

TEST_F(MenuActionsTest, AGameGoneBeforeTheWaitEndsGetsNoOffer) {
  confirmStop();
  // The view shows the game as ended, but the model's callback has not been called. The wait has
  // to look at the view before it makes an offer.
  model.setState("g1", GameState::installed());
  presenter->advance(10s);
  presenter->drain();
  EXPECT_EQ(questionsWith(didNotClose), 0u);
  EXPECT_TRUE(actions()->forceStopAlerts().empty());
}

TEST_F(MenuActionsTest, AStopAfterAGiveUpMayAskAgainButOffersStayOne) {
  confirmStop();
  // The stop is over for the list, so the game can be stopped again, while its offer is still
  // posted.
  model.stops[0].second(true);
  ASSERT_TRUE(actions()->forceStopAlerts().contains("g1"));
  // Chosen again before the posted offer showed: a new stop question is fine.
  confirmStop();
  EXPECT_EQ(questionsWith("Stop Rock & Roll?"), 2u);
  ASSERT_EQ(model.stops.size(), 2u);
  // The second stop gives up too, but the first offer is still pending for this game, so the two
  // share it.
  model.stops[1].second(true);
  presenter->script.push_back(FakePresenter::press(1));
  presenter->drain();
  EXPECT_EQ(questionsWith(didNotClose), 1u);
}

TEST_F(MenuActionsTest, AnEarlierStopsWaitDoesNotCutALaterStopShort) {
  // The first stop starts at 0 s and would be due at 10 s; it closes at 2 s. The second starts at
  // 5 s and is due at 15 s. At 10 s nothing may happen, and the stop still counts as not offered;
  // at 15 s the one offer comes.
  confirmStop();
  presenter->advance(2s);
  model.stops[0].second(false);  // closed; the game is started again right away
  presenter->advance(3s);
  confirmStop();
  presenter->advance(5s);  // ten seconds after the first stop
  presenter->drain();
  EXPECT_EQ(questionsWith(didNotClose), 0u);
  EXPECT_EQ(actions()->stopping(), (std::map<std::string, bool>{{"g1", false}}));
  presenter->advance(5s);  // ten seconds after the second
  presenter->drain();
  EXPECT_EQ(questionsWith(didNotClose), 1u);
}

// ---- Force stop from the entry of a game that is still closing.

TEST_F(MenuActionsTest, ForceStopAsksOnceAndActsOnlyWhileTheGameRuns) {
  const std::vector<ForceAnswerCase> cases{{"Force Stop, still running", 0, false, true},
                                           {"Force Stop, ended meanwhile", 0, true, false},
                                           {"Keep Waiting", 1, false, false}};
  for (const ForceAnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    model.calls.clear();
    presenter->shown.clear();
    model.setState("g1", playing());
    presenter->script.push_back([this, c](FakeAlert&) {
      // The open question is found under the game's id, so this second call returns without a
      // question.
      actions()->forceStop("g1", "Rock & Roll");  // chosen again while asked
      EXPECT_TRUE(actions()->forceStopAlerts().contains("g1"));
      if (c.gameEndsMeanwhile) model.setState("g1", GameState::installed());
      return AlertAnswer{c.button, false};
    });
    actions()->forceStop("g1", "Rock & Roll");
    ASSERT_EQ(presenter->shown.size(), 1u);
    EXPECT_EQ(presenter->shown[0].message, "Force Rock & Roll to stop?");
    EXPECT_EQ(model.calls,
              c.forced ? std::vector<std::string>{"forceStop:g1"} : std::vector<std::string>{});
    // The entry goes when the question ends, whatever the answer, so the next case can ask again.
    EXPECT_TRUE(actions()->forceStopAlerts().empty());
  }
}

TEST_F(MenuActionsTest, AnOfferIsNotMadeWhileAForceStopQuestionShows) {
  // Asks for the offer directly while the other question holds the game's place. It is refused
  // before anything is posted, not when the queue runs.
  presenter->script.push_back([this](FakeAlert&) {
    actions()->offerForceStop("g1", "Rock & Roll");
    EXPECT_TRUE(presenter->posted.empty());
    return AlertAnswer{1, false};
  });
  actions()->forceStop("g1", "Rock & Roll");
  presenter->drain();
  EXPECT_EQ(presenter->shown.size(), 1u);
}

// ---- Stores.

TEST_F(MenuActionsTest, QuittingAStoreAsksByItsRunningGames) {
  struct Case {
    const char* name;
    std::vector<GameItem> games;
    std::size_t answer;
    std::optional<std::string> question;
    bool quits;
  };
  // These two show what doesn't count: one game plays but belongs to another store, the other
  // belongs to Steam but is idle.
  const GameItem otherStore = game("x", "Elsewhere", playing(), Store::gog);
  const GameItem idle = game("i", "Idle", GameState::installed(), Store::steam);
  const std::vector<Case> cases{
      {"no running game: at once", {otherStore, idle}, 0, std::nullopt, true},
      {"one game, confirmed",
       {game("a", "Doom", playing(), Store::steam), otherStore},
       0,
       "Quit Steam and Doom?",
       true},
      {"one starting game, cancelled",
       {game("a", "Doom", GameState::starting({}), Store::steam)},
       1,
       "Quit Steam and Doom?",
       false},
      {"two games",
       {game("a", "Doom", playing(), Store::steam), game("b", "Quake", playing(), Store::steam)},
       0,
       "Quit Steam and its games?",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model.state.games = c.games;
    model.calls.clear();
    presenter->shown.clear();
    presenter->script.push_back(FakePresenter::press(c.answer));
    actions()->quitStore(Store::steam);
    // The case without a question leaves its answer in the script, where it would answer the next
    // case instead.
    presenter->script.clear();
    if (c.question) {
      ASSERT_EQ(presenter->shown.size(), 1u);
      EXPECT_EQ(presenter->shown[0].message, *c.question);
      EXPECT_EQ(presenter->shown[0].buttons[0].title, "Quit Both");
    } else {
      EXPECT_TRUE(presenter->shown.empty());
    }
    EXPECT_EQ(model.calls,
              c.quits ? std::vector<std::string>{"quitStore:steam"} : std::vector<std::string>{});
    // Whichever way the question ended, and also when none was asked, no watch stays behind.
    EXPECT_TRUE(presenter->watches.empty());
  }
}

TEST_F(MenuActionsTest, OpeningAnOpenStoreBringsItForward) {
  const std::vector<std::tuple<const char*, std::optional<StoreItem::State>, std::string>> cases{
      {"open", StoreItem::State::open(), "front:steam"},
      {"ready", StoreItem::State::ready(), "openStore:steam"},
      {"needs attention", StoreItem::State::needsAttention("i"), "openStore:steam"},
      {"no row", std::nullopt, "openStore:steam"},
  };
  for (const auto& [name, state, call] : cases) {
    model.state.stores.clear();
    // GOG is open in every case, so the row has to be matched by store: taking just any open store
    // would bring the wrong one forward.
    model.state.stores.push_back(StoreItem{Store::gog, StoreItem::State::open()});
    if (state) model.state.stores.push_back(StoreItem{Store::steam, *state});
    model.calls.clear();
    actions()->openStore(Store::steam);
    EXPECT_EQ(model.calls, std::vector<std::string>{call}) << name;
  }
}

// ---- Removal.

TEST_F(MenuActionsTest, RemovalFollowsTheKindAndTheCheckBox) {
  using Removal = FakeModel::Removal;
  struct Case {
    const char* name;
    Kind kind;
    bool offersTrash;
    bool demo;
    // The button's index and whether the box was ticked. The tick is given even where no box is
    // offered, to show that it then has no effect.
    AlertAnswer answer;
    bool checkBoxShown;
    std::vector<Removal> removals;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases{
      {"store: its client uninstalls",
       Kind::ofStore(Store::steam),
       true,
       false,
       {0, false},
       false,
       {},
       {"openGameStore:g2"}},
      {"store in a demo model",
       Kind::ofStore(Store::steam),
       false,
       true,
       {0, false},
       false,
       {},
       {}},
      {"installed: always to the Trash",
       Kind::installed(),
       true,
       false,
       {0, false},
       false,
       {{"g2", true, false}},
       {}},
      {"reference, box ticked",
       Kind::reference(),
       true,
       false,
       {0, true},
       true,
       {{"g2", true, false}},
       {}},
      {"reference, box left off",
       Kind::reference(),
       true,
       false,
       {0, false},
       true,
       {{"g2", false, false}},
       {}},
      {"reference without the offer",
       Kind::reference(),
       false,
       false,
       {0, true},
       false,
       {{"g2", false, false}},
       {}},
      {"not installed",
       Kind::notInstalled(Store::steam),
       true,
       false,
       {0, false},
       false,
       {{"g2", false, true}},
       {}},
      {"store files",
       Kind::storeFiles(Store::steam),
       true,
       false,
       {0, false},
       false,
       {{"g2", false, false}},
       {}},
      {"cancelled", Kind::installed(), false, false, {1, false}, false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model.kind = c.kind;
    model.offersTrash = c.offersTrash;
    model.demo = c.demo;
    model.removals.clear();
    model.calls.clear();
    model.trashAsks = 0;
    presenter->shown.clear();
    // Makes actions() bind again, because `demo` is read when the model is bound and not at each
    // call.
    actions_ = nullptr;
    presenter->script.push_back([answer = c.answer](FakeAlert&) { return answer; });
    actions()->remove("g2", "Quiet Game");
    ASSERT_EQ(presenter->shown.size(), 1u);
    EXPECT_EQ(presenter->shown[0].checkBox.has_value(), c.checkBoxShown);
    EXPECT_EQ(presenter->shown[0].returnButton, 0u);
    // A reference with the offer passes the tick on: {0, true} trashes the folder, {0, false}
    // keeps it. Without the offer the same {0, true} keeps the folder. An installed game gets true
    // without any box.
    EXPECT_EQ(model.removals, c.removals);
    EXPECT_EQ(model.calls, c.calls);
    // The look at the disk is skipped for the kinds that leave the folder to a store or don't
    // touch it.
    const bool mayTrash =
        c.kind.value == Kind::Case::reference || c.kind.value == Kind::Case::installed;
    EXPECT_EQ(model.trashAsks, mayTrash ? 1 : 0)
        << "only a removal that may trash the folder looks at the disk first";
  }
}

// Asked while the game's folder isn't there, the question never says that the folder goes to
// the Trash with the saves inside: nothing does.
TEST_F(MenuActionsTest, TheRemovalQuestionWithTheFolderAbsentSaysNothingGoesToTheTrash) {
  const std::string name = Brand::name;
  const struct {
    const char* name;
    Kind kind;
    std::string message;
  } cases[] = {
      {"installed", Kind::installed(),
       "The game’s folder isn’t there, so nothing goes to the Trash. If the game has its own "
       "uninstaller, " +
           name + " runs it. Saves in Documents stay."},
      {"pointed to", Kind::reference(), "The game’s folder isn’t there, so no files change."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    model.kind = c.kind;
    // An absent folder can't be offered, so the two answers of the look agree: no offer, and the
    // folder is missing.
    model.offersTrash = false;
    model.folderAbsent = true;
    presenter->shown.clear();
    actions_ = nullptr;
    // Cancels, since only the question's words matter here.
    presenter->script.push_back(FakePresenter::press(1));
    actions()->remove("g2", "Quiet Game");
    ASSERT_EQ(presenter->shown.size(), 1u);
    EXPECT_EQ(presenter->shown[0].informative, c.message);
    EXPECT_FALSE(presenter->shown[0].checkBox);
  }
}

// The question waits on the main loop for the look at the disk: it comes once the look
// answered, after a question that shows the look goes on when it takes longer. That one
// cancels, and a look that answers after it was cancelled asks nothing.
TEST_F(MenuActionsTest, TheRemovalQuestionWaitsForItsLookAtTheDisk) {
  model.kind = Kind::reference();
  model.offersTrash = true;
  // The looks pile up unanswered from here on, and answerTheLook() completes the latest one.
  model.lookAnswers = false;
  const std::string looking = "Looking at “Quiet Game”’s files…";
  const auto answerTheLook = [this] {
    model.looks.back()({.offersFolderToTrash = true, .confirmed = {}});
  };

  // Runs inside the first removal's wait, so the removal called from here is nested in it. It must
  // return at once: a second look would be the latest one, and the first would stay unanswered.
  presenter->whileWaiting = [&] {
    EXPECT_TRUE(presenter->shown.empty()) << "asked before the look answered";
    actions()->remove("g2", "Quiet Game");
    EXPECT_EQ(model.trashAsks, 1) << "a second removal while the first waits looks no more";
    answerTheLook();
  };
  presenter->script.push_back(FakePresenter::press(0, true));
  actions()->remove("g2", "Quiet Game");
  ASSERT_EQ(presenter->shown.size(), 1u);
  EXPECT_EQ(presenter->shown[0].checkBox, RemovalQuestion::trashFolderTitle());
  EXPECT_EQ(model.removals, (std::vector<FakeModel::Removal>{{"g2", true, false}}));
  EXPECT_TRUE(presenter->waits.empty()) << "the progress's timer outlived the wait";

  // The look answers while its progress shows: the progress ends and the question follows.
  presenter->shown.clear();
  model.removals.clear();
  // Lets exactly the patience pass, which is enough for the progress to come due during the wait.
  presenter->whileWaiting = [this] { presenter->advance(MenuActions::lookingPatience); };
  presenter->script.push_back([&](FakeAlert&) {
    answerTheLook();
    presenter->drain();
    // This is the index of Cancel, yet the removal goes on: the look ended the progress first, so
    // its button no longer counts.
    return AlertAnswer{0, false};
  });
  // Answers the question that follows the progress, with Remove pressed and the box ticked.
  presenter->script.push_back(FakePresenter::press(0, true));
  actions()->remove("g2", "Quiet Game");
  ASSERT_EQ(presenter->shown.size(), 2u);
  EXPECT_EQ(presenter->shown[0].message, looking);
  EXPECT_EQ(presenter->shown[0].buttons,
            (std::vector<AlertQuestion::Button>{{"Cancel", Role::cancel}}));
  EXPECT_EQ(presenter->shown[1].checkBox, RemovalQuestion::trashFolderTitle());
  EXPECT_EQ(model.removals, (std::vector<FakeModel::Removal>{{"g2", true, false}}));

  // Cancelled while it looks: nothing is asked, then or when the look answers.
  presenter->shown.clear();
  model.removals.clear();
  // `whileWaiting` is still set, so the progress comes up again, and this time its Cancel is a
  // real answer.
  presenter->script.push_back(FakePresenter::press(0));
  actions()->remove("g2", "Quiet Game");
  ASSERT_EQ(presenter->shown.size(), 1u);
  // The callback outlives the removal that asked for it. Called now, it must neither open a
  // question nor remove anything.
  answerTheLook();
  EXPECT_EQ(presenter->shown.size(), 1u);
  EXPECT_TRUE(model.removals.empty());
}

TEST_F(MenuActionsTest, ARunningGameIsToldToQuitBeforeAnyRemovalQuestion) {
  model.kind = Kind::installed();
  // A starting game counts as running here too, so both states lead to the same notice.
  for (GameState state : {playing(), GameState::starting({})}) {
    model.setState("g2", state);
    model.removals.clear();
    presenter->shown.clear();
    // The first button would confirm a removal question. Here it is the notice's OK, so nothing
    // may be removed.
    presenter->script.push_back(FakePresenter::press(0));
    actions()->remove("g2", "Quiet Game");
    ASSERT_EQ(presenter->shown.size(), 1u);
    EXPECT_EQ(presenter->shown[0].message, "Couldn’t remove “Quiet Game”");
    EXPECT_EQ(presenter->shown[0].informative,
              "Quit Quiet Game first. It can’t be removed while it’s running.");
    EXPECT_EQ(presenter->shown[0].buttons.size(), 1u);
    EXPECT_TRUE(model.removals.empty());
  }
}

TEST_F(MenuActionsTest, AFailedRemovalSaysWhyWithoutPullingTheAppForward) {
  model.kind = Kind::installed();
  // The text of the exception becomes the notice's second line as it stands.
  model.removalError = std::make_exception_ptr(std::runtime_error("The folder is in use."));
  // Confirms the question. The notice that follows finds the script empty and is closed by the
  // default answer.
  presenter->script.push_back(FakePresenter::press(0));
  actions()->remove("g2", "Quiet Game");
  ASSERT_EQ(presenter->shown.size(), 2u);
  EXPECT_EQ(presenter->shown[1].message, "Couldn’t remove “Quiet Game”");
  EXPECT_EQ(presenter->shown[1].informative, "The folder is in use.");
  EXPECT_EQ(presenter->activations, 1) << "only the question itself activated the app";
}

TEST_F(MenuActionsTest, TheRemoveQuestionAsksTheKindForTheGamesStore) {
  std::optional<Store> asked;
  MenuModel bound = model.bind();
  // Replaces this one closure; the others still work on the fixture's model. Both removals are
  // cancelled by default, as the script is empty.
  bound.removalKind = [&asked](const std::string&, const std::optional<Store>& store) {
    asked = store;
    return Kind::reference();
  };
  auto own = MenuActions::make(bound, presenter);
  own->remove("g2", "Quiet Game");
  EXPECT_EQ(asked, std::optional<Store>(Store::steam));
  own->remove("unknown", "Gone");
  // The variable held Steam before this call, so an empty value also shows that the rule was asked
  // again. A game missing from the view has no store to pass on.
  EXPECT_EQ(asked, std::nullopt);
}

// ---- The live model's binding.

TEST(MenuModelOfTest, TheRemoveQuestionTakesTheLiveRuleForAGamesKindWhereOneIsSet) {
  // Declared first, so the temporary data folder is still there when the model is destroyed.
  testing::TempDataRoot root;
  auto main = std::make_shared<ManualMainQueue>();
  ModelSetup setup;
  setup.main = main;
  // Without polling, nothing changes the view while the test looks at it.
  setup.startPolling = false;
  auto app = AppModel::makeDemo(std::move(setup),
                                DemoRun::Scene{.id = "test", .live = false, .state = {}});
  MenuModel bound = MenuModel::of(app);
  // The scene's state is empty, so g1 is unknown and no store is named, which gives the kind for a
  // game that is merely pointed to.
  EXPECT_EQ(bound.removalKind("g1", std::nullopt), Kind::reference()) << "from the view";

  std::vector<std::string> asked;
  {
    // The replacement holds as long as `rule` lives, so the inner braces are what limit it. The
    // binding made above picks it up, which shows that the rule is looked up at each call.
    auto rule = RemovalQuestion::liveKind().override(
        std::make_shared<RemovalQuestion::LiveKind>([&asked](const std::string& id, AppModel&) {
          asked.push_back(id);
          return Kind::installed();
        }));
    EXPECT_EQ(bound.removalKind("g1", std::nullopt), Kind::installed());
    EXPECT_EQ(asked, std::vector<std::string>{"g1"});
  }
  // The scope's end brings back the view's answer.
  EXPECT_EQ(bound.removalKind("g1", std::nullopt), Kind::reference());
}

TEST(MenuModelOfTest, ADemoModelSendsTheLibraryWindowItsCommandsAndOpensNoStore) {
  testing::TempDataRoot root;
  auto main = std::make_shared<ManualMainQueue>();
  auto mailbox = std::make_shared<LibraryWindow>();
  ModelSetup setup;
  setup.main = main;
  setup.startPolling = false;
  // The model gets this mailbox as its way to the library window, so the test can read the command
  // that is left in it.
  setup.ports.libraryWindow = mailbox;
  auto app = AppModel::makeDemo(std::move(setup),
                                DemoRun::Scene{.id = "test", .live = false, .state = {}});
  MenuModel bound = MenuModel::of(app);

  bound.addGame();
  EXPECT_EQ(mailbox->pending(),
            std::optional<LibraryCommand>(LibraryCommand::of(LibraryCommand::Kind::addGame)));
  EXPECT_FALSE(bound.openGameStore) << "a demo model has no store client to open";
  // Empty until the callback runs, which tells "not answered" from any answer.
  std::optional<Removal::Asked> looked;
  bound.offersTrashFolder("any", [&](Removal::Asked asked) { looked = asked; });
  ASSERT_TRUE(looked) << "a demo model answers at once";
  EXPECT_TRUE(looked->offersFolderToTrash);
  EXPECT_TRUE(looked->confirmed.empty());
  std::optional<bool> heard;
  bound.stop("unknown", [&](bool answer) { heard = answer; });
  // Runs the queued work before the check, so an answer that comes through the main queue has
  // arrived.
  main->drain();
  EXPECT_EQ(heard, std::optional<bool>(true)) << "a stop that asked nothing did not close";

  // Once the model is gone the closures do nothing.
  app.reset();
  main->drain();
  EXPECT_TRUE(bound.currentView().games.empty());
  bound.addGame();
  bound.showGame("x");
}

TEST(MenuModelOfTest, ALiveModelOffersTheTrashFolderAsTheRemovalPlanDoes) {
  namespace fs = std::filesystem;
  testing::TempDataRoot root;
  auto facts = std::make_shared<Removal::HostFacts>();
  // Points the home folder at a path that isn't meant to exist, so the rule doesn't depend on the
  // machine that runs the test.
  facts->home = "/nonexistent-home";
  // Kept in a variable because the replaced facts last only as long as this object.
  auto useFacts = Removal::HostFacts::sharedHolder().override(facts);
  // Creates a file, and with it the folder, for just one of the two games below. The other has an
  // entry but no folder on disk.
  testing::writeFile(Paths::bottles() / "games/drive_c/Games/Here/here.exe", "MZ");
  const auto entry = [](std::string id, std::string folder) {
    return LibraryEntry{.id = GameID{std::move(id)},
                        .title = "Game",
                        .bottle = BottleID::games(),
                        .launch = LaunchMethod::direct(
                            {.exe = HostPath::inBottle("drive_c/Games/" + folder + "/g.exe")}),
                        .installDir = HostPath::inBottle("drive_c/Games/" + folder),
                        .inYourGames = true};
  };
  LibraryStore::shared()->update([&](LibraryFile& file) {
    file.entries = {entry("user:here", "Here"), entry("user:gone", "Gone")};
    // An old id that leads to the first game, so a menu that still holds it gets the same answer.
    file.aliases["user:old"] = "user:here";
  });
  LibraryStore::shared()->flush();

  struct Case {
    const char* id;
    bool offers;
  };
  // The old id is offered the folder through its alias. The game without a folder and the id
  // without an entry are not, and neither is an error.
  for (const Case& c : {Case{"user:here", true}, Case{"user:old", true}, Case{"user:gone", false},
                        Case{"user:unknown", false}}) {
    EXPECT_EQ(RemovalQuestion::offersTrashFolder(c.id), c.offers) << c.id;
  }
}

TEST(MenuActionsSharedTest, OneSetPerModelKeepsItsFirstPresenter) {
  testing::TempDataRoot root;
  auto main = std::make_shared<ManualMainQueue>();
  const auto demo = [&] {
    ModelSetup setup;
    setup.main = main;
    setup.startPolling = false;
    return AppModel::makeDemo(std::move(setup),
                              DemoRun::Scene{.id = "test", .live = false, .state = {}});
  };
  auto app = demo();
  auto first = std::make_shared<FakePresenter>();
  // The first call for this model makes the set with this presenter. The later calls get the same
  // set, and a presenter they bring is ignored.
  std::shared_ptr<MenuActions> tray = MenuActions::shared(app, first);
  std::shared_ptr<MenuActions> gameMenu =
      MenuActions::shared(app, std::make_shared<FakePresenter>());
  std::shared_ptr<MenuActions> covers = MenuActions::shared(app);
  ASSERT_TRUE(tray);
  EXPECT_EQ(tray, gameMenu);
  EXPECT_EQ(tray, covers);
  // The first presenter asks for all of them.
  first->script.push_back(FakePresenter::press(1));
  covers->quitStore(Store::steam);
  EXPECT_TRUE(first->shown.empty()) << "no running game: quit without asking";
  first->script.push_back(FakePresenter::press(1));
  covers->remove("any", "Any");
  EXPECT_EQ(first->shown.size(), 1u);

  // Another model gets its own set.
  auto other = demo();
  EXPECT_NE(MenuActions::shared(other, std::make_shared<FakePresenter>()), tray);
  EXPECT_EQ(MenuActions::shared(nullptr), nullptr);
}

// ---- The Qt question.

QPushButton* buttonTitled(QMessageBox& box, const QString& title) {
  // Matches the whole text, so a button whose title differs in any way counts as missing and gives
  // null.
  for (QAbstractButton* button : box.buttons()) {
    if (button->text() == title) return qobject_cast<QPushButton*>(button);
  }
  return nullptr;
}

TEST(QtAlertPresenterTest, TheSafeButtonIsTheDefaultAndTheWatchEndsTheQuestion) {
  testing::qtApp();
  auto fake = std::make_shared<FakePresenter>();
  // Qt questions, but the watch on the hand-moved timers of the fake.
  class Mixed final : public AlertPresenter {
   public:
    // Sends the questions to real Qt and the timers to the fake, so the test decides when the
    // watch ticks while a real box is open.
    explicit Mixed(std::shared_ptr<FakePresenter> timers) : timers_(std::move(timers)) {}
    std::shared_ptr<Alert> make(const AlertQuestion& q) override { return qt_.make(q); }
    void activateApplication() override {}
    void post(std::function<void()> work) override { qt_.post(std::move(work)); }
    std::unique_ptr<TimerHandle> every(std::chrono::milliseconds i,
                                       std::function<void()> t) override {
      return timers_->every(i, std::move(t));
    }
    std::unique_ptr<TimerHandle> after(std::chrono::milliseconds d,
                                       std::function<void()> f) override {
      return timers_->after(d, std::move(f));
    }

   private:
    QtAlertPresenter qt_;
    std::shared_ptr<FakePresenter> timers_;
  };
  FakeModel model;
  model.state.games = {game("g1", "Rock & Roll", playing())};
  auto actions = MenuActions::make(model.bind(), std::make_shared<Mixed>(fake));

  bool inspected = false;
  // The question blocks in its own event loop, so the checks are scheduled first and run from
  // inside that loop. The captures by reference hold, because forceStop() doesn't return before
  // the box has closed.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    inspected = true;
    EXPECT_EQ(box->text(), QString::fromUtf8("Force Rock & Roll to stop?"));
    // Plain text keeps a title with an ampersand or angle brackets from being read as markup.
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    QPushButton* force = buttonTitled(*box, "Force Stop");
    QPushButton* wait = buttonTitled(*box, "Keep Waiting");
    ASSERT_TRUE(force && wait);
    EXPECT_EQ(box->buttonRole(force), QMessageBox::DestructiveRole);
    // The default button answers Return and the escape button answers Esc, so neither key can
    // force the game to stop.
    EXPECT_EQ(box->defaultButton(), wait);
    EXPECT_EQ(box->escapeButton(), wait);
    EXPECT_EQ(box->checkBox(), nullptr);
    fake->tickWatches();
    EXPECT_TRUE(box->isVisible()) << "the game still runs";
    model.setState("g1", GameState::installed());
    // The game has ended by now, so this tick closes the box. No button is pressed, so this is
    // what lets forceStop() return.
    fake->tickWatches();
  });
  actions->forceStop("g1", "Rock & Roll");
  // The checks run in a timer's callback. Without this, a test whose callback never got to the box
  // could pass with nothing checked.
  EXPECT_TRUE(inspected);
  EXPECT_TRUE(model.calls.empty());
  EXPECT_TRUE(actions->forceStopAlerts().empty());
}

TEST(QtAlertPresenterTest, EveryQuestionWearsTheAppsLookRatherThanTheDesktopsWarning) {
  testing::qtApp();
  QtAlertPresenter presenter;
  struct Case {
    const char* what;
    AlertQuestion question;
    // The title of the button that is drawn in the warning colour. Empty where a question has
    // none, so that each of its buttons is expected in the normal colour.
    QString risky;
  };
  const std::vector<Case> cases{
      {"stop", MenuActions::stopQuestion("Doom"), {}},
      {"force stop", MenuActions::forceStopQuestion("Doom"), "Force Stop"},
      {"remove", MenuActions::removeQuestion("Doom", Kind::reference(), true), {}},
      {"removal failed", MenuActions::removalFailedQuestion("Doom", "The disk is full."), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::shared_ptr<Alert> alert = presenter.make(c.question);
    bool inspected = false;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      inspected = true;
      EXPECT_EQ(box->icon(), QMessageBox::NoIcon) << "the desktop's warning sign";
      EXPECT_FALSE(box->iconPixmap().isNull()) << "the app's mark";
      EXPECT_EQ(box->palette().color(QPalette::Window), qColor(Brand::raisedColor));
      EXPECT_EQ(box->palette().color(QPalette::WindowText), qColor(Brand::creamColor));
      for (QAbstractButton* button : box->buttons()) {
        const QColor text = button->palette().color(QPalette::ButtonText);
        EXPECT_EQ(text,
                  qColor(button->text() == c.risky ? Brand::garnetLitColor : Brand::creamColor))
            << button->text().toStdString();
      }
      testing::savePicture(*box, std::string("question-") + c.what);
      // Closes the box, as run() would otherwise wait for a press. Which button it is doesn't
      // matter here, since the answer is dropped.
      box->buttons().back()->click();
    });
    alert->run();
    EXPECT_TRUE(inspected);
  }
}

TEST(QtAlertPresenterTest, AnswersCarryTheButtonAndTheCheckBox) {
  testing::qtApp();
  QtAlertPresenter presenter;
  const std::vector<std::tuple<const char*, QString, bool, AlertAnswer>> cases{
      {"first, ticked", "Remove", true, {0, true}},
      {"cancel", "Cancel", false, {1, false}},
  };
  for (const auto& [name, press, tick, expected] : cases) {
    SCOPED_TRACE(name);
    std::shared_ptr<Alert> alert =
        presenter.make(MenuActions::removeQuestion("Doom", Kind::reference(), true));
    // The two values are copied under their own names, and the box is reached through Qt, because
    // the alert doesn't hand it out.
    QTimer::singleShot(0, [&, press = press, tick = tick] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      ASSERT_NE(box->checkBox(), nullptr);
      EXPECT_EQ(box->checkBox()->text(), "Also move the game folder to the Trash");
      EXPECT_FALSE(box->checkBox()->isChecked());
      // For a removal Return confirms, unlike the force stop question, while Esc still cancels.
      EXPECT_EQ(box->defaultButton(), buttonTitled(*box, "Remove"));
      EXPECT_EQ(box->escapeButton(), buttonTitled(*box, "Cancel"));
      // Has to come before the click, because the click ends the question and the answer carries
      // the state of the box.
      box->checkBox()->setChecked(tick);
      testing::savePicture(*box, "menu_actions_remove_question");
      buttonTitled(*box, press)->click();
    });
    // run() returns once the callback has clicked. Remove with a tick gives {0, true}; Cancel
    // without one gives {1, false}.
    EXPECT_EQ(alert->run(), expected);
  }
}

}  // namespace
}  // namespace ombrel
