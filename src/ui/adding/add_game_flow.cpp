/*
 * Drives the add-game sheet as a state machine: step holds the stage the player is at, and the
 * actions move it and notify the observers. Slow work goes through startJob, which hands it to a
 * worker and applies the outcome on the main queue if the flow still exists. The generation in
 * task_ tells a current answer from one left behind; searches_ does the same for Steam searches.
 * An installer goes from its name to running to the programs found, a folder from scanning to
 * programs to its name, and both end in addGame.
 */
#include "ui/adding/add_game_flow.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <fstream>
#include <limits>
#include <system_error>

#include "base/brand.h"
#include "base/error.h"
#include "base/unicode.h"
#include "core/localizer.h"
#include "core/paths.h"
#include "library/adding/game_copy.h"
#include "formats/pe_file.h"
#include "ui/adding/title_suggestion.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

std::string somethingWentWrong() {
  return localized("Something went wrong while adding the game.", "The add-game sheet");
}

std::string description(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const OmbrelError& failure) {
    return failure.what();
  } catch (const std::exception& failure) {
    return failure.what();
  } catch (...) {
    return somethingWentWrong();
  }
}

bool isCancellation(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const CancellationError&) {
    return true;
  } catch (...) {
    return false;
  }
}

// The name a refusal quotes: the file's, or the folder's without its trailing slash.
std::vector<std::string> shownName(const fs::path& url) {
  // “/games/Foo/” has no filename, so its parent “/games/Foo” is taken and Foo is quoted.
  fs::path shown = url.has_filename() ? url : url.parent_path();
  return {shown.filename().string()};
}

constexpr std::string_view refusalNote = "Why a chosen file or folder can't be added: its name";

// An .msi installer is a compound file: it starts with this signature.
bool isCompoundFile(const fs::path& url) {
  constexpr std::array<unsigned char, 8> magic{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::ifstream file(url, std::ios::binary);
  std::array<char, 8> head{};
  if (!file.read(head.data(), head.size())) return false;
  // The cast matters where char is signed: there the byte 0xD0 reads as -48 and would not equal
  // 208.
  return std::equal(magic.begin(), magic.end(), head.begin(),
                    [](unsigned char a, char b) { return a == static_cast<unsigned char>(b); });
}

bool isRegularFile(const fs::path& url) {
  std::error_code ignored;
  return fs::is_regular_file(url, ignored);
}

// Compares whole path parts after links and “..” are resolved, so /data/app2 isn't inside
// /data/app: the third part differs. The root counts as inside itself, and an empty root contains
// nothing.
bool isInside(const fs::path& child, const fs::path& root) {
  if (root.empty()) return false;
  std::error_code ignored;
  fs::path a = fs::weakly_canonical(child, ignored);
  fs::path b = fs::weakly_canonical(root, ignored);
  auto [end, _] = std::mismatch(b.begin(), b.end(), a.begin(), a.end());
  // A trailing empty part of the root (its slash) matches anything.
  return end == b.end() || (std::next(end) == b.end() && end->empty());
}

std::string nameMissing() { return localized("Type a name for the game.", "The add-game sheet"); }

// Declared ahead because folderRefusal calls it before its definition. The default for readable
// stands here alone, since C++ doesn't let the definition repeat it.
std::optional<std::string> refusalOf(
    const fs::path& url, const fs::path& dataRoot,
    const std::function<bool(const fs::path&)>& readable = {});

}  // namespace

// Shared ownership is required: without it weak_from_this yields an empty pointer in the jobs and
// callbacks, and their answers would be dropped.
std::shared_ptr<AddGameFlow> AddGameFlow::make(Step step, Environment environment) {
  return std::shared_ptr<AddGameFlow>(new AddGameFlow(std::move(step), std::move(environment)));
}

AddGameFlow::AddGameFlow(Step first, Environment environment)
    : step(std::move(first)), env_(std::move(environment)) {}

// Asks the running job to stop; its answer then finds no flow to lock and is dropped.
AddGameFlow::~AddGameFlow() {
  if (task_) task_->stop.request_stop();
}

void AddGameFlow::onChange(std::function<void()> observer) {
  observers_.push_back(std::move(observer));
}

void AddGameFlow::changed() {
  for (const auto& observer : observers_) observer();
}

// working is also set during a Steam search or a Steam add, so the step has to be checked too. A
// running installer counts as busy by its step alone, since runInstaller never sets working.
bool AddGameFlow::isBusy() const {
  if (step.kind == StepKind::installerRunning) return true;
  return working && (step.kind == StepKind::name || step.kind == StepKind::programs);
}

bool AddGameFlow::isCopying() const { return working && copy && step.kind == StepKind::name; }

std::string AddGameFlow::trimmedTitle() const { return Unicode::trimmedWhitespace(title); }

namespace {

// Whether the name already says .exe or .msi, so asking for one would read as a riddle.
bool namedAsInstaller(const fs::path& url) {
  const std::string extension = Unicode::lowercased(url.extension().string());
  return extension == ".exe" || extension == ".msi";
}

}  // namespace

// Goes by content: a PE file or a compound file passes whatever its name. It must also be a
// regular file, so a folder called Setup.exe, an installer to the drop rules, is refused here. The
// extension just picks the sentence.
std::optional<std::string> AddGameFlow::notAnInstaller(const fs::path& url) {
  if (isRegularFile(url) && (PEFile::fromFile(url) || isCompoundFile(url))) return std::nullopt;
  if (namedAsInstaller(url))
    return localized("“%@” isn’t a Windows program.", refusalNote, shownName(url));
  return localized("“%@” isn’t a Windows installer. Choose an .exe or .msi file.", refusalNote,
                   shownName(url));
}

std::optional<std::string> AddGameFlow::installerRefusal(const fs::path& url) const {
  if (!env_.installer) return notAnInstaller(url);
  if (env_.installer(url)) return std::nullopt;
  if (namedAsInstaller(url))
    return localized("“%@” isn’t a Windows installer.", refusalNote, shownName(url));
  return localized("“%@” isn’t a Windows installer. Choose an .exe or .msi file.", refusalNote,
                   shownName(url));
}

std::optional<std::string> AddGameFlow::notAProgram(const fs::path& url) {
  if (isRegularFile(url) && PEFile::fromFile(url)) return std::nullopt;
  return localized("“%@” isn’t a Windows program. Choose the game’s .exe file.", refusalNote,
                   shownName(url));
}

std::optional<std::string> AddGameFlow::folderRefusal(const fs::path& url) const {
  return refusalOf(url, env_.dataRoot, env_.readable);
}

namespace {

std::optional<std::string> refusalOf(const fs::path& url, const fs::path& dataRoot,
                                     const std::function<bool(const fs::path&)>& readable) {
  if (isInside(url, dataRoot))
    return localized("“%@” is inside %@’s own data folder. Choose a game folder outside it.",
                     "Why a folder can't be added: its name, then the app's name",
                     {shownName(url).front(), std::string(Brand::name)});
  bool canRead = true;
  if (readable) {
    canRead = readable(url);
  } else {
    std::error_code error;
    // Opening the listing is the read test; with the error_code it reports a failure instead of
    // throwing.
    fs::directory_iterator listing(url, error);  // by-path: a folder the player chose
    canRead = !error;
  }
  if (!canRead)
    return localized("%@ can’t read the folder “%@”.",
                     "Why a folder can't be added: the app's name, then the folder's",
                     {std::string(Brand::name), shownName(url).front()});
  return std::nullopt;
}

}  // namespace

// Hands work to env_.spawn and posts its outcome to the main queue. The wrapper holds a weak
// pointer, so a running job doesn't keep the flow alive. apply gets either a value or an error,
// and it is called even for a job left behind, with current false, so each apply decides what a
// late answer may still do. Observers are notified after every apply.
template <class T>
void AddGameFlow::startJob(
    std::function<T(std::stop_token)> work,
    std::function<void(AddGameFlow&, std::optional<T>, std::exception_ptr, bool current)> apply,
    bool cancelBefore) {
  if (cancelBefore && task_) task_->stop.request_stop();
  // With jobs 4 and then 5 started, task_ holds 5; when 4 answers, its generation no longer
  // matches and it comes in as not current. That holds even if cancelBefore is false and 4 was
  // never asked to stop.
  Job job{std::stop_source{}, ++generation_};
  task_ = job;
  std::weak_ptr<AddGameFlow> weak = weak_from_this();
  MainQueue* main = env_.main;
  auto run = [work = std::move(work), apply = std::move(apply), weak, main,
              stop = job.stop, generation = job.generation](std::stop_token worker) mutable {
    // Quitting stops the worker; the job then stops as if the player had cancelled it.
    std::stop_callback forward(worker, [stop]() mutable { stop.request_stop(); });
    std::optional<T> value;
    std::exception_ptr error;
    try {
      value = work(stop.get_token());
    } catch (...) {
      error = std::current_exception();
    }
    main->post([apply = std::move(apply), weak, stop, generation, value = std::move(value),
                error]() mutable {
      auto flow = weak.lock();
      if (!flow) return;
      bool current = !stop.stop_requested() && flow->task_ && flow->task_->generation == generation;
      // Cleared before apply, so a job started from there keeps its own entry; the entry of a
      // newer job is left alone.
      if (flow->task_ && flow->task_->generation == generation) flow->task_.reset();
      apply(*flow, std::move(value), error, current);
      flow->changed();
    });
  };
  env_.spawn(std::move(run));
}

// Leaves a pending job or search behind: the job is asked to stop and forgotten, and raising
// searches_ makes a late Steam answer mismatch. useInstaller, useFolder and lookInFolder call this
// before they set the new source, so old results can't land on it as current.
void AddGameFlow::stopWork() {
  if (task_) task_->stop.request_stop();
  task_.reset();
  ++searches_;
  working = false;
}

// Loads the candidates that bringOver later picks from. An installer or folder returns early, as
// its own method notifies the observers. A given name fills the title and the search term, and
// stays in named for a source chosen later.
void AddGameFlow::start(const AddGameStart& start, const AddGameActions& actions) {
  if (actions.service) candidates = actions.service->importCandidates();
  if (auto* given = std::get_if<AddGameStart::Named>(&start.value)) {
    named = given->title;
    title = given->title;
    searchTerm = given->title;
  } else if (auto* installer = std::get_if<AddGameStart::Installer>(&start.value)) {
    useInstaller(installer->url);
    return;
  } else if (auto* folder = std::get_if<AddGameStart::Folder>(&start.value)) {
    useFolder(folder->url, actions);
    return;
  }
  changed();
}

void AddGameFlow::useInstaller(const fs::path& url) {
  // A refused file changes only the message: source, step and a running job stay as they were.
  if (auto refusal = installerRefusal(url)) {
    message = refusal;
    changed();
    return;
  }
  stopWork();
  source = Source{Source::Kind::installer, url};
  title = named ? *named : TitleSuggestion::suggestedTitle(url);
  // A name given at the start counts as edited, so the product name found later can't overwrite
  // it.
  titleEdited = named.has_value();
  message.reset();
  step = Step{StepKind::installerName};
  Source asked = *source;
  // The step opens at once with a title made from the path; the product name is read in the
  // background and may replace it. The outer optional is empty when that read threw, the inner one
  // is productName's own answer.
  startJob<std::optional<std::string>>(
      [url](std::stop_token) { return TitleSuggestion::productName(url); },
      [asked](AddGameFlow& flow, std::optional<std::optional<std::string>> name, std::exception_ptr,
              bool) {
        // A later installer or folder has its own title by now.
        if (flow.titleEdited || flow.source != asked || !name) return;
        if (auto better = TitleSuggestion::titleFromProductName(*name)) flow.title = *better;
      },
      true);
  changed();
}

void AddGameFlow::useFolder(const fs::path& url, const AddGameActions& actions) {
  if (auto refusal = folderRefusal(url)) {
    message = refusal;
    changed();
    return;
  }
  stopWork();
  source = Source{Source::Kind::folder, url};
  fs::path marked = url.has_filename() ? url / "" : url;
  title = named ? *named : TitleSuggestion::suggestedTitle(marked);
  titleEdited = named.has_value();
  message.reset();
  step = Step{StepKind::scanning};
  auto service = actions.service;
  startJob<std::vector<ProgramCandidate>>(
      [service, url](std::stop_token stop) { return service->programs(url, stop); },
      [](AddGameFlow& flow, std::optional<std::vector<ProgramCandidate>> found,
         std::exception_ptr error, bool current) {
        if (!current) return;
        if (!error) {
          flow.showPrograms(std::move(*found));
        } else if (!isCancellation(error)) {
          flow.message = description(error);
          flow.step = Step{StepKind::chooser};
        }
      },
      true);
  changed();
}

// Preselects the first program that isn't hidden, or the very first when all are: of hidden,
// shown, shown it takes the second. An empty list leaves chosen unset and leads to nothingFound.
void AddGameFlow::showPrograms(std::vector<ProgramCandidate> list) {
  programs = std::move(list);
  showAllPrograms = false;
  chosen.reset();
  auto visible = std::find_if(programs.begin(), programs.end(),
                              [](const ProgramCandidate& program) { return !program.hidden; });
  if (visible != programs.end()) {
    chosen = visible->url;
  } else if (!programs.empty()) {
    chosen = programs.front().url;
  }
  step = Step{programs.empty() ? StepKind::nothingFound : StepKind::programs};
}

void AddGameFlow::runInstaller(const AddGameActions& actions) {
  if (!source || source->kind != Source::Kind::installer) return;
  std::string name = trimmedTitle();
  if (name.empty()) {
    message = nameMissing();
    changed();
    return;
  }
  // The product-name job may still be running. It is stopped here, hence the false for
  // cancelBefore below. A name that still arrives can change the title, but the run keeps the name
  // it captured.
  if (task_) task_->stop.request_stop();
  task_.reset();
  message.reset();
  startedAt = env_.now ? env_.now()
                       : std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
  step = Step{StepKind::installerRunning};
  auto service = actions.service;
  fs::path installer = source->url;
  startJob<std::vector<ProgramCandidate>>(
      [service, installer, name](std::stop_token stop) {
        return service->runInstaller(installer, name, stop);
      },
      [](AddGameFlow& flow, std::optional<std::vector<ProgramCandidate>> found,
         std::exception_ptr error, bool current) {
        // An answer the player already left behind changes nothing.
        if (!current) return;
        if (!error) {
          flow.showPrograms(std::move(*found));
          return;
        }
        if (!isCancellation(error)) flow.message = description(error);
        flow.step = Step{StepKind::installerName};
      },
      false);
  changed();
}

void AddGameFlow::pickProgram(const fs::path& url) {
  if (auto refusal = notAProgram(url)) {
    message = refusal;
    changed();
    return;
  }
  std::error_code error;
  auto bytes = fs::file_size(url, error);
  std::int64_t size = error ? 0 : static_cast<std::int64_t>(bytes);
  // Removes an entry for the same path first, so a program the scan already found moves to the
  // front instead of being listed twice.
  std::erase_if(programs, [&](const ProgramCandidate& program) { return program.url == url; });
  programs.insert(programs.begin(), ProgramCandidate{url, size,
                                                     std::numeric_limits<std::int64_t>::max(),
                                                     std::nullopt, false});
  chosen = url;
  message.reset();
  step = Step{StepKind::programs};
  changed();
}

// A folder still needs its name step; an installer was named before it ran, so it goes straight to
// addGame.
void AddGameFlow::continueWithProgram(const AddGameActions& actions) {
  if (!source || !chosen) return;
  if (source->kind == Source::Kind::folder) {
    readOnly = env_.writable ? !env_.writable(source->url)
                             : ::access(source->url.c_str(), W_OK) != 0;
    copyShares = env_.canShare ? env_.canShare(source->url)
                               : AddGame::canClone(source->url, Paths::bottle(BottleID::games()));
    copy = false;
    step = Step{StepKind::name};
    changed();
    return;
  }
  addGame(actions);
}

void AddGameFlow::addGame(const AddGameActions& actions) {
  if (!source || !chosen) return;
  std::string name = trimmedTitle();
  if (name.empty()) {
    message = nameMissing();
    changed();
    return;
  }
  if (working) return;
  fs::path program = *chosen;
  // After an installer the game folder is the one holding the chosen program, and copy is ignored;
  // it applies to a chosen folder alone.
  fs::path folder = source->kind == Source::Kind::folder ? source->url : program.parent_path();
  bool copying = source->kind == Source::Kind::folder && copy;
  working = true;
  message.reset();
  auto service = actions.service;
  startJob<std::string>(
      [service, name, program, folder, copying](std::stop_token stop) {
        return service->addGame(name, program, folder, copying, stop);
      },
      [name, actions](AddGameFlow& flow, std::optional<std::string> gameID,
                      std::exception_ptr error, bool) {
        // The current flag is ignored: a game that was added is shown as added even if a stop came
        // too late, and working must come down either way.
        flow.working = false;
        if (!error) {
          flow.title = name;
          flow.step = Step{StepKind::done, *gameID};
          // The home shows the game just added, as after a Steam add.
          if (actions.select) actions.select(*gameID);
          flow.matchCover(*gameID, actions);
        } else if (!isCancellation(error)) {
          flow.message = description(error);
        }
      },
      false);
  changed();
}

// Searches by title, which addGame has just set to the trimmed name. The answer counts only while
// the flow is still at done for this same game, and the first match is the one offered.
void AddGameFlow::matchCover(const std::string& gameID, const AddGameActions& actions) {
  if (!actions.coverMatches) return;
  std::weak_ptr<AddGameFlow> weak = weak_from_this();
  actions.coverMatches(title, [weak, gameID](std::optional<std::vector<TitleMatch>> matches,
                                             std::exception_ptr) {
    auto flow = weak.lock();
    if (!flow || flow->step != Step{StepKind::done, gameID}) return;
    flow->coverMatch.reset();
    if (matches && !matches->empty()) flow->coverMatch = matches->front();
    flow->changed();
  });
}

void AddGameFlow::useCover(const TitleMatch& match, const std::string& gameID,
                           const AddGameActions& actions) {
  if (actions.useCover) actions.useCover(match.appID, gameID);
  coverUsed = true;
  changed();
}

// Falls through to the general sentence when there is no error, when its text is blank, or when it
// isn't a std::exception.
std::string AddGameFlow::steamSearchFailureText(const std::exception_ptr& error) {
  if (error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& failure) {
      std::string said = failure.what();
      if (!Unicode::trimmedWhitespace(said).empty()) return said;
    } catch (...) {
    }
  }
  return localized("Couldn’t reach Steam. Check your connection and try again.",
                   "A Steam search in the add-game sheet failed");
}

void AddGameFlow::searchSteam(const AddGameActions& actions) {
  std::string term = Unicode::trimmedWhitespace(searchTerm);
  if (!actions.findSteamGames || term.empty()) return;
  // A newer search or leaving the step drops the answer of the one before.
  stopWork();
  // Gives each search its own number: with searches_ at 4, stopWork makes it 5 and this search is
  // 6. The next search becomes 8, so an answer to 6 no longer matches and is dropped.
  std::uint64_t asked = ++searches_;
  working = true;
  message.reset();
  searchFailure.reset();
  std::weak_ptr<AddGameFlow> weak = weak_from_this();
  changed();
  actions.findSteamGames(term, [weak, asked](std::optional<std::vector<SteamGameResult>> found,
                                             std::exception_ptr error) {
    auto flow = weak.lock();
    if (!flow || flow->searches_ != asked) return;
    flow->working = false;
    if (found && !error) {
      flow->searchFailure.reset();
      flow->results = std::move(*found);
      flow->steamPick.reset();
      if (!flow->results->empty()) flow->steamPick = flow->results->front().appID;
    } else {
      flow->results = std::vector<SteamGameResult>{};
      flow->steamPick.reset();
      if (isCancellation(error)) {
        flow->searchFailure.reset();
      } else {
        flow->searchFailure = steamSearchFailureText(error);
      }
    }
    flow->changed();
  });
}

// Runs one add at a time. The callback holds its own copies of select and done, so they run after
// a success even when the flow is gone; the flow's own fields are touched only if it can be
// locked.
void AddGameFlow::addSteamGame(const AddGameActions& actions, std::function<void()> done) {
  if (!steamPick || working || !actions.addSteamGame) return;
  working = true;
  message.reset();
  std::weak_ptr<AddGameFlow> weak = weak_from_this();
  auto select = actions.select;
  changed();
  actions.addSteamGame(*steamPick, [weak, select, done](std::optional<std::string> gameID,
                                                        std::exception_ptr error) {
    auto flow = weak.lock();
    if (flow) flow->working = false;
    if (gameID && !error) {
      if (select) select(*gameID);
      if (done) done();
    } else if (flow && !isCancellation(error)) {
      flow->message = description(error);
    }
    if (flow) flow->changed();
  });
}

void AddGameFlow::bringOver(const std::string& app) {
  selected.clear();
  for (const auto& candidate : candidates)
    if (candidate.app == app) selected.insert(candidate.id);
  message.reset();
  step = Step{StepKind::bringOver, app};
  changed();
}

std::string AddGameFlow::ChosenFolder::folderName() const {
  fs::path named = url.has_filename() ? url : url.parent_path();
  std::string name = named.filename().string();
  // Strips “.app” in any letter case: Foo.app has 7 characters and keeps 3. A name that is just
  // “.app” stays, as cutting it would leave nothing.
  if (name.size() > 4 && Unicode::equalIgnoringCase(name.substr(name.size() - 4), ".app"))
    name.resize(name.size() - 4);
  return name;
}

std::string AddGameFlow::ChosenFolder::appName() const { return app ? *app : folderName(); }

bool AddGameFlow::ChosenFolder::fromHeroic() const { return ImportFolderHint::isHeroic(app, url); }

void AddGameFlow::chooseGamesFolder(std::optional<ImportFolderHint> hint) {
  folderHint = std::move(hint);
  picking = Picking::gamesFolder;
}

void AddGameFlow::lookInFolder(const fs::path& url, const AddGameActions& actions) {
  stopWork();
  std::optional<std::string> app;
  if (folderHint) app = folderHint->app;
  chosenFolder = ChosenFolder{url, app, {}, false, std::nullopt};
  selected.clear();
  message.reset();
  step = Step{StepKind::lookingInFolder};
  auto service = actions.service;
  // The refusal is worked out off the main thread: listing a slow folder must not stall it.
  fs::path dataRoot = env_.dataRoot;
  auto readable = env_.readable;
  startJob<ImportFolderItems>(
      [service, url, app, dataRoot, readable](std::stop_token stop) {
        // Thrown rather than returned, so a refusal takes the same path as a failed look: its text
        // ends up in the chosen folder's refusal on the nothingInFolder step.
        if (auto refusal = refusalOf(url, dataRoot, readable)) throw OmbrelError(*refusal);
        if (!service) throw OmbrelError(somethingWentWrong());
        return service->lookInFolder(url, app, stop);
      },
      [](AddGameFlow& flow, std::optional<ImportFolderItems> found, std::exception_ptr error,
         bool current) {
        if (!current || !flow.chosenFolder) return;
        if (!error) {
          flow.chosenFolder->games = std::move(found->games);
          flow.chosenFolder->partial = found->partial;
          for (const auto& game : flow.chosenFolder->games)
            if (!game.inOmbrel) flow.selected.insert(game.id);
          flow.step = Step{flow.chosenFolder->games.empty() ? StepKind::nothingInFolder
                                                            : StepKind::bringOverFolder};
        } else if (!isCancellation(error)) {
          flow.chosenFolder->refusal = description(error);
          flow.step = Step{StepKind::nothingInFolder};
        }
      },
      true);
  changed();
}

void AddGameFlow::back() {
  // An add in flight finishes on its own step; going back now could add the game twice.
  if (isBusy() && step.kind != StepKind::installerRunning) return;
  // This also leaves a running installer's job behind: its answer arrives as not current and
  // changes nothing.
  stopWork();
  message.reset();
  // The name step came from the program list, so it returns there; other steps go to the chooser.
  step = Step{step.kind == StepKind::name ? StepKind::programs : StepKind::chooser};
  changed();
}

// Stops what stopWork stops, but leaves working as it is; the step stays and no observer is told.
void AddGameFlow::cancel() {
  if (task_) task_->stop.request_stop();
  task_.reset();
  ++searches_;
}

void AddGameFlow::editTitle(std::string text) {
  // The name field shows what was typed already; redrawing it would lose the caret.
  title = std::move(text);
  // From here on a product name that arrives late is ignored.
  titleEdited = true;
}

}  // namespace ombrel
