// The words and values of the performance result sheet: its metric rows, the labels of the
// current and previous sessions, the notes under the chart, the copied report, and the plots
// it builds. Pure functions of the captures; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/ports/performance_records.h"
#include "ui/game/frame_timeline.h"

namespace ombrel::PerformanceResult {

struct Plots {
  std::optional<FrameTimeline::Plot> single;
  std::optional<FrameTimeline::Plot> compare;
  // The labels of the sessions without timeline data, the current one first.
  std::vector<std::string> missing;
  bool operator==(const Plots&) const = default;
};

std::string wholeFPSText(double rate);
std::string fpsText(std::optional<double> rate);
std::string lowText(const CaptureNumbers& summary);
std::string stutterRateText(const CaptureNumbers& summary);
std::string measuredText(const CaptureNumbers& summary);
std::string engineText(const RecordedCapture& capture);
// Day and short month, in the time zone (the system's when empty).
std::string shortDate(Date date, std::string_view timeZone = {});
// The second label is empty without a previous date; labels of one day carry their times.
std::pair<std::string, std::string> sessionLabels(const RecordedCapture& current,
                                                  std::optional<Date> previousDate,
                                                  std::string_view timeZone = {});
std::optional<std::string> compareNote(const std::vector<std::string>& missing,
                                       const std::string& current);
std::optional<std::string> leftOutNote(const CaptureNumbers& summary);
std::string reportText(const RecordedCapture& capture, const std::string& game,
                       const std::string& mac);
// The description without the parts that are model identifiers ("MacBookPro18,3").
std::string macDescription(const std::string& text);
// "Performance", or the title, then the capture's day and full month.
std::string headerTitle(const std::optional<std::string>& game, const std::optional<Date>& date,
                        std::string_view timeZone = {});

Plots makePlots(const RecordedCapture& current, const CaptureTimeline& timeline,
                const std::optional<std::pair<RecordedCapture, CaptureTimeline>>& previous,
                std::string_view timeZone = {});

}  // namespace ombrel::PerformanceResult
