// The user's standard folders: where per-user data lives, the home folder and the videos
// folder.
#pragma once

#include <filesystem>
#include <memory>

#include "platform/shared.h"

namespace ombrel {

class UserFolders {
 public:
  virtual ~UserFolders() = default;

  // The user's home folder.
  virtual std::filesystem::path home() const = 0;
  // The folder for per-user application data (the XDG data home).
  virtual std::filesystem::path dataHome() const = 0;
  // The folder for the user's videos (the XDG videos folder).
  virtual std::filesystem::path videos() const = 0;

  // The instance callers use unless they are handed another; XdgUserFolders by default.
  static std::shared_ptr<const UserFolders> shared();
  // Where shared() comes from: set where the app is assembled, overridden in tests.
  static Shared<const UserFolders>& sharedHolder();
};

// The XDG base-directory and user-dirs rules, read from the environment on every call.
class XdgUserFolders final : public UserFolders {
 public:
  // $HOME, or the account's home folder from the user database when HOME is unset or
  // not absolute.
  std::filesystem::path home() const override;
  // $XDG_DATA_HOME when it is absolute, otherwise ~/.local/share.
  std::filesystem::path dataHome() const override;
  // XDG_VIDEOS_DIR from user-dirs.dirs in the XDG config home, otherwise ~/Videos.
  std::filesystem::path videos() const override;
};

// Fixed folders, for tests.
class FixedUserFolders final : public UserFolders {
 public:
  FixedUserFolders(std::filesystem::path home, std::filesystem::path dataHome,
                   std::filesystem::path videos)
      : home_(std::move(home)), dataHome_(std::move(dataHome)), videos_(std::move(videos)) {}

  std::filesystem::path home() const override { return home_; }
  std::filesystem::path dataHome() const override { return dataHome_; }
  std::filesystem::path videos() const override { return videos_; }

 private:
  std::filesystem::path home_;
  std::filesystem::path dataHome_;
  std::filesystem::path videos_;
};

}  // namespace ombrel
