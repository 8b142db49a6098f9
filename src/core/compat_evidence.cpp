/*
 * Writes and reads back the evidence lines that carry a value, and decides from a report whether
 * DirectX 12 starts on. The prefixes used to build a line are the ones used to parse it, so both
 * directions must change together.
 */
#include "core/compat_evidence.h"

#include <algorithm>
#include <charconv>

namespace ombrel {

namespace CompatScanner::Evidence {

std::string unreal(std::string_view programName) {
  return std::string(unrealPrefix) + std::string(programName) + ")";
}

std::string steamDirectX(std::int64_t version) {
  return std::string(steamDirectXPrefix) + std::to_string(version);
}

}  // namespace CompatScanner::Evidence

namespace compat_report {

namespace {

bool hasLine(const CompatReport& report, std::string_view line) {
  return std::find(report.evidence.begin(), report.evidence.end(), line) != report.evidence.end();
}

std::optional<std::int64_t> decimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // Checked before parsing because from_chars would take a leading minus sign.
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number too large for 64 bits ends here as no value.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

const std::set<std::int64_t>& directX12SteamApps() {
  static const std::set<std::int64_t> apps = {2246340};
  return apps;
}

std::optional<std::int64_t> steamDirectX(const CompatReport& report) {
  namespace Evidence = CompatScanner::Evidence;
  for (std::string_view line : report.evidence) {
    if (!line.starts_with(Evidence::steamDirectXPrefix)) continue;
    // "Steam: DirectX 12" gives 12; a line with other text after the prefix is passed over and the
    // search goes on.
    if (auto number = decimal(line.substr(Evidence::steamDirectXPrefix.size()))) return number;
  }
  return std::nullopt;
}

std::optional<std::string> unrealProgram(const CompatReport& report) {
  namespace Evidence = CompatScanner::Evidence;
  for (std::string_view line : report.evidence) {
    // The extra 1 is the closing bracket: the prefix has 15 characters, so "Unreal Engine ()" with
    // 16 fails, while "Unreal Engine (Game.exe)" with 24 yields the 8 characters between.
    if (line.size() > Evidence::unrealPrefix.size() + 1 &&
        line.starts_with(Evidence::unrealPrefix) && line.ends_with(')')) {
      return std::string(line.substr(Evidence::unrealPrefix.size(),
                                     line.size() - Evidence::unrealPrefix.size() - 1));
    }
  }
  return std::nullopt;
}

bool triesDirectX12ByDefault(const CompatReport& report, std::optional<std::int64_t> steamAppID) {
  namespace Evidence = CompatScanner::Evidence;
  if (!report.dx12Only || report.is32Bit) return false;
  // Reports of older scanners never switch DirectX 12 on.
  if (report.scannerVersion / 100'000'000 < scannerGeneration) return false;
  if (hasLine(report, Evidence::readWhileUpdating)) return false;
  // This line settles the answer either way; the Steam list below is not consulted after it.
  if (hasLine(report, Evidence::onlyD3D12Renderer)) {
    return !hasLine(report, Evidence::unity) && !hasLine(report, Evidence::anotherRenderer);
  }
  if (steamAppID && directX12SteamApps().contains(*steamAppID)) {
    std::optional<std::int64_t> directX = steamDirectX(report);
    // The set must equal d3d11 alone, so a report that lists a second interface fails.
    return hasLine(report, Evidence::exportsD3D12SDK) && directX && *directX > 11 &&
           report.apis == std::set<GraphicsAPI>{GraphicsAPI::d3d11} &&
           !hasLine(report, Evidence::unity) && !unrealProgram(report);
  }
  return false;
}

}  // namespace compat_report

}  // namespace ombrel
