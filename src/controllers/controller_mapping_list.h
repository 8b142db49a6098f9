// The maker of the extra controller-mapping file the engine's SDL reads: which lines of the
// public SDL game-controller database are kept, the mapping syntax accepted, the exact text
// of the file, and the list of controllers SDL here already maps by itself. Pure functions;
// the maker's command line lives in tools/controller-db.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ombrel::ControllerMappingList {

// SDL on this system reads the lines of its own platform.
inline constexpr std::string_view platformName = "Linux";
inline constexpr std::string_view platformField = "platform:Linux";
inline constexpr std::size_t maxLineBytes = 1000;
inline constexpr std::size_t maxNameLength = 64;
inline constexpr std::array<std::string_view, 21> buttonNames{
    "a",          "b",           "x",           "y",       "back",    "guide",   "start",
    "leftstick",  "rightstick",  "leftshoulder", "rightshoulder", "dpup", "dpdown", "dpleft",
    "dpright",    "misc1",       "paddle1",     "paddle2", "paddle3", "paddle4", "touchpad"};
inline constexpr std::array<std::string_view, 6> axisNames{"leftx",       "lefty",
                                                           "rightx",      "righty",
                                                           "lefttrigger", "righttrigger"};
inline constexpr std::array<std::string_view, 2> leftOutVendors{"5e04", "4c05"};
inline constexpr std::array<std::string_view, 7> notAGamepadWords{
    "wheel", "flight", "hotas", "throttle", "rudder", "pedal", "yoke"};
inline constexpr std::string_view sourceName = "SDL_GameControllerDB";
// Where the database is published; the maker names no host.
inline constexpr std::string_view sourceAddress = "its public repository";
inline constexpr std::string_view licenseFileName = "SDL_GameControllerDB-LICENSE";
inline constexpr std::string_view listFilePath = "tools/data/sdl-linux-controller-guids.txt";

struct Entry {
  std::string guid;
  std::string name;
  std::string line;

  // None unless the line is a plain mapping of known controls for this platform.
  static std::optional<Entry> parse(std::string_view line);

  bool operator==(const Entry&) const = default;
};

enum class Rule {
  otherPlatform,
  malformed,
  leftOutVendor,
  builtIn,
  builtInOtherVersion,
  noVendor,
  notAGamepad,
  duplicate,
};
inline constexpr std::array<Rule, 8> allRules{
    Rule::otherPlatform, Rule::malformed,   Rule::leftOutVendor, Rule::builtIn,
    Rule::builtInOtherVersion, Rule::noVendor, Rule::notAGamepad, Rule::duplicate};
std::string_view rawValue(Rule rule);
std::string reason(Rule rule, std::string_view appName);

struct Selection {
  int read = 0;
  std::vector<Entry> kept;
  std::map<Rule, int> dropped;
  bool operator==(const Selection&) const = default;
};

// Lines end at LF, CR, CR LF, VT, FF, NEL, LS and PS; empty lines are dropped.
std::vector<std::string> lines(std::string_view text);

bool isGUID(std::string_view text);
std::optional<std::string> vendor(std::string_view guid);
std::optional<std::string> productKey(std::string_view guid);
bool isKnownControl(std::string_view control);
bool isPlainBinding(std::string_view binding);
bool isDigits(std::string_view text, std::size_t max);
std::optional<std::string> platform(std::string_view line);
bool hasNonPrintableASCII(std::string_view text);

std::optional<Rule> rule(std::string_view line, const std::set<std::string>& builtIn,
                         const std::set<std::string>& builtInProducts,
                         const std::set<std::string>& seen);
Selection select(std::string_view database, const std::set<std::string>& builtIn);

std::string file(const Selection& selection, std::string_view sourceDate,
                 std::string_view sourceSHA256, std::string_view sdlVersion,
                 std::string_view appName);

// The GUIDs of SDL's own mappings, one mapping text per item as SDL hands them out (the
// GUID, a comma, the rest), each once in order.
std::vector<std::string> builtInGUIDs(const std::vector<std::string>& mappings);
std::string listFile(const std::vector<std::string>& guids, std::string_view sdlVersion,
                     std::string_view appName);
struct BuiltInList {
  std::vector<std::string> guids;
  std::optional<std::string> sdlVersion;
  bool operator==(const BuiltInList&) const = default;
};
BuiltInList readList(std::string_view text);

// The header lines (those that begin with "#") and the others, each in order.
std::pair<std::vector<std::string>, std::vector<std::string>> splitHeader(std::string_view text);
// The rest of the first header line "# key: …".
std::optional<std::string> headerValue(std::string_view key, std::string_view text);

}  // namespace ombrel::ControllerMappingList
