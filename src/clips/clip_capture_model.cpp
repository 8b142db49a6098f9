/*
 * Builds the errors a clip save can end in, each with its sentence for the user, and answers small
 * questions about a recording, such as its name, its memory budget and its pace. A failure arrives
 * as an exception or a code, is reduced to an errno value where it has one, and from there to the
 * few values with a message of their own; whatever isn't recognised becomes a plain write failure.
 */
#include "clips/clip_capture_model.h"

#include <cerrno>
#include <charconv>
#include <cmath>

#include "base/brand.h"
#include "clips/clip_naming.h"
#include "core/localizer.h"

namespace ombrel {

namespace {

// The shortest digits that read back to the same double, with ".0" on a whole number.
std::string decimal(double value) {
  char buffer[400];
  // Plain digits for any date; the general form only past exact integers.
  const auto form = std::abs(value) < 9007199254740992.0 ? std::chars_format::fixed
                                                         : std::chars_format::general;
  // In fixed form the smallest doubles take over 320 characters, which the buffer has to hold.
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, form);
  std::string text(buffer, error == std::errc() ? end : buffer);
  // 1700000000 becomes 1700000000.0, while 1700000000.5 and a text with an exponent stay as they
  // are. Infinity and NaN get no suffix.
  if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

// None means the value has no message of its own, which lets a caller look further before it
// settles for a write failure.
std::optional<ClipSaveError> fromErrno(int value, const std::filesystem::path& folder) {
  switch (value) {
    case ENOSPC:
    case EDQUOT:
      return ClipSaveError::diskFull();
    case EACCES:
    case EPERM:
    case EROFS:
      return ClipSaveError::notWritable(folder);
    default:
      return std::nullopt;
  }
}

std::optional<int> errnoOf(const std::error_code& code) {
  // Both standard categories carry errno values on Linux. A code of another category counts only
  // when its default condition is a generic one.
  if (code.category() == std::generic_category() || code.category() == std::system_category()) {
    return code.value();
  }
  const std::error_condition condition = code.default_error_condition();
  if (condition.category() == std::generic_category()) return condition.value();
  return std::nullopt;
}

}  // namespace

std::string ClipTarget::session() const { return gameID + " " + decimal(since.unixSeconds()); }

bool ClipTarget::owns(std::int32_t pid, const std::optional<std::string>& bundleID) const {
  if (pids.contains(pid)) return true;
  return bundleID && bundleIDs.contains(*bundleID);
}

std::int64_t ClipCaptureSettings::ringByteLimit() const {
  return ClipMemory::ringByteLimit(clipLengthFromSeconds(seconds).value_or(ClipLength::s30),
                                   quality);
}

ClipSaveError ClipSaveError::notWritable(const std::filesystem::path& folder) {
  std::string path = ClipNaming::displayPath(folder);
  return {Kind::notWritable,
          localized("%@ can’t write to %@. Choose another folder in Settings.",
                    "A clip couldn't be saved", {Brand::name, path}),
          path};
}

ClipSaveError ClipSaveError::linkedFolder(const std::filesystem::path& folder) {
  std::string path = ClipNaming::displayPath(folder);
  // The values stand in the order of their places in the sentence, so the path comes first here
  // and second in `notWritable`. Both errors share one kind and are told apart by the message,
  // which equality compares.
  return {Kind::notWritable,
          localized("%@ is a link to another place, so %@ doesn’t save clips into it. Choose "
                    "another folder in Settings.",
                    "A clip couldn't be saved", {path, Brand::name}),
          path};
}

ClipSaveError ClipSaveError::writeFailed(const std::filesystem::path& folder) {
  std::string path = ClipNaming::displayPath(folder);
  return {Kind::writeFailed,
          localized("The clip couldn’t be written to %@.", "A clip couldn't be saved", {path}),
          path};
}

ClipSaveError ClipSaveError::keptAs(const std::filesystem::path& file, bool hidden) {
  std::string path = ClipNaming::displayPath(file);
  if (hidden) {
    return {Kind::writeFailed,
            localized("The clip couldn’t be given a name, so it was kept as the hidden file %@. "
                      "%@ tries again to name it the next time it opens.",
                      "A clip couldn't be saved", {path, Brand::name}),
            path};
  }
  return {Kind::writeFailed,
          localized("The clip couldn’t be saved under its own name, so it was kept as %@.",
                    "A clip couldn't be saved", {path}),
          path};
}

ClipSaveError ClipSaveError::nothingYet() {
  return {Kind::nothingYet,
          localized("Nothing is recorded yet. Try again in a few seconds.",
                    "A clip couldn't be saved"),
          {}};
}

ClipSaveError ClipSaveError::notRecording() {
  return {Kind::notRecording,
          localized("Clips aren’t recording this game.", "A clip couldn't be saved"), {}};
}

ClipSaveError ClipSaveError::diskFull() {
  return {Kind::diskFull,
          localized("There isn’t enough free space on the disk for this clip.",
                    "A clip couldn't be saved"),
          {}};
}

ClipSaveError ClipSaveError::from(std::error_code error, const std::filesystem::path& folder) {
  // A code of 0 also ends in a write failure, so this is for use after a failure only.
  if (const auto value = errnoOf(error)) {
    if (auto mapped = fromErrno(*value, folder)) return *mapped;
  }
  return writeFailed(folder);
}

ClipSaveError ClipSaveError::from(std::exception_ptr error, const std::filesystem::path& folder) {
  // Each level: its own code first, then the error nested inside it.
  for (int depth = 0; error && depth < 32; ++depth) {
    std::exception_ptr inner;
    try {
      // The order of the handlers matters: a system_error is also a std::exception and would lose
      // its code in the wider one.
      std::rethrow_exception(error);
    } catch (const ClipSaveError& clip) {
      return clip;
    } catch (const std::system_error& system) {
      if (const auto value = errnoOf(system.code())) {
        if (auto mapped = fromErrno(*value, folder)) return *mapped;
      }
      // A code without a message of its own doesn't end the search: EIO with ENOSPC nested inside
      // it gives the disk-full error.
      if (const auto* nested = dynamic_cast<const std::nested_exception*>(&system)) {
        inner = nested->nested_ptr();
      }
    } catch (const std::exception& other) {
      if (const auto* nested = dynamic_cast<const std::nested_exception*>(&other)) {
        inner = nested->nested_ptr();
      }
    } catch (...) {
    }
    // Without a nested error `inner` is null and the loop ends; the limit of 32 levels cuts off a
    // longer chain.
    error = inner;
  }
  return writeFailed(folder);
}

bool ClipSaveError::fits(std::int64_t needed, std::int64_t free) {
  // Exactly enough is enough: 20,000,000 bytes need 70,000,000 free.
  return free >= needed + headroom;
}

std::string_view ClipSaveError::errorCode() const {
  switch (kind_) {
    case Kind::notWritable: return "not-writable";
    case Kind::writeFailed: return "write-failed";
    case Kind::nothingYet: return "nothing-yet";
    case Kind::notRecording: return "not-recording";
    case Kind::diskFull: return "disk-full";
  }
  return {};
}

void DemoClipCapture::save(int, const std::filesystem::path&,
                           std::function<void(ClipSaveResult)> done) {
  if (!done) return;
  // The answer owns `done` and holds nothing of this object, so a queue can run it after the
  // object is gone.
  auto answer = [done = std::move(done)] { done(ClipSaveError::notRecording()); };
  if (toMain_) {
    toMain_(std::move(answer));
  } else {
    answer();
  }
}

}  // namespace ombrel

namespace ombrel {

ClipStep ClipPace::next(ClipStep step, std::int64_t dropped, std::int64_t expected, bool canShrink) {
  // Half the pictures for a few: only more than one in ten lost steps down, and never a lone
  // hiccup of fewer than six (the game loading, a compile beside it).
  const bool overloaded = expected > 0 && dropped >= 6 && dropped * 10 > expected;
  // With 120 expected, 12 lost is exactly one in ten and changes nothing; 13 steps down. A call
  // moves one step at most, however many were lost.
  if (!overloaded) return step;
  switch (step) {
    case ClipStep::full:
      return ClipStep::halfRate;
    case ClipStep::halfRate:
      return canShrink ? ClipStep::smaller : ClipStep::halfRate;
    case ClipStep::smaller:
      return ClipStep::smaller;
  }
  return step;
}

}  // namespace ombrel
