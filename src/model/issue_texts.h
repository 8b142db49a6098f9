// The one place that words a problem: the title, message, fix and recovery of every issue
// code in its context, the code's default scope and the titles of the fixes' buttons. Pure
// functions of their arguments and the current locale; safe from any thread.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "base/enum_text.h"
#include "base/issue_code.h"
#include "bottles/windows_component.h"
#include "core/store.h"
#include "model/ports/issue_catalog.h"
#include "model/view/issue.h"

namespace ombrel {

// The kind of fix an issue offers. Its raw value is the case name.
enum class IssueFix {
  tryAgain,
  repairEngine,
  installRosetta,
  setUpStore,
  openStore,
  showStore,
  chooseProgram,
  openStorageSettings,
  downloadOmbrel,
  quitStore,
  quitAll,
  showInFinder,
  moveToApplications,
  openSoftwareUpdate,
  restartStore,
  useDirectX11,
  installComponent,
  none,
};

template <>
struct EnumText<IssueFix> {
  static constexpr std::array cases{
      std::pair{IssueFix::tryAgain, "tryAgain"},
      std::pair{IssueFix::repairEngine, "repairEngine"},
      std::pair{IssueFix::installRosetta, "installRosetta"},
      std::pair{IssueFix::setUpStore, "setUpStore"},
      std::pair{IssueFix::openStore, "openStore"},
      std::pair{IssueFix::showStore, "showStore"},
      std::pair{IssueFix::chooseProgram, "chooseProgram"},
      std::pair{IssueFix::openStorageSettings, "openStorageSettings"},
      std::pair{IssueFix::downloadOmbrel, "downloadOmbrel"},
      std::pair{IssueFix::quitStore, "quitStore"},
      std::pair{IssueFix::quitAll, "quitAll"},
      std::pair{IssueFix::showInFinder, "showInFinder"},
      std::pair{IssueFix::moveToApplications, "moveToApplications"},
      std::pair{IssueFix::openSoftwareUpdate, "openSoftwareUpdate"},
      std::pair{IssueFix::restartStore, "restartStore"},
      std::pair{IssueFix::useDirectX11, "useDirectX11"},
      std::pair{IssueFix::installComponent, "installComponent"},
      std::pair{IssueFix::none, "none"},
  };
};

// What the catalogue says about one code in one context.
struct IssueCopy {
  std::string title;
  // One to three sentences: what happened and what to do.
  std::string message;
  IssueFix fix = IssueFix::none;
  // What carries the fix out; none when a fact it needs is missing.
  Recovery recovery;
  // The fix's button title; none when the fix offers no button.
  std::optional<std::string> recoveryTitle;
  bool operator==(const IssueCopy&) const = default;
};

// The catalogue the running app words its issues with. Texts that name the other desktop's
// things pass through the platform-words table before they are looked up; values from
// outside (titles, file names, a launch option) are put into their places afterwards and
// never read as part of the text.
class IssueTexts final : public IssueCatalog {
 public:
  Issue issue(IssueCode code, const std::optional<ActivityItem::Scope>& scope,
              const IssueContext& context) const override;

  static IssueCopy copy(IssueCode code, const IssueContext& context);
  static ActivityItem::Scope scope(IssueCode code, const IssueContext& context);
  // Whether this system can raise the code. One code speaks only of another desktop's facts
  // (its version too old): nothing here raises it, so the catalogue has no words of its own
  // for it, Help no page, the demo no scene.
  static bool raisedHere(IssueCode code);

  // A fix's button title with the context's store ("the Store" without one); none for the
  // fixes without a button of their own.
  static std::optional<std::string> fixTitle(IssueFix fix, const std::optional<Store>& store);
  // The recovery a fix becomes; `none` when the store or game id it acts on is missing.
  static Recovery fixRecovery(IssueFix fix, const std::optional<Store>& store,
                              const std::optional<std::string>& gameID);
  // The button title of a recovery, or none when it offers no button: the one the issue
  // card, the game page and the help topics show.
  static std::optional<std::string> recoveryTitle(const Recovery& recovery);
  // "Install " and the component's short name.
  static std::string installTitle(const WindowsComponent& component);

  // What the issue card's Send Diagnostics button does, as this desktop can do it: a mail
  // address takes no attachment, so the file is shown for the player to attach.
  static std::string sendDiagnosticsHelp();

  // The words for the app's data files among the names, in the table's order, each once.
  static std::vector<std::string> fileLabels(const std::vector<std::string>& names);
  // Those words joined for a sentence; "data" when none is known.
  static std::string fileList(const std::vector<std::string>& names);
};

}  // namespace ombrel
