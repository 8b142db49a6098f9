// The catalogue of problems the player can be shown. The raw value (equal to the case
// name) is the only persisted form: launch timelines, issues.json and issue identifiers.
#pragma once

#include <array>
#include <exception>
#include <optional>
#include <string_view>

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

namespace issue_code {

// Every case in declaration order.
const std::array<IssueCode, 40>& allCases();

// The raw value: the case name.
std::string_view rawValue(IssueCode code);

// Exact, case-sensitive lookup; nullopt for a text that names no case.
std::optional<IssueCode> fromRaw(std::string_view text);

// Reading a stored code: a text that names no case (a newer version's) reads as
// `unexpected`, so a file never fails to load because of a code.
IssueCode decode(std::string_view text);

// The code for an arbitrary thrown error, or nullopt. An OmbrelError gives exactly its own
// code (nullopt included); an out-of-space system error gives lowDiskInstall.
std::optional<IssueCode> fromError(const std::exception_ptr& error);

// True when the error only reports that the work was cancelled; such errors never become
// issues.
bool isCancellation(const std::exception_ptr& error);

}  // namespace issue_code

inline std::string_view rawValue(IssueCode code) { return issue_code::rawValue(code); }

}  // namespace ombrel
