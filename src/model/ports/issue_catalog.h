// The issue catalogue: the texts and recovery of an issue code in a context.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bottles/windows_component.h"
#include "bottles/windows_component_failure.h"
#include "core/store.h"
#include "model/view/issue.h"

namespace ombrel {

struct IssueContext {
  std::optional<Store> store;
  // The other app a game is brought over from.
  std::optional<std::string> fromApp;
  bool restartFixes = false;
  // Facts of a readiness blocker or a file-system condition.
  std::optional<std::int64_t> freeBytes;
  std::optional<std::int64_t> neededBytes;
  std::optional<std::string> minimumMacOS;
  std::optional<std::string> currentMacOS;
  // The error's own sentence, shown where the code alone says too little.
  std::optional<std::string> detail;
  // The app's data files restored from their backup copy, by name.
  std::vector<std::string> restoredFiles;
  // The game a failure concerns, its missing Windows files and the component that provides
  // them, and why installing that component failed.
  std::optional<std::string> game;
  std::optional<std::string> gameID;
  std::vector<std::string> missingFiles;
  std::optional<WindowsComponent> component;
  std::optional<WindowsComponentFailure::Reason> componentFailure;
  // The app's data files that were lost (set aside or unreadable), by name, and the path of
  // the set-aside copy of those that have one.
  std::vector<std::string> lostFiles;
  std::map<std::string, std::string> lostCopies;
  // The game needs DirectX 12, so a start that never showed is the engine's lack of it.
  bool needsDirectX12 = false;
  // Its settings offer the experimental Try DirectX 12.
  bool canTryDirectX12 = false;
  // A drive the issue names.
  std::optional<std::string> drive;
  bool operator==(const IssueContext&) const = default;
};

class IssueCatalog {
 public:
  virtual ~IssueCatalog() = default;
  // The issue's id is the code's raw value, "@" and the scope's key; without a scope the
  // code's own default scope.
  virtual Issue issue(IssueCode code, const std::optional<ActivityItem::Scope>& scope,
                      const IssueContext& context) const = 0;
};

// For tests and demo scenes that read issues by their code: the code's name as its title;
// the game the context names for the codes that concern one game, else the context's store,
// else the app. The running app words its issues with IssueTexts (model/issue_texts.h).
class IssueCatalogStandIn : public IssueCatalog {
 public:
  static bool concernsOneGame(IssueCode code) {
    switch (code) {
      case IssueCode::lowDiskInstall:
      case IssueCode::stepTimedOut:
      case IssueCode::noStoreYet:
      case IssueCode::gameDidntStart:
      case IssueCode::gameClosedAtStart:
      case IssueCode::programMissing:
      case IssueCode::driveMissing:
      case IssueCode::steamRendererOption:
      case IssueCode::windowsFileMissing:
      case IssueCode::windowsComponentFailed:
      case IssueCode::importStoreNotReady:
      case IssueCode::importAlreadyThere:
      case IssueCode::importRecordMismatch:
      case IssueCode::importCopyFailed:
      case IssueCode::unexpected:
        return true;
      default:
        return false;
    }
  }
  Issue issue(IssueCode code, const std::optional<ActivityItem::Scope>& scope,
              const IssueContext& context) const override {
    const bool ofGame = context.gameID && concernsOneGame(code);
    ActivityItem::Scope chosen = scope           ? *scope
                                 : ofGame        ? ActivityItem::Scope::game(*context.gameID)
                                 : context.store ? ActivityItem::Scope::store(*context.store)
                                                 : ActivityItem::Scope::app();
    Issue made{.id = std::string(rawValue(code)) + "@" + chosen.key(),
               .code = code,
               .scope = chosen,
               .title = std::string(rawValue(code)),
               .message = "",
               .recovery = {},
               .log = std::nullopt};
    if (code == IssueCode::restoredFromBackup) describeDataFiles(made, context);
    return made;
  }
  // What became of the app's damaged data files, in the catalogue's own sentences.
  static void describeDataFiles(Issue& issue, const IssueContext& context);
};

}  // namespace ombrel
