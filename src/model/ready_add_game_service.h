// The add-game service the sheet gets from the model: the live service bound to the model.
// The sheet's flow calls it off the main thread; the two long operations (running an
// installer, copying a game folder) show as activities the player can cancel, a copy is
// checked for space first, and an added game is followed by a fresh discovery.
#pragma once

#include <memory>

#include "library/adding/add_game_service.h"
#include "model/app_model.h"

namespace ombrel {

class ReadyAddGameService final : public AddGameService {
 public:
  // Holds the model for the life of the sheet's flow.
  ReadyAddGameService(std::shared_ptr<AddGameServiceLive> live, std::shared_ptr<AppModel> model);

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
  ImportFolderItems lookInFolder(const std::filesystem::path& folder,
                                 const std::optional<std::string>& app,
                                 std::stop_token stop = {}) override;

  // How many bytes copying the folder takes; the live service's count when empty.
  std::function<std::int64_t(const std::filesystem::path&)> copySize;

  // "Copying " and the trimmed name, else the folder's own name.
  static std::string copyingTitle(const std::string& name, const std::filesystem::path& folder);

 private:
  std::shared_ptr<AddGameServiceLive> live_;
  std::shared_ptr<AppModel> model_;
};

}  // namespace ombrel
