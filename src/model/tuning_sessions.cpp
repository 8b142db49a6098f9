// Tuning sessions: arming a game, beginning its session when it starts, dropping a session
// whose start came to nothing, writing the folder when the game exits, and discarding live
// sessions at quit.
#include "model/tuning_sessions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>

#include "base/data_folders.h"
#include "base/json_store.h"
#include "base/log.h"
#include "base/own_folders.h"
#include "base/paths.h"
#include "core/paths.h"
#include "engine/engine_features.h"
#include "graphics/shader_cache.h"
#include "launch/session_plan.h"
#include "model/app_model.h"
#include "model/run_settings_summary.h"
#include "model/view/game_settings_snapshot.h"
#include "model/windows_files.h"
#include "platform/atomic_write.h"
#include "platform/own_file.h"
#include "platform/own_folder.h"

namespace ombrel {

namespace fs = std::filesystem;

namespace TuningSession {

fs::path rawRoot() { return Paths::logs() / "tuning"; }
fs::path root() { return Paths::dataRoot() / "Tuning sessions"; }

// The result holds nothing but a-z, 0-9 and "-", so it is a single path component whatever the id
// contains: "a/../b" becomes "a----b". Different ids can therefore share a slug.
std::string slug(std::string_view gameID) {
  if (gameID.empty()) return "game";
  std::string text;
  for (std::size_t i = 0; i < gameID.size();) {
    const unsigned char byte = static_cast<unsigned char>(gameID[i]);
    // One "-" for each character beyond ASCII, however many bytes it takes.
    std::size_t length = 1;
    // The lead byte alone tells how long a UTF-8 character is. In "Éa 7" the first byte, 0xC3,
    // gives 2, so both bytes of the letter become one "-" and the result is "-a-7".
    if (byte >= 0xF0)
      length = 4;
    else if (byte >= 0xE0)
      length = 3;
    else if (byte >= 0xC0)
      length = 2;
    const char lower = (byte >= 'A' && byte <= 'Z') ? static_cast<char>(byte - 'A' + 'a')
                                                    : static_cast<char>(byte);
    const bool kept =
        length == 1 && ((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9'));
    text += kept ? lower : '-';
    // An id cut off inside a character has fewer bytes left than its lead byte announces; taking
    // the smaller number keeps the index from passing the end.
    i += std::min(length, gameID.size() - i);
  }
  return text;
}

// The stamp counts whole seconds, so two starts of one game within the same second name the same
// folder. StandInWriter gives the finished session's folder this same name under another root.
fs::path rawFolder(std::string_view gameID, const Date& startedAt, const fs::path& root) {
  const std::time_t seconds = static_cast<std::time_t>(startedAt.unixSeconds());
  std::tm local{};
  localtime_r(&seconds, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  return root / (slug(gameID) + "-" + stamp);
}

fs::path Plan::file() { return Paths::dataRoot() / "tuning-session.json"; }

void Plan::save(const std::optional<Plan>& plan, const fs::path& to) {
  const JSONStore store(to);
  try {
    // The backup goes together with the plan, so no older plan stays behind beside a missing file.
    // Errors are ignored because having nothing to remove is an ordinary case here.
    if (!plan) {
      std::error_code ignored;
      Paths::removeFileAt(to, ignored);
      Paths::removeFileAt(store.backupURL(), ignored);
      return;
    }
    // Plan::load asks for these four keys by the same names, so a key changed here has to change
    // there too.
    store.save(nlohmann::json{{"game", plan->game},
                              {"bottle", plan->bottle},
                              {"raw", plan->raw.string()},
                              {"startedAt", JSONStore::encodeDate(plan->startedAt)}});
  } catch (const std::exception& error) {
    Log::error("tuning", "plan.save-failed", {{"error", error.what()}});
  }
}

std::optional<Plan> Plan::load(const fs::path& from) {
  try {
    // A missing key or a value of the wrong type makes the lookups below throw, so a partly filled
    // document gives no plan at all instead of one with empty fields.
    const std::optional<nlohmann::json> document = JSONStore(from).load();
    if (!document || !document->is_object()) return std::nullopt;
    return Plan{.game = document->at("game").get<std::string>(),
                .bottle = document->at("bottle").get<std::string>(),
                .raw = document->at("raw").get<std::string>(),
                .startedAt = JSONStore::decodeDate(document->at("startedAt"))};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void removeTree(const fs::path& folder) {
  // Through its parent held open: a link on the way (logs, perf) is refused, one in the
  // folder's place removed, and nothing a link points at is touched.
  std::error_code error;
  const std::optional<FileHandle> parent =
      Paths::ownFolder(folder.parent_path(), OwnFile::Create::no, error);
  if (!parent) return;
  OwnFile::removeAt(*parent, folder.filename().string(), error);
}

}  // namespace TuningSession

namespace {

class StandInWriter final : public TuningSessionWriter {
 public:
  // The raw folder is removed only once session.json is written, so a throw on the way leaves the
  // engine's logs where they are. A log that can't be read or copied is skipped and doesn't stop
  // the others.
  fs::path write(const TuningSession::Inputs& inputs) const override {
    // Made and filled through folders held open: a link in place of the sessions folder, the
    // session's own or the raw one is refused, never followed.
    std::error_code error;
    const std::optional<FileHandle> root = Paths::ownFolder(inputs.root, OwnFile::Create::yes, error);
    if (!root) throw std::system_error(error, "Can’t make " + inputs.root.string());
    const std::string name = inputs.raw.filename().string();
    const fs::path folder = inputs.root / name;
    // A name already taken is accepted here, and the open that follows settles whether it is a
    // folder. The mode is then set explicitly, since the umask can narrow what mkdirat gives and
    // an existing folder keeps its old mode.
    if (::mkdirat(root->fd(), name.c_str(), 0700) != 0 && errno != EEXIST)
      throw std::system_error(errno, std::generic_category(), "Can’t make " + folder.string());
    const std::optional<FileHandle> held = OwnFile::openFolderAt(*root, name, error);
    if (!held || !OwnFile::setMode(*held, 0700, error))
      throw std::system_error(error, "Can’t make " + folder.string());
    // A raw folder that can't be opened is no error: beginTuningSession goes on even when it could
    // not make one, and the session then consists of its summary alone.
    if (const auto raw = Paths::ownFolder(inputs.raw, OwnFile::Create::no, error)) {
      for (const OwnFile::FolderEntry& item : OwnFile::entries(*raw)) {
        if (item.kind != OwnFile::FolderEntry::Kind::file) continue;
        std::error_code readError;
        const auto bytes = OwnFile::readTextAt(*raw, item.name, 256 * 1024 * 1024, readError);
        if (!bytes) continue;
        try {
          AtomicWrite::writeAt(*held, item.name, *bytes);
        } catch (const std::exception&) {
          // A log that can't be kept leaves the session without it.
        }
      }
    }
    const nlohmann::json summary{
        {"game", inputs.game.id.rawValue},
        {"title", inputs.redaction.scrub(inputs.game.title)},
        {"started", JSONStore::encodeDate(inputs.started)},
        {"ended", JSONStore::encodeDate(inputs.ended)},
        {"engine", inputs.machine.engine.value_or("")},
        {"settings", inputs.settings},
    };
    AtomicWrite::writeAt(*held, "session.json", summary.dump(2) + "\n");
    TuningSession::removeTree(inputs.raw);
    // Runs last so that the folder just written counts towards the limit.
    prune(inputs.root, inputs.keep);
    return folder;
  }

 private:
  static void prune(const fs::path& root, int keep) {
    std::vector<std::pair<std::int64_t, fs::path>> folders;
    std::error_code error;
    const std::optional<FileHandle> held = Paths::ownFolder(root, OwnFile::Create::no, error);
    if (!held) return;
    for (const OwnFile::FolderEntry& item : OwnFile::entries(*held)) {
      if (item.kind != OwnFile::FolderEntry::Kind::folder) continue;
      folders.emplace_back(item.modifiedNanoseconds, root / item.name);
    }
    // Newest first by modification time. Equal times fall back to the path in descending order, so
    // the choice doesn't depend on the order in which the entries were read.
    std::sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) {
      return a.first != b.first ? a.first > b.first : a.second > b.second;
    });
    // With keep at 10 and 12 folders, indexes 10 and 11 go, the two oldest. A negative keep counts
    // as 0 and removes all of them; cast directly, it would turn into a huge index and remove
    // none.
    for (std::size_t i = static_cast<std::size_t>(std::max(keep, 0)); i < folders.size(); ++i)
      TuningSession::removeTree(folders[i].second);
  }
};

// A log of 5000 bytes is marked at offset 5000, so what the play adds starts there. When stat
// fails, for instance because the log doesn't exist yet, the mark stays at offset 0 without an
// inode.
std::optional<TuningSession::LogMark> markOf(const fs::path& log) {
  TuningSession::LogMark mark{.path = log, .offset = 0, .inode = std::nullopt};
  struct stat facts {};
  if (::stat(log.c_str(), &facts) == 0) {
    mark.offset = static_cast<std::int64_t>(facts.st_size);
    mark.inode = static_cast<std::uint64_t>(facts.st_ino);
  }
  return mark;
}

}  // namespace

// The writer has no state of its own, so one instance made on the first call serves all callers.
std::shared_ptr<const TuningSessionWriter> TuningSessionWriter::standIn() {
  static const auto writer = std::make_shared<StandInWriter>();
  return writer;
}

// Arming only takes effect at the next start, when beginTuningSession looks the id up. Disarming
// during a play leaves the live session running, since it is held in tuningSessions and not here.
void AppModel::setTuning(bool on, const std::string& gameID) {
  if (isDemo || !library->game(GameID{gameID})) return;
  if (on) {
    armedTuning.insert(gameID);
  } else {
    armedTuning.erase(gameID);
  }
  notifyChanged();
}

// Without the engine's gameEnv feature there is no switch to show. A session exists from the
// moment the game is being started, so recording also requires that the game is already playing.
std::optional<TuningSwitch> AppModel::tuningSwitch(const Game& game) const {
  const std::set<std::string> features = engineFeatures();
  if (!features.contains(std::string(EngineFeature::gameEnv))) return std::nullopt;
  const std::string& id = game.id.rawValue;
  return TuningSwitch{
      .armed = armedTuning.contains(id),
      .recording = tuningSessions.contains(id) && playingSince->contains(id),
      .store = game.store ? std::optional<std::string>(store::title(*game.store)) : std::nullopt};
}

std::optional<double> AppModel::refreshRate(std::uint32_t) const {
  // The model sees no screens of its own; the shell knows them.
  return std::nullopt;
}

// Answers false without changing anything for a demo, an unarmed game or while another session is
// live. One session at a time is a rule the rest relies on: there is a single plan file, and
// ending a session clears it without checking whose it is.
bool AppModel::beginTuningSession(const Game& game, const fs::path& engine, bool alsoPerformance,
                                  const Date& at) {
  assertMain();
  const std::string& id = game.id.rawValue;
  if (isDemo || !armedTuning.contains(id) || !tuningSessions.empty()) return false;
  const fs::path raw = TuningSession::rawFolder(id, at, TuningSession::rawRoot());
  const TuningSession::Plan plan{
      .game = id, .bottle = game.bottle.rawValue(), .raw = raw, .startedAt = at};
  const std::set<std::string> featureNames = engineFeatures();
  const EngineFeatures features(std::vector<std::string>(featureNames.begin(), featureNames.end()));
  TuningSession::Machine machine{
      .engine =
          engine.empty() ? std::nullopt : std::optional<std::string>(engine.filename().string()),
      .features = std::vector<std::string>(featureNames.begin(), featureNames.end()),
      .displays = Session::DisplaySource::shared()->displays(),
      .power = setup_.power ? setup_.power() : PowerState::current()};
  if (machine.displays.size() > TuningSession::displaysKept)
    machine.displays.resize(TuningSession::displaysKept);
  // A rate of zero or below means the display gave none; refreshRate is then asked, and 0 is
  // recorded when it has no answer either.
  for (OnlineDisplay& display : machine.displays)
    if (display.refreshHz <= 0) display.refreshHz = refreshRate(display.id).value_or(0);

  // Everything the report needs about the start is copied now, so finishTuningSession doesn't have
  // to look up settings, redaction or paths that may have changed during play.
  TuningLive live{.plan = plan,
                  .game = game,
                  .settings = RunSettingsSummary::lines(GameSettingsSnapshots::build(id, *this)),
                  .preferences = settings(),
                  .machine = std::move(machine),
                  .pipelines = std::nullopt,
                  .cacheAtStart = std::nullopt,
                  .clientLog = std::nullopt,
                  .logMark = std::nullopt,
                  .alsoPerformance = alsoPerformance,
                  .root = TuningSession::root(),
                  .frameSummaries = Paths::logs() / "frames",
                  .dxmtConfig = Paths::dxmtConfig(game.bottle),
                  .redaction = Redaction::current()};
  live.clientLog = game.store ? Paths::logs() / (std::string(rawValue(*game.store)) + "-client.log")
                              : WindowsFiles::launchLog(game);
  live.logMark = markOf(*live.clientLog);
  live.pipelines = ShaderCache::folder(game, features) / "pipelines";
  // Taken before the game can add pipelines; finishTuningSession summarises the same folder again,
  // and the two together show what the play added.
  live.cacheAtStart = OwnPipelineCache::summary(*live.pipelines);

  std::error_code ignored;
  // Owner-only whatever the umask or an earlier folder of that name left; made through the
  // logs folder held, so a link on the way is refused.
  if (const auto held = DataFolders::openPath(raw, OwnFile::Create::yes, ignored))
    OwnFile::setMode(*held, 0700, ignored);
  // The plan is saved after the attempt to make the raw folder, because whoever reads the plan
  // sends logs there. A failed save is logged and the session still begins.
  TuningSession::Plan::save(plan, TuningSession::Plan::file());
  tuningSessions.emplace(id, std::move(live));
  Log::info("tuning", "session.begin", {{"game", id}});
  return true;
}

// A session is stale when its game is neither captured, playing nor launching. The ids are copied
// first because the loop erases from the map it would otherwise be walking. The game stays armed,
// so its next start can begin a new session.
void AppModel::dropStaleTuningSessions() {
  std::vector<std::string> ids;
  for (const auto& [id, live] : tuningSessions) ids.push_back(id);
  for (const std::string& id : ids) {
    // A capture still held records for the session: its end finishes the session.
    if (captures.contains(id) || playingSince->contains(id) || launches->contains(id)) continue;
    auto found = tuningSessions.find(id);
    // Copied out before the erase, which destroys the session that owns the path.
    const fs::path raw = found->second.plan.raw;
    tuningSessions.erase(found);
    TuningSession::Plan::save(std::nullopt, TuningSession::Plan::file());
    TuningSession::removeTree(raw);
    Log::info("tuning", "session.dropped", {{"game", id}});
  }
}

// Does nothing when the game has no live session. The session leaves the map, and the plan its
// file, before the writing starts, so a new session can begin while the old folder is still being
// written. Unlike a dropped session, a finished one also disarms the game.
void AppModel::finishTuningSession(const std::string& gameID, const std::optional<Date>& started,
                                   const Date& ended, const std::optional<fs::path>& capture) {
  assertMain();
  auto found = tuningSessions.find(gameID);
  if (found == tuningSessions.end()) return;
  TuningLive live = std::move(found->second);
  tuningSessions.erase(found);
  armedTuning.erase(gameID);
  TuningSession::Plan::save(std::nullopt, TuningSession::Plan::file());

  TuningSession::Inputs inputs{
      .game = live.game,
      .settings = live.settings,
      .machine = live.machine,
      .cacheAtStart = live.cacheAtStart,
      .cacheAtEnd = live.pipelines ? OwnPipelineCache::summary(*live.pipelines) : std::nullopt,
      .clientLog = live.clientLog,
      .logMark = live.logMark,
      .dxmtConfig = live.dxmtConfig,
      .redaction = live.redaction,
      .root = live.root,
      .frameSummaries = live.frameSummaries,
      .started = started.value_or(live.plan.startedAt),
      .ended = ended,
      .raw = live.plan.raw,
      .capture = capture,
      .keep = TuningSession::keep,
      .preferences = live.preferences};
  // A game removed from the library during play still gets its notice, under the id that was
  // passed in.
  const Game* inLibrary = library->game(GameID{gameID});
  const std::string noticeID = inLibrary ? inLibrary->id.rawValue : gameID;
  // The task owns its inputs and reaches the model through a weak pointer, so slow writing neither
  // blocks the main thread nor keeps the model alive. The result is posted back to main, where the
  // model's state is changed.
  spawn([weak = weak_from_this(), main = setup_.main, writer = tuningWriter,
         inputs = std::move(inputs), noticeID](std::stop_token) {
    std::optional<fs::path> folder;
    try {
      folder = writer->write(inputs);
    } catch (const std::exception& error) {
      Log::error("tuning", "session.write-failed", {{"game", noticeID}, {"error", error.what()}});
    }
    main->post([weak, folder, noticeID] {
      auto model = weak.lock();
      if (!model) return;
      // Set after a failed write too, with no folder, so the notice can tell the player of it. The
      // counter below likewise goes up for failures as well as successes.
      model->tuningSaved.set(TuningSaved{.gameID = noticeID, .folder = folder});
      ++model->tuningWrites;
    });
  });
  scheduleViewUpdate();
}

// Nothing is written for these sessions: the plan and the raw logs are removed and the writer
// isn't called. The map is cleared after the loop because the loop still reads each raw path from
// it.
void AppModel::discardTuningSessions() {
  for (const auto& [id, live] : tuningSessions) {
    TuningSession::Plan::save(std::nullopt, TuningSession::Plan::file());
    TuningSession::removeTree(live.plan.raw);
  }
  tuningSessions.clear();
}

void AppModel::revealTuningSession(const std::string& gameID) {
  if (isDemo || !tuningSaved.get()) return;
  const TuningSaved& saved = *tuningSaved.get();
  std::error_code error;
  // The notice holds only the latest result, so the id has to match. The folder is checked again
  // because it may have been pruned or deleted since; the error argument keeps that check from
  // throwing.
  if (saved.gameID != gameID || !saved.folder || !fs::is_directory(*saved.folder, error)) return;
  revealInFinder(*saved.folder);
}

void AppModel::dismissTuningSaved() { tuningSaved.set(std::nullopt); }

}  // namespace ombrel
