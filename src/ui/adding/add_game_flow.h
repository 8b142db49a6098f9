// The add-game sheet's state machine: which step shows, what the player chose so far, and the
// background jobs that run installers, scan folders and add games. Plain C++: the sheet's
// widgets observe it and call its operations; every answer comes back on the main thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "base/main_queue.h"
#include "library/adding/add_game_rows.h"
#include "library/adding/wine_prefix_finder.h"
#include "model/add_game_hooks.h"
#include "ui/library/add_game_start.h"

namespace ombrel {

class AddGameFlow : public std::enable_shared_from_this<AddGameFlow> {
 public:
  enum class StepKind {
    chooser,
    steamSetup,
    steamFind,
    installerName,
    installerRunning,
    scanning,
    programs,
    nothingFound,
    name,
    lookingInFolder,
    bringOverFolder,
    nothingInFolder,
    bringOver,
    done,
    gameSettings,
  };
  struct Step {
    StepKind kind = StepKind::chooser;
    // The app's name for bringOver, the game id for done and gameSettings.
    std::string value{};
    bool operator==(const Step&) const = default;
  };
  struct Source {
    enum class Kind { installer, folder };
    Kind kind = Kind::installer;
    std::filesystem::path url{};
    bool operator==(const Source&) const = default;
  };
  enum class Picking { installer, folder, program, gamesFolder };
  // A folder the player pointed at to bring games over from, and what the look found there.
  struct ChosenFolder {
    std::filesystem::path url{};
    // The app of the hint the folder panel opened with.
    std::optional<std::string> app{};
    std::vector<ImportCandidateItem> games{};
    bool partial = false;
    std::optional<std::string> refusal{};

    // The app, else the folder's own name less a final ".app".
    std::string appName() const;
    std::string folderName() const;
    bool fromHeroic() const;
    bool operator==(const ChosenFolder&) const = default;
  };

  // Runs work off the main thread with the worker's own stop (the app's model stops its
  // workers when it goes); tests run it when they choose.
  using Spawn = std::function<void(std::function<void(std::stop_token)> work)>;

  struct Environment {
    MainQueue* main = nullptr;
    Spawn spawn;
    // The app's own data folder: a game folder can't be inside it.
    std::filesystem::path dataRoot{};
    // Whether the user can write to the folder; the file system's answer when empty.
    std::function<bool(const std::filesystem::path&)> writable{};
    // Whether a folder to bring games from can be read; the file system's answer when empty.
    std::function<bool(const std::filesystem::path&)> readable{};
    // Whether a copy of the folder into the games bottle shares its data (both on one volume
    // that makes reflinks); the file system's answer when empty.
    std::function<bool(const std::filesystem::path&)> canShare{};
    // Whether a file is a Windows installer; the file's own first bytes when empty.
    std::function<bool(const std::filesystem::path&)> installer{};
    // The current time; the system clock when empty.
    std::function<std::int64_t()> now{};
  };

  static std::shared_ptr<AddGameFlow> make(Step step, Environment environment);
  ~AddGameFlow();

  // Observers, called on the main thread after any change.
  void onChange(std::function<void()> observer);

  // Published state.
  Step step;
  std::optional<Source> source;
  std::optional<Picking> picking;
  std::string title;
  bool titleEdited = false;
  std::vector<ProgramCandidate> programs;
  std::optional<std::filesystem::path> chosen;
  bool showAllPrograms = false;
  bool copy = false;
  bool readOnly = false;
  // A copy of the chosen folder would share its data rather than take its size again.
  bool copyShares = false;
  std::vector<ImportCandidateItem> candidates;
  std::set<std::string> selected;
  std::optional<std::int64_t> startedAt;
  bool working = false;
  std::optional<std::string> message;
  std::optional<TitleMatch> coverMatch;
  bool coverUsed = false;
  std::string searchTerm;
  std::optional<std::string> named;
  // The Steam search's answer (none before a search and while one is pending), why it
  // failed, and the result the player picked.
  std::optional<std::vector<SteamGameResult>> results;
  std::optional<std::string> searchFailure;
  std::optional<std::int64_t> steamPick;
  std::optional<ChosenFolder> chosenFolder;
  // The hint of the last games-folder panel; a look takes its app.
  std::optional<ImportFolderHint> folderHint;

  bool isBusy() const;
  bool isCopying() const;
  std::string trimmedTitle() const;
  bool hasJob() const { return task_.has_value(); }

  void start(const AddGameStart& start, const AddGameActions& actions);
  void useInstaller(const std::filesystem::path& url);
  void useFolder(const std::filesystem::path& url, const AddGameActions& actions);
  void runInstaller(const AddGameActions& actions);
  void pickProgram(const std::filesystem::path& url);
  void continueWithProgram(const AddGameActions& actions);
  void addGame(const AddGameActions& actions);
  // Searches Steam for the trimmed search term; nothing for a blank one.
  void searchSteam(const AddGameActions& actions);
  // Adds the picked Steam game, selects it and then calls `done`, also when the sheet has
  // gone by then.
  void addSteamGame(const AddGameActions& actions, std::function<void()> done);
  static std::string steamSearchFailureText(const std::exception_ptr& error);
  // Remembers the hint and asks for the games-folder panel.
  void chooseGamesFolder(std::optional<ImportFolderHint> hint);
  // Looks in the folder for games to bring over.
  void lookInFolder(const std::filesystem::path& url, const AddGameActions& actions);
  // Ticks every game of that application for bringing over.
  void bringOver(const std::string& app);
  void useCover(const TitleMatch& match, const std::string& gameID, const AddGameActions& actions);
  void back();
  void cancel();
  // The player typed in a name field; observers aren't told.
  void editTitle(std::string text);

  // Bad input, in the player's words: none when the file can be used as asked.
  static std::optional<std::string> notAnInstaller(const std::filesystem::path& url);
  static std::optional<std::string> notAProgram(const std::filesystem::path& url);

 private:
  AddGameFlow(Step step, Environment environment);

  struct Job {
    std::stop_source stop;
    std::uint64_t generation = 0;
  };
  // Starts `work` off the main thread under a new job held in task_; its answer is applied on
  // the main thread through `apply` only while the flow exists.
  template <class T>
  void startJob(std::function<T(std::stop_token)> work,
                std::function<void(AddGameFlow&, std::optional<T>, std::exception_ptr, bool current)>
                    apply,
                bool cancelBefore);
  void stopWork();
  void showPrograms(std::vector<ProgramCandidate> list);
  void matchCover(const std::string& gameID, const AddGameActions& actions);
  std::optional<std::string> folderRefusal(const std::filesystem::path& url) const;
  std::optional<std::string> installerRefusal(const std::filesystem::path& url) const;
  void changed();

  Environment env_;
  std::optional<Job> task_;
  std::uint64_t generation_ = 0;
  std::uint64_t searches_ = 0;
  std::vector<std::function<void()>> observers_;
};

}  // namespace ombrel
