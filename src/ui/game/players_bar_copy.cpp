/*
 * Turns a game's answer counts into text and bar proportions, and per-run averages into drawable
 * segments. playersText builds the line of counts, and words later splits that same line by
 * searching for its first count, so both must write that count identically. parts reduces the
 * counts to shares, which widths spreads over a length. Nothing is kept between calls.
 */
#include "ui/game/players_bar_copy.h"

#include <algorithm>
#include <cmath>

#include "compat/game_check_mac.h"
#include "core/localizer.h"

namespace ombrel {

namespace PlayersBarCopy {

namespace {

// The search goes on after the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty: an empty string is found everywhere and the loop would
// never end.
std::string replaceAll(std::string text, std::string_view from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::string trimBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

std::optional<std::string> playersText(const PlayerReportBoard::Game& entry) {
  if (entry.total() < 1) return std::nullopt;
  const auto one = [](RunVerdict verdict, std::int64_t count) {
    return RunVerdicts::title(verdict) + " " + std::to_string(count);
  };
  const std::string sep(separator);
  return localized("Players: %@", "", {one(RunVerdict::great, entry.great) + sep +
                                       one(RunVerdict::playable, entry.playable) + sep +
                                       one(RunVerdict::problems, entry.problems)});
}

std::string summaryLines(const PlayerReportBoard::Game& entry) {
  std::string text;
  for (const auto& line : {GameCheck::playersLine(entry), GameCheck::playersMacsLine(entry)}) {
    if (!line) continue;
    if (!text.empty()) text += "\n";
    text += *line;
  }
  return text;
}

Words words(const std::string& line, const PlayerReportBoard::Game& entry) {
  const std::string comma = localized(", ");
  // Must match what playersText writes for this count. With 12 great answers the line splits
  // before "Great 12": the lead is "Players:" and the counts read "Great 12, Playable 3, Had
  // problems 1".
  const std::string anchor = RunVerdicts::title(RunVerdict::great) + " " + std::to_string(entry.great);
  const auto at = line.find(anchor);
  if (at == std::string::npos) {
    const std::string counts = replaceAll(line, separator, comma);
    return {std::nullopt, counts, counts};
  }
  const std::string lead = trimBlanks(std::string_view(line).substr(0, at));
  const std::string counts = replaceAll(line.substr(at), separator, comma);
  if (lead.empty()) return {std::nullopt, counts, counts};
  return {lead, counts, lead + " " + counts};
}

std::vector<Part> parts(const PlayerReportBoard::Game& entry) {
  // Clamped before adding up, so a negative count can't shrink the total and push the other shares
  // above 1.
  const std::int64_t counts[] = {std::max<std::int64_t>(entry.great, 0),
                                 std::max<std::int64_t>(entry.playable, 0),
                                 std::max<std::int64_t>(entry.problems, 0)};
  const std::int64_t total = counts[0] + counts[1] + counts[2];
  if (total <= 0) return {};
  std::vector<Part> made;
  const Tint tints[] = {Tint::great, Tint::playable, Tint::problems};
  for (int i = 0; i < 3; ++i)
    if (counts[i] > 0) made.push_back({tints[i], double(counts[i]) / double(total)});
  return made;
}

std::vector<double> widths(const std::vector<Part>& parts, double total) {
  if (parts.empty()) return {};
  const double n = static_cast<double>(parts.size());
  // What gaps and minimums leave over is shared out. For counts 12, 3 and 1 in a width of 56, 44
  // is free and the parts get 36, 11.25 and 5.75. In too narrow a width each part keeps the
  // minimum and the sum exceeds the total.
  const double free = std::max(0.0, total - gap * (n - 1) - minimumPart * n);
  std::vector<double> made;
  for (const Part& part : parts) made.push_back(free * part.share + minimumPart);
  return made;
}

}  // namespace PlayersBarCopy

namespace SparkPath {

Layers layers(const std::vector<std::optional<double>>& averages, double x, double y, double width,
              double height) {
  Layers made;
  std::vector<std::pair<std::size_t, double>> measured;
  for (std::size_t i = 0; i < averages.size(); ++i)
    if (averages[i]) measured.emplace_back(i, *averages[i]);
  // One run alone draws nothing, as the step below divides by the number of runs less one. One
  // measured run among several still gives lastPoint.
  if (measured.empty() || averages.size() <= 1) return made;
  double lo = measured.front().second, hi = lo;
  for (const auto& [index, value] : measured) {
    lo = std::min(lo, value);
    hi = std::max(hi, value);
  }
  // At least 1, so equal averages don't divide by zero: if all are 60, the scale runs from 59.5 to
  // 60.25 and the line lies a third of the way down.
  const double span = hi - lo <= 1 ? 1 : hi - lo;
  const double bottom = lo - 0.5 * span;
  const double top = hi + 0.25 * span;
  const double step = width / double(averages.size() - 1);
  const auto point = [&](std::size_t index, double value) {
    return Point{x + step * double(index), y + height - (value - bottom) / (top - bottom) * height};
  };
  for (std::size_t k = 1; k < measured.size(); ++k) {
    const auto& [was, before] = measured[k - 1];
    const auto& [now, value] = measured[k];
    const Segment segment{point(was, before), point(now, value)};
    (now - was == 1 ? made.line : made.bridges).push_back(segment);
  }
  made.lastPoint = point(measured.back().first, measured.back().second);
  return made;
}

std::string spokenAverages(const std::vector<std::optional<double>>& averages) {
  const std::string comma = localized(", ");
  std::string text;
  for (const auto& average : averages) {
    if (!text.empty()) text += comma;
    if (!average) {
      text += localized("not measured");
      continue;
    }
    // Limited before the cast, so a huge average can't overflow the integer.
    const double whole = *average <= 0 ? 0 : std::min(std::round(*average), 99'999.0);
    text += std::to_string(static_cast<long long>(whole));
  }
  return text;
}

}  // namespace SparkPath

}  // namespace ombrel
