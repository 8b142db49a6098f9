// App updates and the release notes of the running build, as the interface shows them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/date.h"
#include "base/hashing.h"

namespace ombrel {

struct ReleaseNotes {
  struct Section {
    enum class Kind { fresh, whatToTest, other };
    Kind kind = Kind::other;
    std::string heading;
    std::vector<std::string> items;
    bool operator==(const Section&) const = default;
  };
  std::vector<Section> sections;

  // Drops the sections without items.
  static ReleaseNotes of(std::vector<Section> sections);
  // A list of sections, each with a "heading" text and a list of "items" texts; none for
  // anything else.
  static std::optional<ReleaseNotes> fromValue(const nlohmann::json& value);
  // Year, month and day from the decimal numbers among the text's "-"-separated pieces (exactly
  // three, a month from 1 to 12 and a day from 1 to 31), as that day at noon local time, so the
  // day shows the same wherever the clock is set.
  static std::optional<Date> releaseDate(const nlohmann::json& value);
  // The kind of a section from its heading: "New", "What to test", or another.
  static Section::Kind kindOf(const std::string& heading);

  bool hasWhatToTest() const;
  bool operator==(const ReleaseNotes&) const = default;
};

struct UpdateOffer {
  std::string version;
  ReleaseNotes notes;
  std::optional<Date> date;
  bool downloaded = false;
  bool critical = false;

  // Only an offer that is neither downloaded nor critical can be skipped.
  bool canSkip() const { return !downloaded && !critical; }
  bool operator==(const UpdateOffer&) const = default;
};

struct UpdateBadge {
  enum class Kind { none, ready, later, skipped, installing };
  Kind kind = Kind::none;
  // For ready and later.
  std::optional<UpdateOffer> offered;
  // For skipped.
  std::optional<std::string> skippedVersion;
  // The feed's plain sentence that updates may be held back, beside any kind.
  std::optional<std::string> feedNotice;

  static UpdateBadge none() { return {}; }
  static UpdateBadge ready(UpdateOffer offer) { return {Kind::ready, std::move(offer), {}, {}}; }
  static UpdateBadge ready(std::string version, ReleaseNotes notes, std::optional<Date> date,
                           bool downloaded, bool critical = false) {
    return ready(UpdateOffer{std::move(version), std::move(notes), date, downloaded, critical});
  }
  static UpdateBadge later(UpdateOffer offer) { return {Kind::later, std::move(offer), {}, {}}; }
  static UpdateBadge skipped(std::string version) {
    return {Kind::skipped, {}, std::move(version), {}};
  }
  static UpdateBadge installing() { return {Kind::installing, {}, {}, {}}; }

  // The offer of a ready or later badge.
  std::optional<UpdateOffer> offer() const;
  // The offered version of a ready badge only.
  std::optional<std::string> version() const;
  bool operator==(const UpdateBadge&) const = default;
};

struct WhatsNew {
  std::string version;
  ReleaseNotes notes;
  std::optional<Date> date;
  // The Steam app id of a game this release asks players to report on.
  std::optional<std::int64_t> testGame;

  // The release the update flow recorded: its version and date.
  struct Recorded {
    std::string version;
    Date date;
  };

  // Out of the build's release file ("OmbrelReleaseNotes", "OmbrelWhatsNew",
  // "OmbrelReleaseDate", "OmbrelTestGame") for the running version.
  static std::optional<WhatsNew> workOut(const nlohmann::json& release,
                                         const std::optional<std::string>& version,
                                         const std::optional<Recorded>& recorded);
  // The running build's, worked out once per run from release-notes.json in the resources.
  static const std::optional<WhatsNew>& current();
  // Where current() reads the recorded release, the first time it is asked for; the app sets
  // it before the first view state, as the record lives with the update choices.
  static void readRecordedWith(std::function<std::optional<Recorded>()> read);

  bool operator==(const WhatsNew&) const = default;
};

// One line of disk use.
struct StorageItem {
  std::string id;
  std::string title;
  std::optional<std::string> detail;
  // Empty until measured.
  std::optional<std::int64_t> bytes;
  bool operator==(const StorageItem&) const = default;
};

}  // namespace ombrel

template <>
struct std::hash<ombrel::ReleaseNotes::Section> {
  std::size_t operator()(const ombrel::ReleaseNotes::Section& section) const noexcept {
    return ombrel::hashing::all(section.kind, section.heading, section.items);
  }
};

template <>
struct std::hash<ombrel::ReleaseNotes> {
  std::size_t operator()(const ombrel::ReleaseNotes& notes) const noexcept {
    return ombrel::hashing::of(notes.sections);
  }
};

template <>
struct std::hash<ombrel::UpdateOffer> {
  std::size_t operator()(const ombrel::UpdateOffer& offer) const noexcept {
    return ombrel::hashing::all(offer.version, offer.notes, offer.date, offer.downloaded,
                                offer.critical);
  }
};

template <>
struct std::hash<ombrel::UpdateBadge> {
  std::size_t operator()(const ombrel::UpdateBadge& badge) const noexcept {
    return ombrel::hashing::all(badge.kind, badge.offered, badge.skippedVersion, badge.feedNotice);
  }
};

template <>
struct std::hash<ombrel::WhatsNew> {
  std::size_t operator()(const ombrel::WhatsNew& whatsNew) const noexcept {
    return ombrel::hashing::all(whatsNew.version, whatsNew.notes, whatsNew.date, whatsNew.testGame);
  }
};

template <>
struct std::hash<ombrel::StorageItem> {
  std::size_t operator()(const ombrel::StorageItem& item) const noexcept {
    return ombrel::hashing::all(item.id, item.title, item.detail, item.bytes);
  }
};
