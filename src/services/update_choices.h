// What the player answered to offered app updates, kept in the preferences under "ui.update."
// keys, and the rule for when the update sheet may open by itself.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/date.h"
#include "model/app_location.h"
#include "model/view/update_records.h"

namespace ombrel {

class PreferenceStore;

class UpdateChoices {
 public:
  // How long a "later" lasts, and the furthest ahead a stored end is believed.
  static constexpr double laterInterval = 86'400;

  struct Quiet {
    enum class Kind { later, skipped };
    Kind kind = Kind::skipped;
    // For later.
    std::optional<Date> until;
    static Quiet skipped() { return {}; }
    static Quiet later(Date until) { return {Kind::later, until}; }
    bool operator==(const Quiet&) const = default;
  };

  explicit UpdateChoices(std::shared_ptr<PreferenceStore> store);

  std::optional<std::string> skippedVersion() const;
  std::optional<std::string> promptedVersion() const;
  // Why the offered version stays quiet now, or none when it may be shown. A critical update
  // is never held back by a skip.
  std::optional<Quiet> quiet(const std::string& version, bool critical, Date now) const;
  void skip(const std::string& version);
  // Gives the end of the quiet day.
  Date later(const std::string& version, Date now);
  void markPrompted(const UpdateBadge& badge);
  void recordRelease(const std::string& version, Date date);
  std::optional<std::pair<std::string, Date>> release() const;
  std::optional<Date> lastScheduledCheck() const;
  void setLastScheduledCheck(std::optional<Date> date);
  // The skipped version while it is newer than the running one.
  std::optional<std::string> skippedVersion(const std::string& newerThan) const;

 private:
  std::optional<std::string> text(const char* key) const;
  std::optional<Date> date(const char* key) const;

  std::shared_ptr<PreferenceStore> store_;
};

namespace UpdatePrompt {

// From the library window's first showing until it counts as settled.
inline constexpr double settleDelay = 4;

struct Moment {
  UpdateBadge update;
  // A game waits for its store, starts or plays.
  bool playing = false;
  bool sheetOpen = false;
  bool paletteOpen = false;
  bool settled = false;
  bool operator==(const Moment&) const = default;
};

// The version for which the update sheet may open by itself now: a downloaded, ready offer in
// a settled, idle window that was neither prompted for before nor asked about in this window.
std::optional<std::string> version(const Moment& moment, const std::optional<std::string>& prompted,
                                   const std::optional<std::string>& asked);

}  // namespace UpdatePrompt

}  // namespace ombrel
