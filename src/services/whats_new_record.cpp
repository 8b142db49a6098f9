/*
 * Remembers the last version whose news was dealt with and decides from it whether to show a new
 * one's notes.
 */
#include "services/whats_new_record.h"

#include <string_view>

#include "base/brand.h"
#include "core/preference_store.h"

namespace ombrel {

WhatsNewRecord::WhatsNewRecord(std::shared_ptr<PreferenceStore> store)
    : store_(std::move(store)) {}

std::string WhatsNewRecord::currentVersion() {
  const std::string_view version = Brand::version;
  return version.empty() ? std::string("?") : std::string(version);
}

std::optional<std::string> WhatsNewRecord::lastVersion() const {
  const auto value = store_->object(lastVersionKey);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// With nothing stored, or no notes to show, the version is marked seen at once. Otherwise nothing
// is stored here: a busy moment only puts the notes off to a later call, and after true the caller
// has to use markSeen.
bool WhatsNewRecord::shouldShow(const std::string& version,
                                const std::optional<WhatsNew>& whatsNew, bool busy) {
  const std::optional<std::string> last = lastVersion();
  if (last == version) return false;
  // Versions compare as text only: going back to an older one with notes shows it too.
  if (last && whatsNew && !whatsNew->notes.sections.empty()) return !busy;
  markSeen(version);
  return false;
}

void WhatsNewRecord::markSeen(const std::string& version) {
  store_->set(nlohmann::json(version), lastVersionKey);
}

}  // namespace ombrel
