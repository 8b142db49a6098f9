/*
 * Keeps the plan for extra engine logging on disk and counts it down. load and save share one JSON
 * file, and a missing file means there is no plan. reconcile fits a plan to the setting and
 * afterSession gives what is left after a session; both only return a value, so a change lasts
 * only once it is passed to save. install sets in a service that loads the plan on every call, so
 * a saved change takes effect without a new install.
 */
#include "model/debug_logging_plan.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <system_error>

#include "base/own_folders.h"
#include "base/json_store.h"
#include "base/log.h"
#include "base/paths.h"
#include "core/localizer.h"

namespace ombrel {

DebugLoggingPlan DebugLoggingPlan::make(DebugPreset preset, int sessionsLeft,
                                        const Date& startedAt) {
  return DebugLoggingPlan{preset, std::max(sessionsLeft, 1), startedAt};
}

std::filesystem::path DebugLoggingPlan::file() { return Paths::dataRoot() / "debug-logging.json"; }

std::optional<DebugLoggingPlan> DebugLoggingPlan::load() {
  return JSONStore(file()).load([](const nlohmann::json& document) {
    const auto preset = debug_preset::fromRaw(document.at("preset").get<std::string>());
    const nlohmann::json& left = document.at("sessionsLeft");
    if (!preset || !left.is_number_integer()) throw std::runtime_error("not a plan");
    // The number is clamped while it still has 64 bits and narrowed afterwards, so 5000000000 in
    // the file becomes 1000 instead of wrapping, and 0 becomes 1.
    return make(*preset, static_cast<int>(std::clamp<std::int64_t>(left.get<std::int64_t>(), 1, 1000)),
                JSONStore::decodeDate(document.at("startedAt")));
  });
}

void DebugLoggingPlan::save(const std::optional<DebugLoggingPlan>& plan) {
  try {
    if (!plan) {
      // A missing file is no error; any other failure leaves the plan on disk, and says so.
      std::error_code error;
      Paths::removeFileAt(file(), error);
      if (error && error != std::errc::no_such_file_or_directory)
        Log::error("state", "debug-logging.save-failed", {{"error", error.message()}});
      return;
    }
    JSONStore(file()).save(nlohmann::json{{"preset", std::string(rawValue(plan->preset))},
                                          {"sessionsLeft", plan->sessionsLeft},
                                          {"startedAt", JSONStore::encodeDate(plan->startedAt)}});
  } catch (const std::exception& error) {
    Log::error("state", "debug-logging.save-failed", {{"error", error.what()}});
  }
}

std::optional<DebugLoggingPlan> DebugLoggingPlan::reconcile(
    const std::optional<DebugLoggingPlan>& plan, bool debugLogging, const Date& now) {
  if (!debugLogging) return std::nullopt;
  if (!plan) return make(DebugPreset::crashes, sessionsPerPlan, now);
  return plan;
}

// The plan itself stays as it is and a copy is counted down: 3 gives 2, 2 gives 1, and 1 gives
// none, so a plan with zero sessions never comes from here.
std::optional<DebugLoggingPlan> DebugLoggingPlan::afterSession() const {
  if (sessionsLeft < 2) return std::nullopt;
  DebugLoggingPlan next = *this;
  --next.sessionsLeft;
  return next;
}

bool DebugLoggingPlan::counts(SessionKind kind) const {
  return kind == SessionKind::game || preset == DebugPreset::store;
}

std::optional<DebugPreset> StoredDebugLoggingPlan::activePreset() const {
  const std::optional<DebugLoggingPlan> plan = DebugLoggingPlan::load();
  if (!plan) return std::nullopt;
  return plan->preset;
}

void DebugLoggingPlan::install() {
  DebugLoggingPlanService::sharedHolder().set(std::make_shared<const StoredDebugLoggingPlan>());
}

std::string debugPresetTitle(DebugPreset preset) {
  switch (preset) {
    case DebugPreset::crashes:
      return localized("Crash logging");
    case DebugPreset::graphics:
      return localized("Graphics logging");
    case DebugPreset::store:
      return localized("Store logging");
  }
  // Reached only by a value outside the enumerators.
  return {};
}

}  // namespace ombrel
