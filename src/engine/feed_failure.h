// Why the feed's engine work failed. The feed subsystem throws these too; until it lands,
// the engine runtime's installs from the feed define them here.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ombrel {

enum class FeedFailure { invalid, sequence, mismatch, busy, space, network, expired, unavailable };

namespace feed_failure {

// The case name: "invalid", "sequence", …
std::string_view rawValue(FeedFailure failure);
std::optional<FeedFailure> fromRaw(std::string_view text);

}  // namespace feed_failure

// A FeedFailure thrown.
class FeedFailureError : public std::runtime_error {
 public:
  explicit FeedFailureError(FeedFailure failure)
      : std::runtime_error("The feed's engine work failed (" +
                           std::string(feed_failure::rawValue(failure)) + ")."),
        failure_(failure) {}

  FeedFailure failure() const { return failure_; }

 private:
  FeedFailure failure_;
};

}  // namespace ombrel
