// The logs a run report may carry: which files are gathered for a game, how private data is
// masked in them, the zip that is uploaded and the preview folder the player can look into.
// Nothing here touches the model; the reading, masking and zipping run off the main thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/redaction.h"
#include "core/identifiers.h"
#include "platform/host_names.h"

namespace ombrel::ReportLogs {

// Holds older than this are dropped, and a report answered this long ago goes without logs.
inline constexpr double holdLifetime = 3600;
// The most launch timelines a package holds.
inline constexpr std::size_t timelineLimit = 3;
inline constexpr std::size_t zipLimit = 2'097'152;
// The newest bytes of each log that go in.
inline constexpr std::size_t appLogLimit = 524'288;
inline constexpr std::size_t sessionLogLimit = 1'048'576;
inline constexpr std::size_t timelineByteLimit = 65'536;
inline constexpr std::string_view previewFolderName = "report-logs-preview";
inline constexpr std::string_view directLaunchLogName = "game-launch.log";
inline constexpr std::string_view sessionLogFallback = "game.log";
inline constexpr std::string_view machineMask = "<machine>";

struct File {
  std::string name;
  std::string text;
  bool operator==(const File&) const = default;
};

struct Package {
  std::vector<File> files;
  std::string zip;
  bool operator==(const Package&) const = default;
};

struct Sources {
  GameID gameID;
  std::filesystem::path appLog;
  std::optional<std::filesystem::path> sessionLog{};
  std::string sessionName{};
  std::vector<std::filesystem::path> timelines{};
  bool operator==(const Sources&) const = default;
};

// The identifiers of this machine that must not leave it: the firmware's product serial and
// UUID (readable by root only on most systems), the systemd machine id and the host name.
// Unreadable or empty ones are left out.
std::vector<std::string> machineIDs(const std::filesystem::path& machineIDFile = "/etc/machine-id",
                                    const HostNames& host = HostNames::live(),
                                    const std::filesystem::path& firmwareFolder = "/sys/class/dmi/id");

// Whose home folder, names and identifiers the logs are masked of: this computer and user
// unless another host is given (tests plant their own).
struct Machine {
  std::shared_ptr<const HostNames> host{};
  std::filesystem::path machineIDFile = "/etc/machine-id";
  std::filesystem::path firmwareFolder = "/sys/class/dmi/id";
  Redaction redaction() const;
  std::vector<std::string> ids() const;
};

// Byte prefixes of archives, executables and documents that no file of a package starts with.
const std::vector<std::string_view>& magicPrefixes();

// The masking every text of a package goes through: the redaction's scrub, each machine
// identifier of 8 or more characters (in any letter case, and a 32-digit id also grouped as
// a UUID) replaced by machineMask, then the identifier passes and the hidden characters.
std::string mask(std::string_view text, const Redaction& redaction,
                 const std::vector<std::string>& machineIDs);

// The end of the text within `bytes` UTF-8 bytes, starting after a line feed where one lies
// in it and never inside a character.
std::string tail(std::string_view text, std::size_t bytes);
// The text without hidden characters, with a line feed in front when it would start like an
// archive, an executable or a PDF.
std::string finished(std::string_view text);
// Every character but ASCII letters, digits, "-", "." and "_" as "-".
std::string fileSafe(std::string_view name);
// The name made file-safe, or the fallback when that isn't a short ".log", ".txt" or
// ".json" name that starts with a letter or digit.
std::string safeName(std::string_view name, std::string_view fallback);
// The text of "about.txt" for the files of a package.
std::string about(const std::vector<std::string>& names, std::string_view version);

// The finished masked text of the file's last `limit` bytes; none when the file can't be
// read or nothing is left.
std::optional<std::string> maskedTail(const std::filesystem::path& file, std::size_t limit,
                                      const Redaction& redaction,
                                      const std::vector<std::string>& machineIDs);

// The game's launch timelines in the folder, newest first, at most `limit`.
std::vector<std::filesystem::path> timelines(const GameID& game,
                                             const std::filesystem::path& folder,
                                             std::size_t limit);

// The masked files of a package: "about.txt", "app.log", the session log under its safe name
// and "session-1.json" to "session-3.json" for the timelines (a timeline left out leaves its
// number unused). Files that can't be read or come out empty are left out; with none left the
// list is empty.
std::vector<File> package(const Sources& sources, const std::string& appVersion,
                          const Redaction& redaction, const std::vector<std::string>& machineIDs);

// The files zipped within zipLimit: while the archive is too big the longest text is cut to
// the end of its newest half, at most 12 tries in all. None for no files or an archive that
// stays too big.
std::optional<Package> zip(std::vector<File> files);

// Replaces the folder with one, private to the player (0700), holding each file's text under
// its name. A name that would leave the folder is refused. Throws the first failure.
std::filesystem::path write(const std::vector<File>& files, const std::filesystem::path& folder);

}  // namespace ombrel::ReportLogs

namespace ombrel {

// The package being built for one report: the preview and the sending step both wait for
// it. Used on the main thread only.
class ReportLogsTask {
 public:
  using Result = std::optional<ReportLogs::Package>;
  // Runs `then` with the result, now when it is there, else once it comes.
  void then(std::function<void(const Result&)> then) {
    if (result_)
      then(*result_);
    else
      waiting_.push_back(std::move(then));
  }
  void finish(Result result) {
    if (result_) return;
    result_ = std::move(result);
    auto waiting = std::move(waiting_);
    for (auto& then : waiting) then(*result_);
  }
  bool finished() const { return result_.has_value(); }

 private:
  std::optional<Result> result_;
  std::vector<std::function<void(const Result&)>> waiting_;
};

namespace ReportLogs {
struct Hold {
  std::string gameID;
  Date made;
  std::shared_ptr<ReportLogsTask> package;
};
}  // namespace ReportLogs

}  // namespace ombrel
