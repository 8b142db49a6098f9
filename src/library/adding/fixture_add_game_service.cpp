/*
 * Answers the add-game operations from four public fields filled beforehand, ignoring the
 * arguments, stop tokens included. Nothing is remembered between calls, so their order doesn't
 * matter and a repeated call gives the same answer until a field is changed.
 */
#include "library/adding/fixture_add_game_service.h"

#include <utility>

namespace ombrel {

namespace fs = std::filesystem;

// inFolder has no parameter here and starts default-built; a scene that shows folder results
// assigns the field afterwards.
FixtureAddGameService::FixtureAddGameService(std::vector<ImportCandidateItem> candidateRows,
                                             std::vector<ProgramCandidate> foundRows,
                                             std::string added)
    : candidates(std::move(candidateRows)),
      found(std::move(foundRows)),
      addedID(std::move(added)) {}

std::vector<ImportCandidateItem> FixtureAddGameService::importCandidates() const {
  return candidates;
}

std::vector<ProgramCandidate> FixtureAddGameService::programs(const fs::path&, std::stop_token) {
  return found;
}

std::vector<ProgramCandidate> FixtureAddGameService::runInstaller(const fs::path&,
                                                                  const std::string&,
                                                                  std::stop_token) {
  return found;
}

std::string FixtureAddGameService::addGame(const std::string&, const fs::path&, const fs::path&,
                                           bool, std::stop_token) {
  return addedID;
}

// Leaves candidates as they are, so the rows are still listed after being brought over.
void FixtureAddGameService::bringOver(const std::vector<std::string>&) {}

ImportFolderItems FixtureAddGameService::lookInFolder(const fs::path&,
                                                      const std::optional<std::string>&,
                                                      std::stop_token) {
  return inFolder;
}

}  // namespace ombrel
