/*
 * Turns a FeedFailure into its text and back by searching one table of pairs.
 */
#include "engine/feed_failure.h"

#include <array>
#include <utility>

namespace ombrel {

namespace {

constexpr std::array<std::pair<FeedFailure, std::string_view>, 8> names = {{
    {FeedFailure::invalid, "invalid"},
    {FeedFailure::sequence, "sequence"},
    {FeedFailure::mismatch, "mismatch"},
    {FeedFailure::busy, "busy"},
    {FeedFailure::space, "space"},
    {FeedFailure::network, "network"},
    {FeedFailure::expired, "expired"},
    {FeedFailure::unavailable, "unavailable"},
}};

}  // namespace

std::string_view feed_failure::rawValue(FeedFailure failure) {
  for (const auto& [value, name] : names) {
    if (value == failure) return name;
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer.
  return "invalid";
}

std::optional<FeedFailure> feed_failure::fromRaw(std::string_view text) {
  // The match is exact, case included: "busy" is found, "Busy" gives nullopt.
  for (const auto& [value, name] : names) {
    if (name == text) return value;
  }
  return std::nullopt;
}

}  // namespace ombrel
