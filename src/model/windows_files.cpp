// A game's missing Windows files, and what tuning and frame-rate records a play keeps.
#include "model/app_model.h"

namespace ombrel {

std::optional<Issue> AppModel::windowsIssue(const std::exception_ptr&, const IssueContext&,
                                            const std::optional<std::string>&) {
  return std::nullopt;
}
void AppModel::installComponent(const std::string&, const std::string&,
                                const std::optional<std::string>&) {}
void AppModel::checkWindowsFilesAfterEarlyClose(const std::string&, const std::string&) {}
void AppModel::beginTuningSession(const Game&, const std::filesystem::path&, bool, const Date&) {}
void AppModel::finishTuningSession(const std::string&, const Date&, const Date&) {}
void AppModel::dropStaleTuningSessions() {}
void AppModel::discardTuningSessions() {}
void AppModel::beginFrameRateSession(const std::string&, const Date&) {}
void AppModel::endFrameRateSession(const std::string&, const Date&, bool) {}
void AppModel::refreshGamePageAfterPlay(const std::string&) {}
void AppModel::recordProgramStamp(const std::string&) {}

}  // namespace ombrel
