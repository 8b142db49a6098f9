// The live performance records: the capture folders under logs/perf as the performance result
// sheet reads them.
#pragma once

#include "model/ports/performance_records.h"

namespace ombrel::PerformanceCapture {

class LiveRecords final : public PerformanceRecords {
 public:
  std::vector<std::filesystem::path> folders(const std::string& gameID) const override;
  std::optional<RecordedCapture> capture(const std::filesystem::path& folder) const override;
  CaptureTimeline timeline(const std::filesystem::path& folder) const override;
  std::string machine() const override;
};

// The time a folder's name ends in ("yyyyMMdd-HHmmss", local time); none when it is no time.
std::optional<Date> folderDate(std::string_view name);

}  // namespace ombrel::PerformanceCapture
