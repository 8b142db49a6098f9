/*
 * Builds the report from the scanner's own evidence constant and generation, so it follows the
 * scanner's changes; the version is one above the generation's start.
 */
#include "game_samples.h"

#include "core/compat_evidence.h"

namespace ombrel::testing {

CompatReport directX12ByDefaultReport() {
  CompatReport report;
  report.dx12Only = true;
  report.apis = {GraphicsAPI::d3d12};
  report.evidence = {std::string(CompatScanner::Evidence::onlyD3D12Renderer)};
  report.scannerVersion = compat_report::scannerGeneration * 100'000'000 + 1;
  report.programKey = "Game.exe";
  return report;
}

}  // namespace ombrel::testing
