// Why the feed's engine work failed. The feed subsystem throws these too; until it lands,
// the engine runtime's installs from the feed define them here.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/enum_text.h"
#include "base/error.h"

namespace ombrel {

enum class FeedFailure { invalid, sequence, mismatch, busy, space, network, expired, unavailable };

// The case names.
template <>
struct EnumText<FeedFailure> {
  static constexpr std::array cases{
      std::pair{FeedFailure::invalid, "invalid"},
      std::pair{FeedFailure::sequence, "sequence"},
      std::pair{FeedFailure::mismatch, "mismatch"},
      std::pair{FeedFailure::busy, "busy"},
      std::pair{FeedFailure::space, "space"},
      std::pair{FeedFailure::network, "network"},
      std::pair{FeedFailure::expired, "expired"},
      std::pair{FeedFailure::unavailable, "unavailable"},
  };
};

namespace feed_failure {

using ombrel::rawValue;
constexpr std::optional<FeedFailure> fromRaw(std::string_view text) {
  return enumFromRaw<FeedFailure>(text);
}

}  // namespace feed_failure

// A FeedFailure thrown.
class FeedFailureError : public OmbrelError {
 public:
  explicit FeedFailureError(FeedFailure failure)
      : OmbrelError("The feed's engine work failed (" +
                    std::string(feed_failure::rawValue(failure)) + ")."),
        failure_(failure) {}

  FeedFailure failure() const { return failure_; }

 private:
  FeedFailure failure_;
};

}  // namespace ombrel
