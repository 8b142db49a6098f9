/*
 * Holds the timing, sorting and gating rules for feed retries. A check calls Retries::markTry
 * first, then either nextDelay on a failure that deserves a retry or settle at its end; these
 * share the counter that sets the delay. Errors are sorted by rethrowing the exception_ptr and
 * catching by type, with countsAsFailure built on isDiskFull and isNetworkFailure. The state
 * changes are returned as functions for the caller to apply and alter nothing themselves.
 */
#include "feed/feed_retry_plan.h"

#include <cxxabi.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <typeinfo>

#include "base/byte_count.h"
#include "base/error.h"
#include "base/http_client.h"
#include "base/localizer.h"
#include "engine/feed_failure.h"
#include "engine/readiness.h"
#include "service/gated_downloads.h"

namespace ombrel::FeedRetryPlan {

namespace {

// The service's text goes into the event log; a runaway one is cut.
constexpr std::size_t maximumRefusalText = 200;

// The error and every error it carries (std::throw_with_nested), outermost first.
template <class Visit>
bool anyInChain(const std::exception_ptr& error, Visit visit) {
  std::exception_ptr current = error;
  // The depth limit bounds the walk to 16 errors, however long the chain is.
  for (int depth = 0; current && depth < 16; ++depth) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      if (visit(e)) return true;
      // std::throw_with_nested throws a type that also derives from std::nested_exception, so this
      // cast finds the inner error. It gives null for a plain exception, which ends the loop.
      const auto* nested = dynamic_cast<const std::nested_exception*>(&e);
      current = nested ? nested->nested_ptr() : nullptr;
    } catch (...) {
      return false;
    }
  }
  return false;
}

// Looks at the thrown error alone, not at those nested in it. The pointer must not be null, which
// std::rethrow_exception requires.
std::optional<FeedFailure> feedFailure(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const FeedFailureError& e) {
    return e.failure();
  } catch (...) {
    return std::nullopt;
  }
}

std::string typeName(const std::type_info& type) {
  int status = 0;
  // __cxa_demangle returns memory from malloc, so the pointer must release it with std::free and
  // not delete. If demangling fails, the raw type name is used.
  std::unique_ptr<char, decltype(&std::free)> demangled(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  std::string name = status == 0 && demangled ? demangled.get() : type.name();
  // std::throw_with_nested wraps the thrown type; the log names what was thrown.
  constexpr std::string_view wrapper = "std::_Nested_exception<";
  if (name.starts_with(wrapper) && name.ends_with('>')) {
    name = name.substr(wrapper.size(), name.size() - wrapper.size() - 1);
  }
  // The first match wins, so the longer std prefixes must come before "std::". Otherwise
  // "std::filesystem::__cxx11::filesystem_error" would be logged as
  // "filesystem::__cxx11::filesystem_error" instead of "filesystem_error".
  for (std::string_view prefix : {"ombrel::", "std::__cxx11::", "std::filesystem::__cxx11::", "std::"}) {
    if (name.starts_with(prefix)) return name.substr(prefix.size());
  }
  return name;
}

// Error numbers such as ENOSPC have their errno meaning only in these categories; the same number
// in another category may mean something else.
bool isPOSIX(const std::error_code& code) {
  return code.category() == std::generic_category() || code.category() == std::system_category();
}

}  // namespace

void Retries::markTry(const Date& now) {
  owed = false;
  lastTry = now;
  // Remembers the count so that settle can tell whether nextDelay ran during this check.
  cutOffsAtStart = cutOffs;
}

void Retries::settle() {
  // Starting at 2, a check that never called nextDelay still has 2 and drops to 0; one that called
  // it has 3 and keeps it, so the next delay goes on growing.
  if (cutOffs == cutOffsAtStart) cutOffs = 0;
}

Seconds Retries::nextDelay() {
  ++cutOffs;
  return retryDelay(cutOffs);
}

Seconds Retries::manualDelay(const Date& now) const {
  if (!lastTry) return Seconds(0);
  // A network that returns 20 s after the last try waits 40 s more; after 60 s or longer the
  // maximum turns the negative remainder into 0.
  return Seconds(std::max(0.0, reconnectSpacingSeconds - now.secondsSince(*lastTry)));
}

Seconds retryDelay(std::int64_t count) {
  // Count 1 gives 300 s, 3 gives 1,200 s and 7 gives 19,200 s; 8 would give 38,400 s and is capped
  // at 21,600 s. A count below 1 is treated as 1, and the upper clamp keeps the exponent small for
  // any large count.
  const std::int64_t doublings = std::clamp<std::int64_t>(count - 1, 0, maximumDoublings);
  return Seconds(std::min(retryCapSeconds, retryBaseSeconds * std::ldexp(1.0, static_cast<int>(doublings))));
}

std::string failureLabel(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const FeedFailureError& e) {
    return "feed." + std::string(feed_failure::rawValue(e.failure()));
  } catch (const HttpError& e) {
    return "url." + std::to_string(e.number());
  } catch (const GatedDownloads::Failure& e) {
    if (e.kind() == GatedDownloads::Failure::Kind::refused) {
      return "refused." + e.message().substr(0, maximumRefusalText);
    }
    // Gated download failures of other kinds are logged by type name, without their message.
    return typeName(typeid(e));
  } catch (const std::exception& e) {
    return typeName(typeid(e));
  } catch (...) {
    return "unknown";
  }
}

bool isDiskFull(const std::exception_ptr& error, const std::filesystem::path& dataRoot) {
  // The tests run from the plainest to the broadest: the feed's own failure, then error codes
  // anywhere in the chain, then the readiness check. The first hit decides.
  if (feedFailure(error) == FeedFailure::space) return true;
  const bool outOfSpace = anyInChain(error, [](const std::exception& e) {
    const auto* system = dynamic_cast<const std::system_error*>(&e);
    return system && isPOSIX(system->code()) &&
           (system->code().value() == ENOSPC || system->code().value() == EDQUOT);
  });
  if (outOfSpace) return true;
  const std::optional<IssueCode> code = Readiness::issueCode(error, dataRoot);
  // An empty code equals neither value, so an error the readiness check can't name is not taken
  // for a full disk.
  return code == IssueCode::lowDiskEngine || code == IssueCode::lowDiskInstall;
}

bool isNetworkFailure(const std::exception_ptr& error) {
  // Judges the outermost error only; a network error nested inside another type falls to the last
  // handler and gives false, unlike the out-of-space search in isDiskFull.
  try {
    std::rethrow_exception(error);
  } catch (const HttpError& e) {
    switch (e.code()) {
      case HttpError::Code::networkConnectionLost:
      case HttpError::Code::notConnectedToInternet:
      case HttpError::Code::timedOut:
      case HttpError::Code::cannotConnectToHost:
      case HttpError::Code::cannotFindHost:
        return true;
      default:
        // The rest of the platform's list (DNS failure, data not allowed, roaming, a call,
        // network loading, a lost background session) by number.
        constexpr std::array others{-1006, -1020, -1018, -1019, -2000, -997};
        return std::ranges::find(others, e.number()) != others.end();
    }
  } catch (const std::system_error& e) {
    if (!isPOSIX(e.code())) return false;
    switch (e.code().value()) {
      case ENETDOWN:
      case ENETUNREACH:
      case ENETRESET:
      case ECONNABORTED:
      case ECONNRESET:
      case ENOTCONN:
      case ETIMEDOUT:
      case EHOSTDOWN:
      case EHOSTUNREACH:
        return true;
      default:
        return false;
    }
  } catch (...) {
    return false;
  }
}

bool countsAsFailure(const std::exception_ptr& error, const std::filesystem::path& dataRoot) {
  if (isDiskFull(error, dataRoot) || isNetworkFailure(error)) return false;
  const std::optional<FeedFailure> failure = feedFailure(error);
  // An error that is not a feed failure leaves this empty, which differs from both values, so
  // unknown errors count as failures.
  return failure != FeedFailure::network && failure != FeedFailure::busy;
}

std::string spaceMessage(std::int64_t needed, bool engine) {
  const std::string size = ByteCount::fileText(needed);
  return engine ? localized("Not enough space for the engine update. It needs about %@ free.", {},
                            {size})
                : localized("Not enough space for the game tuning update. It needs about %@ free.",
                            {}, {size});
}

bool mayUpdateNow(bool playing, bool lowPower, bool expensive, bool manual) {
  // A player's request overrides both Low Power Mode and an expensive network, but not a running
  // game.
  return !playing && (manual || (!lowPower && !expensive));
}

bool mayInstallNow(bool playing, const PowerState& power, bool manual, double idleSeconds) {
  // Stricter than mayUpdateNow: here a player's request lifts neither Low Power Mode nor the heat
  // limit, only the battery and idle condition at the end.
  if (playing || power.lowPowerMode) return false;
  if (power.thermal == PowerState::Thermal::serious ||
      power.thermal == PowerState::Thermal::critical) {
    return false;
  }
  // On battery without a request, 179 s of idle time is too little and 180 s is enough; on mains
  // power idle time doesn't matter.
  return manual || idleSeconds >= idleSecondsOnBattery || !power.onBattery;
}

FeedState::Change pauseForADay(const Date& now) {
  return [now](FeedState::State& state) { state.pausedUntil = now.adding(pauseSeconds); };
}

FeedState::Change countFailure(const std::string& sha256, const Date& now) {
  // Captures copies of the digest and the time, so the change can run after the caller's arguments
  // are gone. The pause counts from the given time, not from when the change is applied.
  return [sha256, now](FeedState::State& state) {
    state.failures[sha256] += 1;
    state.pausedUntil = now.adding(pauseSeconds);
  };
}

FeedState::Change clearFailure(const std::string& sha256) {
  return [sha256](FeedState::State& state) {
    state.failures.erase(sha256);
    // The pause is one field for the whole state, so this also ends a pause that another item's
    // failure began; that item's count stays.
    state.pausedUntil.reset();
  };
}

}  // namespace ombrel::FeedRetryPlan
