/*
 * Keeps one JSON file per game launch, rewriting it whole as steps are recorded, and finds, reads,
 * prunes and closes those files. A change alters the in-memory record under the timeline's lock,
 * is encoded there and goes to a shared sink; one serial queue then writes the newest text to
 * disk. Listing and loading first wait for that queue, so they see the changes made before them.
 * Files left open by an earlier run are closed or taken up again on the same queue, so no write
 * falls between the read and the decision. Process-wide sets, each used under its lock, track
 * names not yet written, files taken up and files closed as played.
 */
#include "launch/timeline.h"

#include <sys/stat.h>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "base/brand.h"
#include "base/json_read.h"
#include "base/log.h"
#include "base/own_folders.h"
#include "base/paths.h"
#include "base/serial_queue.h"
#include "base/unicode.h"
#include "base/whole_file.h"
#include "platform/atomic_write.h"
#include "platform/file_handle.h"
#include "platform/monotonic_clocks.h"
#include "platform/own_file.h"
#include "platform/own_folder.h"
#include "platform/system_facts.h"

namespace ombrel {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Indexed by the number of the Step, so the order must match that enum. The words are stored in
// the files and searched for by hasPhase: change "game_process" and older files no longer count as
// having run.
constexpr std::string_view phaseNames[] = {
    "pressed", "readiness",      "engine_install", "session",     "store_stopped",
    "warmup",  "client_spawned", "game_process",   "game_window", "sleep",
    "wake",    "game_exited",    "ended"};

// The position is the Outcome's number in both directions, for rawValue and outcomeFromRaw, so the
// order must match the enum. A word missing here is read back by decode as open.
constexpr std::string_view outcomeNames[] = {"open",        "played", "stopped",  "closed_at_start",
                                             "didnt_start", "failed", "cancelled"};

// Part milliseconds are dropped, so 1,999,999 ns gives 1, and a negative duration gives 0, which
// keeps step times from falling before the press.
std::int64_t milliseconds(std::chrono::nanoseconds duration) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
  return std::max<std::int64_t>(0, ms);
}

// An unset optional leaves its key out instead of writing false or 0, so decodePhase can give it
// back as unset.
json phaseJSON(const Timeline::Phase& phase) {
  json out = json::object();
  if (phase.early) out["early"] = *phase.early;
  if (phase.exit) out["exit"] = *phase.exit;
  if (phase.graceful) out["graceful"] = *phase.graceful;
  if (phase.ms) out["ms"] = *phase.ms;
  out["name"] = phase.name;
  if (phase.reasons) out["reasons"] = *phase.reasons;
  if (phase.stop) out["stop"] = *phase.stop;
  if (phase.stopped) out["stopped"] = *phase.stopped;
  out["t"] = phase.t;
  return out;
}

// A value of the wrong type counts as missing, so the final get never meets a type it can't
// convert, and one odd field doesn't cost the whole record.
template <class T>
std::optional<T> field(const json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end()) return std::nullopt;
  // bool is an integral type in C++ too, so it has to be tested before the integer branch, which
  // would refuse true and false.
  if constexpr (std::is_same_v<T, bool>) {
    if (!found->is_boolean()) return std::nullopt;
  } else if constexpr (std::is_integral_v<T>) {
    if (!found->is_number_integer()) return std::nullopt;
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!found->is_string()) return std::nullopt;
  } else {
    // What remains is a list of strings. A single item of another type rejects the whole list, not
    // just that item.
    if (!found->is_array()) return std::nullopt;
    for (const json& item : *found) {
      if (!item.is_string()) return std::nullopt;
    }
  }
  return found->get<T>();
}

// Only a missing name makes a step unusable; a missing time reads as 0 and the other fields stay
// unset.
std::optional<Timeline::Phase> decodePhase(const json& item) {
  if (!item.is_object()) return std::nullopt;
  auto name = field<std::string>(item, "name");
  if (!name) return std::nullopt;
  Timeline::Phase phase;
  phase.name = *name;
  phase.t = field<std::int64_t>(item, "t").value_or(0);
  phase.stop = field<bool>(item, "stop");
  phase.reasons = field<std::vector<std::string>>(item, "reasons");
  phase.graceful = field<bool>(item, "graceful");
  phase.ms = field<std::int64_t>(item, "ms");
  phase.exit = field<std::int64_t>(item, "exit");
  phase.early = field<bool>(item, "early");
  phase.stopped = field<bool>(item, "stopped");
  return phase;
}

// Counts characters as a reader sees them, so an accent or a joined emoji is never split. With
// limit 2, "abc" stops at the third boundary with end at 2 and gives "ab"; "ab" reaches the limit
// with end at its length and comes back unchanged.
std::string cutToCharacters(const std::string& text, std::size_t limit) {
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> breaks(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  // Without a break iterator there is no way to find a clean cut, so the text stays at full
  // length.
  if (U_FAILURE(status) || !breaks) return text;
  breaks->setText(unicode);
  std::size_t count = 0;
  int32_t end = breaks->first();
  for (int32_t next = breaks->next(); next != icu::BreakIterator::DONE; next = breaks->next()) {
    if (count == limit) break;
    end = next;
    ++count;
  }
  if (count < limit || end >= unicode.length()) return text;
  std::string out;
  unicode.tempSubString(0, end).toUTF8String(out);
  return out;
}

bool isLineBreak(char32_t c) {
  return c == 0x0a || c == 0x0b || c == 0x0c || c == 0x0d || c == 0x85 || c == 0x2028 ||
         c == 0x2029;
}

// A tab is a control character in Unicode, not a space separator, so it has to be named
// separately.
bool isBlank(char32_t c) {
  return c == '\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

std::string utf8(const std::u32string& scalars) {
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF32(
      reinterpret_cast<const UChar32*>(scalars.data()), static_cast<int32_t>(scalars.size()));
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

// The process-wide read cache.
struct Remembered {
  Timeline::FileStamp stamp;
  // Empty when the file couldn't be read or decoded. That result is remembered too, so a damaged
  // file isn't read again until its stamp changes.
  std::optional<Timeline::Record> record;
};

std::mutex& cacheLock() {
  static std::mutex lock;
  return lock;
}

std::map<std::string, Remembered>& cache() {
  static std::map<std::string, Remembered> map;
  return map;
}

// One per thread, so a tally counts only the reads of threads on which a Scope has bound it.
thread_local std::shared_ptr<Timeline::Tally> currentTally;

// A timeline holds one launch's steps; far more is a damaged file.
constexpr std::uint64_t timelineFileCap = 16ull << 20;

std::optional<std::string> readBytes(const fs::path& file) {
  return readWholeFileText(file, timelineFileCap);
}

SerialQueue& writer() { return Timeline::writer(); }

// Counts work given to the writer and not yet finished. At zero, settle can skip the trip through
// the queue.
std::atomic<std::int64_t>& writesUnderWay() {
  static std::atomic<std::int64_t> count{0};
  return count;
}

void hand(std::function<void()> work) {
  // Raised before the work is queued, so a settle that follows can't see zero while the work is
  // still waiting.
  writesUnderWay().fetch_add(1);
  writer().async([work = std::move(work)] {
    work();
    writesUnderWay().fetch_sub(1);
  });
}

// Reads see every change made before them.
void settle() {
  // An empty task run in turn on the serial queue returns once the work queued earlier is done. On
  // the writer itself there is nothing to wait for, as the earlier work has already run.
  if (writesUnderWay().load() > 0 && !writer().isCurrent()) writer().sync([] {});
}

// Names of files not yet written, so that a second press in the same millisecond gets its own.
// Never destroyed, as the writer may still use them while the process ends.
std::mutex& claimedLock() {
  static std::mutex* const lock = new std::mutex();
  return *lock;
}

// Holds paths as freeName built them, not standardised. Sink::flush erases by the same string, so
// the file's path must keep its spelling in between.
std::set<std::string>& claimed() {
  static std::set<std::string>* const names = new std::set<std::string>();
  return *names;
}

// Files a timeline of this process took up again, which no closing or pruning touches, and
// those this process closed as played at its start, which can still be taken up. Never
// destroyed, as the writer may still use them while the process ends.
std::mutex& leftLock() {
  static std::mutex* const lock = new std::mutex();
  return *lock;
}

std::set<std::string>& takenUp() {
  static std::set<std::string>* const names = new std::set<std::string>();
  return *names;
}

std::set<std::string>& closedAsPlayed() {
  static std::set<std::string>* const names = new std::set<std::string>();
  return *names;
}

// Insertions, look-ups and removals in takenUp and closedAsPlayed all go through this key, so they
// agree however the folder's path was spelled.
std::string fileKey(const fs::path& file) { return Paths::standardised(file).string(); }

bool isTakenUp(const fs::path& file) {
  std::scoped_lock guard(leftLock());
  return takenUp().contains(fileKey(file));
}

// Runs the work on the writer, in line with every timeline's writes.
void onWriter(const std::function<void()>& work) {
  if (writer().isCurrent()) {
    work();
  } else {
    // Counted like handed-over work, so a settle on another thread waits for this too. The work
    // may itself call files, whose settle returns at once because it runs on the writer.
    writesUnderWay().fetch_add(1);
    writer().sync(work);
    writesUnderWay().fetch_sub(1);
  }
}

bool hasPhase(const Timeline::Record& record, std::string_view name) {
  return std::any_of(record.phases.begin(), record.phases.end(),
                     [&](const Timeline::Phase& phase) { return phase.name == name; });
}

}  // namespace

// Holds the text waiting to be written for one timeline. It is shared, so a queued write can still
// finish after the timeline itself is gone.
struct Timeline::Sink : std::enable_shared_from_this<Timeline::Sink> {
  explicit Sink(fs::path to) : file(std::move(to)) {}

  const fs::path file;
  std::mutex lock;
  // Only the latest text is kept, since each one is the whole record. With two puts before the
  // writer gets there, the first flush writes the second text and the second flush finds nothing.
  std::optional<std::string> newest;
  bool reportedFailure = false;  // the writer's alone

  void put(std::string text) {
    {
      std::scoped_lock guard(lock);
      newest = std::move(text);
    }
    hand([self = shared_from_this()] { self->flush(); });
  }

  // On the writer.
  void flush() {
    std::optional<std::string> text;
    {
      std::scoped_lock guard(lock);
      // The text is taken out under the lock and written without it, so a thread recording a step
      // never waits for the disk here.
      text = std::exchange(newest, std::nullopt);
    }
    if (!text) return;  // a later change's text was written already
    try {
      std::error_code error;
      const std::optional<FileHandle> folder =
          Paths::ownFolder(file.parent_path(), OwnFile::Create::yes, error);
      // A folder that can't be opened or set to owner-only access is turned into an exception, so
      // it ends in the same log entry as a failed write.
      if (!folder || !OwnFile::setMode(*folder, 0700, error))
        throw fs::filesystem_error("The sessions folder is not the app's own", file.parent_path(),
                                   error);
      AtomicWrite::writeAt(*folder, file.filename().string(), *text);
    } catch (const std::exception& failure) {
      // Logged once per timeline, not once per step. Later changes still try to write, and as each
      // carries the full record, one success makes up for the earlier failures.
      if (!reportedFailure) {
        reportedFailure = true;
        Log::error("launch", "timeline.write-failed",
                   {{"file", file.filename().string()}, {"error", failure.what()}});
      }
    }
    // After a successful write the file on disk keeps the name taken, so the claim is no longer
    // needed. Erasing a name that was never claimed, as for a resumed timeline, does nothing.
    std::scoped_lock guard(claimedLock());
    claimed().erase(file.string());
  }
};

// Names ----------------------------------------------------------------------------------

std::string_view Timeline::phaseName(Step step) { return phaseNames[static_cast<int>(step)]; }

std::string_view Timeline::rawValue(Outcome outcome) {
  return outcomeNames[static_cast<int>(outcome)];
}

std::optional<Timeline::Outcome> Timeline::outcomeFromRaw(std::string_view text) {
  for (std::size_t i = 0; i < std::size(outcomeNames); ++i) {
    if (outcomeNames[i] == text) return static_cast<Outcome>(i);
  }
  return std::nullopt;
}

std::string Timeline::Record::effectiveEngine() const { return engineUsed.value_or(engine); }

// Each scalar becomes exactly one ASCII character, so the result has at most 60 bytes and no path
// separator: "a/b é" becomes "a-b--". Different games can end up with the same slug, so it never
// identifies a game by itself.
std::string Timeline::slug(std::string_view game) {
  std::u32string scalars = Unicode::scalars(game);
  if (scalars.size() > 60) scalars.resize(60);
  std::string out;
  for (char32_t c : scalars) {
    const bool keepIt = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    out += keepIt ? static_cast<char>(c) : '-';
  }
  return out.empty() ? "game" : out;
}

namespace {

struct Parts {
  std::tm tm{};
  int millis = 0;
};

Parts utcParts(Date date) {
  // To the nearest millisecond: the date's double can't hold every millisecond exactly.
  const auto total = static_cast<std::int64_t>(std::llround(date.unixSeconds() * 1000.0));
  std::int64_t whole = total / 1000;
  std::int64_t millis = total % 1000;
  // Division rounds toward zero, so times before 1970 leave a negative remainder. A total of -1
  // gives 0 and -1 and is turned into second -1 and 999 ms, which prints as 23:59:59.999 on the
  // last day of 1969.
  if (millis < 0) {
    millis += 1000;
    whole -= 1;
  }
  std::time_t seconds = static_cast<std::time_t>(whole);
  Parts parts;
  gmtime_r(&seconds, &parts.tm);
  parts.millis = static_cast<int>(millis);
  return parts;
}

}  // namespace

std::string Timeline::stamp(Date date) {
  Parts p = utcParts(date);
  // Room for every int the fields could hold, not only the four-digit years of real dates.
  char buffer[80];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", p.tm.tm_year + 1900,
                p.tm.tm_mon + 1, p.tm.tm_mday, p.tm.tm_hour, p.tm.tm_min, p.tm.tm_sec, p.millis);
  return buffer;
}

// Reads what stamp writes, and also accepts no fraction, a fraction of another length or a zero
// offset in place of Z. Anything else gives nothing.
std::optional<Date> Timeline::parseStamp(std::string_view text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  int consumed = 0;
  // sscanf needs a terminating null, which a string_view doesn't promise.
  std::string copy(text);
  // The widths are only upper limits, so "2024-1-2T3:4:5" also fills six fields. The count from
  // %n, 14 there, shows it isn't the full 19-character form, on which the cut at 19 below depends.
  if (std::sscanf(copy.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &year, &month, &day, &hour, &minute,
                  &second, &consumed) != 6 ||
      consumed != 19) {
    return std::nullopt;
  }
  std::string_view rest = text.substr(19);
  double fraction = 0;
  if (rest.starts_with(".")) {
    std::size_t digits = 1;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    if (digits == 1) return std::nullopt;
    // The dot is part of what is taken: ".250Z" stops at the Z with digits at 4, giving "0.250". A
    // dot without digits has been refused by then.
    fraction = std::stod("0" + std::string(rest.substr(0, digits)));
    rest = rest.substr(digits);
  }
  if (rest != "Z" && rest != "+0000" && rest != "+00:00") return std::nullopt;
  // Second 60 is let through for leap seconds; timegm carries it into the next minute.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) {
    return std::nullopt;
  }
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  const std::time_t seconds = timegm(&tm);
  return Date::fromUnixSeconds(static_cast<double>(seconds) + fraction);
}

namespace {

// The first free name; taken for the caller's file when `claim` is set.
fs::path freeName(const fs::path& folder, std::string_view game, Date started, bool claim) {
  Parts p = utcParts(started);
  char buffer[40];
  // The zero-padded UTC time comes first, so sorting names as text sorts them by start time;
  // files, prune, newest and resume rely on that. This stamp has 19 characters and the dash makes
  // 20, the length isFile skips.
  std::snprintf(buffer, sizeof buffer, "%04d%02d%02d-%02d%02d%02d-%03d", p.tm.tm_year + 1900,
                p.tm.tm_mon + 1, p.tm.tm_mday, p.tm.tm_hour, p.tm.tm_min, p.tm.tm_sec, p.millis);
  const std::string stem = std::string(buffer) + "-" + Timeline::slug(game);
  fs::path candidate = folder / (stem + ".json");
  std::error_code error;
  // Held from the first check to the claim, so two timelines starting together can't both find the
  // same name free.
  std::scoped_lock guard(claimedLock());
  // The link itself is looked at, not its target, so a dangling link also counts as taken. A
  // second press in the same millisecond gets "-2" before ".json", then "-3" and so on.
  for (int counter = 2;
       claimed().contains(candidate.string()) || fs::exists(fs::symlink_status(candidate, error));
       ++counter) {
    candidate = folder / (stem + "-" + std::to_string(counter) + ".json");
  }
  if (claim) claimed().insert(candidate.string());
  return candidate;
}

}  // namespace

// Nothing is claimed, so two calls in a row can return the same path. The public constructor
// claims its name instead.
fs::path Timeline::makeFile(const fs::path& folder, std::string_view game, Date started) {
  return freeName(folder, game, started, false);
}

std::vector<std::string> Timeline::reasons(const std::optional<Session::Fingerprint>& saved,
                                           const Session::Fingerprint& current) {
  return SessionPlan::reasons(saved, current);
}

// Gives the paths oldest first, and an empty list when the folder can't be opened. Never creates
// the folder.
std::vector<fs::path> Timeline::files(const fs::path& folder) {
  settle();
  std::vector<std::string> names;
  std::error_code error;
  const std::optional<FileHandle> held = Paths::ownFolder(folder, OwnFile::Create::no, error);
  if (!held) return {};
  for (OwnFile::FolderEntry& entry : OwnFile::entries(*held)) {
    if (entry.kind != OwnFile::FolderEntry::Kind::file) continue;
    if (entry.name.ends_with(".json") && !entry.name.starts_with("."))
      names.push_back(std::move(entry.name));
  }
  std::sort(names.begin(), names.end());
  std::vector<fs::path> result;
  for (const std::string& name : names) result.push_back(folder / name);
  return result;
}

void Timeline::prune(const fs::path& folder, std::size_t keepCount,
                     const std::optional<fs::path>& keeping) {
  // Pruned through the folder held open: a link in its place is never followed.
  std::error_code error;
  const std::optional<FileHandle> held = Paths::ownFolder(folder, OwnFile::Create::no, error);
  if (!held) return;
  std::vector<fs::path> candidates;
  for (const fs::path& file : files(folder)) {
    if (keeping && file.filename() == keeping->filename()) continue;
    // Files taken up again are neither removed nor counted, so the folder can hold more than
    // keepCount files.
    if (isTakenUp(file)) continue;
    candidates.push_back(file);
  }
  // The file in `keeping` uses one of the places. With keepCount 3 and five other files, 2 stay
  // and the 3 oldest go. Zero is handled separately because the unsigned subtraction would wrap
  // round to a huge number.
  std::size_t stay = keeping ? (keepCount == 0 ? 0 : keepCount - 1) : keepCount;
  if (candidates.size() <= stay) return;
  const std::size_t remove = candidates.size() - stay;
  for (std::size_t i = 0; i < remove; ++i) {
    std::error_code ignored;
    // A failed removal is passed over; the file is still listed, so the next pruning tries it
    // again.
    OwnFile::removeAt(*held, candidates[i].filename().string(), ignored);
  }
}

std::size_t Timeline::closeLeftOpen(const fs::path& folder, Date before) {
  std::size_t closed = 0;
  // On the writer, so no take-up and no write of a timeline comes between a read and its write.
  onWriter([&] {
    std::error_code error;
    const std::optional<FileHandle> held = Paths::ownFolder(folder, OwnFile::Create::no, error);
    if (!held) return;
    for (const fs::path& file : files(folder)) {
      if (isTakenUp(file)) continue;
      const std::string name = file.filename().string();
      const std::optional<std::string> text =
          OwnFile::readTextAt(*held, name, 4 * 1024 * 1024, error);
      if (!text) continue;
      std::optional<Record> record = decode(*text);
      // The comparison is strict, so a timeline started exactly at `before` is left alone, as are
      // files that can't be decoded.
      if (!record || record->result != Outcome::open || !(record->started < before)) continue;
      // Once the game process was seen, the launch counts as played although its exit wasn't.
      // Otherwise it never got that far and is cancelled.
      const bool ran = hasPhase(*record, phaseName(Step::gameProcess));
      record->result = ran ? Outcome::played : Outcome::cancelled;
      // The true end is unknown, so the last recorded time is used: a last step at 5200 gives
      // "ended" at 5200. A played record gets no such step, because resume refuses a file that has
      // one.
      if (!ran) {
        const std::int64_t last = record->phases.empty() ? 0 : record->phases.back().t;
        record->phases.push_back(Phase{.name = "ended", .t = last});
      }
      try {
        AtomicWrite::writeAt(*held, name, encode(*record));
        // Counted and noted as closed only after the write succeeded; a failed file stays open on
        // disk for a later attempt.
        ++closed;
        // The game may still run: the play can be taken up while this run lasts.
        if (ran) {
          std::scoped_lock guard(leftLock());
          closedAsPlayed().insert(fileKey(file));
        }
      } catch (const std::exception& failure) {
        Log::error("launch", "timeline.close-failed", {{"file", name}, {"error", failure.what()}});
      }
    }
  });
  if (closed > 0)
    Log::info("launch", "timeline.closed-left-open",
              {{"count", static_cast<std::int64_t>(closed)}});
  return closed;
}

// Looks through the game's files from the newest back and returns a timeline only if that play may
// still be running, otherwise null. It decides on the newest one and never falls back to an older
// play.
std::shared_ptr<Timeline> Timeline::resume(std::string_view game, const fs::path& folder,
                                           Date before, Date now, Elapsed sinceNow) {
  std::shared_ptr<Timeline> resumed;
  onWriter([&] {
    std::error_code error;
    const std::optional<FileHandle> held = Paths::ownFolder(folder, OwnFile::Create::no, error);
    if (!held) return;
    const std::string gameSlug = slug(game);
    const std::vector<fs::path> all = files(folder);
    for (auto file = all.rbegin(); file != all.rend(); ++file) {
      const std::string name = file->filename().string();
      if (!isFile(name, gameSlug)) continue;
      const std::optional<std::string> text =
          OwnFile::readTextAt(*held, name, 4 * 1024 * 1024, error);
      std::optional<Record> record = text ? decode(*text) : std::nullopt;
      // Only the game's newest timeline can be the play that still runs; one that can't be
      // read might be it.
      if (!record) return;
      // Another game that shares the slug; its files say nothing about this one, so the search
      // goes on.
      if (record->game != game) continue;
      const std::string key = fileKey(*file);
      {
        std::scoped_lock guard(leftLock());
        // A played result counts as still running only if closeLeftOpen set it during this
        // process. One closed in an earlier run is final.
        const bool leftRunning =
            record->result == Outcome::open ||
            (record->result == Outcome::played && closedAsPlayed().contains(key));
        // Refusing a file already taken up keeps two timelines from overwriting each other's text.
        if (!leftRunning || takenUp().contains(key)) return;
      }
      if (!(record->started < before) || !hasPhase(*record, phaseName(Step::gameProcess)) ||
          hasPhase(*record, phaseName(Step::gameExited)) ||
          hasPhase(*record, phaseName(Step::ended)))
        return;
      if (!sinceNow) {
        const auto origin = ContinuousClock::now();
        sinceNow = [origin] { return ContinuousClock::now() - origin; };
      }
      // The wall clock gives the time since the press; a clock set back never puts a step
      // before the last one recorded.
      const std::int64_t last = record->phases.empty() ? 0 : record->phases.back().t;
      // With a last step at 60,000 ms, a wall clock that says 45 s since the start gives a base of
      // 60 s, and one that says 90 s gives 90 s. A clock set to before the start counts as 0 s.
      const std::chrono::nanoseconds base = std::max<std::chrono::nanoseconds>(
          std::chrono::milliseconds(last),
          std::chrono::nanoseconds(
              static_cast<std::int64_t>(std::max(0.0, now.secondsSince(record->started)) * 1e9)));
      // The constructor takes leftLock itself, so the guard above must be gone by now. Its first
      // write is only queued, so being on the writer doesn't make it wait for itself.
      resumed.reset(new Timeline(std::move(*record), *file, [base, sinceNow = std::move(sinceNow)] {
        return base + sinceNow();
      }));
      return;
    }
  });
  return resumed;
}

// Makes each entry a single trimmed line of limited length and stops at maxConditions entries. "
// a\r\nb " becomes "a b".
std::vector<std::string> Timeline::cleanedConditions(const std::vector<std::string>& lines) {
  std::vector<std::string> result;
  for (const std::string& line : lines) {
    std::u32string scalars = Unicode::scalars(line);
    std::u32string spaced;
    for (std::size_t i = 0; i < scalars.size(); ++i) {
      // A carriage return with its line feed is one break, so it becomes one space instead of two.
      if (scalars[i] == 0x0d && i + 1 < scalars.size() && scalars[i + 1] == 0x0a) {
        spaced += U' ';
        ++i;
      } else {
        spaced += isLineBreak(scalars[i]) ? U' ' : scalars[i];
      }
    }
    std::size_t first = 0;
    while (first < spaced.size() && isBlank(spaced[first])) ++first;
    std::size_t last = spaced.size();
    while (last > first && isBlank(spaced[last - 1])) --last;
    // Blank lines are dropped before the count is checked, so they don't use up a place.
    if (first == last) continue;
    // Trimmed first and cut second, so leading blanks don't eat into the length allowed.
    result.push_back(cutToCharacters(utf8(spaced.substr(first, last - first)), maxConditionLength));
    if (result.size() == maxConditions) break;
  }
  return result;
}

// The file ---------------------------------------------------------------------------

std::string Timeline::encode(const Record& record) {
  json out = json::object();
  out["app"] = record.app;
  out["chip"] = record.chip;
  if (record.conditions) out["conditions"] = *record.conditions;
  out["engine"] = record.engine;
  if (record.engineUsed) out["engine_used"] = *record.engineUsed;
  out["game"] = record.game;
  if (record.issue) out["issue"] = std::string(ombrel::rawValue(*record.issue));
  if (record.joinedSession) out["joined_session"] = *record.joinedSession;
  out["macos"] = record.macos;
  json phases = json::array();
  for (const Phase& phase : record.phases) phases.push_back(phaseJSON(phase));
  out["phases"] = std::move(phases);
  out["result"] = std::string(rawValue(record.result));
  out["schema"] = record.schema;
  out["started"] = stamp(record.started);
  if (record.store) out["store"] = *record.store;
  // nlohmann keeps object keys sorted and leaves "/" unescaped.
  return out.dump();
}

// Fails only when the text isn't a JSON object. Missing or mistyped fields take empty values, so a
// partly damaged file still gives a record.
std::optional<Timeline::Record> Timeline::decode(std::string_view text) {
  const std::optional<json> parsed = JSONRead::object(text);
  if (!parsed) return std::nullopt;
  const json& in = *parsed;
  Record record;
  record.schema = field<std::int64_t>(in, "schema").value_or(0);
  // Stands when the start is missing or unreadable: such a record counts as started in 1970.
  record.started = Date::fromUnixSeconds(0);
  if (auto started = field<std::string>(in, "started")) {
    if (auto date = parseStamp(*started)) record.started = *date;
  }
  record.app = field<std::string>(in, "app").value_or("");
  record.engine = field<std::string>(in, "engine").value_or("");
  record.game = field<std::string>(in, "game").value_or("");
  record.macos = field<std::string>(in, "macos").value_or("");
  record.chip = field<std::string>(in, "chip").value_or("");
  record.engineUsed = field<std::string>(in, "engine_used");
  record.store = field<std::string>(in, "store");
  record.joinedSession = field<bool>(in, "joined_session");
  record.result =
      outcomeFromRaw(field<std::string>(in, "result").value_or("")).value_or(Outcome::open);
  if (auto issue = field<std::string>(in, "issue")) record.issue = issue_code::fromRaw(*issue);
  record.conditions = field<std::vector<std::string>>(in, "conditions");
  auto phases = in.find("phases");
  if (phases != in.end() && phases->is_array()) {
    for (const json& item : *phases) {
      // A damaged step is dropped by itself; the ones around it keep their order.
      if (auto phase = decodePhase(item)) record.phases.push_back(std::move(*phase));
    }
  }
  return record;
}

// The object -------------------------------------------------------------------------

const Timeline::Machine& Timeline::Machine::current() {
  // Worked out once per process, at the first call. An empty fact shows as "?", so an unknown
  // version with build 7 reads "? (7)".
  static const Machine machine = [] {
    auto orUnknown = [](std::string text) { return text.empty() ? std::string("?") : text; };
    return Machine{orUnknown(Brand::version) + " (" + orUnknown(Brand::build) + ")",
                   orUnknown(SystemFacts::distribution()) + " (" +
                       orUnknown(SystemFacts::kernelRelease()) + ")",
                   orUnknown(SystemFacts::cpuBrand())};
  }();
  return machine;
}

// Starts a new file with the "pressed" step at 0 and writes it at once, so even a launch that
// records nothing further leaves a trace.
Timeline::Timeline(std::string game, std::optional<Store> store, std::optional<std::string> engine,
                   Date started, const fs::path& folder, const Machine& machine, Elapsed elapsed)
    // The name is held until the first write lands, so no other timeline takes it meanwhile.
    : file_(freeName(folder, game, started, true)), elapsed_(std::move(elapsed)) {
  sink_ = std::make_shared<Sink>(file_);
  if (!elapsed_) {
    // Step times count from here on this clock and not from `started`, so changing the wall clock
    // during a launch doesn't move them.
    const auto origin = ContinuousClock::now();
    elapsed_ = [origin] { return ContinuousClock::now() - origin; };
  }
  record_.schema = schemaVersion;
  record_.started = started;
  record_.app = machine.app;
  record_.macos = machine.macos;
  record_.chip = machine.chip;
  record_.engine = engine.value_or("");
  record_.game = std::move(game);
  if (store) record_.store = std::string(ombrel::rawValue(*store));
  record_.phases.push_back(Phase{.name = "pressed", .t = 0});
  {
    std::scoped_lock guard(lock_);
    write();
  }
  // Queued behind the first write, so the new file is normally on disk by then and is spared by
  // name. Folder and file are copied, so the work doesn't need the timeline to live on.
  hand([folder, file = file_] { prune(folder, keep, file); });
}

// Takes up an existing record and keeps its file name and steps. `elapsed` must already include
// the time since the press, as resume arranges.
Timeline::Timeline(Record record, fs::path file, Elapsed elapsed)
    : file_(std::move(file)),
      elapsed_(std::move(elapsed)),
      record_(std::move(record)),
      resumed_(true) {
  sink_ = std::make_shared<Sink>(file_);
  {
    std::scoped_lock guard(leftLock());
    // Entered before anything is written, so pruning and closing leave the file alone while this
    // timeline lives.
    takenUp().insert(fileKey(file_));
  }
  // Running again, as the file said before the earlier run quit.
  record_.result = Outcome::open;
  std::scoped_lock guard(lock_);
  write();
}

// Gives the file back to closing and pruning. Only a resumed timeline put its key in the set, so
// others have nothing to remove.
Timeline::~Timeline() {
  if (!resumed_) return;
  std::scoped_lock guard(leftLock());
  takenUp().erase(fileKey(file_));
}

std::int64_t Timeline::now() const { return milliseconds(elapsed_()); }

// Under lock_, so the texts reach the writer in the order of the changes.
void Timeline::write() { sink_->put(encode(record_)); }

SerialQueue& Timeline::writer() {
  // Never destroyed, so no write is dropped while the process ends.
  static SerialQueue* const queue = new SerialQueue();
  return *queue;
}

void Timeline::waitForWrites() { settle(); }

// Stamps a step, adds it and queues a write, all under one lock. After the timeline has finished,
// steps are silently dropped.
void Timeline::addPhase(Phase phase, bool once) {
  std::scoped_lock guard(lock_);
  if (finished_) return;
  if (once && std::any_of(record_.phases.begin(), record_.phases.end(),
                          [&](const Phase& p) { return p.name == phase.name; })) {
    return;
  }
  const std::int64_t at = now();
  // A step with a duration is reported when it is over but stored at its start: 2500 ms reported
  // at 9000 gives t = 6500. Its time can therefore lie before that of the step recorded ahead of
  // it.
  phase.t = phase.ms ? std::max<std::int64_t>(0, at - *phase.ms) : at;
  record_.phases.push_back(std::move(phase));
  write();
}

bool Timeline::reached(Step step) const {
  std::scoped_lock guard(lock_);
  return std::any_of(record_.phases.begin(), record_.phases.end(),
                     [name = phaseName(step)](const Phase& phase) { return phase.name == name; });
}

void Timeline::record(Step step) {
  // Only the first sighting of the process and of the window counts, as gameExited measures from
  // the process step. Others, such as sleep and wake, may repeat.
  const bool once = step == Step::gameProcess || step == Step::gameWindow;
  addPhase(Phase{.name = std::string(phaseName(step))}, once);
}

void Timeline::recordSession(bool stop, const std::optional<Session::Fingerprint>& saved,
                             const Session::Fingerprint& current) {
  recordSession(stop, stop ? reasons(saved, current) : std::vector<std::string>{});
}

void Timeline::recordSession(bool stop, const std::vector<std::string>& why) {
  Phase phase{.name = std::string(phaseName(Step::session)), .stop = stop};
  // A stop without known reasons leaves the key out instead of storing an empty list.
  if (stop && !why.empty()) phase.reasons = why;
  addPhase(std::move(phase), false);
}

void Timeline::recordEngine(const SessionPlan::Engine& engine) {
  std::scoped_lock guard(lock_);
  if (finished_) return;
  record_.engineUsed = Paths::standardised(engine.used).filename().string();
  // Stored as true or not at all, never as false. A later call for an engine that wasn't joined
  // also clears an earlier true.
  if (engine.joined) {
    record_.joinedSession = true;
  } else {
    record_.joinedSession.reset();
  }
  write();
}

void Timeline::recordStoreStopped(bool graceful) {
  addPhase(Phase{.name = std::string(phaseName(Step::storeStopped)), .graceful = graceful}, false);
}

// Called once the warm-up is over: addPhase works back from `ms` to its start. A negative duration
// becomes 0, and a missing exit code is left out.
void Timeline::recordWarmUp(std::int64_t ms, std::optional<std::int32_t> exit) {
  Phase phase{.name = std::string(phaseName(Step::warmup)), .ms = std::max<std::int64_t>(0, ms)};
  if (exit) phase.exit = *exit;
  addPhase(std::move(phase), false);
}

// Replaces earlier conditions and, unlike the steps, is still accepted after the timeline has
// finished. An empty result is stored as an empty list, not as unset.
void Timeline::setConditions(const std::vector<std::string>& lines) {
  std::vector<std::string> cleaned = cleanedConditions(lines);
  std::scoped_lock guard(lock_);
  record_.conditions = std::move(cleaned);
  write();
}

// Closes the timeline and tells whether the game quit by itself too soon after its process
// appeared. A second call, or one after end, changes nothing and returns false.
bool Timeline::gameExited(bool stopped) {
  std::scoped_lock guard(lock_);
  if (finished_) return false;
  const std::int64_t at = now();
  auto process = std::find_if(record_.phases.begin(), record_.phases.end(), [](const Phase& p) {
    return p.name == phaseName(Step::gameProcess);
  });
  Phase phase{.name = std::string(phaseName(Step::gameExited)), .t = at};
  bool early = false;
  if (stopped) {
    phase.stopped = true;
    record_.result = Outcome::stopped;
  } else {
    // Process at 12,000 and exit at 15,000 make 3000, which is compared with the limit. Without a
    // process step the exit is never early. `process` has to be used before the push_back below,
    // which may move the steps in memory.
    early = process != record_.phases.end() && at - process->t < earlyExitMilliseconds;
    phase.early = early;
    record_.result = early ? Outcome::closedAtStart : Outcome::played;
  }
  record_.phases.push_back(std::move(phase));
  finished_ = true;
  write();
  return early;
}

// The first ending wins: after gameExited or an earlier end this does nothing. Open is no ending
// and is ignored.
void Timeline::end(Outcome outcome, std::optional<IssueCode> issue) {
  std::scoped_lock guard(lock_);
  if (finished_ || outcome == Outcome::open) return;
  // Played and closed at start get no "ended" step; every other outcome records when the launch
  // stopped.
  if (outcome != Outcome::played && outcome != Outcome::closedAtStart) {
    record_.phases.push_back(Phase{.name = std::string(phaseName(Step::ended)), .t = now()});
  }
  record_.result = outcome;
  record_.issue = issue;
  finished_ = true;
  write();
}

// Returns a copy taken under the lock, so the caller can use it while further steps are recorded.
Timeline::Record Timeline::current() const {
  std::scoped_lock guard(lock_);
  return record_;
}

// Reading back ---------------------------------------------------------------------------

std::int64_t Timeline::Tally::count() const {
  std::scoped_lock guard(lock_);
  return count_;
}

void Timeline::Tally::add() {
  std::scoped_lock guard(lock_);
  ++count_;
}

// Remembers the tally bound before, so scopes can nest. It must end on the thread where it began,
// because the binding belongs to that thread.
Timeline::Tally::Scope::Scope(std::shared_ptr<Tally> tally) : previous_(currentTally) {
  currentTally = std::move(tally);
}

Timeline::Tally::Scope::~Scope() { currentTally = previous_; }

// Lets a caller bind the same tally in a Scope on another thread, which wouldn't see it otherwise.
std::shared_ptr<Timeline::Tally> Timeline::boundTally() { return currentTally; }

// Takes the last `count` names but keeps them oldest first: of five files with count 2, the fourth
// and then the fifth.
std::vector<fs::path> Timeline::newest(std::size_t count, const fs::path& folder) {
  std::vector<fs::path> all = files(folder);
  if (all.size() > count) all.erase(all.begin(), all.end() - static_cast<std::ptrdiff_t>(count));
  return all;
}

// Goes to the disk each time and neither uses nor fills the cache; read does both.
std::optional<Timeline::Record> Timeline::load(const fs::path& file) {
  settle();
  auto bytes = readBytes(file);
  if (!bytes) return std::nullopt;
  return decode(*bytes);
}

std::optional<Timeline::Record> Timeline::read(const fs::path& file) {
  settle();
  const std::string path = Paths::standardised(file).string();
  struct stat status {};
  // The stamp is taken before the content. If the file is replaced in between, newer content is
  // stored under the older stamp, and the next read sees a mismatch and loads again.
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  const FileStamp stamp{
      static_cast<std::int64_t>(status.st_size), static_cast<std::int64_t>(status.st_mtim.tv_sec),
      static_cast<std::int64_t>(status.st_mtim.tv_nsec), static_cast<std::uint64_t>(status.st_ino)};
  {
    std::scoped_lock guard(cacheLock());
    auto found = cache().find(path);
    if (found != cache().end() && found->second.stamp == stamp) return found->second.record;
  }
  // Loaded without the cache lock, so a slow disk doesn't hold up readers of other files. Two
  // threads may load the same file at once; the later one to finish stays in the cache.
  std::optional<Record> record = load(path);
  // Cache hits have returned by now, so a tally counts loads and not calls.
  if (auto tally = currentTally) tally->add();
  std::scoped_lock guard(cacheLock());
  // A full cache is emptied whole, which needs no record of use and keeps it within cacheLimit.
  if (cache().size() >= cacheLimit) cache().clear();
  cache()[path] = Remembered{stamp, record};
  return record;
}

std::size_t Timeline::cacheSize() {
  std::scoped_lock guard(cacheLock());
  return cache().size();
}

// Judges by name alone whether a file can belong to a slug. Slug "a" also accepts "a-2", which may
// be another game's own slug, so resume and filesOf compare the game in the record as well.
bool Timeline::isFile(std::string_view name, std::string_view gameSlug) {
  if (!name.ends_with(".json") || name.starts_with(".") || name.size() <= 20) return false;
  // Drops the 20 characters of time and dash and the 5 of ".json":
  // "20240102-030405-006-a-b-2.json" leaves "a-b-2".
  std::string_view middle = name.substr(20, name.size() - 20 - 5);
  if (middle == gameSlug) return true;
  // A counter needs a dash and at least one digit, hence two characters more. For slug "a-b",
  // "a-b-2" passes and "a-b-c" fails at the digit test.
  if (!middle.starts_with(gameSlug) || middle.size() < gameSlug.size() + 2) return false;
  std::string_view rest = middle.substr(gameSlug.size());
  if (rest[0] != '-') return false;
  return std::all_of(rest.begin() + 1, rest.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Lists a game's files oldest first. The name test saves opening other games' files, and read's
// cache makes repeated listings cheap; a file that can't be decoded is left out.
std::vector<fs::path> Timeline::filesOf(std::string_view game, const fs::path& folder) {
  const std::string gameSlug = slug(game);
  std::vector<fs::path> result;
  for (const fs::path& file : files(folder)) {
    if (!isFile(file.filename().string(), gameSlug)) continue;
    // Distinct ids can share a slug ("a:b" and "a-b"), and a slug ending in "-2" looks like a
    // counter: the record's own game id decides.
    auto record = read(file);
    if (record && record->game == game) result.push_back(file);
  }
  return result;
}

}  // namespace ombrel
