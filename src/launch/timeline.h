// The record of one launch, from the press of Play until the game exited or the launch
// ended: each step with the milliseconds since the press, the machine's facts, the ready
// check's conditions and the outcome. The whole record is rewritten as one compact JSON
// file in the sessions folder after every change, on one writer thread in the order of the
// changes, so that a Play press never waits on the disk. Reading timelines back is
// type-level and first lets the writes under way land.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/issue_code.h"
#include "core/store.h"
#include "launch/session_plan.h"

namespace ombrel {

class SerialQueue;

class Timeline {
 public:
  enum class Step {
    pressed,
    readiness,
    engineInstall,
    session,
    storeStopped,
    warmup,
    clientSpawned,
    gameProcess,
    gameWindow,
    sleep,
    wake,
    gameExited,
    ended,
  };

  enum class Outcome { open, played, stopped, closedAtStart, didntStart, failed, cancelled };

  struct Phase {
    std::string name;
    std::int64_t t = 0;
    std::optional<bool> stop{};
    std::optional<std::vector<std::string>> reasons{};
    std::optional<bool> graceful{};
    std::optional<std::int64_t> ms{};
    std::optional<std::int64_t> exit{};
    std::optional<bool> early{};
    std::optional<bool> stopped{};

    bool operator==(const Phase&) const = default;
  };

  struct Record {
    std::int64_t schema = 1;
    Date started;
    std::string app;
    std::string engine;
    std::optional<std::string> engineUsed;
    std::optional<bool> joinedSession;
    std::string game;
    std::optional<std::string> store;
    std::string macos;
    std::string chip;
    Outcome result = Outcome::open;
    std::optional<IssueCode> issue;
    std::optional<std::vector<std::string>> conditions;
    std::vector<Phase> phases;

    // "engine_used" when known, else "engine".
    std::string effectiveEngine() const;
    bool operator==(const Record&) const = default;
  };

  struct Machine {
    std::string app;
    std::string macos;
    std::string chip;

    // This machine's facts, worked out once.
    static const Machine& current();
    bool operator==(const Machine&) const = default;
  };

  // A file's identity as the file system reports it.
  struct FileStamp {
    std::int64_t size = 0;
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    std::uint64_t file = 0;
    bool operator==(const FileStamp&) const = default;
  };

  // Counts the reads that went to disk on the thread it is bound to.
  class Tally {
   public:
    std::int64_t count() const;
    void add();

    // Binds a tally to the calling thread for the scope's life.
    class Scope {
     public:
      explicit Scope(std::shared_ptr<Tally> tally);
      ~Scope();
      Scope(const Scope&) = delete;
      Scope& operator=(const Scope&) = delete;

     private:
      std::shared_ptr<Tally> previous_;
    };

   private:
    mutable std::mutex lock_;
    std::int64_t count_ = 0;
  };

  using Elapsed = std::function<std::chrono::nanoseconds()>;

  static constexpr std::int64_t schemaVersion = 1;
  static constexpr std::size_t keep = 50;
  static constexpr std::int64_t earlyExitMilliseconds = 20'000;
  static constexpr std::size_t maxConditions = 12;
  static constexpr std::size_t maxConditionLength = 160;
  static constexpr std::size_t cacheLimit = 100;

  // Creates the record and hands its file and the folder's pruning to the writer. Without a
  // clock the timeline keeps its own, which goes on counting while the machine sleeps.
  Timeline(std::string game, std::optional<Store> store, std::optional<std::string> engine,
           Date started, const std::filesystem::path& folder,
           const Machine& machine = Machine::current(), Elapsed elapsed = {});
  Timeline(const Timeline&) = delete;
  Timeline& operator=(const Timeline&) = delete;
  ~Timeline();

  // Takes up the play of `game` an earlier run of the app left running when it quit: the
  // game's newest timeline, pressed before `before`, whose game process had appeared and
  // whose exit was never recorded (still open, or closed as played at this start). It goes on
  // where it stopped, its steps timed from the press as before: `now` and the clock counting
  // from it give the time since. None when the game's newest timeline is no such play.
  static std::shared_ptr<Timeline> resume(std::string_view game,
                                          const std::filesystem::path& folder, Date before,
                                          Date now, Elapsed sinceNow);

  const std::filesystem::path& file() const { return file_; }

  void record(Step step);
  void recordSession(bool stop, const std::optional<Session::Fingerprint>& saved,
                     const Session::Fingerprint& current);
  void recordSession(bool stop, const std::vector<std::string>& reasons);
  void recordEngine(const SessionPlan::Engine& engine);
  void recordStoreStopped(bool graceful);
  void recordWarmUp(std::int64_t milliseconds, std::optional<std::int32_t> exit);
  // Written also after the timeline finished.
  void setConditions(const std::vector<std::string>& lines);
  // True when the game closed early.
  bool gameExited(bool stopped);
  void end(Outcome outcome, std::optional<IssueCode> issue = std::nullopt);
  Record current() const;
  bool reached(Step step) const;

  // Type-level operations.
  static std::string_view phaseName(Step step);
  static std::string_view rawValue(Outcome outcome);
  static std::optional<Outcome> outcomeFromRaw(std::string_view text);
  static std::filesystem::path makeFile(const std::filesystem::path& folder, std::string_view game,
                                        Date started);
  static std::string slug(std::string_view game);
  static std::string stamp(Date date);
  static std::optional<Date> parseStamp(std::string_view text);
  static std::vector<std::string> reasons(const std::optional<Session::Fingerprint>& saved,
                                          const Session::Fingerprint& current);
  // Timeline files of the folder, oldest first.
  static std::vector<std::filesystem::path> files(const std::filesystem::path& folder);
  static void prune(const std::filesystem::path& folder, std::size_t keep,
                    const std::optional<std::filesystem::path>& keeping = std::nullopt);
  // The conditions as they are stored: line breaks made spaces, trimmed, empty ones
  // dropped, at most 12 of at most 160 user-perceived characters.
  static std::vector<std::string> cleanedConditions(const std::vector<std::string>& lines);
  static std::string encode(const Record& record);
  // nullopt when the text is no JSON object; every key on its own otherwise.
  static std::optional<Record> decode(std::string_view text);

  // Reading back.
  static std::vector<std::filesystem::path> newest(std::size_t count,
                                                   const std::filesystem::path& folder);
  // Through the process-wide cache keyed by the file's stamp.
  static std::optional<Record> read(const std::filesystem::path& file);
  // Without the cache.
  static std::optional<Record> load(const std::filesystem::path& file);
  // Whether the file's name is one of the game's timelines (the slug's own files, not those
  // of a game whose slug begins with it).
  static bool isFile(std::string_view name, std::string_view gameSlug);
  // The game's timeline files of the folder, oldest first, each checked by its record's game
  // id so that a game whose slug another's begins with never gets that game's files.
  static std::vector<std::filesystem::path> filesOf(std::string_view game,
                                                    const std::filesystem::path& folder);
  // Finishes the timelines an earlier run of the app left open (it quit while they ran):
  // played when the game's process had appeared, cancelled otherwise. Those started at or
  // after `before` belong to this run and stay as they are, and so do those taken up again
  // (`resume`). Returns how many were closed.
  static std::size_t closeLeftOpen(const std::filesystem::path& folder, Date before);
  static std::size_t cacheSize();
  static std::shared_ptr<Tally> boundTally();
  // The thread every timeline's file is written and pruned on, in the order of the changes.
  static SerialQueue& writer();
  // Waits until every change handed to the writer so far is on disk. Not on the writer.
  static void waitForWrites();

  // Where one timeline's texts go: the newest waits, older ones not yet written are skipped.
  struct Sink;

 private:
  // A timeline taken up from its file.
  Timeline(Record record, std::filesystem::path file, Elapsed elapsed);
  void write();  // with lock_ held
  std::int64_t now() const;
  void addPhase(Phase phase, bool once);

  std::filesystem::path file_;
  Elapsed elapsed_;
  mutable std::mutex lock_;
  Record record_;
  bool finished_ = false;
  std::shared_ptr<Sink> sink_;
  bool resumed_ = false;
};

}  // namespace ombrel
