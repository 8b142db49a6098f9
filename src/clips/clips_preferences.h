// The player's clip settings and the two remembered facts about screen-recording access,
// over a preference store. Every assignment is written to the store at once and told to the
// observers.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clips/clip_hotkey.h"
#include "clips/clip_settings.h"
#include "platform/shared.h"

namespace ombrel {

class PreferenceStore;

class ClipsPreferences {
 public:
  struct Key {
    static constexpr const char* enabled = "clips.enabled";
    static constexpr const char* length = "clips.length";
    static constexpr const char* quality = "clips.quality";
    static constexpr const char* hotkeyKey = "clips.hotkey.key";
    static constexpr const char* hotkeyModifiers = "clips.hotkey.modifiers";
    static constexpr const char* folder = "clips.folder";
    static constexpr const char* screenRecordingAsked = "clips.screenRecording.asked";
    static constexpr const char* screenRecordingHad = "clips.screenRecording.had";
  };

  explicit ClipsPreferences(std::shared_ptr<PreferenceStore> store);

  bool enabled() const { return enabled_; }
  ClipLength length() const { return length_; }
  ClipQuality quality() const { return quality_; }
  const ClipHotkey& hotkey() const { return hotkey_; }
  const std::optional<std::string>& folderPath() const { return folderPath_; }
  bool askedScreenRecording() const { return asked_; }
  bool hadScreenRecording() const { return had_; }

  void setEnabled(bool value);
  void setLength(ClipLength value);
  void setQuality(ClipQuality value);
  void setHotkey(const ClipHotkey& value);
  void setFolderPath(std::optional<std::string> value);
  void setAskedScreenRecording(bool value);
  void setHadScreenRecording(bool value);

  // The chosen folder, or the default clips folder.
  std::filesystem::path folderURL() const;
  std::int64_t memoryBytes() const;

  // Called after every assignment, on the caller's thread. The id removes it again.
  int observe(std::function<void()> changed);
  void unobserve(int id);

  static std::shared_ptr<ClipsPreferences> shared();
  static Shared<ClipsPreferences>& sharedHolder();

 private:
  void changed();

  std::shared_ptr<PreferenceStore> store_;
  bool enabled_ = false;
  ClipLength length_ = ClipLength::s30;
  ClipQuality quality_ = ClipQuality::standard;
  ClipHotkey hotkey_;
  std::optional<std::string> folderPath_;
  bool asked_ = false;
  bool had_ = false;
  std::vector<std::pair<int, std::function<void()>>> observers_;
  int nextObserver_ = 1;
};

}  // namespace ombrel
