// Which version's release notes the player has seen, kept in the preferences, and whether the
// What's New sheet opens by itself at launch.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "model/view/update_records.h"

namespace ombrel {

class PreferenceStore;

class WhatsNewRecord {
 public:
  static constexpr const char* lastVersionKey = "ui.whatsNew.lastVersion";

  explicit WhatsNewRecord(std::shared_ptr<PreferenceStore> store);

  // The running version; "?" when the build names none.
  static std::string currentVersion();

  std::optional<std::string> lastVersion() const;
  // True when the sheet is to open now. A fresh install, or a version without notes, is
  // recorded as seen; a busy moment records nothing, so the next launch asks again.
  bool shouldShow(const std::string& version, const std::optional<WhatsNew>& whatsNew, bool busy);
  void markSeen(const std::string& version);

 private:
  std::shared_ptr<PreferenceStore> store_;
};

}  // namespace ombrel
