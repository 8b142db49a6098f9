// What a recorded capture holds to be drawn: frame times frame by frame, per-second rates
// from the overlay's counter, or nothing. The views read it without knowing the capture.
#pragma once

#include <variant>
#include <vector>

namespace ombrel {

struct CaptureTimeline {
  struct Frame {
    double time = 0;      // seconds since the capture's first frame
    double interval = 0;  // ms
    bool operator==(const Frame&) const = default;
  };
  struct Rate {
    double time = 0;  // seconds since the capture's first batch
    double fps = 0;
    bool operator==(const Rate&) const = default;
  };
  struct Frames {
    std::vector<Frame> points;
    bool operator==(const Frames&) const = default;
  };
  struct Rates {
    std::vector<Rate> points;
    bool operator==(const Rates&) const = default;
  };
  struct None {
    bool operator==(const None&) const = default;
  };
  std::variant<None, Frames, Rates> value;
  bool operator==(const CaptureTimeline&) const = default;

  // Frames or rates, at least one of them.
  bool hasData() const {
    if (const auto* frames = std::get_if<Frames>(&value)) return !frames->points.empty();
    if (const auto* rates = std::get_if<Rates>(&value)) return !rates->points.empty();
    return false;
  }
};

}  // namespace ombrel
