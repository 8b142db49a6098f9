// The error a game's start ends in when its launch log shows that Windows files it needs are
// missing, and how that evidence is read. Only games started directly from their own program,
// outside any store, are looked at.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/error.h"
#include "core/game.h"
#include "model/app_model.h"

namespace ombrel {

class WindowsFilesMissing : public OmbrelError {
 public:
  explicit WindowsFilesMissing(std::vector<std::string> names);

  // The missing file names as the engine's log gives them.
  const std::vector<std::string>& names() const { return names_; }
  bool operator==(const WindowsFilesMissing& other) const { return names_ == other.names_; }

  // The error to end the start with, when the game's launch log (read within `budget` bytes
  // at each end) shows missing files with the evidence asked for.
  static std::optional<WindowsFilesMissing> check(const Game& game,
                                                  AppModel::WindowsFilesEvidence evidence,
                                                  std::int64_t budget);

 private:
  std::vector<std::string> names_;
};

namespace WindowsFiles {

// Where a game's launch log lies: in the logs folder.
std::filesystem::path launchLog(const Game& game);
// The game's own program names, lower-cased: its main program, its process names and the
// program of its direct launch.
std::set<std::string> ownPrograms(const Game& game);

}  // namespace WindowsFiles

}  // namespace ombrel
