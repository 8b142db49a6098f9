#include "base/issue_code.h"

#include <cerrno>
#include <system_error>

#include "base/error.h"

namespace ombrel::issue_code {

namespace {

constexpr std::array<std::string_view, 40> kRawValues = {
    "rosettaMissing",
    "macOSTooOld",
    "unsupportedVolume",
    "anotherCopyRunning",
    "engineMissing",
    "engineDamaged",
    "engineUpdateFailed",
    "engineRolledBack",
    "lowDiskEngine",
    "lowDiskInstall",
    "quitBeforeRepair",
    "environmentFailed",
    "stepTimedOut",
    "storeDidntClose",
    "downloadFailed",
    "downloadNotInstaller",
    "installerUnverified",
    "installerSignerUnknown",
    "steamInstallIncomplete",
    "storeInstallIncomplete",
    "battlenetInstallTimeout",
    "battlenetInstallerClosed",
    "noStoreYet",
    "quitBeforeShaders",
    "battlenetUpdateLoop",
    "gameDidntStart",
    "gameClosedAtStart",
    "programMissing",
    "driveMissing",
    "steamRendererOption",
    "windowsFileMissing",
    "windowsComponentFailed",
    "importStoreNotReady",
    "importAlreadyThere",
    "importRecordMismatch",
    "importCopyFailed",
    "diagnosticsFailed",
    "notInApplications",
    "restoredFromBackup",
    "unexpected",
};

std::array<IssueCode, 40> makeAllCases() {
  std::array<IssueCode, 40> cases{};
  for (std::size_t i = 0; i < cases.size(); ++i) cases[i] = static_cast<IssueCode>(i);
  return cases;
}

}  // namespace

const std::array<IssueCode, 40>& allCases() {
  static const std::array<IssueCode, 40> cases = makeAllCases();
  return cases;
}

std::string_view rawValue(IssueCode code) { return kRawValues.at(static_cast<std::size_t>(code)); }

std::optional<IssueCode> fromRaw(std::string_view text) {
  for (std::size_t i = 0; i < kRawValues.size(); ++i) {
    if (kRawValues[i] == text) return static_cast<IssueCode>(i);
  }
  return std::nullopt;
}

IssueCode decode(std::string_view text) { return fromRaw(text).value_or(IssueCode::unexpected); }

std::optional<IssueCode> fromError(const std::exception_ptr& error) {
  if (!error) return std::nullopt;
  try {
    std::rethrow_exception(error);
  } catch (const OmbrelError& e) {
    return e.code();
  } catch (const std::system_error& e) {
    if (e.code() == std::errc::no_space_on_device) return IssueCode::lowDiskInstall;
    return std::nullopt;
  } catch (...) {
    return std::nullopt;
  }
}

bool isCancellation(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const CancellationError&) {
    return true;
  } catch (const std::system_error& e) {
    return e.code() == std::errc::operation_canceled;
  } catch (...) {
    return false;
  }
}

}  // namespace ombrel::issue_code
