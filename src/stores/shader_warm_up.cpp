#include "stores/shader_warm_up.h"

#include <unicode/numberformatter.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "base/json_read.h"
#include "base/log.h"
#include "base/log_tail.h"
#include "base/paths.h"
#include "base/shell.h"
#include "core/app_bundle.h"
#include "launch/launch_control.h"
#include "launch/timeline.h"
#include "stores/background_warm_ups.h"

namespace ombrel::StoreClient {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string grouped(std::int64_t number, const std::string& locale) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale where = locale.empty() ? icu::Locale::getDefault() : icu::Locale(locale.c_str());
  auto formatted = icu::number::NumberFormatter::withLocale(where)
                       .grouping(UNUM_GROUPING_AUTO)
                       .formatInt(number, status);
  std::string text;
  if (U_SUCCESS(status)) formatted.toString(status).toUTF8String(text);
  return U_SUCCESS(status) ? text : std::to_string(number);
}

bool counting(const std::optional<std::string>& phase) {
  return phase == "warming" || phase == "preparing";
}

bool isExecutableFile(const fs::path& file) {
  std::error_code error;
  return fs::is_regular_file(file, error) && ::access(file.c_str(), X_OK) == 0;
}

}  // namespace

void WarmUpProgress::consume(std::string_view line) {
  if (!line.starts_with("{")) return;
  const std::optional<json> parsed = JSONRead::object(line);
  if (!parsed || parsed->empty()) return;
  const json& value = *parsed;
  auto graphics = value.find("graphics");
  if (graphics == value.end() || !graphics->is_string()) return;
  const std::string kind = graphics->get<std::string>();
  if (kind == "warming" || kind == "preparing" || kind == "verifying") {
    phase = kind;
    target = 0;
    if (auto t = value.find("target"); t != value.end() && t->is_number()) {
      double number = t->get<double>();
      target = number > 0 ? static_cast<std::int64_t>(number) : 0;
    }
    done = 0;
  } else if (kind == "pipelines" && counting(phase)) {
    auto items = value.find("items");
    if (items != value.end() && items->is_array()) done += static_cast<std::int64_t>(items->size());
  }
}

std::string WarmUpProgress::title(const std::string& locale) const {
  auto suffix = [&] {
    if (target < 1) return std::string();
    return ", " + grouped(std::min(done, target), locale) + " of " + grouped(target, locale);
  };
  if (phase == "warming") return "Preparing shaders after an update" + suffix();
  if (phase == "preparing") return std::string(firstWarmUpTitle) + suffix();
  if (phase == "verifying") return "Checking the prepared shaders";
  return std::string(firstWarmUpTitle);
}

std::optional<double> WarmUpProgress::fraction() const {
  if (target <= 0 || !counting(phase)) return std::nullopt;
  return std::min(1.0, static_cast<double>(done) / static_cast<double>(target));
}

fs::path pipelineHelper() {
  auto contents = AppBundle::contentsFolder();
  return contents ? *contents / "Helpers" / "zu2-vurazovo" : fs::path();
}

WarmUpResult warmUp(const WarmUpRequest& request, std::stop_token stop, Clock& clock) {
  using Kind = WarmUpResult::Kind;
  if (!isExecutableFile(request.helper)) return WarmUpResult::of(Kind::nothingToDo);
  std::error_code error;
  if (!fs::exists(request.root / "cache/pipelines", error))
    return WarmUpResult::of(Kind::nothingToDo);
  if (request.control != nullptr && request.control->wasSkipped())
    return WarmUpResult::of(Kind::skipped);
  const fs::path home = request.root / "home";
  fs::create_directories(home, error);

  std::vector<std::string> arguments{request.root.string()};
  if (request.app && fs::exists(*request.app, error)) arguments.push_back(request.app->string());
  auto report = [&](const std::string& title, std::optional<double> fraction) {
    if (request.progress) request.progress(title, fraction);
  };
  report(std::string(firstWarmUpTitle), std::nullopt);

  const std::string rootName = request.root.filename().string();
  std::optional<LogTail> tail;
  if (auto file = Shell::logFile(request.log)) tail.emplace(*file);
  std::optional<Process> helper;
  try {
    helper = Shell::launch(
        request.helper,
        {.arguments = arguments,
         .environment = EnvironmentMap{{"PATH", "/usr/bin:/bin"}, {"HOME", home.string()}}},
        request.log,
        {.label = "Preparing shaders",
         .append = true,
         .qos = request.background ? std::optional<QualityOfService>(QualityOfService::background)
                                   : Shell::noQualityOfService});
  } catch (const std::exception& failure) {
    Log::error("launch", "warmup.failed",
               {{"root", rootName}, {"error", std::string(failure.what())}});
    return WarmUpResult::of(Kind::failed);
  }
  const UUID id = UUID::random();
  // The GPU archiver's folders are the macOS driver's: there are none to note here.
  if (request.background) BackgroundWarmUps::registerRun(id, helper->pid(), request.helper, {});
  if (request.control != nullptr) request.control->setWarmingUp(true);

  const auto deadline = clock.now() + request.limit;
  const auto started = std::chrono::steady_clock::now();
  auto lastReport = started;
  WarmUpProgress progress;
  WarmUpProgress shown;
  std::optional<Kind> reason;
  auto readLines = [&] {
    if (!tail) return;
    for (const auto& line : tail->readNewLines()) progress.consume(line);
  };
  while (helper->isRunning()) {
    if (stop.stop_requested() || (request.background && BackgroundWarmUps::stopRequested(id))) {
      reason = Kind::cancelled;
    } else if (request.control != nullptr && request.control->wasSkipped()) {
      reason = Kind::skipped;
    } else if (clock.now() >= deadline) {
      reason = Kind::timedOut;
    }
    if (reason) {
      Shell::stop(*helper, warmUpStopGrace);
      break;
    }
    readLines();
    if (progress.title() != shown.title()) {
      auto now = std::chrono::steady_clock::now();
      bool tooSoon = now - lastReport < warmUpReportInterval && progress.phase == shown.phase;
      if (!tooSoon) {
        lastReport = now;
        report(progress.title(), progress.fraction());
        shown = progress;
      }
    }
    clock.sleep(warmUpPoll, stop);
  }
  readLines();
  if (progress.title() != shown.title()) report(progress.title(), progress.fraction());

  const auto duration = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - started)
                            .count();
  WarmUpResult result;
  if (reason) {
    result = WarmUpResult::of(*reason);
  } else {
    auto status = helper->exitStatus();
    result = WarmUpResult::finished(status ? status->rawValue() : 0);
  }
  switch (result.kind) {
    case Kind::finished:
      if (request.timeline != nullptr) request.timeline->recordWarmUp(duration, result.exit);
      if (result.exit != 0)
        Log::info("launch", "warmup.failed", {{"root", rootName}, {"exit", result.exit}});
      break;
    case Kind::skipped:
    case Kind::timedOut:
      if (request.timeline != nullptr) request.timeline->recordWarmUp(duration, std::nullopt);
      Log::info("launch", "warmup.stopped",
                {{"root", rootName}, {"why", result.kind == Kind::skipped ? "skip" : "limit"}});
      break;
    default:
      break;
  }
  if (request.control != nullptr) request.control->setWarmingUp(false);
  if (request.background) BackgroundWarmUps::finish(id);
  return result;
}

}  // namespace ombrel::StoreClient
