// The catalogue of problems the player can be shown. The raw value (equal to the case
// name) is the only persisted form: launch timelines, issues.json and issue identifiers.
#pragma once

#include <array>
#include <exception>
#include <filesystem>
#include <optional>
#include <string_view>

#include "base/enum_text.h"

namespace ombrel {

enum class IssueCode {
  rosettaMissing,
  macOSTooOld,
  unsupportedVolume,
  anotherCopyRunning,
  engineMissing,
  engineDamaged,
  engineUpdateFailed,
  engineRolledBack,
  lowDiskEngine,
  lowDiskInstall,
  quitBeforeRepair,
  environmentFailed,
  stepTimedOut,
  storeDidntClose,
  downloadFailed,
  downloadNotInstaller,
  installerUnverified,
  installerSignerUnknown,
  steamInstallIncomplete,
  storeInstallIncomplete,
  battlenetInstallTimeout,
  battlenetInstallerClosed,
  noStoreYet,
  quitBeforeShaders,
  battlenetUpdateLoop,
  gameDidntStart,
  gameClosedAtStart,
  programMissing,
  driveMissing,
  steamRendererOption,
  windowsFileMissing,
  windowsComponentFailed,
  importStoreNotReady,
  importAlreadyThere,
  importRecordMismatch,
  importCopyFailed,
  diagnosticsFailed,
  notInApplications,
  restoredFromBackup,
  unexpected,
};

// The raw value is the case name.
template <>
struct EnumText<IssueCode> {
  static constexpr std::array cases{
      std::pair{IssueCode::rosettaMissing, "rosettaMissing"},
      std::pair{IssueCode::macOSTooOld, "macOSTooOld"},
      std::pair{IssueCode::unsupportedVolume, "unsupportedVolume"},
      std::pair{IssueCode::anotherCopyRunning, "anotherCopyRunning"},
      std::pair{IssueCode::engineMissing, "engineMissing"},
      std::pair{IssueCode::engineDamaged, "engineDamaged"},
      std::pair{IssueCode::engineUpdateFailed, "engineUpdateFailed"},
      std::pair{IssueCode::engineRolledBack, "engineRolledBack"},
      std::pair{IssueCode::lowDiskEngine, "lowDiskEngine"},
      std::pair{IssueCode::lowDiskInstall, "lowDiskInstall"},
      std::pair{IssueCode::quitBeforeRepair, "quitBeforeRepair"},
      std::pair{IssueCode::environmentFailed, "environmentFailed"},
      std::pair{IssueCode::stepTimedOut, "stepTimedOut"},
      std::pair{IssueCode::storeDidntClose, "storeDidntClose"},
      std::pair{IssueCode::downloadFailed, "downloadFailed"},
      std::pair{IssueCode::downloadNotInstaller, "downloadNotInstaller"},
      std::pair{IssueCode::installerUnverified, "installerUnverified"},
      std::pair{IssueCode::installerSignerUnknown, "installerSignerUnknown"},
      std::pair{IssueCode::steamInstallIncomplete, "steamInstallIncomplete"},
      std::pair{IssueCode::storeInstallIncomplete, "storeInstallIncomplete"},
      std::pair{IssueCode::battlenetInstallTimeout, "battlenetInstallTimeout"},
      std::pair{IssueCode::battlenetInstallerClosed, "battlenetInstallerClosed"},
      std::pair{IssueCode::noStoreYet, "noStoreYet"},
      std::pair{IssueCode::quitBeforeShaders, "quitBeforeShaders"},
      std::pair{IssueCode::battlenetUpdateLoop, "battlenetUpdateLoop"},
      std::pair{IssueCode::gameDidntStart, "gameDidntStart"},
      std::pair{IssueCode::gameClosedAtStart, "gameClosedAtStart"},
      std::pair{IssueCode::programMissing, "programMissing"},
      std::pair{IssueCode::driveMissing, "driveMissing"},
      std::pair{IssueCode::steamRendererOption, "steamRendererOption"},
      std::pair{IssueCode::windowsFileMissing, "windowsFileMissing"},
      std::pair{IssueCode::windowsComponentFailed, "windowsComponentFailed"},
      std::pair{IssueCode::importStoreNotReady, "importStoreNotReady"},
      std::pair{IssueCode::importAlreadyThere, "importAlreadyThere"},
      std::pair{IssueCode::importRecordMismatch, "importRecordMismatch"},
      std::pair{IssueCode::importCopyFailed, "importCopyFailed"},
      std::pair{IssueCode::diagnosticsFailed, "diagnosticsFailed"},
      std::pair{IssueCode::notInApplications, "notInApplications"},
      std::pair{IssueCode::restoredFromBackup, "restoredFromBackup"},
      std::pair{IssueCode::unexpected, "unexpected"},
  };
};

namespace issue_code {

using ombrel::rawValue;

// Every case in declaration order.
constexpr const std::array<IssueCode, 40>& allCases() { return ombrel::allCases<IssueCode>(); }

// Exact, case-sensitive lookup; nullopt for a text that names no case.
constexpr std::optional<IssueCode> fromRaw(std::string_view text) {
  return enumFromRaw<IssueCode>(text);
}

// Reading a stored code: a text that names no case (a newer version's) reads as
// `unexpected`, so a file never fails to load because of a code.
IssueCode decode(std::string_view text);

// The code for an arbitrary thrown error, or nullopt: the one mapping from errors to issues.
// An OmbrelError gives exactly its own code (nullopt included). A system error is judged by
// its errno and the path it names, against the data root when one is given: out of space or
// quota gives lowDiskEngine inside "<root>/runtimes" and lowDiskInstall elsewhere; refused
// access or a read-only volume inside the root gives unsupportedVolume; a missing file inside
// "<root>/runtimes" gives engineDamaged. An error that carries another one
// (std::throw_with_nested) is judged by that one when it gives nothing itself, with its path
// when the inner error names none.
std::optional<IssueCode> fromError(const std::exception_ptr& error,
                                   const std::optional<std::filesystem::path>& root = {});

// True when the error only reports that the work was cancelled; such errors never become
// issues.
bool isCancellation(const std::exception_ptr& error);

}  // namespace issue_code

}  // namespace ombrel
