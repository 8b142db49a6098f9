/*
 * Turns the numbers of a recorded capture into localized text and its timelines into chart plots.
 * A measurement that is absent becomes words, not a zero, so callers can show the result as it is.
 * sessionLabels names the sessions; makePlots puts those names on the plots and into the list of
 * sessions without data, and compareNote matches that list against the current label by text.
 * Nothing is kept between calls.
 */
#include "ui/game/performance_result_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/brand.h"
#include "base/day_formatters.h"
#include "core/app_phrase.h"
#include "core/localizer.h"
#include "model/view/facts_rows.h"

namespace ombrel::PerformanceResult {
namespace {

// Halves away from zero; what is no finite number, or too large, is kept in range.
long long whole(double value) {
  // The finite test comes first because std::clamp passes a NaN through. The clamp is needed
  // because llround has no defined result for a value long long can't hold. 59.5 gives 60,
  // infinity gives 0.
  if (!std::isfinite(value)) return 0;
  return std::llround(std::clamp(value, -9e15, 9e15));
}

// std::to_chars writes a point whatever the C locale is. After the clamp a finite value takes at
// most 19 characters (sign, 16 digits, point, one decimal), so the buffer is large enough.
std::string oneDecimal(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::clamp(value, -9e15, 9e15),
                                    std::chars_format::fixed, 1);
  return std::string(buffer, result.ptr);
}

std::string zoneOr(std::string_view timeZone) {
  return timeZone.empty() ? FactsRows::systemTimeZone() : std::string(timeZone);
}

// The whole part must be ASCII letters, digits, a comma and digits. Both lambdas move the shared i
// on, so the order of their calls is the pattern. "Mac14,2" passes; "16 GB" stops at letters,
// "Apple M1" at digits, because a space follows the letters.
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

std::string notRecorded() {
  return localized("Not recorded", "A performance value that was not measured");
}

std::string count(long long number) { return std::to_string(number); }

}  // namespace

std::string wholeFPSText(double rate) {
  return localized("%@ fps", "Frames per second", {count(whole(rate))});
}

std::string fpsText(std::optional<double> rate) {
  return rate ? wholeFPSText(*rate) : notRecorded();
}

std::string lowText(const CaptureNumbers& summary) {
  if (summary.perFrame && summary.low1PctFPS) return wholeFPSText(*summary.low1PctFPS);
  return notRecorded();
}

std::string stutterRateText(const CaptureNumbers& summary) {
  if (!summary.perFrame || !summary.stuttersOver50msPerMin) return notRecorded();
  const double rate = *summary.stuttersOver50msPerMin;
  constexpr std::string_view note = "Stutters over 50 ms a minute";
  // A rate that one decimal would round to 0.0 gets words instead: 0.04 reads "Under 0.1 a
  // minute", while 0.05 reaches oneDecimal and reads "0.1 a minute". reportText has the same
  // limits, so change both together.
  if (rate <= 0) return localized("None", note);
  if (rate < 0.05) return localized("Under 0.1 a minute", note);
  return localized("%@ a minute", note, {oneDecimal(rate)});
}

std::string measuredText(const CaptureNumbers& summary) {
  constexpr std::string_view note = "How long a performance capture measured";
  if (summary.frames < 1) return localized("No frames", note);
  // Rounded to the nearest minute, not down: 29 seconds give 0 and read as under a minute, 30 give
  // 1 and 90 give 2.
  const long long minutes = whole(summary.seconds / 60);
  if (minutes < 1) return localized("Under a minute", note);
  return localized("%@ min", note, {count(minutes)});
}

std::string engineText(const RecordedCapture& capture) {
  return capture.engine ? *capture.engine : notRecorded();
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
  // Compared as shown text, not as instants, because the aim is labels that can be told apart.
  // Both then get a time, not just the second.
  if (first == second) {
    const DayFormatters::Key time{Phrase::formatLocale(), zoneOr(timeZone), "HHm"};
    constexpr std::string_view note = "A session's day and time";
    first = localized("%@, %@", note, {first, DayFormatters::format(current.date, time)});
    second = localized("%@, %@", note, {second, DayFormatters::format(*previousDate, time)});
  }
  return {first, second};
}

// The current label must be built with the same dates and time zone as those in missing. A label
// with a time doesn't equal one without it, and the last sentence would then be chosen for a
// current session without frames.
std::optional<std::string> compareNote(const std::vector<std::string>& missing,
                                       const std::string& current) {
  if (missing.empty()) return std::nullopt;
  if (missing.size() >= 2) return localized("Neither session recorded frames to draw.");
  if (missing[0] == current)
    return localized("No frames were recorded on %@, so there is nothing to compare.",
                     "The session without frames", {current});
  return localized("No frames were recorded on %@, so the chart shows %@ only.",
                   "The session without frames, then the one drawn", {missing[0], current});
}

// The clause about pauses needs per-frame data. None means there is nothing to mention: frames
// exist, no seconds were skipped and frames weren't timed one by one.
std::optional<std::string> leftOutNote(const CaptureNumbers& summary) {
  if (summary.frames < 1) return localized("No frames were recorded.");
  if (summary.skipSeconds > 0) {
    const long long seconds = whole(summary.skipSeconds);
    // The rounded number decides, so the wording agrees with the number shown: 1.4 skipped seconds
    // read as "the first second", 1.5 as "the first 2 seconds".
    if (seconds == 1)
      return localized(summary.perFrame ? "The first second and pauses over a second are left out."
                                        : "The first second is left out.");
    constexpr std::string_view note = "Seconds at the start of a capture, more than one";
    return summary.perFrame
               ? localized("The first %@ seconds and pauses over a second are left out.", note,
                           {count(seconds)})
               : localized("The first %@ seconds are left out.", note, {count(seconds)});
  }
  if (summary.perFrame) return localized("Pauses over a second are left out.");
  return std::nullopt;
}

// Gives three lines: heading, rates, then the length with what was left out. Without frames one
// sentence follows the heading, and the rest can count on at least one frame.
std::string reportText(const RecordedCapture& capture, const std::string& game,
                       const std::string& mac) {
  const CaptureNumbers& s = capture.summary;
  const std::string engine =
      capture.engine ? *capture.engine : localized("not recorded", "A copied report's engine");
  const std::string text = localized("%@ on %@, engine %@, %@",
                                     "A copied report: the game, the app, the engine, the computer",
                                     {game, std::string(Brand::name), engine, mac});
  if (s.frames < 1) return text + "\n" + localized("No frames were recorded.");
  std::string numbers;
  if (s.perFrame) {
    constexpr std::string_view stutterNote = "A copied report's stutters";
    std::string stutters = localized("stutters not recorded", stutterNote);
    if (s.stuttersOver50msPerMin) {
      const double rate = *s.stuttersOver50msPerMin;
      stutters = rate <= 0     ? localized("0 stutters over 50 ms", stutterNote)
                 : rate < 0.05 ? localized("under 0.1 stutters over 50 ms a minute", stutterNote)
                               : localized("%@ stutters over 50 ms a minute", stutterNote,
                                           {oneDecimal(rate)});
    }
    numbers = localized("Average %@, 1% low %@, %@.",
                        "A copied report: average and 1% low frame rates, then the stutters",
                        {fpsText(s.avgFPS), fpsText(s.low1PctFPS), stutters});
  } else {
    // Without per-frame times the 1% low isn't reported; the slowest second stands in as the worst
    // rate, and the text says why.
    numbers = localized("Average %@, slowest second %@. Frame times weren’t recorded.",
                        "A copied report: the average and slowest frame rates",
                        {fpsText(s.avgFPS), fpsText(s.minFPS1s)});
  }
  const long long minutes = whole(s.seconds / 60);
  constexpr std::string_view durationNote = "How long a copied report's capture measured";
  const std::string duration = minutes < 1 ? localized("under a minute", durationNote)
                               : minutes == 1
                                   ? localized("1 minute", durationNote)
                                   : localized("%@ minutes", durationNote, {count(minutes)});
  std::vector<std::string> sentences{
      localized("Measured for %@ with MangoHud.", "How long, as above", {duration})};
  if (auto note = leftOutNote(s)) sentences.push_back(std::move(*note));
  return text + "\n" + numbers + "\n" + Phrase::joinSentences(sentences);
}

// An identifier's own comma has no space after it, so splitting at ", " keeps it in one piece:
// "MacBook Pro, Mac14,9, 16 GB" has three parts and becomes "MacBook Pro, 16 GB".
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
  // When every part is an identifier, the text stays whole rather than becoming empty.
  if (kept.empty()) return text;
  std::string joined;
  for (std::size_t i = 0; i < kept.size(); ++i) joined += (i ? ", " : "") + kept[i];
  return joined;
}

std::string headerTitle(const std::optional<std::string>& game, const std::optional<Date>& date,
                        std::string_view timeZone) {
  const std::string title =
      game ? *game : localized("Performance", "The performance sheet's title");
  if (!date) return title;
  return localized(
      "%@, %@", "A performance sheet's title: the game, then the capture's day",
      {title, DayFormatters::format(*date, {Phrase::formatLocale(), zoneOr(timeZone), "d MMMM"})});
}

Plots makePlots(const RecordedCapture& current, const CaptureTimeline& timeline,
                const std::optional<std::pair<RecordedCapture, CaptureTimeline>>& previous,
                std::string_view timeZone) {
  // Made once for the plots and for missing, so their texts match. A previous session on the same
  // day adds the time to the current label in the single plot too.
  const auto labels = sessionLabels(
      current, previous ? std::optional<Date>(previous->first.date) : std::nullopt, timeZone);
  Plots plots;
  plots.single = FrameTimeline::plot({{labels.first, timeline}});
  if (!previous) return plots;
  // Filled only when there is a previous session; without one, an empty list doesn't tell whether
  // the current timeline has data.
  if (!hasData(timeline)) plots.missing.push_back(labels.first);
  if (!hasData(previous->second)) plots.missing.push_back(labels.second);
  if (plots.missing.empty())
    plots.compare =
        FrameTimeline::plot({{labels.first, timeline}, {labels.second, previous->second}});
  return plots;
}

}  // namespace ombrel::PerformanceResult
