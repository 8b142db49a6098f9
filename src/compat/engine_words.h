// Engine versions as players read them: a version text names a build day and a build number
// ("prefix-20250115.3"), and is told as "the 15 January engine", or in one sentence when a
// game's engine changed between two runs.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/date.h"
#include "base/hashing.h"

namespace ombrel::EngineWords {

struct Build {
  // Midnight UTC at the start of the build's day.
  Date day;
  std::int64_t number = 0;

  // A prefix, "-", the day as eight digits "yyyyMMdd", "." and the number, optionally followed
  // by "-" and more; every " (previous)" is left out first. None for anything else.
  static std::optional<Build> fromVersion(std::string_view version);

  bool operator==(const Build&) const = default;
  auto operator<=>(const Build&) const = default;
};

// "15 January", with the year when it is not the year of `now`; in the app's language, else
// in British English.
std::string dayText(Date day, Date now);
// "the 15 January engine", with " (build 3)" when asked; the text itself when it names no
// build.
std::string name(std::string_view version, bool withBuild, Date now);
// One sentence about a change of engine from one version text to another.
std::string change(std::string_view from, std::string_view to, Date now);

}  // namespace ombrel::EngineWords

template <>
struct std::hash<ombrel::EngineWords::Build> {
  std::size_t operator()(const ombrel::EngineWords::Build& build) const noexcept {
    return ombrel::hashing::all(build.day, build.number);
  }
};
