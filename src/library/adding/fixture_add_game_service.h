// The add-game service of demo scenes and screenshots: every operation answers at once with
// canned rows and touches nothing (no bottle, installer, folder, library file or log).
#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "library/adding/add_game_rows.h"
#include "library/adding/add_game_service.h"

namespace ombrel {

// The answers are plain public fields without a lock, so a field must not be changed while another
// thread is inside a call that reads it.
class FixtureAddGameService final : public AddGameService {
 public:
  // The default id comes back from addGame() whatever the name or program, so adding two games
  // gives the same id twice.
  FixtureAddGameService(std::vector<ImportCandidateItem> candidates,
                        std::vector<ProgramCandidate> found,
                        std::string addedID = "user:fixture");

  std::vector<ImportCandidateItem> candidates;
  // Shared by programs() and runInstaller(): changing it changes both answers.
  std::vector<ProgramCandidate> found;
  std::string addedID;
  // Kept apart from candidates: rows put here come back from lookInFolder() only, not from
  // importCandidates().
  ImportFolderItems inFolder;

  std::vector<ImportCandidateItem> importCandidates() const override;
  std::vector<ProgramCandidate> programs(const std::filesystem::path& folder,
                                         std::stop_token stop = {}) override;
  std::vector<ProgramCandidate> runInstaller(const std::filesystem::path& installer,
                                             const std::string& name,
                                             std::stop_token stop = {}) override;
  std::string addGame(const std::string& name, const std::filesystem::path& program,
                      const std::filesystem::path& folder, bool copy,
                      std::stop_token stop = {}) override;
  void bringOver(const std::vector<std::string>& ids) override;
  // A requested stop still gets the rows, where the live service's look throws CancellationError.
  ImportFolderItems lookInFolder(const std::filesystem::path& folder,
                                 const std::optional<std::string>& app,
                                 std::stop_token stop = {}) override;
};

}  // namespace ombrel
