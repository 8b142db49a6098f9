// The diagnostics archive: a zip of the app's logs and settings with private data masked,
// written through a staging file beside the destination so a failed export leaves nothing
// half-written there; and what the model's export and logs-folder actions call.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/date.h"
#include "base/redaction.h"

namespace ombrel {

class FileHandle;

namespace Diagnostics {

// Each file's masked text is at most this long: its last whole lines.
inline constexpr std::size_t fileLimit = 2 * 1024 * 1024;
// The folder every entry of the archive lies in.
inline constexpr std::string_view folderName = "Diagnostics";

struct Inputs {
  std::filesystem::path dataRoot;
  // Where crash reports are kept; none on a system that keeps none for the app.
  std::optional<std::filesystem::path> crashReports;
  Redaction redaction;
  Date now;
  // Where the archive is written before it takes the destination's place.
  std::filesystem::path staging;
};

// The data root, no crash-report folder, this computer's redaction, the time now and the
// data root's tmp folder.
Inputs standardInputs();

// "<app> Diagnostics <yyyy-MM-dd>.zip" for the day of `now` (UTC).
std::string defaultFileName(const Date& now);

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

// One file the archive takes: its name there, masked, and the file as it was listed, held
// through the folder it was listed in, so that a name swapped for a link afterwards, or a
// folder swapped for another, is not followed.
struct Member {
  std::string name;
  std::shared_ptr<const FileHandle> folder;
  std::string file;
};

// settings.json and every regular file of the logs folder and of the crash-report folder
// (links and other kinds are left out, folders below are walked without following links), in
// name order, each named by its path relative to the data root ("crash-reports/" and the path
// for a crash report) with the redaction applied.
std::vector<Member> members(const Inputs& inputs);

// Writes the archive to `destination`: the members, each masked, and "system.txt" with the
// app's version, the system and the time. A member that is no longer a regular file of ours is
// left out. Logs "export.done" or "export.failed" under "diagnostics". Throws the file
// system's and the archive's errors, and CancellationError when stopped between files; the
// destination is then untouched.
void write(const Inputs& inputs, const std::vector<Member>& members,
           const std::filesystem::path& destination, std::stop_token stop = {});
// The same over members(inputs).
void write(const Inputs& inputs, const std::filesystem::path& destination,
           std::stop_token stop = {});

}  // namespace Diagnostics

struct DiagnosticsServices {
  // Asks where to save the archive and answers on the main thread; none when cancelled.
  // Empty: the model's file picker asks.
  std::function<void(const Diagnostics::SaveRequest& request,
                     std::function<void(std::optional<std::filesystem::path>)> answer)>
      chooseDestination;
  std::function<Diagnostics::Inputs()> inputs;
  std::function<void(const Diagnostics::Inputs&, const std::filesystem::path&, std::stop_token)>
      write;
  // Opens a folder in the file manager.
  std::function<void(const std::filesystem::path&)> openFolder;

  static DiagnosticsServices live();
};

}  // namespace ombrel
