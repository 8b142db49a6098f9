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
inline constexpr std::size_t timelineLimit = 3;
inline constexpr std::size_t zipLimit = 2'097'152;
// The newest bytes of each log that are read.
inline constexpr std::size_t fileLimit = 1'000'000;
inline constexpr std::string_view previewFolderName = "report-logs-preview";
inline constexpr std::string_view directLaunchLogName = "game-launch.log";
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

// The identifiers of this machine that must not leave it: the systemd machine id and the
// host name. Unreadable or empty ones are left out.
std::vector<std::string> machineIDs(const std::filesystem::path& machineIDFile = "/etc/machine-id",
                                    const HostNames& host = HostNames::live());

// Whose home folder, names and identifiers the logs are masked of: this computer and user
// unless another host is given (tests plant their own).
struct Machine {
  std::shared_ptr<const HostNames> host{};
  std::filesystem::path machineIDFile = "/etc/machine-id";
  Redaction redaction() const;
  std::vector<std::string> ids() const;
};

// The text with the home folder, the user's names and the computer's names masked as the
// redaction does, and every machine identifier replaced by machineMask.
std::string mask(std::string_view text, const Redaction& redaction,
                 const std::vector<std::string>& machineIDs);

// The game's launch timelines in the folder, newest first, at most `limit`.
std::vector<std::filesystem::path> timelines(const GameID& game,
                                             const std::filesystem::path& folder,
                                             std::size_t limit);

// The masked files of a package: "about.txt" with the app version, the app log, the session
// log under its name and each timeline under "timelines/". Files that cannot be read are left
// out.
std::vector<File> package(const Sources& sources, const std::string& appVersion,
                          const Redaction& redaction, const std::vector<std::string>& machineIDs);

// The files zipped within zipLimit: while the archive is too big the longest text is cut to
// its newest half, at most 12 times. None for no files or an archive that stays too big.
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
