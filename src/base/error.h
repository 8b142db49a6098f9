// The error every user-facing failure carries: a finished sentence for the player and,
// where the player can act, the issue code that selects its catalogue entry. Every exception
// type of the app derives from it.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "base/issue_code.h"

namespace ombrel {

class OmbrelError : public std::runtime_error {
 public:
  explicit OmbrelError(std::string message, std::optional<IssueCode> code = std::nullopt)
      : std::runtime_error(message), message_(std::move(message)), code_(code) {}

  // The whole sentence shown to the player; also what what() returns, unchanged.
  const std::string& message() const { return message_; }
  std::optional<IssueCode> code() const { return code_; }

  // label + " took too long." in the player's language (the label is looked up as an English
  // text too), code stepTimedOut.
  static OmbrelError tookTooLong(const std::string& label);

  bool operator==(const OmbrelError& other) const {
    return message_ == other.message_ && code_ == other.code_;
  }

 private:
  std::string message_;
  std::optional<IssueCode> code_;
};

// Thrown by blocking work whose stop token was triggered. Cancellation is never reported
// to the player: whoever shows errors asks issue_code::isCancellation first.
class CancellationError : public OmbrelError {
 public:
  CancellationError() : OmbrelError("The work was cancelled.") {}
};

}  // namespace ombrel
