/*
 * Turns the text of a scene request into a scene, or into the exit that reports an unknown one.
 * current() reads the environment once and passes it to resolve(), which asks named() for the
 * scene; named() takes the request apart into a catalogue id, modifiers and a size, and leaves the
 * size to parseSize() and decimal(). Each parsing step refuses the whole text with an empty
 * optional when a part does not fit, so no half-understood request yields a scene.
 */
#include "demo/demo_scene.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "base/environment_map.h"
#include "demo/demo_scenes.h"
#include "demo/snapshot_environment.h"
#include "demo/start_up_guards.h"

namespace ombrel {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Returns at least one part, even for empty text, which is why named() can call front() unchecked.
// "a++b" gives "a", "" and "b". The parts are views into the text and must not outlive it.
std::vector<std::string_view> splitKeepingEmpty(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t from = 0;
  while (true) {
    const std::size_t found = text.find(separator, from);
    if (found == std::string_view::npos) {
      parts.push_back(text.substr(from));
      return parts;
    }
    parts.push_back(text.substr(from, found - from));
    from = found + 1;
  }
}

}  // namespace

// The form is checked by hand before the conversion, because from_chars would also take "inf" and
// "nan" and would stop quietly at trailing text. ".5" and "1.5e3" pass; ".", "1e" and "12px" do
// not.
std::optional<double> DemoScene::decimal(std::string_view text) {
  std::size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  std::size_t digits = 0;
  while (at < text.size() && isDigit(text[at])) ++at, ++digits;
  if (at < text.size() && text[at] == '.') {
    ++at;
    while (at < text.size() && isDigit(text[at])) ++at, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    std::size_t exponentDigits = 0;
    while (at < text.size() && isDigit(text[at])) ++at, ++exponentDigits;
    if (exponentDigits == 0) return std::nullopt;
  }
  if (at != text.size()) return std::nullopt;
  // from_chars takes no leading "+".
  const std::string_view number = text.substr(text[0] == '+' ? 1 : 0);
  double value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  // A well-formed number can still be out of range, such as "1e999", and is refused here.
  if (error != std::errc() || end != number.data() + number.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

std::optional<DemoScene::Size> DemoScene::parseSize(std::string_view text) {
  // The parts below are views into this copy, so it has to live until both numbers are read.
  std::string lowered(text);
  for (char& c : lowered) {
    if (c == 'X') c = 'x';
  }
  std::vector<std::string_view> parts;
  for (std::string_view part : splitKeepingEmpty(lowered, 'x')) {
    // Empty parts are dropped, so "1512xx945" reads like "1512x945".
    if (!part.empty()) parts.push_back(part);
  }
  if (parts.size() != 2) return std::nullopt;
  const std::optional<double> width = decimal(parts[0]);
  const std::optional<double> height = decimal(parts[1]);
  if (!width || !height || *width <= 0 || *height <= 0) return std::nullopt;
  return Size{*width, *height};
}

DemoScene::Resolution DemoScene::resolve(const EnvironmentMap& environment) {
  const auto requested = environment.find("OMBREL_SCENE");
  // Unset and empty both give a resolution with neither scene nor failure: an ordinary start.
  if (requested == environment.end() || requested->second.empty()) return {};
  if (auto scene = named(requested->second)) return {std::move(scene), std::nullopt};
  return {std::nullopt, StartUpExit{.status = 3,
                                    .standardOutput = {},
                                    .standardError = "Unknown scene \"" + requested->second +
                                                     "\". --list-scenes prints the ids.\n"}};
}

std::optional<DemoScene> DemoScene::named(std::string_view request) {
  const std::vector<DemoScene> catalogue = DemoScenes::all();
  // An exact id wins before any splitting, so a catalogue id may itself contain "@" or "+".
  for (const DemoScene& scene : catalogue) {
    if (scene.id == request) return scene;
  }
  std::string_view rest = request;
  std::optional<Size> size;
  // The size has to come last: "a+contrast@800x600" splits well for a catalogue id "a", while
  // "a@800x600+contrast" fails because "600+contrast" is no number.
  if (const std::size_t at = request.rfind('@'); at != std::string_view::npos) {
    size = parseSize(request.substr(at + 1));
    if (!size) return std::nullopt;
    rest = request.substr(0, at);
  }
  const std::vector<std::string_view> parts = splitKeepingEmpty(rest, '+');
  const auto base = std::find_if(catalogue.begin(), catalogue.end(),
                                 [&](const DemoScene& scene) { return scene.id == parts.front(); });
  if (base == catalogue.end()) return std::nullopt;
  DemoScene scene = *base;
  for (std::size_t index = 1; index < parts.size(); ++index) {
    if (parts[index] == "contrast") {
      scene.highContrast = true;
    } else if (parts[index] == "reduce-motion") {
      scene.reduceMotion = true;
    } else {
      // An unknown modifier refuses the request, and so does the empty one after a trailing "+".
      return std::nullopt;
    }
  }
  // The scene takes the full request as its id, so variants of one base scene stay
  // distinguishable.
  scene.id = std::string(request);
  if (size) scene.size = *size;
  return scene;
}

const std::optional<DemoScene>& DemoScene::current() {
  // Resolved on the first call and kept for the life of the process; later changes to the
  // environment have no effect.
  static const std::optional<DemoScene> scene = [] {
    Resolution resolution = resolve(SnapshotHarness::environment());
    if (resolution.failure) resolution.failure->end();
    return std::move(resolution.scene);
  }();
  return scene;
}

bool DemoScene::isDemoRun() { return current().has_value() || ProcessArguments::has("--snapshot"); }

DemoRun::Scene DemoScene::run() const {
  return DemoRun::Scene{.id = id, .live = live, .state = state};
}

}  // namespace ombrel
