/*
 * Turns an issue code and what is known about the failure into the finished card: title, message,
 * recovery and button label. IssueTexts::issue calls copy, which gathers the names for its
 * sentences in a Words value, picks the wording by code, and in most cases lets made derive
 * recovery and label from one IssueFix. Cards about damaged data files, missing Windows files and
 * failed components take their wording from helpers of their own. A separate switch decides
 * whether the card belongs to the app, the engine, a store or a game, and that scope becomes part
 * of the card's id. The functions keep no state between calls; context fields that are unset lead
 * to neutral words or to a recovery of kind none.
 */
#include "model/issue_texts.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "base/brand.h"
#include "base/byte_count.h"
#include "core/localizer.h"
#include "stores/steam_launch_options.h"

namespace ombrel {

namespace {

// These notes go to localized together with the text and tell which role it has on the card. Use
// the one that fits the place where the text appears: title() and message() add theirs themselves,
// while button labels pass buttonNote to say() explicitly.
constexpr std::string_view titleNote = "Title of an issue";
constexpr std::string_view messageNote = "Message of an issue";
constexpr std::string_view buttonNote = "Button that fixes an issue";
constexpr std::string_view wordNote = "Word put into an issue's text";

// A text of the catalogue: the translation looked up first, and only then the values put into
// its "%@" places, so a value can never change the sentence around it.
std::string say(std::string_view text, std::string_view note,
                const std::vector<std::string>& values = {}) {
  // Values fill the "%@" places in order, so the list a caller passes must follow the order of the
  // places in the English text. A value that occurs twice in a sentence is listed twice, as
  // importRecordMismatch does with the app's name.
  return localized(text, note, values);
}
// Inside made() the parameters title and message hide these two helpers, so the texts have to be
// localized before they are handed to it.
std::string title(std::string_view text, const std::vector<std::string>& values = {}) {
  return say(text, titleNote, values);
}
std::string message(std::string_view text, const std::vector<std::string>& values = {}) {
  return say(text, messageNote, values);
}
// For fragments that are put into another sentence. They are localized on their own first and then
// passed along as a value, so the outer sentence sees them as finished text.
std::string word(std::string_view text) { return say(text, wordNote); }

// The shared advice for failures with no more specific remedy. Besides the install cards, it is
// the fallback of wentWrong cards without a detail and of componentFailureMessage without a
// reason.
std::string tryTwice() {
  return message("Try again. If it happens twice, open Details and choose Send Diagnostics.");
}

// The order of the rows is the order in which fileLabels names the files on a card. A file without
// a row here gets no label, so a new data file needs a row and the array size raised with it.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kFileLabels{{
    {"library.json", "library"},
    {"settings.json", "settings"},
    {"playtime.json", "play time"},
    {"run-reports.json", "notes on how games ran"},
    {"collections.json", "favorites and collections"},
}};

// One name alone, two joined by " and ", more by ", " with " and " before the last.
std::string joined(const std::vector<std::string>& names) {
  // With i counted from 0 and three names a, b, c: at i = 1 the separator is ", " because i + 1 is
  // 2, at i = 2 it is " and ", giving "a, b and c". No names give an empty string.
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

// The values the texts name, each with its fallback.
struct Words {
  // The lower-case members stand in the middle of a sentence and the capitalized ones at its
  // start. They differ just in their fallbacks: a name that is known is used as it is in both
  // places.
  std::string app = Brand::name;
  std::string game;
  std::string Game;
  std::string store;
  std::string Store;
  std::string installer;
  std::string Installer;
  std::string fromApp;

  // Without a store this gives "the store", "The store" and "the store’s installer"; with a store
  // titled X it gives "X", "X" and "the X installer". The installer phrases are whole texts for
  // each case because the name and the generic word need different sentences around them.
  explicit Words(const IssueContext& context) {
    game = context.game ? *context.game : word("the game");
    Game = context.game ? *context.game : word("The game");
    // Looked up once and reused for the four store members below, so the store's name and its
    // installer phrase agree.
    const std::optional<std::string> named =
        context.store ? std::optional(store::title(*context.store)) : std::nullopt;
    store = named ? *named : word("the store");
    Store = named ? *named : word("The store");
    installer = named ? say("the %@ installer", wordNote, {*named}) : word("the store’s installer");
    Installer = named ? say("The %@ installer", wordNote, {*named}) : word("The store’s installer");
    // The fallback is a fixed product name and isn't localized, unlike the generic words above.
    fromApp = context.fromApp ? *context.fromApp : std::string("CrossOver");
  }
};

// A failure nothing else describes names what it happened to: the game, else the store, so the
// cards of two can be told apart.
std::string wentWrong(const IssueContext& context) {
  if (context.game) return title("Something went wrong with %@", {*context.game});
  if (context.store) return title("Something went wrong with %@", {store::title(*context.store)});
  return title("Something went wrong");
}

// The copy's recovery and button title follow its fix, with the context's store and game.
IssueCopy made(std::string title, std::string message, IssueFix fix, const IssueContext& context) {
  // Recovery and label come from the same fix and the same context, which keeps the button and its
  // action together. Fixes aimed at a store or a game need context.store or context.gameID;
  // without it fixRecovery answers with kind none.
  return IssueCopy{std::move(title), std::move(message), fix,
                   IssueTexts::fixRecovery(fix, context.store, context.gameID),
                   IssueTexts::fixTitle(fix, context.store)};
}

IssueCopy dataFilesCopy(const IssueContext& context, const Words& w) {
  const std::string& app = w.app;
  // This card starts with no fix, no recovery title and an empty title and message; the branches
  // below fill in just the two texts, so it offers no button in any of them.
  IssueCopy copy{.title = {}, .message = {}, .fix = IssueFix::none, .recovery = {},
                 .recoveryTitle = std::nullopt};
  // Lost files take precedence: when a context has both lost and restored files, the card speaks
  // of the lost ones and doesn't mention the backups.
  if (context.lostFiles.empty()) {
    // The wording depends on how many file names were given, not on how many labels the title
    // shows. With a count of 0 the title falls back to "data" and the message speaks of "a saved
    // file" instead of "the saved file".
    const std::size_t count = context.restoredFiles.size();
    copy.title =
        title("%@ restored your %@ from a backup", {app, IssueTexts::fileList(context.restoredFiles)});
    copy.message =
        count == 0   ? message("A saved file was damaged, so %@ used its backup from an earlier "
                               "session. Your latest changes may be missing.",
                               {app})
        : count == 1 ? message("The saved file was damaged, so %@ used its backup from an earlier "
                               "session. Your latest changes may be missing.",
                               {app})
                     : message("The saved files were damaged, so %@ used their backups from an "
                               "earlier session. Your latest changes may be missing.",
                               {app});
    return copy;
  }
  // Lost files split into two groups with different promises: kept ones have an entry in
  // lostCopies and were started fresh, unread ones were left untouched and won't be saved over.
  // The user must learn which is which, because changes to the unread ones don't last.
  std::vector<std::string> kept;
  std::vector<std::string> unread;
  // With lostFiles {library.json, settings.json} and a copy recorded just for library.json, kept
  // becomes {library.json} and unread {settings.json}, and the mixed message below is used. Both
  // groups keep the order of lostFiles.
  for (const std::string& name : context.lostFiles)
    (context.lostCopies.contains(name) ? kept : unread).push_back(name);
  // The title names both groups together; the message then tells them apart.
  copy.title = title("%@ couldn’t read your %@", {app, IssueTexts::fileList(context.lostFiles)});
  // at() can't throw here, since kept holds just names found in lostCopies. The copy's name is
  // shown when one file was kept; with several, the message points to the data folder without
  // naming copies.
  const std::string keptCopy = kept.empty() ? std::string() : context.lostCopies.at(kept.front());
  // Both groups are present, so two sentences are joined, each with its own singular or plural
  // form and its own file list. In the other two branches a single group covers the title's whole
  // list, so the message needn't name the files again.
  if (!kept.empty() && !unread.empty()) {
    copy.message =
        (kept.size() == 1
             ? message("%@ started your %@ fresh and kept the damaged file in the data folder as "
                       "%@.",
                       {app, IssueTexts::fileList(kept), keptCopy})
             : message("%@ started your %@ fresh and kept the damaged files in the data folder.",
                       {app, IssueTexts::fileList(kept)})) +
        " " +
        (unread.size() == 1
             ? message("Your %@ couldn’t be opened, so %@ left it untouched and won’t save over "
                       "it. Changes to it won’t be kept.",
                       {IssueTexts::fileList(unread), app})
             : message("Your %@ couldn’t be opened, so %@ left them untouched and won’t save over "
                       "them. Changes to them won’t be kept.",
                       {IssueTexts::fileList(unread), app}));
  } else if (!unread.empty()) {
    // All lost files are unread here, so nothing was started fresh and no copy is mentioned.
    copy.message =
        unread.size() == 1
            ? message("The saved file couldn’t be opened, so %@ left it untouched and won’t save "
                      "over it. Changes you make now won’t be kept.",
                      {app})
            : message("The saved files couldn’t be opened, so %@ left them untouched and won’t "
                      "save over them. Changes you make now won’t be kept.",
                      {app});
  } else {
    // unread is empty here and lostFiles is not, so kept holds at least one name and keptCopy is
    // filled from it.
    copy.message =
        kept.size() == 1
            ? message("The saved file was damaged and had no backup, so %@ started it fresh. The "
                      "damaged file is kept in the data folder as %@.",
                      {app, keptCopy})
            : message("The saved files were damaged and had no backups, so %@ started them "
                      "fresh. The damaged files are kept in the data folder.",
                      {app});
  }
  // A fresh library holds only what the stores show; the games added by hand were in the
  // damaged file alone.
  if (std::find(kept.begin(), kept.end(), "library.json") != kept.end())
    copy.message +=
        " " + message("Games you added yourself couldn’t be read back from it, so add them again.");
  return copy;
}

// Chooses among three cards: an install offer when a component provides the files, a card that
// names the files but has no fix, and a general one when there is no file to name.
IssueCopy windowsFilesCopy(const IssueContext& context, const Words& w) {
  // Only the files the component provides take part when there is one; at most three show.
  std::vector<std::string> shown;
  // The limit counts accepted names, not names looked at: files the component doesn't provide are
  // passed over without using up a place. With missing {a.dll, b.dll} and a component that
  // provides b.dll, shown becomes {b.dll}.
  for (const std::string& name : context.missingFiles) {
    if (shown.size() == 3) break;
    if (context.component && std::find(context.component->files.begin(),
                                       context.component->files.end(),
                                       name) == context.component->files.end())
      continue;
    shown.push_back(name);
  }
  // Empty when no name was accepted; the branches that use it check shown first.
  const std::string files = joined(shown);
  // All three are needed: the recovery is addressed to a game id and carries the component's id,
  // and the sentence has to name at least one file.
  if (context.component && context.gameID && !shown.empty()) {
    return IssueCopy{
        title("%@ needs a Windows component", {w.Game}),
        message(shown.size() == 1
                    ? "It didn’t start because it needs %@, a file from %@. %@ can download it "
                      "from Microsoft, check it and install it in this game’s environment."
                    : "It didn’t start because it needs %@, files from %@. %@ can download it "
                      "from Microsoft, check it and install it in this game’s environment.",
                {files, context.component->name, w.app}),
        IssueFix::installComponent,
        Recovery::installComponentFor(*context.gameID, std::string(rawValue(context.component->id))),
        IssueTexts::installTitle(*context.component)};
  }
  // Shared by the two cards below, which differ in whether a file can be named.
  const std::string heading = title("%@ needs a Windows file that’s missing", {w.Game});
  // Singular and plural are separate texts with the same two places, so one value list serves
  // both. The choice falls before message() looks the text up.
  if (!shown.empty()) {
    return IssueCopy{heading,
                     message(shown.size() == 1
                                 ? "It didn’t start because it needs %@. %@ has no fix for that "
                                   "file yet. Open Details and choose Send Diagnostics so we can "
                                   "look at it."
                                 : "It didn’t start because it needs %@. %@ has no fix for those "
                                   "files yet. Open Details and choose Send Diagnostics so we can "
                                   "look at it.",
                             {files, w.app}),
                     IssueFix::none, Recovery::of(Recovery::Kind::none), std::nullopt};
  }
  // Reached when no file was reported, or when none of the reported ones belongs to the named
  // component.
  return IssueCopy{heading,
                   message("It didn’t start because a Windows file it needs isn’t there. When "
                           "the file comes with a Microsoft component %@ knows, the game’s page "
                           "offers to install it.",
                           {w.app}),
                   IssueFix::none, Recovery::of(Recovery::Kind::none), std::nullopt};
}

// The message for windowsComponentFailed, by the reason the install stopped. Each reason says what
// was or wasn't done to the computer, so a new reason needs a text of its own here.
std::string componentFailureMessage(const IssueContext& context, const Words& w) {
  using Reason = WindowsComponentFailure::Reason;
  // Must come before the switch, which reads the optional's value.
  if (!context.componentFailure) return tryTwice();
  switch (*context.componentFailure) {
    case Reason::download:
      return message("The download from Microsoft didn’t finish. Check your internet "
                     "connection, then try again. %@ goes on from where it stopped.",
                     {w.app});
    case Reason::notInstaller:
      return message("The download wasn’t Microsoft’s installer. Something changed it on the "
                     "way, often a Wi-Fi sign-in page. Try again, or on another network.");
    case Reason::unverified:
      return message("%@ couldn’t confirm that the download is Microsoft’s own installer, so it "
                     "didn’t run it. Nothing was installed. Try again later.",
                     {w.app});
    case Reason::notInstalled:
      return message("Microsoft’s installer ended, but the file %@ needs still isn’t there. Try "
                     "again. If it happens twice, open Details and choose Send Diagnostics.",
                     {w.game});
    case Reason::notOffered:
      return message("%@ can’t install this one yet. Nothing was downloaded.", {w.app});
  }
  // Reached just for a value outside the listed reasons; the cases above all return.
  return tryTwice();
}

// The readable form of a byte count.
std::string bytes(std::int64_t count) { return ByteCount::fileText(count); }

}  // namespace

// Walks the table and not the names given, so the labels come out in table order, a repeated name
// yields one label and an unknown name yields none. {"settings.json", "library.json",
// "other.json"} becomes library, settings.
std::vector<std::string> IssueTexts::fileLabels(const std::vector<std::string>& names) {
  std::vector<std::string> labels;
  for (const auto& [file, label] : kFileLabels) {
    if (std::find(names.begin(), names.end(), file) != names.end())
      labels.push_back(localized(label, "data files"));
  }
  return labels;
}

// Fits after "your" in a title: library.json, settings.json and playtime.json give "library,
// settings and play time". When no name has a label it gives "data", so the sentence stays whole.
std::string IssueTexts::fileList(const std::vector<std::string>& names) {
  const std::vector<std::string> labels = fileLabels(names);
  if (labels.empty()) return localized("data", "data files");
  return joined(labels);
}

// Uses the component's short name to fit a button, while the card's sentences use its full name.
// recoveryTitle comes here too, so a stored recovery and a fresh card show the same label.
std::string IssueTexts::installTitle(const WindowsComponent& component) {
  return say("Install %@", buttonNote, {component.shortName});
}

// The label for a fix, or none when the card should show no button. The labels are repeated in
// recoveryTitle, which starts from a Recovery instead; change a wording in both.
std::optional<std::string> IssueTexts::fixTitle(IssueFix fix, const std::optional<Store>& store) {
  // Without a store the label falls back to a generic name, whereas fixRecovery gives kind none
  // for a store fix without a store.
  const std::string s = store ? store::title(*store) : say("the Store", wordNote);
  switch (fix) {
    case IssueFix::tryAgain:
      return say("Try Again", buttonNote);
    case IssueFix::repairEngine:
      return say("Repair Engine", buttonNote);
    // Nothing here installs a translator or updates the system: no button offers it.
    case IssueFix::installRosetta:
    case IssueFix::openSoftwareUpdate:
      return std::nullopt;
    case IssueFix::setUpStore:
      return say("Set Up %@", buttonNote, {s});
    case IssueFix::openStore:
      return say("Open %@", buttonNote, {s});
    case IssueFix::showStore:
      return say("Show %@", buttonNote, {s});
    case IssueFix::chooseProgram:
      return say("Locate…", buttonNote);
    // The label speaks of the data folder although the fix is named after storage settings; go by
    // the label for what the user is told.
    case IssueFix::openStorageSettings:
      return say("Open Data Folder", buttonNote);
    case IssueFix::downloadOmbrel:
      return say("Download %@", buttonNote, {Brand::name});
    case IssueFix::quitStore:
      return say("Quit %@…", buttonNote, {s});
    case IssueFix::quitAll:
      return say("Quit Stores and Games…", buttonNote);
    case IssueFix::showInFinder:
      return say("Show in the file manager", buttonNote);
    case IssueFix::moveToApplications:
      return say("Move to Applications", buttonNote);
    case IssueFix::restartStore:
      return say("Restart %@", buttonNote, {s});
    case IssueFix::useDirectX11:
      return say("Use DirectX 11", buttonNote);
    // No label here, because it needs the component's name and this function receives just a fix
    // and a store. windowsFilesCopy calls installTitle itself.
    case IssueFix::installComponent:
    case IssueFix::none:
      break;
  }
  return std::nullopt;
}

// Maps a fix to the action behind the button. Some kinds say more than the fix: quitStore and
// quitAll become the quitStoreAndRetry and quitAllAndRetry kinds.
Recovery IssueTexts::fixRecovery(IssueFix fix, const std::optional<Store>& store,
                                 const std::optional<std::string>& gameID) {
  using Kind = Recovery::Kind;
  // A store action without a store has nothing to act on, so it turns into kind none instead of a
  // recovery with an empty target.
  const auto forStore = [&](Kind kind) {
    return store ? Recovery::forStore(kind, *store) : Recovery::of(Kind::none);
  };
  // The same rule for actions on a game. It is the id that counts: a context with a game's name
  // but no gameID still gets kind none.
  const auto forGame = [&](Kind kind) {
    return gameID ? Recovery::forGame(kind, *gameID) : Recovery::of(Kind::none);
  };
  switch (fix) {
    case IssueFix::tryAgain:
      return Recovery::of(Kind::tryAgain);
    case IssueFix::repairEngine:
      return Recovery::of(Kind::repairEngine);
    case IssueFix::installRosetta:
      return Recovery::of(Kind::installRosetta);
    case IssueFix::setUpStore:
      return forStore(Kind::setUpStore);
    case IssueFix::openStore:
      return forStore(Kind::openStore);
    case IssueFix::showStore:
      return forStore(Kind::showStore);
    case IssueFix::chooseProgram:
      return forGame(Kind::chooseProgram);
    case IssueFix::openStorageSettings:
      return Recovery::of(Kind::openStorageSettings);
    case IssueFix::downloadOmbrel:
      return Recovery::of(Kind::downloadOmbrel);
    case IssueFix::quitStore:
      return forStore(Kind::quitStoreAndRetry);
    case IssueFix::quitAll:
      return Recovery::of(Kind::quitAllAndRetry);
    case IssueFix::showInFinder:
      return forGame(Kind::showInFinder);
    case IssueFix::moveToApplications:
      return Recovery::of(Kind::moveToApplications);
    case IssueFix::openSoftwareUpdate:
      return Recovery::of(Kind::openSoftwareUpdate);
    case IssueFix::restartStore:
      return forStore(Kind::restartStore);
    case IssueFix::useDirectX11:
      return forGame(Kind::useDirectX11);
    // The copy builds the component's recovery itself.
    case IssueFix::installComponent:
    case IssueFix::none:
      break;
  }
  return Recovery::of(Kind::none);
}

// Finds the label from the recovery alone, without the context that led to it. It also covers
// kinds that no IssueFix maps to, such as openSetting and the copy actions.
std::optional<std::string> IssueTexts::recoveryTitle(const Recovery& recovery) {
  using Kind = Recovery::Kind;
  // The store kinds below expect the recovery to carry its store, as fixRecovery ensures by
  // building them through forStore. The other kinds don't read this string.
  const std::string store = recovery.store ? store::title(*recovery.store) : std::string();
  switch (recovery.kind) {
    case Kind::setUpStore:
      return say("Set Up %@", buttonNote, {store});
    case Kind::openStore:
      return say("Open %@", buttonNote, {store});
    case Kind::showStore:
      return say("Show %@", buttonNote, {store});
    case Kind::chooseProgram:
      return say("Locate…", buttonNote);
    case Kind::quitStoreAndRetry:
      return say("Quit %@…", buttonNote, {store});
    case Kind::showInFinder:
      return say("Show in the file manager", buttonNote);
    case Kind::restartStore:
      return say("Restart %@", buttonNote, {store});
    case Kind::useDirectX11:
      return say("Use DirectX 11", buttonNote);
    // The recovery holds the component's id as text, so the label takes three steps: the text must
    // be present, match a known id, and that id must be in the component list. If one of them
    // fails there is no label.
    case Kind::installComponent: {
      if (!recovery.component) return std::nullopt;
      const std::optional<WindowsComponent::ID> id =
          enumFromRaw<WindowsComponent::ID>(*recovery.component);
      if (!id) return std::nullopt;
      const std::optional<WindowsComponent> entry =
          WindowsComponents::component(*id, WindowsComponents::all());
      if (!entry) return std::nullopt;
      return installTitle(*entry);
    }
    // The label comes from the setting link itself; without a link there is none.
    case Kind::openSetting:
      if (!recovery.setting) return std::nullopt;
      return recovery.setting->openTitle();
    case Kind::tryAgain:
      return say("Try Again", buttonNote);
    case Kind::repairEngine:
      return say("Repair Engine", buttonNote);
    // No label for these two, in step with fixTitle.
    case Kind::installRosetta:
    case Kind::openSoftwareUpdate:
      return std::nullopt;
    case Kind::openStorageSettings:
      return say("Open Data Folder", buttonNote);
    case Kind::downloadOmbrel:
      return say("Download %@", buttonNote, {Brand::name});
    case Kind::quitAllAndRetry:
      return say("Quit Stores and Games…", buttonNote);
    case Kind::moveToApplications:
      return say("Move to Applications", buttonNote);
    case Kind::copyPath:
      return say("Copy Path", buttonNote);
    case Kind::copyDraft:
      return say("Copy Draft", buttonNote);
    case Kind::copyLink:
      return say("Copy Link", buttonNote);
    case Kind::none:
      break;
  }
  return std::nullopt;
}

// Decides what a card is attached to when issue() isn't given a scope. The choice goes into the
// card's id, so moving a code to another group changes which cards count as the same one.
ActivityItem::Scope IssueTexts::scope(IssueCode code, const IssueContext& context) {
  using C = IssueCode;
  using Scope = ActivityItem::Scope;
  // Takes the narrowest target known: the game by its id, else the store, else the app. A game's
  // name without its id doesn't count.
  const auto gameOrStore = [&] {
    if (context.gameID) return Scope::game(*context.gameID);
    if (context.store) return Scope::store(*context.store);
    return Scope::app();
  };
  // With no default case, a compiler that warns about unhandled enumerators can point out a new
  // code here.
  switch (code) {
    case C::rosettaMissing:
    case C::macOSTooOld:
    case C::unsupportedVolume:
    case C::anotherCopyRunning:
    case C::diagnosticsFailed:
    case C::notInApplications:
    case C::restoredFromBackup:
      return Scope::app();
    // Engine trouble isn't tied to a game or store, so the context is ignored even when a game's
    // start brought it to light.
    case C::engineMissing:
    case C::engineDamaged:
    case C::engineUpdateFailed:
    case C::engineRolledBack:
    case C::lowDiskEngine:
    case C::quitBeforeRepair:
      return Scope::engine();
    // These can happen to a game or during store work, so the context decides.
    case C::lowDiskInstall:
    case C::stepTimedOut:
    case C::noStoreYet:
    case C::gameDidntStart:
    case C::gameClosedAtStart:
    case C::programMissing:
    case C::driveMissing:
    case C::steamRendererOption:
    case C::windowsFileMissing:
    case C::windowsComponentFailed:
    case C::importStoreNotReady:
    case C::importAlreadyThere:
    case C::importRecordMismatch:
    case C::importCopyFailed:
    case C::unexpected:
      return gameOrStore();
    // Failures of a store's setup, installer or environment belong to the store even when the
    // context also has a gameID.
    case C::environmentFailed:
    case C::storeDidntClose:
    case C::downloadFailed:
    case C::downloadNotInstaller:
    case C::installerUnverified:
    case C::installerSignerUnknown:
    case C::storeInstallIncomplete:
    case C::quitBeforeShaders:
      return context.store ? Scope::store(*context.store) : Scope::app();
    // The code itself names the store, so a context without one still gets a store scope instead
    // of falling back to the app.
    case C::steamInstallIncomplete:
      return Scope::store(context.store.value_or(Store::steam));
    // As with Steam, but a store given in the context is kept, so another Battle.net edition gets
    // its own card.
    case C::battlenetInstallTimeout:
    case C::battlenetInstallerClosed:
    case C::battlenetUpdateLoop:
      return Scope::store(context.store.value_or(Store::battlenet));
  }
  // Reached just for a value outside the listed codes.
  return Scope::app();
}

// copy() and scope() still answer for the one code excluded here, so passing it to them is
// harmless.
bool IssueTexts::raisedHere(IssueCode code) { return code != IssueCode::macOSTooOld; }

// Gives the words and the fix for a code, whatever the context holds: missing names become generic
// words through Words. An empty context therefore still yields a complete title and message.
IssueCopy IssueTexts::copy(IssueCode code, const IssueContext& context) {
  using C = IssueCode;
  using F = IssueFix;
  const Words w(context);
  const std::string& app = w.app;
  // Most cases go through made(). Those that build an IssueCopy themselves need a recovery that
  // made() couldn't derive from the context, for example because the store is replaced by a
  // default.
  switch (code) {
    case C::rosettaMissing:
      // Wine runs a game's x86-64 code on the processor itself, so there is nothing to install.
      return made(title("Windows games need an x86-64 computer"),
                  message("Windows games need an x86-64 computer here, and this computer isn’t "
                          "one, so %@ can’t start them.",
                          {app}),
                  F::none, context);
    case C::macOSTooOld:
      // Never raised here; should one come from a stray error all the same, it is what it is
      // to this system: something that went wrong.
      return made(wentWrong(context), tryTwice(), F::tryAgain, context);
    case C::unsupportedVolume:
      return made(title("%@ can’t write to its folder", {app}),
                  message("Its folder needs a Linux file system that isn’t read-only. "
                          "Check that its disk is mounted for writing, then try again."),
                  F::tryAgain, context);
    case C::anotherCopyRunning:
      return made(title("%@ is already open", {app}),
                  message("Another copy of %@ is running on this computer. Use that one, or quit "
                          "it and try again.",
                          {app}),
                  F::tryAgain, context);
    case C::engineMissing:
      return made(title("This copy of %@ is incomplete", {app}),
                  message("Its engine is missing. Download %@ again; your games and settings stay.",
                          {app}),
                  F::downloadOmbrel, context);
    case C::engineDamaged:
      return made(title("The engine needs a repair"),
                  message("Some engine files are damaged. %@ can unpack a fresh copy. Your games, "
                          "settings and sign-ins stay.",
                          {app}),
                  F::repairEngine, context);
    case C::engineUpdateFailed:
      return made(title("The new engine didn’t install"),
                  message("%@ is still using the previous engine, so your games keep working.",
                          {app}),
                  F::tryAgain, context);
    case C::engineRolledBack:
      return made(title("Using the previous engine"),
                  message("%@ went back to the previous engine because the new one didn’t start "
                          "your games. It will try the next update.",
                          {app}),
                  F::tryAgain, context);
    // The "2 GB" stands in when the needed size isn't known and is plain text, not computed. The
    // sentence on free space is added when that figure exists; its text begins with a space, which
    // separates the two sentences.
    case C::lowDiskEngine:
      return made(
          title("Not enough space for the engine"),
          message("%@ needs about %@ free to unpack its engine.",
                  {app, context.neededBytes ? bytes(*context.neededBytes) : std::string("2 GB")}) +
              (context.freeBytes ? message(" This computer has %@.", {bytes(*context.freeBytes)})
                                 : std::string()),
          F::openStorageSettings, context);
    // Needed and free space are independent, so there are four possible messages. With neither
    // known it says that the game needs more space than is free.
    case C::lowDiskInstall:
      return made(title("Your computer is almost full"),
                  (context.neededBytes
                       ? message("%@ needs about %@.", {w.Game, bytes(*context.neededBytes)})
                       : message("%@ needs more space than is free.", {w.Game})) +
                      (context.freeBytes
                           ? message(" This computer has %@ free.", {bytes(*context.freeBytes)})
                           : std::string()),
                  F::openStorageSettings, context);
    case C::quitBeforeRepair:
      return made(title("Quit your games first"),
                  message("Repairing the engine needs your games, Battle.net and Steam closed."),
                  F::quitAll, context);
    case C::environmentFailed:
      return made(title("Couldn’t prepare %@", {w.store}),
                  message("%@ couldn’t finish %@’s Windows space. Trying again usually works.",
                          {app, w.store}),
                  F::tryAgain, context);
    // The detail, if there is one, opens the message as a sentence of its own and isn't localized
    // here.
    case C::stepTimedOut: {
      std::string said;
      // "Copying files" becomes "Copying files. " and "Copying files." becomes "Copying files. ",
      // so the next sentence follows after one period and one space.
      if (context.detail) said = *context.detail + (context.detail->ends_with(".") ? " " : ". ");
      return made(title("A step took too long"),
                  said + message("%@ stopped it so nothing is left half-done.", {app}), F::tryAgain,
                  context);
    }
    case C::storeDidntClose:
      return made(title("%@ is still running", {w.Store}),
                  message("Quit %@ from its window, then try again.", {w.store}), F::showStore,
                  context);
    case C::downloadFailed:
      return made(title("Couldn’t download %@", {w.store}),
                  message("Check your internet connection."), F::tryAgain, context);
    case C::downloadNotInstaller:
      return made(title("The download wasn’t %@", {w.installer}),
                  message("Something changed it on the way, often a Wi-Fi sign-in page. Try "
                          "again, or on another network."),
                  F::tryAgain, context);
    case C::installerUnverified:
      return made(title("%@ couldn’t be verified", {w.Installer}),
                  message("So %@ didn’t run it. Try again later. If it keeps happening, open "
                          "Details and choose Send Diagnostics.",
                          {app}),
                  F::tryAgain, context);
    // No button, because another try meets the same unconfirmed signer; the text points to a later
    // update instead.
    case C::installerSignerUnknown:
      return made(title("%@ can’t be set up yet", {w.Store}),
                  message("%@ checks who signed every installer before it runs one, and the "
                          "signer of %@ isn’t confirmed yet. Nothing was installed. An update to "
                          "%@ will add it.",
                          {app, w.installer, app}),
                  F::none, context);
    case C::steamInstallIncomplete:
      return made(title("Steam didn’t finish installing"), tryTwice(), F::tryAgain, context);
    case C::storeInstallIncomplete:
      return made(title("%@ didn’t finish installing", {w.Store}), tryTwice(), F::tryAgain,
                  context);
    // The 30 minutes are written into the sentence and not filled in from a value, so a changed
    // time limit needs this text changed too.
    case C::battlenetInstallTimeout:
      return made(title("Battle.net wasn’t installed in time"),
                  message("The installer didn’t finish in 30 minutes. Start it again and click "
                          "Continue in its window."),
                  F::tryAgain, context);
    case C::battlenetInstallerClosed:
      return made(title("Battle.net’s installer closed early"),
                  message("The installer closed before it finished. Try again."), F::tryAgain,
                  context);
    // The button needs context.store: without it the text still reads "the store", but the
    // recovery is of kind none.
    case C::noStoreYet:
      return made(title("Set up %@ first", {w.store}),
                  message("Then %@ can start from it.", {w.game}), F::setUpStore, context);
    case C::quitBeforeShaders:
      return made(title("Quit %@ first", {w.store}),
                  message("Shaders can only be cleared while %@ and its games are closed.",
                          {w.store}),
                  F::quitStore, context);
    // Built without made(), which would take the recovery and label from context.store and so
    // could name a store that isn't Battle.net. Both use the edition chosen here instead.
    case C::battlenetUpdateLoop: {
      // Whatever store the context names, the loop is Battle.net's: the edition it names, or
      // the global one.
      const Store battlenet =
          context.store && store::isBattlenet(*context.store) ? *context.store : Store::battlenet;
      // The engine variable a restart would start Battle.net with is one Debian's Wine never
      // reads, so no card promises that the restart fixes the check.
      return IssueCopy{
          title("Battle.net keeps asking for an update"),
          context.restartFixes
              ? message("It couldn’t check the game’s files (error 2123), so it may ask for the "
                        "same update again. Restart it once. If it happens again, open Details "
                        "and choose Send Diagnostics.")
              : message("It couldn’t check the game’s files (error 2123). Restart it once. If it "
                        "happens again, open Details and choose Send Diagnostics."),
          F::restartStore, Recovery::forStore(Recovery::Kind::restartStore, battlenet),
          fixTitle(F::restartStore, battlenet)};
    }
    // The order of the checks matters. A need for DirectX 12 explains the failure by itself, so it
    // is tested before the advice to look for a launcher or a sign-in.
    case C::gameDidntStart:
      // Neither DirectX 12 text offers a button: one asks the user to change a setting and press
      // Play, the other says the game won't start.
      if (context.needsDirectX12) {
        return made(title("%@ needs DirectX 12", {w.Game}),
                    context.canTryDirectX12
                        ? message("Turn on Try DirectX 12 in its settings, then press Play. It’s "
                                  "experimental: some DirectX 12 games run, others may not start "
                                  "or may crash.")
                        : message("%@ runs DirectX 10 and 11. Games that only support DirectX 12 "
                                  "won’t start.",
                                  {app}),
                    F::none, context);
      }
      // A named game without a store has no store window to look at, so the card suggests a
      // launcher window and a new try instead of showing the store.
      if (context.game && !context.store) {
        return made(title("%@ hasn’t started", {w.Game}),
                    message("Some games open a launcher window first. Check behind this window, "
                            "then press Play."),
                    F::tryAgain, context);
      }
      // Reached with a store, or with neither store nor game; then the text uses the generic words
      // and the showStore fix gives kind none.
      return made(title("%@ hasn’t started", {w.Game}),
                  message("%@ may be showing an update or a sign-in. Finish it there. If %@ "
                          "doesn’t start by itself, press Play.",
                          {w.Store, w.game}),
                  F::showStore, context);
    case C::gameClosedAtStart:
      return made(title("%@ closed right after starting", {w.Game}),
                  message("This can happen after a game update. Try again. If it repeats, open "
                          "Details and choose Send Diagnostics."),
                  F::tryAgain, context);
    // The title depends on the game's name while the Locate button depends on its id, so the two
    // can be present separately.
    case C::programMissing:
      return made(context.game ? title("%@ can’t find %@’s program", {app, *context.game})
                               : title("%@ can’t find the game’s program", {app}),
                  message("It may have moved, or an update renamed it."), F::chooseProgram,
                  context);
    // The drive's name is quoted in the message when it is known; otherwise the text speaks of the
    // game's drive.
    case C::driveMissing:
      return made(title("A disconnected drive holds %@", {w.game}),
                  context.drive
                      ? message("%@ can’t reach “%@” at the moment. You can play again as soon as "
                                "it’s back.",
                                {app, *context.drive})
                      : message("%@ can’t reach the game’s drive at the moment. You can play "
                                "again as soon as it’s back.",
                                {app}),
                  F::tryAgain, context);
    // For this code the context's detail is expected to be a Steam launch option, not a sentence.
    // It is shown word for word just when isRendererOption recognizes it.
    case C::steamRendererOption: {
      const std::optional<SteamLaunchOptions::Graphics> renderer =
          context.detail ? SteamLaunchOptions::isRendererOption(*context.detail) : std::nullopt;
      // Holds a value just when there was a detail and it was recognized, so reading
      // *context.detail in this block is valid.
      if (renderer) {
        const std::string name(SteamLaunchOptions::rendererName(*renderer));
        return made(title("%@ is set to use %@", {w.Game, name}),
                    message("Its launch options in Steam include %@, and with %@ it may close "
                            "soon after it opens. %@ runs games best with DirectX 11. Use DirectX "
                            "11 changes the option and starts the game. To keep the option, press "
                            "Play again.",
                            {*context.detail, name, app}),
                    F::useDirectX11, context);
      }
      // No recognized option to quote, so the card gives examples of such options instead. The fix
      // stays the same as above.
      return made(title("A game’s Steam launch options skip DirectX 11"),
                  message("Options like -vulkan or -dx12 send a game to other graphics, and it may "
                          "close soon after it opens. %@ runs games best with DirectX 11. Use "
                          "DirectX 11 changes the option and starts the game. To keep the option, "
                          "press Play again.",
                          {app}),
                  F::useDirectX11, context);
    }
    case C::windowsFileMissing:
      return windowsFilesCopy(context, w);
    case C::windowsComponentFailed: {
      // An unset componentFailure compares unequal to a reason, so it leads to Try Again, matching
      // the tryTwice text that componentFailureMessage gives then. With notOffered a new try would
      // change nothing, so the button is left out.
      const bool notOffered =
          context.componentFailure == WindowsComponentFailure::Reason::notOffered;
      return made(title("Couldn’t install %@", {context.component
                                                     ? context.component->name
                                                     : word("the Windows component")}),
                  componentFailureMessage(context, w), notOffered ? F::none : F::tryAgain,
                  context);
    }
    // The game is to be brought over from another app, so the card names both the store to set up
    // first and the app it comes from.
    case C::importStoreNotReady:
      return made(title("Set up %@ before bringing %@ over", {w.store, w.game}),
                  message("Then bring %@ over from %@.", {w.game, w.fromApp}), F::setUpStore,
                  context);
    // Two texts are joined, the second beginning with a space. The button shows the existing copy
    // and needs context.gameID; a game's name alone isn't enough.
    case C::importAlreadyThere:
      return made(title("%@ is already in %@", {w.Game, app}),
                  (context.store ? message("%@’s %@ already has a copy.",
                                           {app, store::title(*context.store)})
                                 : message("%@ already has a copy.", {app})) +
                      message(" Play it from there."),
                  F::showInFinder, context);
    // Offers a fresh install through the store instead of copying, and tells the user that the
    // other app's copy wasn't changed.
    case C::importRecordMismatch: {
      // Falls back to Steam when the context has no store. Because made() would read the empty
      // context.store, the copy is built directly, so title, message, recovery and label all use
      // this one store.
      const Store steamOrOwn = context.store.value_or(Store::steam);
      const std::string named = store::title(steamOrOwn);
      return IssueCopy{title("%@’s record doesn’t match", {named}),
                       message("%@ left %@’s copy untouched. Install %@ in %@’s %@ instead.",
                               {app, w.fromApp, w.game, app, named}),
                       F::openStore, Recovery::forStore(Recovery::Kind::openStore, steamOrOwn),
                       fixTitle(F::openStore, steamOrOwn)};
    }
    // The text suggests a full disk as the usual cause, which is why the button opens the data
    // folder instead of starting the copy again.
    case C::importCopyFailed:
      return made(title("Couldn’t copy %@", {w.game}),
                  message("Usually a full disk. Nothing changed in %@.", {w.fromApp}),
                  F::openStorageSettings, context);
    case C::diagnosticsFailed:
      return made(title("Couldn’t save the diagnostics file"),
                  message("Try saving it in another folder."), F::tryAgain, context);
    case C::notInApplications:
      return made(title("Move %@ to Applications", {app}),
                  message("%@ updates itself only when it runs from Applications.", {app}),
                  F::moveToApplications, context);
    // This one code covers both outcomes for data files, restored and lost; dataFilesCopy tells
    // them apart by context.lostFiles.
    case C::restoredFromBackup:
      return dataFilesCopy(context, w);
    // The detail becomes the whole message as it stands, without a lookup in the catalogue, so it
    // should already be a sentence fit for the user.
    case C::unexpected:
      return made(wentWrong(context), context.detail ? *context.detail : tryTwice(), F::tryAgain,
                  context);
  }
  // Answers for a value outside the listed codes, so the function returns a usable card in that
  // case too.
  return made(wentWrong(context), tryTwice(), F::tryAgain, context);
}

// Joins the words from copy() with a scope and an id. A scope passed in wins over the one worked
// out from the code, so a caller that knows the target better can set it; the words still come
// from the context.
Issue IssueTexts::issue(IssueCode code, const std::optional<ActivityItem::Scope>& scope,
                        const IssueContext& context) const {
  IssueCopy words = copy(code, context);
  // The parameter scope hides the static function of the same name, so the call has to be
  // qualified with IssueTexts::.
  const ActivityItem::Scope chosen = scope ? *scope : IssueTexts::scope(code, context);
  // The id is the code's raw value, "@" and the scope's key. The same code on the same target
  // gives the same id again, whatever the message says, while the same code on two games gives two
  // ids if their keys differ.
  return Issue{.id = std::string(rawValue(code)) + "@" + chosen.key(),
               .code = code,
               .scope = chosen,
               .title = std::move(words.title),
               .message = std::move(words.message),
               .recovery = std::move(words.recovery),
               .log = std::nullopt};
}

// Calls localized directly because its note describes a help text for a button, which none of the
// four shared notes covers.
std::string IssueTexts::sendDiagnosticsHelp() {
  return localized(
      "Opens an e-mail to support and shows a diagnostics file to attach.",
      "Explains the Send Diagnostics button of an issue");
}

}  // namespace ombrel
