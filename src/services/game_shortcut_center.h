// The game shortcuts of the running app: which games have one, making and removing them for
// the interface and for games that leave the library, and keeping them current while titles,
// covers or the install key change. File work runs on one background queue, one job after
// the other, so a write and a removal never meet halfway; state lives on the main thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "base/main_queue.h"
#include "core/game_item.h"
#include "model/ports/game_shortcuts.h"
#include "model/ports/shortcut_picture.h"
#include "services/desktop_shortcuts.h"
#include "services/game_shortcut_key.h"

namespace ombrel {

class AppModel;
class SerialQueue;
struct ViewState;

class GameShortcutCenter final : public GameShortcuts,
                                 public std::enable_shared_from_this<GameShortcutCenter> {
 public:
  // What a game's shortcut is made from.
  struct Facts {
    std::string title;
    GameItem::Art art;
    bool inLibrary = false;
    bool operator==(const Facts&) const = default;
  };

  struct Setup {
    // None in a run over another data root or a demo scene: every operation does nothing.
    std::optional<DesktopShortcuts> store;
    GameShortcutKey key;
    std::shared_ptr<MainQueue> main;
    // Runs file work off the main thread, in the order given; empty: a queue of the
    // center's own.
    std::function<void(std::function<void()>)> background;
    std::shared_ptr<const ShortcutPicture> picture;
    // Shows a folder in the file manager; empty: the host's.
    std::function<void(const std::filesystem::path&)> showFolder;
    // While a demo scene runs: the games that have a shortcut, fixed. Such a center offers
    // shortcuts and never reads, writes or removes anything.
    std::optional<std::set<std::string>> demoIDs;
  };

  // What the center needs of the model.
  struct Host {
    std::function<std::shared_ptr<const ViewState>()> view;
    // Posts the issue of a shortcut that couldn't be written.
    std::function<void(const std::string& title, const std::string& gameID)> writeFailed;
    // Posts the issue of a shortcut the Trash refused, which stays where it was.
    std::function<void(const std::string& title, const std::string& gameID)> removeFailed;
    // Opens a folder through the app's route to the file manager, which waits for its answer
    // off the main thread and says where the folder is when nothing opened.
    std::function<void(const std::filesystem::path&)> showFolder;
    // Calls on the main thread once the time has passed.
    std::function<void(std::chrono::milliseconds, std::function<void()>)> after;
    bool demo = false;
  };

  static std::shared_ptr<GameShortcutCenter> make(Setup setup);
  ~GameShortcutCenter() override;

  // Follows the model: its rows, its issues and, 2 seconds after its shortcut facts last
  // changed, a refresh. Reads the folder once.
  void attach(const std::shared_ptr<AppModel>& model);
  void attach(Host host);
  // The model's view may have changed.
  void viewChanged();
  // The app became active: the player may have removed a shortcut by hand.
  void activated();

  bool isAvailable() const override;
  std::set<std::string> gameIDs() const override { return gameIDs_; }
  void add(const std::string& gameID) override;
  void remove(const std::string& gameID) override;
  void removeShortcuts(const std::set<std::string>& gameIDs) override;
  void removeAll() override;
  void openFolder() override;

  // Reads the folder and publishes its games; a reload overtaken by a newer one is dropped.
  void reload();
  // Rewrites the shortcuts of library games whose command, name or picture is out of date;
  // dropped while one runs.
  void refresh();

  static std::map<std::string, Facts> facts(const ViewState& view);

  static constexpr std::chrono::milliseconds debounce{2000};

 private:
  explicit GameShortcutCenter(Setup setup);
  bool live() const { return setup_.store && !host_.demo && !setup_.demoIDs; }
  void runInBackground(std::function<void()> work);
  void write(const GameItem& row, std::function<void()> then);
  void removeIDs(const std::set<std::string>& gameIDs, bool leftLibrary);

  Setup setup_;
  Host host_;
  std::unique_ptr<SerialQueue> queue_;
  // Main thread only, as is everything below.
  std::set<std::string> gameIDs_;
  std::uint64_t reads_ = 0;
  bool refreshing_ = false;
  std::optional<std::map<std::string, Facts>> lastFacts_;
  std::uint64_t factsChanges_ = 0;
};

}  // namespace ombrel
