// Crash reports and the crash collector's list come from outside the app: reading the header
// line, the executable path, the judgement and the list must never crash on any bytes.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "model/crash_reports.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const nlohmann::json header = ombrel::CrashReports::header(bytes);
  const auto path = ombrel::CrashReports::executablePath(bytes);
  (void)ombrel::CrashReports::matches(bytes.substr(0, 80), header, path, {"ombrel"},
                                      {"/data/runtimes/"});
  (void)ombrel::CrashReports::parseDumpList(bytes, "/opt/ombrel/bin/ombrel");
  return 0;
}
