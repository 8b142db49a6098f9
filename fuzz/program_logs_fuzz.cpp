// Logs that Windows programs and Battle.net's agent write: the missing-library scan and the
// agent's failure count read any bytes without a crash, and what the scan reports keeps its
// own rules (normalised DLL names, at most the reported count, no repeats).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "bottles/missing_libraries.h"
#include "stores/battlenet_agent_log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  namespace Missing = ombrel::MissingLibraries;
  const Missing::Report report = Missing::scan(text);
  if (report.names.size() > Missing::maxReported) std::abort();
  for (const auto& name : report.names) {
    if (!Missing::isDLLName(name)) std::abort();
    if (std::count(report.names.begin(), report.names.end(), name) != 1) std::abort();
  }
  if (auto name = Missing::dllName(text); name && !Missing::isDLLName(*name)) std::abort();
  (void)Missing::programName(text);

  const std::int64_t failures = ombrel::BattleNetAgentLog::failureLines(text);
  if (failures < 0 || static_cast<std::size_t>(failures) > size) std::abort();
  return 0;
}
