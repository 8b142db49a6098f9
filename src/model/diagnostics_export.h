// The diagnostics archive: one zip of the app's logs, state files, registry extracts, crash
// reports, a summary and a manifest, every text and every name in it masked, written through
// a staging file so a failed export leaves nothing half-written at the destination; and what
// the model's export and logs-folder actions call.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/date.h"
#include "base/redaction.h"
#include "model/view/activity_item.h"
#include "platform/atomic_write.h"
#include "platform/online_displays.h"
#include "platform/system_facts.h"

namespace ombrel {

class AppModel;
class FileHandle;
struct Issue;
struct ViewState;

namespace Diagnostics {

// Bytes kept from the start of a gathered file, and from the end of a long plain-text one.
inline constexpr std::size_t headBytes = 2'000'000;
inline constexpr std::size_t tailBytes = 256'000;
inline constexpr std::size_t timelineCount = 20;
inline constexpr std::size_t gameLogCount = 12;

// What the summary tells of the library and of play, taken by the model when the export
// starts.
struct SummaryFacts {
  struct Installed {
    std::string title;
    std::string id;
    // A catalog game is named by its title alone.
    bool fromCatalog = false;
    std::optional<std::int64_t> steamAppID;
    std::string bottle;
    bool operator==(const Installed&) const = default;
  };
  std::vector<Installed> installed;
  std::vector<std::string> runningGames;
  std::vector<std::string> runningStores;
  std::optional<std::string> engineInUse;
  bool operator==(const SummaryFacts&) const = default;
};

// The steps that put the archive under the chosen name, so tests can make one fail with an
// errno: the move out of the staging folder (EXDEV: another volume, which takes a copy) and
// the copy's steps.
struct PlacingFailures {
  std::function<int(const std::filesystem::path& destination)> move{};
  std::function<int(AtomicWrite::Step, const std::filesystem::path&)> copy{};
};

// What the summary asks this computer, each asked live when empty.
struct Readings {
  std::function<SystemFacts::PowerReading()> power{};
  std::function<std::vector<OnlineDisplay>()> displays{};
  // Physical memory in bytes.
  std::function<std::uint64_t()> memory{};
};

struct Inputs {
  std::filesystem::path dataRoot;
  // The folder of the engine's crash reports; none on a system that keeps none.
  std::optional<std::filesystem::path> crashReports;
  Redaction redaction;
  Date now;
  // Where the archive is written before it takes the destination's place.
  std::filesystem::path staging;
  SummaryFacts facts;
  // The feed state without receipts; empty: none is gathered.
  std::function<std::optional<std::string>()> feedState;
  PlacingFailures failures{};
  Readings readings{};
};

// What the model knows of the library and of play, for the summary. On the main thread.
SummaryFacts factsOf(AppModel& model);

// The data root, the engine's crash reports from systemd-coredump where it is installed,
// this computer's redaction, the time now, the data
// root's tmp folder and the live feed state.
Inputs standardInputs();

// "<app>-Diagnostics-2026-12-20T14-41-20Z.zip" for `now` (UTC).
std::string defaultFileName(const Date& now);

// What the archive holds, in sentences the save panel and the support mail list; Battle.net's
// update-error count only while a Battle.net environment is there to count it in.
std::vector<std::string> contents();

// "<version> (<build>)" of this app.
std::string versionLine();

// What the save panel of the export asks.
struct SaveRequest {
  std::string title;
  std::string suggestedName;
  std::filesystem::path startFolder;
  // The one file type the panel accepts.
  std::string extension;
  std::string message;
  bool operator==(const SaveRequest&) const = default;
};

// "Export Diagnostics", zip archives only, defaultFileName(now), starting in the Desktop
// folder of the home folder (the home folder itself when there is none).
SaveRequest saveRequest(const Date& now, const std::filesystem::path& home);

// One file the archive takes: its path in the bundle folder, masked, and the file as it was
// listed, held through the folder it was listed in, so that a name swapped for a link
// afterwards, or a folder swapped for another, is not followed.
struct Member {
  enum class Reading { masked, library };
  std::string name;
  std::shared_ptr<const FileHandle> folder;
  std::string file;
  Reading reading = Reading::masked;
};

// A name ending .log, .jsonl or .txt (letter case counts), with an optional rotation number.
bool isPlainLog(std::string_view name);
// A name ending .json, .jsonl or .ips in any letter case, with an optional rotation number.
bool isStructuredLog(std::string_view name);
// Every slash escaped by an odd run of backslashes loses the one backslash that escapes it.
std::string unescapedSlashes(std::string_view text);
// The library's JSON without any "bookmark" key at any depth, pretty-printed with sorted
// keys; the text unchanged when it is no JSON.
std::string libraryWithoutBookmarks(std::string_view text);

// The masked text of one file named `name` (its kind decides the reading): a plain file whole
// up to headBytes, else its head and tail with a note between; a structured file its head
// only, its escaped slashes undone before the masking. None when it can't be read.
std::optional<std::string> maskedText(const FileHandle& file, std::string_view name,
                                      const Redaction& redaction);
std::optional<std::string> maskedText(const std::filesystem::path& file,
                                      const Redaction& redaction);

// The files the archive takes from the data root, in the archive's order: the logs, the
// newest game logs, the state files, the graphics configurations, the library, the newest
// timelines and performance capture.
std::vector<Member> members(const Inputs& inputs);

// The lines of the bottle's user.reg that support needs: the display driver sections, and
// the few values that matter elsewhere (with their continuation lines).
std::string macDriverLines(std::string_view userReg);
// One block per bottle with a readable user.reg, in name order; none without any.
std::optional<std::string> registryExtracts(const std::filesystem::path& bottles);
// "Input stats, …" lines of logs/input.
std::vector<std::string> inputStats(const std::filesystem::path& folder);
// What an engine folder's runtime.json says of itself; none when it can't be read or is no
// JSON object. Its system minimum names a macOS release, which no Linux run is held to, so
// it isn't read.
struct RuntimeFacts {
  std::optional<std::string> version;
  bool operator==(const RuntimeFacts&) const = default;
};
std::optional<RuntimeFacts> runtimeFacts(const std::filesystem::path& engine);
// The build of the Steam game in its manifest, looked for in each Steam library of the
// bottle in the library list's order; none when no library's manifest names one.
std::optional<std::string> steamBuild(std::int64_t appID, const std::filesystem::path& bottle);
// "Display <id> (main): <w>×<h> px, <rate> Hz" for each of the first 8 displays. X11 has no
// points beside its pixels.
std::vector<std::string> displayLines(const std::vector<OnlineDisplay>& displays);
// The summary's facts about this computer, the app, its engine, stores and games.
std::string summary(const Inputs& inputs);

// Writes the archive to `destination`: one top folder named after the destination without
// its extension, holding the members, the feed state, registry.txt, the crash reports,
// summary.txt and MANIFEST.txt. A member that is no longer a regular file of ours is left
// out. Logs "export.done" or "export.failed" under "diagnostics". Throws CancellationError
// when stopped, else an OmbrelError "Couldn’t save the diagnostics file."; the destination
// is then untouched.
void write(const Inputs& inputs, const std::vector<Member>& members,
           const std::filesystem::path& destination, std::stop_token stop = {});
// The same over members(inputs).
void write(const Inputs& inputs, const std::filesystem::path& destination,
           std::stop_token stop = {});

}  // namespace Diagnostics

// The e-mail to support about an issue, with the archive the player attaches.
struct DiagnosticsMail {
  static constexpr const char* intro = "The attached diagnostics file holds:";

  std::string subject;
  std::string body;

  // The name that heads the subject: the store's title, or the game's while the view lists
  // it; none for the engine and the app.
  static std::optional<std::string> sender(const ActivityItem::Scope& scope,
                                           const ViewState& view);
  // Subject "<sender or app>: <title>", unmasked; a body of three empty lines, the issue, what
  // the archive holds and the app's version, masked as a whole.
  static DiagnosticsMail make(const Issue& issue, const std::optional<std::string>& sender,
                              const std::string& version, const Redaction& redaction);
  // What the archive holds as mail lines: "- " before each entry but the closing sentence.
  static std::vector<std::string> contentLines();

  bool operator==(const DiagnosticsMail&) const = default;
};

namespace DiagnosticsMailer {
// Where the archive for a mail is made: tmp/diagnostics in the data root.
std::filesystem::path folder();
// Makes the folder, clears the archives of earlier mails from it (other files stay) and gives
// the file's place in it. Throws when the folder can't be made.
std::filesystem::path prepareFolder(const std::filesystem::path& folder,
                                    const std::string& fileName);
}  // namespace DiagnosticsMailer

struct DiagnosticsServices {
  // Asks where to save the archive and answers on the main thread; none when cancelled.
  // Empty: the model's file picker asks.
  std::function<void(const Diagnostics::SaveRequest& request,
                     std::function<void(std::optional<std::filesystem::path>)> answer)>
      chooseDestination;
  std::function<Diagnostics::Inputs()> inputs;
  std::function<void(const Diagnostics::Inputs&, const std::filesystem::path&, std::stop_token)>
      write;
  // Blocking: opens a folder in the file manager; whether one opened it.
  std::function<bool(const std::filesystem::path&)> openFolder;
  // What the desktop made of a mail and its archive, each judged by its program's answer.
  struct Handover {
    // A mail program took the draft.
    bool drafted = false;
    // A file manager shows the archive.
    bool shown = false;
    bool operator==(const Handover&) const = default;
  };
  // Hands the mail and its archive to the desktop, off the main thread. This desktop has no
  // mail composer that takes an attachment, so it shows the archive and opens a draft of the
  // mail; the player attaches the shown file.
  std::function<Handover(const DiagnosticsMail&, const std::filesystem::path& zip)> sendMail;
  // How the task ends when no mail program took the draft but the archive is shown.
  static constexpr const char* noMailAppTitle =
      "No mail app opened. The diagnostics file is shown in the file manager.";
  // The card that ends the task when no file manager showed the archive: where the file is,
  // and what to do with it.
  static Issue notShownIssue(const std::filesystem::path& zip, bool drafted);

  static DiagnosticsServices live();
};

}  // namespace ombrel
