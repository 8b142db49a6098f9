/*
 * Turns what XRandR reports into a list of lit screens, marking the main one and those that repeat
 * another's picture. The server is queried in one step, which copies CRTCs, outputs and EDID names
 * into a plain layout and closes its connection. The rules then work on that layout alone, with no
 * X calls, so they give the same answer for the same layout. Nothing is cached: asking for the
 * main output without a layout opens a new connection and reads everything again.
 */
#include "platform/screen_outputs.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <tuple>

#include "platform/randr_mode.h"
#include "platform/x11_error_router.h"

namespace ombrel {

namespace {

using Rectangle = std::tuple<int, int, int, int>;

// The pointer leads into the layout's own vector, so it holds only while the layout lives
// unchanged. An id of 0, an unknown id and a CRTC without a picture all give nullptr.
const RandRLayout::Crtc* litCrtc(const RandRLayout& layout, std::uint64_t id) {
  if (id == 0) return nullptr;
  for (const RandRLayout::Crtc& crtc : layout.crtcs)
    if (crtc.id == id) return crtc.lit ? &crtc : nullptr;
  return nullptr;
}

std::vector<std::uint8_t> edidOf(Display* display, RROutput output) {
  std::vector<std::uint8_t> bytes;
  // With only-if-exists set, the server creates no atom; None means no client or driver has named
  // the property, so there is nothing to read.
  const Atom edid = XInternAtom(display, RR_PROPERTY_RANDR_EDID, True);
  if (edid == None) return bytes;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long left = 0;
  unsigned char* data = nullptr;
  // 256 bytes (64 longs) hold the base block and one extension; the name is in the base.
  if (XRRGetOutputProperty(display, output, edid, 0, 64, False, False, AnyPropertyType, &type,
                           &format, &count, &left, &data) == Success &&
      data != nullptr && format == 8 && type == XA_INTEGER) {
    // Format 8 makes the count a number of bytes, so it can bound the copy directly.
    bytes.assign(data, data + count);
  }
  // Xlib allocates the data even when the type or format was turned down above, so it is freed
  // outside that branch.
  if (data != nullptr) XFree(data);
  return bytes;
}

}  // namespace

bool ScreenOutputs::builtInConnector(std::string_view connector) {
  for (std::string_view panel : {"eDP", "LVDS", "DSI", "Built-in"})
    if (connector.starts_with(panel)) return true;
  return false;
}

std::string ScreenOutputs::monitorName(std::span<const std::uint8_t> edid) {
  constexpr std::array<std::uint8_t, 8> header{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  if (edid.size() < 128 || !std::equal(header.begin(), header.end(), edid.begin())) return {};
  // The base block has four 18-byte descriptors, at 54, 72, 90 and 108; the last ends at 126,
  // before the extension count and the checksum.
  for (std::size_t at = 54; at + 18 <= 126; at += 18) {
    std::span<const std::uint8_t> block = edid.subspan(at, 18);
    // A display descriptor, not a timing, with the monitor-name tag.
    if (block[0] != 0 || block[1] != 0 || block[2] != 0 || block[3] != 0xFC) continue;
    std::string name;
    // The text takes bytes 5 to 17, at most 13 characters, and a line feed ends a shorter name.
    for (std::size_t i = 5; i < 18 && block[i] != 0x0A; ++i) {
      // One unprintable byte drops the whole name rather than leaving a part of it.
      if (block[i] < 0x20 || block[i] > 0x7E) return {};
      name.push_back(static_cast<char>(block[i]));
    }
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
  }
  return {};
}

std::vector<ScreenOutput> ScreenOutputs::of(const RandRLayout& layout) {
  struct Lit {
    ScreenOutput output;
    Rectangle at;
  };
  std::vector<Lit> lit;
  for (const RandRLayout::Output& output : layout.outputs) {
    if (!output.connected) continue;
    const RandRLayout::Crtc* crtc = litCrtc(layout, output.crtc);
    if (crtc == nullptr) continue;
    ScreenOutput made;
    made.connector = output.name;
    made.monitorName = output.monitorName;
    made.builtIn = builtInConnector(output.name);
    // Primary 0 means none, so it must not match an output whose id was left at 0.
    made.main = layout.primary != 0 && output.id == layout.primary;
    made.x = crtc->x;
    made.y = crtc->y;
    made.width = crtc->width;
    made.height = crtc->height;
    made.refreshRate = crtc->refreshRate;
    lit.push_back({std::move(made), {crtc->x, crtc->y, crtc->width, crtc->height}});
  }
  // Without a primary output lit, the first screen is the main one, as the toolkit takes it.
  if (!lit.empty() &&
      std::none_of(lit.begin(), lit.end(), [](const Lit& l) { return l.output.main; }))
    lit.front().output.main = true;
  std::vector<ScreenOutput> result;
  for (const Lit& each : lit) {
    const Lit* source = nullptr;
    // Only an equal position and size make a clone, which also covers outputs sharing a CRTC. Say
    // eDP-1 and HDMI-1 both show 1920x1080 at 0,0 and HDMI-1 is main: eDP-1 is taken first, then
    // HDMI-1 replaces it, so eDP-1 mirrors HDMI-1. A main source is never replaced, whatever the
    // order.
    for (const Lit& other : lit) {
      if (other.at != each.at) continue;
      if (!source || (other.output.main && !source->output.main) ||
          (other.output.builtIn && !source->output.builtIn && !source->output.main)) {
        source = &other;
      }
    }
    ScreenOutput shown = each.output;
    // Each output matches itself, so a source is always found; the source itself keeps no mirror.
    if (source && source != &each) shown.mirrors = source->output.connector;
    result.push_back(std::move(shown));
  }
  return result;
}

std::optional<ScreenOutput> ScreenOutputs::mainOutput(const RandRLayout& layout) {
  // The temporary list lives until the loop ends, so moving an element out of it is fine.
  for (ScreenOutput& output : of(layout))
    if (output.main) return std::move(output);
  return std::nullopt;
}

std::optional<ScreenOutput> ScreenOutputs::mainOutput() {
  const std::optional<RandRLayout> layout = read();
  if (!layout) return std::nullopt;
  return mainOutput(*layout);
}

std::optional<RandRLayout> ScreenOutputs::read() {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') return std::nullopt;
  Display* display = XOpenDisplay(name);
  if (display == nullptr) return std::nullopt;
  std::optional<RandRLayout> layout;
  {
    // An output unplugged between two requests answers with an error, not a crash.
    X11ErrorRouter::Claim errors(display);
    int eventBase = 0;
    int errorBase = 0;
    const Window root = DefaultRootWindow(display);
    // The "Current" request returns what the server already knows, without making it probe the
    // connectors again.
    XRRScreenResources* resources = XRRQueryExtension(display, &eventBase, &errorBase)
                                        ? XRRGetScreenResourcesCurrent(display, root)
                                        : nullptr;
    if (resources != nullptr) {
      layout.emplace();
      layout->primary = XRRGetOutputPrimary(display, root);
      for (int i = 0; i < resources->ncrtc; ++i) {
        XRRCrtcInfo* info = XRRGetCrtcInfo(display, resources, resources->crtcs[i]);
        // A CRTC that gives no answer is left out, and an output that names it then counts as
        // unlit.
        if (info == nullptr) continue;
        RandRLayout::Crtc crtc;
        crtc.id = resources->crtcs[i];
        crtc.x = info->x;
        crtc.y = info->y;
        crtc.width = static_cast<int>(info->width);
        crtc.height = static_cast<int>(info->height);
        crtc.lit = info->mode != None && info->noutput > 0;
        // An unlit CRTC has mode None, which matches no listed mode, so its rate stays 0.
        for (int m = 0; m < resources->nmode; ++m)
          if (resources->modes[m].id == info->mode) crtc.refreshRate = modeRate(resources->modes[m]);
        layout->crtcs.push_back(crtc);
        XRRFreeCrtcInfo(info);
      }
      for (int i = 0; i < resources->noutput; ++i) {
        XRROutputInfo* info = XRRGetOutputInfo(display, resources, resources->outputs[i]);
        if (info == nullptr) continue;
        RandRLayout::Output output;
        output.id = resources->outputs[i];
        output.name.assign(info->name, static_cast<std::size_t>(std::max(0, info->nameLen)));
        // An unknown connection state counts as connected; the output is still listed only if its
        // CRTC is lit.
        output.connected = info->connection != RR_Disconnected;
        output.crtc = info->crtc;
        if (output.connected) {
          const std::vector<std::uint8_t> edid = edidOf(display, resources->outputs[i]);
          output.monitorName = monitorName(edid);
        }
        layout->outputs.push_back(std::move(output));
        XRRFreeOutputInfo(info);
      }
      XRRFreeScreenResources(resources);
    }
    // Waits until the server has handled every request, so that late errors arrive while the claim
    // is still in place and the display open.
    XSync(display, False);
  }
  XCloseDisplay(display);
  return layout;
}

std::optional<int> ScreenOutputs::eventBase() {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') return std::nullopt;
  Display* display = XOpenDisplay(name);
  if (display == nullptr) return std::nullopt;
  int eventBase = 0;
  int errorBase = 0;
  const bool has = XRRQueryExtension(display, &eventBase, &errorBase);
  XCloseDisplay(display);
  if (!has) return std::nullopt;
  return eventBase;
}

}  // namespace ombrel
