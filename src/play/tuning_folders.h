// Saved tuning-session folders: writing one self-contained, redacted folder per finished
// session with its manifest, listing a game's folders newest first by their manifests, and
// pruning the older ones.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/tuning_sessions.h"
#include "play/tuning_documents.h"

namespace ombrel::TuningSession {

struct Entry {
  std::string name;
  std::string format;
  int version = 1;
  std::int64_t bytes = 0;
  bool truncated = false;
  std::int64_t dropped = 0;
  bool operator==(const Entry&) const = default;
};

struct Saved {
  std::filesystem::path folder;
  std::vector<Entry> files;
  std::vector<std::string> missing;
  bool operator==(const Saved&) const = default;
};

// The folder and its manifest's end time when the manifest marks it as a saved session of
// the game.
std::optional<std::pair<std::filesystem::path, double>> savedSession(
    const std::filesystem::path& root, std::string_view name, std::string_view gameID);
// The game's saved folders, newest first.
std::vector<std::filesystem::path> saved(const std::filesystem::path& root,
                                         std::string_view gameID);
// Removes all but the newest `keep` (at least one) and `except`; the folders removed.
std::vector<std::filesystem::path> prune(const std::filesystem::path& root,
                                         std::string_view gameID, int keeping,
                                         const std::optional<std::filesystem::path>& except);

// The title scrubbed, without path and control characters, single-spaced, at most 80
// characters, no dots or spaces at its ends; "Game" when nothing is left.
std::string folderTitle(std::string_view title, const Redaction& redaction);
// Scrubs again every text file of the folder that still names the home folder or a user in
// any letter case. Throws when such a file can't be rewritten.
void rescrub(const std::filesystem::path& folder, const Redaction& redaction);

// Writes the folder, prunes the game's older ones and logs "session.saved". Throws the file
// system's errors and OmbrelError.
Saved write(const FolderInputs& inputs);

// This machine's facts, with the engine, features, displays and power the model recorded at
// the start, and the app's version and build; its heat only where a thermal zone of `zones`
// (laid out like /sys/class/thermal) reports a temperature, its low-power mode only where it
// was on or `profileAnswers` (by default: a power-profiles daemon answers on the system bus).
MachineFacts machineFacts(const Machine& recorded, std::string appVersion, std::string appBuild,
                          const std::filesystem::path& zones = "/sys/class/thermal",
                          const std::function<bool()>& profileAnswers = {});
// The model's inputs of a finished session in the writer's terms.
FolderInputs folderInputs(const Inputs& inputs, MachineFacts machine);

// Removes the pending plan and every raw folder; run at each start, so no session outlives
// the app and the writer could still read the raw logs until then.
void clear(const std::filesystem::path& plan, const std::filesystem::path& rawRoot);

}  // namespace ombrel::TuningSession

namespace ombrel {

// The app's writer of finished sessions.
class LiveTuningSessionWriter final : public TuningSessionWriter {
 public:
  LiveTuningSessionWriter(std::string appVersion, std::string appBuild)
      : appVersion_(std::move(appVersion)), appBuild_(std::move(appBuild)) {}
  std::filesystem::path write(const TuningSession::Inputs& inputs) const override;

 private:
  std::string appVersion_;
  std::string appBuild_;
};

}  // namespace ombrel
