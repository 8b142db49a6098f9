#include "ui/game/performance_result_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/brand.h"
#include "base/day_formatters.h"
#include "base/platform_words.h"
#include "core/app_phrase.h"
#include "model/view/facts_rows.h"

namespace ombrel::PerformanceResult {
namespace {

// Halves away from zero; what is no finite number, or too large, is kept in range.
long long whole(double value) {
  if (!std::isfinite(value)) return 0;
  return std::llround(std::clamp(value, -9e15, 9e15));
}

std::string oneDecimal(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::clamp(value, -9e15, 9e15),
                                    std::chars_format::fixed, 1);
  return std::string(buffer, result.ptr);
}

std::string zoneOr(std::string_view timeZone) {
  return timeZone.empty() ? FactsRows::systemTimeZone() : std::string(timeZone);
}

bool isModelIdentifier(std::string_view part) {
  std::size_t i = 0;
  const auto letters = [&] {
    const std::size_t from = i;
    while (i < part.size() && ((part[i] >= 'A' && part[i] <= 'Z') || (part[i] >= 'a' && part[i] <= 'z'))) ++i;
    return i > from;
  };
  const auto digits = [&] {
    const std::size_t from = i;
    while (i < part.size() && part[i] >= '0' && part[i] <= '9') ++i;
    return i > from;
  };
  if (!letters() || !digits() || i >= part.size() || part[i] != ',') return false;
  ++i;
  return digits() && i == part.size();
}

bool hasData(const CaptureTimeline& timeline) { return timeline.hasData(); }

}  // namespace

std::string wholeFPSText(double rate) { return std::to_string(whole(rate)) + " fps"; }

std::string fpsText(std::optional<double> rate) {
  return rate ? wholeFPSText(*rate) : "Not recorded";
}

std::string lowText(const CaptureNumbers& summary) {
  if (summary.perFrame && summary.low1PctFPS) return wholeFPSText(*summary.low1PctFPS);
  return "Not recorded";
}

std::string stutterRateText(const CaptureNumbers& summary) {
  if (!summary.perFrame || !summary.stuttersOver50msPerMin) return "Not recorded";
  const double rate = *summary.stuttersOver50msPerMin;
  if (rate <= 0) return "None";
  if (rate < 0.05) return "Under 0.1 a minute";
  return oneDecimal(rate) + " a minute";
}

std::string measuredText(const CaptureNumbers& summary) {
  if (summary.frames < 1) return "No frames";
  const long long minutes = whole(summary.seconds / 60);
  if (minutes < 1) return "Under a minute";
  return std::to_string(minutes) + " min";
}

std::string engineText(const RecordedCapture& capture) {
  return capture.engine ? *capture.engine : "Not recorded";
}

std::string shortDate(Date date, std::string_view timeZone) {
  return DayFormatters::format(date, {Phrase::formatLocale(), zoneOr(timeZone), "d MMM"});
}

std::pair<std::string, std::string> sessionLabels(const RecordedCapture& current,
                                                  std::optional<Date> previousDate,
                                                  std::string_view timeZone) {
  std::string first = shortDate(current.date, timeZone);
  if (!previousDate) return {first, ""};
  std::string second = shortDate(*previousDate, timeZone);
  if (first == second) {
    const DayFormatters::Key time{Phrase::formatLocale(), zoneOr(timeZone), "HHm"};
    first += ", " + DayFormatters::format(current.date, time);
    second += ", " + DayFormatters::format(*previousDate, time);
  }
  return {first, second};
}

std::optional<std::string> compareNote(const std::vector<std::string>& missing,
                                       const std::string& current) {
  if (missing.empty()) return std::nullopt;
  if (missing.size() >= 2) return "Neither session recorded frames to draw.";
  if (missing[0] == current)
    return "No frames were recorded on " + current + ", so there is nothing to compare.";
  return "No frames were recorded on " + missing[0] + ", so the chart shows " + current + " only.";
}

std::optional<std::string> leftOutNote(const CaptureNumbers& summary) {
  if (summary.frames < 1) return "No frames were recorded.";
  if (summary.skipSeconds > 0) {
    const long long seconds = whole(summary.skipSeconds);
    if (seconds == 1)
      return summary.perFrame ? "The first second and pauses over a second are left out."
                              : "The first second is left out.";
    const std::string count = std::to_string(seconds);
    return summary.perFrame
               ? "The first " + count + " seconds and pauses over a second are left out."
               : "The first " + count + " seconds are left out.";
  }
  if (summary.perFrame) return "Pauses over a second are left out.";
  return std::nullopt;
}

std::string reportText(const RecordedCapture& capture, const std::string& game,
                       const std::string& mac) {
  const CaptureNumbers& s = capture.summary;
  std::string text = game + " on " + Brand::name + ", engine " +
                     capture.engine.value_or("not recorded") + ", " + mac;
  if (s.frames < 1) return text + "\nNo frames were recorded.";
  if (s.perFrame) {
    std::string stutters = "stutters not recorded";
    if (s.stuttersOver50msPerMin) {
      const double rate = *s.stuttersOver50msPerMin;
      stutters = rate <= 0     ? "0 stutters over 50 ms"
                 : rate < 0.05 ? "under 0.1 stutters over 50 ms a minute"
                               : oneDecimal(rate) + " stutters over 50 ms a minute";
    }
    text += "\nAverage " + fpsText(s.avgFPS) + ", 1% low " + fpsText(s.low1PctFPS) + ", " +
            stutters + ".";
  } else {
    text += "\nAverage " + fpsText(s.avgFPS) + ", slowest second " + fpsText(s.minFPS1s) +
            ". Frame times weren’t recorded.";
  }
  const long long minutes = whole(s.seconds / 60);
  const std::string duration = minutes < 1    ? "under a minute"
                               : minutes == 1 ? "1 minute"
                                              : std::to_string(minutes) + " minutes";
  std::vector<std::string> sentences{PlatformWords::linuxText(
      "Measured for " + duration + " with Apple’s Metal Performance HUD.")};
  if (auto note = leftOutNote(s)) sentences.push_back(std::move(*note));
  return text + "\n" + Phrase::joinSentences(sentences);
}

std::string macDescription(const std::string& text) {
  std::vector<std::string> kept;
  std::size_t from = 0;
  while (true) {
    const std::size_t at = text.find(", ", from);
    const std::string part = text.substr(from, at == std::string::npos ? std::string::npos : at - from);
    if (!isModelIdentifier(part)) kept.push_back(part);
    if (at == std::string::npos) break;
    from = at + 2;
  }
  if (kept.empty()) return text;
  std::string joined;
  for (std::size_t i = 0; i < kept.size(); ++i) joined += (i ? ", " : "") + kept[i];
  return joined;
}

std::string headerTitle(const std::optional<std::string>& game, const std::optional<Date>& date,
                        std::string_view timeZone) {
  std::string title = game ? *game : "Performance";
  if (date)
    title += ", " + DayFormatters::format(*date, {Phrase::formatLocale(), zoneOr(timeZone), "d MMMM"});
  return title;
}

Plots makePlots(const RecordedCapture& current, const CaptureTimeline& timeline,
                const std::optional<std::pair<RecordedCapture, CaptureTimeline>>& previous,
                std::string_view timeZone) {
  const auto labels = sessionLabels(
      current, previous ? std::optional<Date>(previous->first.date) : std::nullopt, timeZone);
  Plots plots;
  plots.single = FrameTimeline::plot({{labels.first, timeline}});
  if (!previous) return plots;
  if (!hasData(timeline)) plots.missing.push_back(labels.first);
  if (!hasData(previous->second)) plots.missing.push_back(labels.second);
  if (plots.missing.empty())
    plots.compare =
        FrameTimeline::plot({{labels.first, timeline}, {labels.second, previous->second}});
  return plots;
}

}  // namespace ombrel::PerformanceResult
