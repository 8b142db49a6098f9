// A point in time as the app's files store it: seconds since 2001-01-01T00:00:00Z.
#pragma once

#include <chrono>
#include <compare>
#include <cstddef>
#include <functional>
#include <string>

namespace ombrel {

struct Date {
  // Seconds between the Unix epoch and 2001-01-01T00:00:00Z.
  static constexpr double kReferenceOffset = 978307200.0;

  double secondsSinceReference = 0;

  static Date fromTimePoint(std::chrono::system_clock::time_point time);
  static Date fromUnixSeconds(double seconds) { return Date{seconds - kReferenceOffset}; }
  static Date now();

  std::chrono::system_clock::time_point timePoint() const;
  double unixSeconds() const { return secondsSinceReference + kReferenceOffset; }

  Date adding(double seconds) const { return Date{secondsSinceReference + seconds}; }
  double secondsSince(const Date& other) const {
    return secondsSinceReference - other.secondsSinceReference;
  }

  // ISO 8601 in UTC with milliseconds: "2026-12-26T22:18:00.123Z".
  std::string iso8601() const;

  bool operator==(const Date&) const = default;
  auto operator<=>(const Date&) const = default;
};

}  // namespace ombrel

template <>
struct std::hash<ombrel::Date> {
  std::size_t operator()(const ombrel::Date& date) const noexcept {
    return std::hash<double>{}(date.secondsSinceReference);
  }
};
