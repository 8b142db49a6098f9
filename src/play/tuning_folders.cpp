/*
 * Saves a finished tuning session as a folder of its own and looks after the folders saved before
 * it. The recorded inputs are first joined with facts read from the machine, then write makes the
 * folder, copies in each log or notes why it is missing, and adds the settings, the session facts
 * and a manifest. The manifest is what marks a folder as a saved session: listing and pruning go
 * by its content and pass over folders without one. After the manifest comes a second redaction
 * pass, and only then are older sessions of the same game pruned. Saved files are written through
 * a held folder handle rather than by path.
 */
#include "play/tuning_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <nlohmann/json.hpp>
#include <system_error>
#include <thread>

#include "base/data_folders.h"
#include "base/error.h"
#include "base/json_read.h"
#include "base/log.h"
#include "base/own_folders.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "base/whole_file.h"
#include "model/frame_summary_folder.h"
#include "platform/atomic_write.h"
#include "platform/dbus.h"
#include "platform/own_file.h"
#include "platform/own_folder.h"
#include "platform/power_state.h"
#include "platform/system_facts.h"

namespace ombrel::TuningSession {

namespace fs = std::filesystem;
using nlohmann::json;
using Unicode::graphemes;
using Unicode::isControl;
using Unicode::lowercased;
using Unicode::scalarCount;
using Unicode::scalars;
using Unicode::trimmedWhitespace;

namespace {

// What the app's own files in a saved folder may hold at most when read back.
constexpr std::uint64_t readBackLimit = 64ull << 20;

// Works on the text alone and never touches the disk. Normalizing keeps a final slash, so "/a/b/"
// and "/a/b" would compare as different without the loop; a lone "/" is left as it is.
fs::path standardized(const fs::path& path) {
  std::string text = path.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// Reads errno, so it must come straight after the call that failed, before another call can
// overwrite it.
[[noreturn]] void throwErrno(const std::string& what, const fs::path& path) {
  throw fs::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
}

// The sessions' folder, or a session's, held as the app's own: a link in its place, or in
// place of a folder above it, is refused, so nothing is listed, written or removed through one.
FileHandle ownFolder(const fs::path& folder, OwnFile::Create create) {
  std::error_code error;
  std::optional<FileHandle> held = Paths::ownFolder(folder, create, error);
  if (!held) throw fs::filesystem_error("Can’t make the folder", folder, error);
  return std::move(*held);
}

// A link counts as present even when its target is gone, because mkdirat would fail on that name
// too. Any failure to look reads as absent, which leaves mkdirat to report the real error.
bool present(const FileHandle& folder, const std::string& name) {
  struct stat facts {};
  return ::fstatat(folder.fd(), name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0;
}

// Goes over the files as they lie in the folder and rewrites those that still hold the home folder
// or a user name in any case; the others keep their bytes untouched.
void rescrubAt(const FileHandle& folder, const Redaction& redaction) {
  std::vector<std::string> names;
  std::vector<std::string> candidates{redaction.home};
  candidates.insert(candidates.end(), redaction.userNames.begin(), redaction.userNames.end());
  for (const std::string& candidate : candidates) {
    const std::string name = trimmedWhitespace(candidate);
    // Names of one character are passed over, since a single letter would be found in nearly every
    // file. This drops an empty home folder as well.
    if (scalarCount(name) > 1) names.push_back(lowercased(name));
  }
  if (names.empty()) return;
  for (const OwnFile::FolderEntry& file : OwnFile::entries(folder)) {
    if (file.kind != OwnFile::FolderEntry::Kind::file) continue;
    std::error_code error;
    const std::optional<std::string> text =
        OwnFile::readTextAt(folder, file.name, readBackLimit, error);
    // A file that can't be read or isn't valid UTF-8 is left as it is.
    if (!text || !isValidUTF8(*text)) continue;
    // The lowercase copy serves the search only; the original text is what gets scrubbed, so the
    // rest of the file keeps its case.
    const std::string lower = lowercased(*text);
    const bool named = std::any_of(names.begin(), names.end(), [&](const std::string& name) {
      return lower.find(name) != std::string::npos;
    });
    if (named) AtomicWrite::writeAt(folder, file.name, redaction.scrub(*text));
  }
}

// Adds the offset to the seconds and formats the sum as UTC, which gives the wall time of that
// zone without asking the process's own: second 0 with an offset of 7200 gives "1970-01-01
// 02.00.00". Dots stand where colons would, as the text becomes part of a folder name.
std::string stamp(const Date& ended, std::int64_t offset) {
  const std::time_t seconds = static_cast<std::time_t>(ended.unixSeconds()) + offset;
  std::tm civil{};
  gmtime_r(&seconds, &civil);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H.%M.%S", &civil);
  return text;
}

// A function given with the inputs takes precedence over the system's zone. The offset is the one
// in force at the moment passed, daylight saving included.
std::int64_t offsetAt(const FolderInputs& inputs, const Date& at) {
  if (inputs.utcOffset) return inputs.utcOffset(at);
  const std::time_t seconds = static_cast<std::time_t>(at.unixSeconds());
  std::tm local{};
  localtime_r(&seconds, &local);
  return local.tm_gmtoff;
}

// Truncation and dropped lines are written only when they happened, so a reader must take a
// missing key as "no" or zero.
json entryObject(const Entry& entry, bool withSize) {
  json object{{"name", entry.name}, {"format", entry.format}, {"version", entry.version}};
  if (withSize) object["bytes"] = entry.bytes;
  if (entry.truncated) object["truncated"] = true;
  if (entry.dropped > 0) object["lines_dropped"] = entry.dropped;
  return object;
}

}  // namespace

// Recognizes a session by its manifest, not by its folder name, and gives its path with the end
// time used for sorting. Any doubt (no manifest, not a JSON object, another format, another game)
// gives none.
std::optional<std::pair<fs::path, double>> savedSession(const fs::path& root,
                                                        std::string_view name,
                                                        std::string_view gameID) {
  const fs::path folder = root / name;
  const std::optional<std::string> text =
      readWholeFileText(folder / "manifest.json", readBackLimit);
  if (!text) return std::nullopt;
  const std::optional<json> manifest = JSONRead::object(*text);
  if (!manifest) return std::nullopt;
  const json& format = JSONRead::member(*manifest, "format");
  // prune deletes only folders that pass here, so this check keeps anything else stored under the
  // root from being removed.
  if (!format.is_string() || format.get<std::string>() != "ombrel-tuning-session")
    return std::nullopt;
  const json& id = JSONRead::member(JSONRead::member(*manifest, "game"), "id");
  if (!id.is_string() || id.get<std::string>() != gameID) return std::nullopt;
  // Without a numeric end time the session counts as ended at 0, which sorts it as the oldest and
  // makes it the first to be pruned.
  const json& ended = JSONRead::member(*manifest, "ended");
  return std::pair{folder, ended.is_number() ? ended.get<double>() : 0.0};
}

// Newest first, an order prune relies on to keep the recent ones. The root is opened without being
// made, so a missing or refused one gives an empty list.
std::vector<fs::path> saved(const fs::path& root, std::string_view gameID) {
  std::vector<std::pair<fs::path, double>> found;
  std::error_code error;
  const std::optional<FileHandle> held = Paths::ownFolder(root, OwnFile::Create::no, error);
  if (!held) return {};
  for (const OwnFile::FolderEntry& entry : OwnFile::entries(*held)) {
    const std::string& name = entry.name;
    if (name.empty() || name.front() == '.') continue;
    if (auto session = savedSession(root, name, gameID)) found.push_back(std::move(*session));
  }
  // Sessions with the same end time are ordered by name, backwards, so the result doesn't depend
  // on the order of the folder's entries: "X 2" comes before "X".
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    if (a.second != b.second) return a.second > b.second;
    return a.first.filename().string() > b.first.filename().string();
  });
  std::vector<fs::path> folders;
  for (auto& entry : found) folders.push_back(std::move(entry.first));
  return folders;
}

// The spared folder is kept wherever it stands, and it counts towards the number kept. With
// sessions A to E from newest to oldest, keeping 3 and sparing D: A, B and C fill the count, D is
// spared as a fourth and E is removed. Gives back the folders that were really removed.
std::vector<fs::path> prune(const fs::path& root, std::string_view gameID, int keeping,
                            const std::optional<fs::path>& except) {
  std::vector<fs::path> removed;
  std::error_code opened;
  const std::optional<FileHandle> held = Paths::ownFolder(root, OwnFile::Create::no, opened);
  if (!held) return removed;
  int kept = 0;
  // Both sides of the later comparison go through standardized, so a final slash or a "." in the
  // caller's path can't make the spared folder look like another one.
  const std::optional<fs::path> spared =
      except ? std::optional(standardized(*except)) : std::nullopt;
  for (const fs::path& folder : saved(root, gameID)) {
    if (spared && standardized(folder) == *spared) {
      ++kept;
      continue;
    }
    // At least one session stays, even when asked to keep zero or fewer.
    if (kept < std::max(keeping, 1)) {
      ++kept;
      continue;
    }
    std::error_code error;
    // Removed by name through the held root. A folder that can't be removed is left out of the
    // result, and the loop goes on to the next.
    if (OwnFile::removeAt(*held, folder.filename().string(), error)) removed.push_back(folder);
  }
  return removed;
}

// Makes a game's title fit to be part of a folder name: "..A/B:  C." becomes "A B C". Redaction
// has to come first, because once the slashes of a home path are spaces it could no longer be
// recognized.
std::string folderTitle(std::string_view title, const Redaction& redaction) {
  // Path separators and control characters become spaces, scalar by scalar.
  const std::string scrubbed = lossyUTF8(redaction.scrub(title));
  std::string text;
  for (std::size_t at = 0; at < scrubbed.size();) {
    std::size_t malformed = 0;
    // The floor of one byte keeps the loop moving even where no sequence is recognized.
    const std::size_t length = std::max<std::size_t>(
        1, utf8SequenceLength(std::string_view(scrubbed).substr(at), malformed));
    const std::string_view piece = std::string_view(scrubbed).substr(at, length);
    const std::u32string scalar = scalars(piece);
    const bool blank = piece == "/" || piece == ":" || piece == "\\" ||
                       (!scalar.empty() && isControl(scalar.front()));
    if (blank) {
      text += ' ';
    } else {
      text += piece;
    }
    at += length;
  }
  // Joins the words with one space each, which also drops spaces at both ends and those left by
  // replaced characters.
  std::string single;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = text.find_first_not_of(' ', at);
    if (start == std::string::npos) break;
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    if (!single.empty()) single += ' ';
    single.append(text, start, end - start);
    at = end;
  }
  // Counts whole visible characters, so the cut at 80 can't split an accented letter or an emoji
  // built from several code points.
  std::vector<std::string> characters = graphemes(single);
  if (characters.size() > 80) characters.resize(80);
  const auto trims = [](const std::string& c) { return c == "." || c == " "; };
  // Trimming comes after the cut, since the cut itself can leave a space or a dot at the end.
  std::size_t first = 0;
  std::size_t last = characters.size();
  while (first < last && trims(characters[first])) ++first;
  while (last > first && trims(characters[last - 1])) --last;
  std::string result;
  for (std::size_t i = first; i < last; ++i) result += characters[i];
  // A title made only of dots, spaces and separators has nothing left by now, and the folder still
  // needs a name.
  return result.empty() ? "Game" : result;
}

// Opens the folder without making it, so a missing one throws instead of leaving an empty folder
// behind.
void rescrub(const fs::path& folder, const Redaction& redaction) {
  rescrubAt(ownFolder(folder, OwnFile::Create::no), redaction);
}

// A source that is absent is noted and doesn't stop the save; failing to make the folder, to write
// a file or to encode the manifest throws.
Saved write(const FolderInputs& inputs) {
  const FileHandle root = ownFolder(inputs.root, OwnFile::Create::yes);
  const std::string base = "Tuning session, " + folderTitle(inputs.game.title, inputs.redaction) +
                           ", " + stamp(inputs.ended, offsetAt(inputs, inputs.ended));
  std::string folderName = base;
  // Two sessions of one title can end in the same second. The names tried are the base, then the
  // base with 2, 3 and so on up to 50; if that one is taken too, the save gives up.
  for (int suffix = 2; present(root, folderName); ++suffix) {
    if (suffix > 50) throw OmbrelError("Couldn’t make a folder for the tuning session.");
    folderName = base + " " + std::to_string(suffix);
  }
  const fs::path folder = inputs.root / folderName;
  // Also settles a race: if the name was taken after the check above, this fails rather than
  // writing into a folder someone else made. Mode 0700 leaves the folder to its owner.
  if (::mkdirat(root.fd(), folderName.c_str(), 0700) != 0)
    throwErrno("Can’t make the folder", folder);
  // From here on files are written relative to this handle, so they land in the folder just made
  // even if its path is changed meanwhile.
  std::error_code opened;
  const std::optional<FileHandle> held = OwnFile::openFolderAt(root, folderName, opened);
  if (!held) throw fs::filesystem_error("Can’t make the folder", folder, opened);

  Saved result{.folder = folder, .files = {}, .missing = {}};
  // Writes one file and records it, or records its name with the reason it is missing. The order
  // of the calls is the order of the entries in the manifest.
  const auto put = [&](const std::string& name, const std::string& format,
                       const std::optional<std::string>& bytes, const std::string& reason,
                       bool truncated = false, std::int64_t dropped = 0) {
    // Empty content is treated like absent content, so no empty file is saved.
    if (!bytes || bytes->empty()) {
      result.missing.push_back(name + ": " + reason);
      return;
    }
    AtomicWrite::writeAt(*held, name, *bytes);
    result.files.push_back(Entry{.name = name,
                                 .format = format,
                                 .version = 1,
                                 .bytes = static_cast<std::int64_t>(bytes->size()),
                                 .truncated = truncated,
                                 .dropped = dropped});
  };

  // 1: the frame summary of this session's process, which its capture writes.
  const std::vector<FrameSummary> recent = FrameSummaryFolder().recent(inputs.frameSummaries, 30);
  // The pick matters beyond its own file: its process number is passed on to the search for engine
  // logs, and its drawn size goes into session.json.
  const std::optional<FrameSummary> picked =
      FrameSummary::match(recent, inputs.game.exes, inputs.started, inputs.ended, 30);
  std::optional<std::string> frameSummary;
  if (picked) {
    const fs::path file = inputs.frameSummaries / (FrameSummary::programName(picked->exe) + "-" +
                                                   std::to_string(picked->pid) + ".json");
    frameSummary = inputs.redaction.scrubbedFile(file, summaryLimit);
  }
  put("frame-summary.json", "ombrel-frame-summary", frameSummary,
      "no frame summary was written for this session (MangoHud logged no frames of the game)");

  // 2 and 3: the capture's overlay lines and summary.
  std::optional<BoundedLog> frames;
  std::optional<std::string> captureSummary;
  if (inputs.capture) {
    frames = framesLog(*inputs.capture / "frames.log", framesLogLimit);
    captureSummary = inputs.redaction.scrubbedFile(*inputs.capture / "summary.json", summaryLimit);
  }
  put("frames.log", "metal-hud-frames", frames ? std::optional(frames->text) : std::nullopt,
      "the capture took no frame lines from the game's output (its frames come from MangoHud's "
      "log)",
      frames && frames->truncated,
      frames ? frames->dropped : 0);
  put("capture-summary.json", "ombrel-performance-capture", captureSummary,
      "the capture wrote no summary");

  // 4 to 8: the engine's own logs of the game's process.
  const EngineLogs logs =
      inputs.raw ? engineLogs(*inputs.raw, inputs.game.exes,
                              picked ? std::optional(picked->pid) : std::nullopt)
                 : EngineLogs{};
  // The wording tells two cases apart: with a raw folder the log itself was not written, without
  // one there was nowhere to look.
  const std::string engineReason =
      inputs.raw ? "Wine writes no such log: its own lines of the session go to engine.log"
                 : "no engine log folder for this session";
  const std::string cacheReason =
      inputs.raw ? "the engine wrote none (it needs an engine with pipeline-cache)"
                 : "no engine log folder for this session";
  const auto csvOf = [](const std::optional<std::vector<fs::path>>& files) {
    return files ? csv(*files, csvLimit) : std::nullopt;
  };
  const auto summaryOf = [&](const std::optional<fs::path>& file, std::string_view format) {
    return file ? summary(*file, format, inputs.redaction) : std::nullopt;
  };
  const std::optional<BoundedLog> shaders = csvOf(logs.shaders);
  put("shaders.csv", "ombrel-dxmt-shaders-csv",
      shaders ? std::optional(shaders->text) : std::nullopt, engineReason,
      shaders && shaders->truncated, shaders ? shaders->dropped : 0);
  put("shaders.json", "ombrel-dxmt-shaders",
      summaryOf(logs.shadersSummary, "ombrel-dxmt-shaders"), engineReason);
  const std::optional<BoundedLog> dxmtFrames = csvOf(logs.frames);
  put("dxmt-frames.csv", "ombrel-dxmt-frames-csv",
      dxmtFrames ? std::optional(dxmtFrames->text) : std::nullopt, engineReason,
      dxmtFrames && dxmtFrames->truncated, dxmtFrames ? dxmtFrames->dropped : 0);
  put("dxmt-frames.json", "ombrel-dxmt-frames",
      summaryOf(logs.framesSummary, "ombrel-dxmt-frames"), engineReason);
  put("pipeline-cache.json", "ombrel-pipeline-cache-log",
      summaryOf(logs.pipelineCache, "ombrel-pipeline-cache-log"), cacheReason);

  // 9: the engine's lines of the client log during the session.
  Excerpt excerpt;
  // Both are needed: the mark tells where the log stood when the session began, and without it
  // lines of earlier runs could not be told from this one's.
  if (inputs.clientLog && inputs.logMark) {
    const std::string since =
        clientLogSince(*inputs.clientLog, *inputs.logMark, clientLogReadLimit);
    // The log may hold bytes in any encoding, so they are converted before the excerpt is made;
    // rescrubAt would pass over a file that isn't valid UTF-8.
    excerpt = engineLogExcerpt(lossyUTF8(since), inputs.redaction, excerptLimit);
  }
  put("engine.log", "ombrel-engine-log-excerpt", excerpt.text,
      "the engine wrote no such lines during the session", excerpt.truncated, 0);

  // 10 and 11: the documents.
  put("settings.json", "ombrel-tuning-settings",
      documentData(
          settingsDocument(inputs.settings, dxmtSection(inputs.dxmtConfig, inputs.game.exes)),
          inputs.redaction),
      "no settings");
  // Comes after the engine's logs and the excerpt because it reports on them. The line count is 0
  // when there is no excerpt.
  put("session.json", "ombrel-tuning-session-info",
      documentData(sessionDocument(inputs, picked, excerpt.text ? excerpt.lines : 0, logs),
                   inputs.redaction),
      "no session facts");

  // 12: the manifest, its own entry without a size.
  json files = json::array();
  for (const Entry& entry : result.files) files.push_back(entryObject(entry, true));
  // The manifest can't state its own size, since writing the number would change the text; the
  // size goes only into the result handed back, once the text is final.
  Entry manifestEntry;
  manifestEntry.name = "manifest.json";
  manifestEntry.format = "ombrel-tuning-session";
  files.push_back(entryObject(manifestEntry, false));
  const json manifest{{"format", "ombrel-tuning-session"},
                      {"version", 1},
                      {"game", {{"id", inputs.game.id}, {"title", inputs.game.title}}},
                      {"ended", inputs.ended.unixSeconds()},
                      {"files", files},
                      {"missing", result.missing}};
  const std::optional<std::string> manifestBytes = documentData(manifest, inputs.redaction);
  // Unlike the other documents, this one can't just be listed as missing: without a manifest,
  // savedSession would never recognize the folder.
  if (!manifestBytes) throw OmbrelError("Couldn’t write the tuning session.");
  AtomicWrite::writeAt(*held, "manifest.json", *manifestBytes);
  manifestEntry.bytes = static_cast<std::int64_t>(manifestBytes->size());
  result.files.push_back(manifestEntry);

  // framesLog and csv are not given the redaction, so this is the pass that looks for names in
  // what they produced. It follows the manifest so that the manifest is covered too, and precedes
  // reading the id back below.
  rescrubAt(*held, inputs.redaction);

  // Pruning goes by the id as the manifest holds it, after redaction.
  std::string id = inputs.game.id;
  std::error_code readError;
  // saved compares ids with the manifest's text, so if redaction masked part of the id, the plain
  // one would match no folder and nothing would be pruned. The plain id remains the fallback when
  // the manifest can't be read back.
  if (const auto text = OwnFile::readTextAt(*held, "manifest.json", readBackLimit, readError)) {
    if (const auto read = JSONRead::object(*text)) {
      const json& written = JSONRead::member(JSONRead::member(*read, "game"), "id");
      if (written.is_string()) id = written.get<std::string>();
    }
  }
  // The new folder is named as spared, so it survives even when a wrong clock gave it an earlier
  // end time than the older sessions.
  prune(inputs.root, id, inputs.keep, folder);
  Log::info("tuning", "session.saved",
            {{"game", inputs.game.id},
             {"files", std::to_string(result.files.size())},
             {"missing", std::to_string(result.missing.size())}});
  return result;
}

// Joins two sources: engine, displays and power come from the recorded state, while model, chip,
// memory, system and cores are read when this is called. A caller can pass its own zones folder
// and profile check in place of the system's.
MachineFacts machineFacts(const Machine& recorded, std::string appVersion, std::string appBuild,
                          const fs::path& zones, const std::function<bool()>& profileAnswers) {
  MachineFacts facts;
  facts.appVersion = appVersion.empty() ? "dev" : std::move(appVersion);
  facts.appBuild = std::move(appBuild);
  facts.engine = recorded.engine.value_or("");
  facts.engineFeatures = recorded.features;
  // Sorted so that the same set of features reads the same in every session.
  std::sort(facts.engineFeatures.begin(), facts.engineFeatures.end());
  facts.model = SystemFacts::machine();
  facts.chip = SystemFacts::cpuBrand();
  facts.memoryGB = wholeGigabytes(SystemFacts::physicalMemory());
  facts.macOS = withoutVersionWord(SystemFacts::distribution());
  // Counts logical processors, and is 0 where the standard library can't tell.
  facts.cores = static_cast<std::int64_t>(std::thread::hardware_concurrency());
  for (const OnlineDisplay& display : recorded.displays)
    facts.displays.push_back(Display{.main = display.isMain,
                                     .pointsWidth = static_cast<std::int64_t>(display.width),
                                     .pointsHeight = static_cast<std::int64_t>(display.height),
                                     .pixelsWidth = display.pixelWidth,
                                     .pixelsHeight = display.pixelHeight,
                                     .refreshHz = display.refreshHz});
  const PowerState& power = recorded.power;
  facts.onBattery = power.onBattery;
  // The recorded state reads "off" where no daemon told the profile: that is nothing read.
  const auto answers = [&] {
    if (profileAnswers) return profileAnswers();
    const std::shared_ptr<DBusConnection> bus = DBusConnection::open(DBusConnection::Bus::system);
    return bus && SystemFacts::activePowerProfile(*bus).has_value();
  };
  // A recorded "on" is proof enough that a profile was read, so the system bus is asked only when
  // the state says "off". If nothing answers, the value stays unset and session.json leaves it
  // out.
  if (power.lowPowerMode || answers()) facts.lowPowerMode = power.lowPowerMode;
  // The recorded state reads "nominal" where no zone reports: that is nothing read.
  if (!SystemFacts::thermalZoneReports(zones)) return facts;
  switch (power.thermal) {
    case PowerState::Thermal::nominal: facts.thermal = "nominal"; break;
    case PowerState::Thermal::fair: facts.thermal = "fair"; break;
    case PowerState::Thermal::serious: facts.thermal = "serious"; break;
    case PowerState::Thermal::critical: facts.thermal = "critical"; break;
  }
  return facts;
}

// Translates the recorded session into what write takes. The zone function is left unset, so the
// times use the system's local zone.
FolderInputs folderInputs(const Inputs& inputs, MachineFacts machine) {
  FolderInputs folder;
  folder.game = GameFacts::of(inputs.game);
  folder.started = inputs.started;
  folder.ended = inputs.ended;
  folder.settings = SettingsFacts::of(inputs.game, inputs.settings, inputs.preferences);
  folder.machine = std::move(machine);
  folder.cacheAtStart = inputs.cacheAtStart;
  folder.cacheAtEnd = inputs.cacheAtEnd;
  // An empty path means there was no raw folder; left unset, it makes write give that as the
  // reason for the missing engine logs.
  if (!inputs.raw.empty()) folder.raw = inputs.raw;
  folder.capture = inputs.capture;
  folder.frameSummaries = inputs.frameSummaries;
  folder.clientLog = inputs.clientLog;
  // A negative offset is raised to 0 before the cast, because -1 as an unsigned number would be
  // 18446744073709551615, far beyond the end of any log. The inode is carried along with the path
  // and offset.
  if (inputs.logMark) {
    folder.logMark = PerformanceCapture::Recording{
        .clientLog = inputs.logMark->path.string(),
        .offset = static_cast<std::uint64_t>(std::max<std::int64_t>(0, inputs.logMark->offset)),
        .inode = inputs.logMark->inode,
        .end = std::nullopt,
        .stream = std::nullopt,
        .streamStarted = std::nullopt};
  }
  if (!inputs.dxmtConfig.empty()) folder.dxmtConfig = inputs.dxmtConfig;
  folder.redaction = inputs.redaction;
  folder.root = inputs.root;
  folder.keep = inputs.keep;
  return folder;
}

// The plan is cleared before the raw folder goes, so it doesn't outlast the folder it names.
// Failing to remove the folder is not reported.
void clear(const fs::path& plan, const fs::path& rawRoot) {
  Plan::save(std::nullopt, plan);
  // Through the folder above it held: a link in the raw folder's place is removed itself, one
  // on the way refused.
  std::error_code ignored;
  if (const auto parent = DataFolders::openPath(rawRoot.parent_path(), OwnFile::Create::no, ignored))
    OwnFile::removeAt(*parent, rawRoot.filename().string(), ignored);
}

}  // namespace ombrel::TuningSession

namespace ombrel {

// Runs the whole chain with the default zones folder and profile check. Only the folder's path is
// handed on; the lists of saved and missing files remain in the manifest, and errors pass through
// to the caller.
std::filesystem::path LiveTuningSessionWriter::write(const TuningSession::Inputs& inputs) const {
  return TuningSession::write(
             TuningSession::folderInputs(
                 inputs, TuningSession::machineFacts(inputs.machine, appVersion_, appBuild_)))
      .folder;
}

}  // namespace ombrel
