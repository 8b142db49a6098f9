// The screens as XRandR drives them: one record per lit output, named by its connector
// ("HDMI-1") and by the name its monitor reports, with the output whose picture it repeats.
// Outputs driven by one CRTC, or by CRTCs showing the same part of the desktop, are one
// picture on several screens; the toolkit lists such a clone once, so only XRandR sees the
// TV that mirrors a laptop.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ombrel {

// What the X server reports, kept as plain values so the rules can be tried on any layout.
struct RandRLayout {
  struct Output {
    std::uint64_t id = 0;
    // The connector, "HDMI-1".
    std::string name;
    bool connected = false;
    // The CRTC driving it; 0 for none.
    std::uint64_t crtc = 0;
    // The monitor's own name from its EDID; empty when it gives none.
    std::string monitorName;
    bool operator==(const Output&) const = default;
  };
  struct Crtc {
    std::uint64_t id = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // The current mode's rate in hertz; 0 when it can't be worked out.
    double refreshRate = 0;
    // A mode is set: the CRTC shows a picture.
    bool lit = false;
    bool operator==(const Crtc&) const = default;
  };
  // In the server's order.
  std::vector<Output> outputs;
  std::vector<Crtc> crtcs;
  // The primary output; 0 for none.
  std::uint64_t primary = 0;
  bool operator==(const RandRLayout&) const = default;
};

struct ScreenOutput {
  std::string connector;
  // The monitor's own name; empty when it gives none.
  std::string monitorName;
  bool builtIn = false;
  bool main = false;
  // The connector of the output whose picture this one shows; none for a picture of its own.
  std::optional<std::string> mirrors;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  double refreshRate = 0;
  bool operator==(const ScreenOutput&) const = default;
};

namespace ScreenOutputs {

// The lit outputs of a layout in the server's order. Of outputs showing one picture, the
// main one is the source the others mirror, else a built-in one, else the first.
std::vector<ScreenOutput> of(const RandRLayout& layout);

// Laptop panels sit on these connectors.
bool builtInConnector(std::string_view connector);

// The output that shows the main screen: the primary one when it is lit, else the first lit
// one, as the toolkit takes it; none when nothing is lit.
std::optional<ScreenOutput> mainOutput(const RandRLayout& layout);
// The same on the X server named by DISPLAY; none without a server or without XRandR on it.
std::optional<ScreenOutput> mainOutput();

// The monitor name of an EDID block (its 0xFC descriptor), printable ASCII only; empty when
// the block holds none or isn't one.
std::string monitorName(std::span<const std::uint8_t> edid);

// Asks the X server named by DISPLAY; none without a server or without XRandR on it.
std::optional<RandRLayout> read();

// The number of XRandR's first event on the server named by DISPLAY (the same for every
// connection to it); none without a server or without XRandR on it.
std::optional<int> eventBase();

}  // namespace ScreenOutputs

}  // namespace ombrel
