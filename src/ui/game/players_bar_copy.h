// What the players' answers about a game read as on its page: the players line's words, the
// three-colour bar's parts and widths, and the run sparkline's segments. Pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compat/player_reports.h"

namespace ombrel {

namespace PlayersBarCopy {

inline constexpr std::string_view separator = " \u00B7 ";
inline constexpr double minimumPart = 3;
inline constexpr double gap = 1.5;
inline constexpr double barWidth = 56;
inline constexpr double barHeight = 5;

struct Words {
  std::optional<std::string> lead;
  std::string counts;
  std::string spoken;
  bool operator==(const Words&) const = default;
};

enum class Tint { great, playable, problems };

struct Part {
  Tint tint = Tint::great;
  double share = 0;
  bool operator==(const Part&) const = default;
};

// "Players: Great 12 · Playable 3 · Had problems 1"; none without answers.
std::optional<std::string> playersText(const PlayerReportBoard::Game& entry);
// The answers and the machines counted, one line each: the tooltip and the spoken hint.
std::string summaryLines(const PlayerReportBoard::Game& entry);
// The line split into its lead and its counts, the separators read as commas.
Words words(const std::string& line, const PlayerReportBoard::Game& entry);
// One part for each verdict with answers, in verdict order; a negative count counts as none.
std::vector<Part> parts(const PlayerReportBoard::Game& entry);
// Every part at least the minimum, the parts and their gaps filling the width.
std::vector<double> widths(const std::vector<Part>& parts, double total);

}  // namespace PlayersBarCopy

// The layers of a line of per-run averages, oldest first, in a rectangle.
namespace SparkPath {

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};
struct Segment {
  Point from;
  Point to;
  bool operator==(const Segment&) const = default;
};
struct Layers {
  // Between runs next to each other.
  std::vector<Segment> line;
  // Across runs without a measurement.
  std::vector<Segment> bridges;
  // The last measured run.
  std::optional<Point> lastPoint;
  bool operator==(const Layers&) const = default;
};

inline constexpr double dotDiameter = 5;

Layers layers(const std::vector<std::optional<double>>& averages, double x, double y, double width,
              double height);
// Each average as a whole number (0 or less: 0, at most 99,999), an absent one as "not
// measured", joined by commas.
std::string spokenAverages(const std::vector<std::optional<double>>& averages);

}  // namespace SparkPath

}  // namespace ombrel
