/*
 * Checks the wording and the identity of issues by comparing what IssueTexts gives with sentences
 * spelled out in full. copyCases() is the shared table: one test compares title, message, fix,
 * recovery and button of each row, and another sends the same rows through the filters for other
 * systems' words. Smaller tests cover text put into sentences, fixes turned into recoveries, and
 * ids made from a code and a scope. The live tests then run a model through a failed launch and a
 * launch that shows no game, and press the card's button through fixIssue. A change of wording has
 * to be made in the table as well.
 */
#include "model/issue_texts.h"

#include <gtest/gtest.h>

#include <set>

#include "base/brand.h"
#include "model/task_runner.h"
#include "play_fixture.h"
#include "recording_targets.h"
#include "support/other_desktop_words.h"

namespace ombrel::testing {
namespace {

using K = Recovery::Kind;
using C = IssueCode;
using F = IssueFix;

// A std::string and not a bare literal, so that app + "text" compiles: two literals can't be
// joined with +. Expectations that name the app are built from it and follow Brand::name.
const std::string app = Brand::name;
// The whole message expected where the cause isn't known, as for a store that didn't finish
// installing or an unexpected error with no detail. Rows whose message has a sentence of its own
// before this advice spell it all out instead.
const std::string tryTwice =
    "Try again. If it happens twice, open Details and choose Send Diagnostics.";

// A game that belongs to a store. With the store set, rows expect the store to be named and a
// recovery that acts on it, such as Show Steam.
IssueContext quakeOnSteam() {
  IssueContext context;
  context.game = "Quake";
  context.gameID = "steam:2310";
  context.store = Store::steam;
  return context;
}

// A game with no store, only a title and an id. The id returns in recoveries made with forGame and
// in scopes such as game:user:quake, so the rows and the id test depend on its exact spelling.
IssueContext ownQuake() {
  IssueContext context;
  context.game = "Quake";
  context.gameID = "user:quake";
  return context;
}

// A component written out here, so that the rows don't depend on what the component catalogue
// holds. Each name has its own place in the expected text: the full one in the title or message,
// the short one on the button. The recovery carries the raw id, "vc2013".
WindowsComponent visualC() {
  WindowsComponent component;
  component.id = WindowsComponent::ID::visualC2013;
  component.name = "Microsoft Visual C++ 2013 Redistributable";
  component.shortName = "Visual C++ 2013";
  // This list decides whether the component is an answer to the problem: a row expects the install
  // offer only if one of its missing files is named here.
  component.files = {"msvcr120.dll", "msvcp120.dll"};
  return component;
}

// One expected wording. Rows fill it by position, so the order of the members is part of the
// table: title and message are both strings, and swapping them would still compile. The name
// serves only to tell rows apart in a failure.
struct CopyCase {
  const char* name;
  IssueCode code;
  IssueContext context;
  std::string title;
  std::string message;
  IssueFix fix;
  Recovery recovery;
  // Goes with the fix, not with the recovery. Rows with F::none have no button, while a row whose
  // recovery is none for want of a store or a game still expects a general one, such as "Show the
  // Store".
  std::optional<std::string> button;
};

// Builds a new table on each call, so the tests that use it can't affect one another. Each issue
// code needs at least one row; codes whose sentences depend on the context have one for each form,
// usually including the form with nothing known.
std::vector<CopyCase> copyCases() {
  const IssueContext none;
  const Recovery noRecovery = Recovery::of(K::none);
  std::vector<CopyCase> cases;
  const auto add = [&](CopyCase c) { cases.push_back(std::move(c)); };
  // Takes the context by value and gives back the changed copy. That is why "none" can be the
  // start of many rows and still be empty in the next one.
  const auto with = [](IssueContext context, const std::function<void(IssueContext&)>& change) {
    change(context);
    return context;
  };

  // A computer that isn't x86-64 can't run the games, and nothing here installs a way round.
  add({"not x86-64", C::rosettaMissing, none, "Windows games need an x86-64 computer",
       "Windows games need an x86-64 computer here, and this computer isn’t one, so " + app +
           " can’t start them.",
       F::none, noRecovery, std::nullopt});
  // A problem only another system has: nothing here raises it, and one that comes all the
  // same tells no false fact of this one.
  add({"old system", C::macOSTooOld, with(none, [](IssueContext& c) {
         // Both versions are filled in although the expected message mentions neither: the row
         // proves that the facts are dropped even when the context has them.
         c.minimumMacOS = "27.1";
         c.currentMacOS = "26.2";
       }),
       "Something went wrong", tryTwice, F::tryAgain, Recovery::of(K::tryAgain), "Try Again"});
  add({"volume", C::unsupportedVolume, none, app + " can’t write to its folder",
       "Its folder needs a Linux file system that isn’t read-only. Check that its disk is "
       "mounted for writing, then try again.",
       F::tryAgain, Recovery::of(K::tryAgain), "Try Again"});
  add({"another copy", C::anotherCopyRunning, none, app + " is already open",
       "Another copy of " + app +
           " is running on this computer. Use that one, or quit it and try again.",
       F::tryAgain, Recovery::of(K::tryAgain), "Try Again"});
  add({"engine missing", C::engineMissing, none, "This copy of " + app + " is incomplete",
       "Its engine is missing. Download " + app + " again; your games and settings stay.",
       F::downloadOmbrel, Recovery::of(K::downloadOmbrel), "Download " + app});
  add({"engine damaged", C::engineDamaged, none, "The engine needs a repair",
       "Some engine files are damaged. " + app +
           " can unpack a fresh copy. Your games, settings and sign-ins stay.",
       F::repairEngine, Recovery::of(K::repairEngine), "Repair Engine"});
  add({"engine update", C::engineUpdateFailed, none, "The new engine didn’t install",
       app + " is still using the previous engine, so your games keep working.", F::tryAgain,
       Recovery::of(K::tryAgain), "Try Again"});
  add({"engine rolled back", C::engineRolledBack, none, "Using the previous engine",
       app + " went back to the previous engine because the new one didn’t start your games. It "
             "will try the next update.",
       F::tryAgain, Recovery::of(K::tryAgain), "Try Again"});
  // With no counts in the context the sentence still gives a size, "about 2 GB", and leaves out
  // what the computer has.
  add({"engine space, no counts", C::lowDiskEngine, none, "Not enough space for the engine",
       app + " needs about " + "2 GB" + " free to unpack its engine.", F::openStorageSettings,
       Recovery::of(K::openStorageSettings), "Open Data Folder"});
  add({"engine space, counts", C::lowDiskEngine,
       with(none,
            [](IssueContext& c) {
              // Sizes are counted in decimal units: 2,100,000,000 bytes divided by 1,000,000,000
              // gives "2.1 GB". With units of 1,073,741,824 bytes the same count would come to
              // about 1.96. The free space, 1,200,000,000 bytes, gives "1.2 GB" in the same way.
              c.neededBytes = 2'100'000'000;
              c.freeBytes = 1'200'000'000;
            }),
       "Not enough space for the engine",
       app + " needs about " + "2.1 GB" + " free to unpack its engine." + " This computer has " +
           "1.2 GB" + ".",
       F::openStorageSettings, Recovery::of(K::openStorageSettings), "Open Data Folder"});
  // The same counts as for the engine, but another sentence: here "free" belongs to what the
  // computer has, there to what the engine needs. The game's title takes the place of the app's
  // name.
  add({"install space, counts", C::lowDiskInstall,
       with(ownQuake(),
            [](IssueContext& c) {
              c.neededBytes = 2'100'000'000;
              c.freeBytes = 1'200'000'000;
            }),
       "Your computer is almost full",
       "Quake" + std::string(" needs about ") + "2.1 GB" + "." + " This computer has " + "1.2 GB" +
           " free.",
       F::openStorageSettings, Recovery::of(K::openStorageSettings), "Open Data Folder"});
  // Unlike the engine, a game has no size to fall back on, so without counts the sentence only
  // says that it needs more than is free.
  add({"install space, no counts", C::lowDiskInstall, none, "Your computer is almost full",
       "The game" + std::string(" needs more space than is free."), F::openStorageSettings,
       Recovery::of(K::openStorageSettings), "Open Data Folder"});
  // The fix and the recovery have different names here: quitAll becomes quitAllAndRetry, which
  // also goes on with what was stopped. The row pins both.
  add({"quit before repair", C::quitBeforeRepair, none, "Quit your games first",
       "Repairing the engine needs your games, Battle.net and Steam closed.", F::quitAll,
       Recovery::of(K::quitAllAndRetry), "Quit Stores and Games…"});
  // The context names a game and a store, and the store is the one expected in both sentences,
  // since it's the store's Windows space that failed.
  add({"environment", C::environmentFailed, quakeOnSteam(), "Couldn’t prepare " + std::string("Steam"),
       app + " couldn’t finish " + "Steam" + "’s Windows space. Trying again usually works.",
       F::tryAgain, Recovery::of(K::tryAgain), "Try Again"});
  // The detail is text from outside and may or may not end its sentence. This one has its full
  // stop, so only a space is expected before the next sentence; a second stop would show as
  // "long.. ".
  add({"step, sentence", C::stepTimedOut, with(none, [](IssueContext& c) {
         c.detail = "Closing Steam took too long.";
       }),
       "A step took too long",
       "Closing Steam took too long." + std::string(" ") + app +
           " stopped it so nothing is left half-done.",
       F::tryAgain, Recovery::of(K::tryAgain), "Try Again"});
  // The same detail without the stop: now ". " is expected between the two, and the finished
  // message is the same as in the row above.
  add({"step, no full stop", C::stepTimedOut, with(none, [](IssueContext& c) {
         c.detail = "Closing Steam took too long";
       }),
       "A step took too long",
       "Closing Steam took too long" + std::string(". ") + app +
           " stopped it so nothing is left half-done.",
       F::tryAgain, Recovery::of(K::tryAgain), "Try Again"});
  // With no detail the message begins at the app's own sentence, with no stray space or stop in
  // front of it.
  add({"step, no detail", C::stepTimedOut, none, "A step took too long",
       app + " stopped it so nothing is left half-done.", F::tryAgain, Recovery::of(K::tryAgain),
       "Try Again"});
  // With no store known the words change with their place: "The store" opens a sentence, "the
  // store" stands inside one and "the Store" is for the button. The recovery is none, because
  // there's no store to show.
  add({"store open, no store", C::storeDidntClose, none, "The store" + std::string(" is still running"),
       "Quit " + std::string("the store") + " from its window, then try again.", F::showStore,
       noRecovery, "Show " + std::string("the Store")});
  add({"store open", C::storeDidntClose, quakeOnSteam(), "Steam is still running",
       "Quit Steam from its window, then try again.", F::showStore,
       Recovery::forStore(K::showStore, Store::steam), "Show Steam"});
  add({"download", C::downloadFailed, quakeOnSteam(), "Couldn’t download " + std::string("Steam"),
       "Check your internet connection.", F::tryAgain, Recovery::of(K::tryAgain), "Try Again"});
  add({"not the installer", C::downloadNotInstaller, quakeOnSteam(),
       "The download wasn’t " + std::string("the ") + "Steam" + " installer",
       "Something changed it on the way, often a Wi-Fi sign-in page. Try again, or on another "
       "network.",
       F::tryAgain, Recovery::of(K::tryAgain), "Try Again"});
  // More than the name differs from the row above. "the Steam installer" and "the store’s
  // installer" are whole phrases, so putting "the store" where "Steam" stands would give "the the
  // store installer".
  add({"not the installer, no store", C::downloadNotInstaller, none,
       "The download wasn’t " + std::string("the store’s installer"),
       "Something changed it on the way, often a Wi-Fi sign-in page. Try again, or on another "
       "network.",
       F::tryAgain, Recovery::of(K::tryAgain), "Try Again"});
  add({"unverified", C::installerUnverified, quakeOnSteam(),
       "The Steam installer" + std::string(" couldn’t be verified"),
       "So " + app +
           " didn’t run it. Try again later. If it keeps happening, open Details and choose Send "
           "Diagnostics.",
       F::tryAgain, Recovery::of(K::tryAgain), "Try Again"});
  add({"unverified, no store", C::installerUnverified, none,
       "The store’s installer" + std::string(" couldn’t be verified"),
       "So " + app +
           " didn’t run it. Try again later. If it keeps happening, open Details and choose Send "
           "Diagnostics.",
       F::tryAgain, Recovery::of(K::tryAgain), "Try Again"});
  // Trying again wouldn't change the outcome, because the signer comes with an update of the app.
  // So there's neither a fix nor a button, and the message says what will help.
  add({"signer", C::installerSignerUnknown, quakeOnSteam(), "Steam" + std::string(" can’t be set up yet"),
       app + " checks who signed every installer before it runs one, and the signer of " +
           "the Steam installer" + " isn’t confirmed yet. Nothing was installed. An update to " +
           app + " will add it.",
       F::none, noRecovery, std::nullopt});
  // This code is about Steam by itself: the context is empty and the name is still expected. The
  // general code in the next row takes its name from the context's store.
  add({"steam install", C::steamInstallIncomplete, none, "Steam didn’t finish installing", tryTwice,
       F::tryAgain, Recovery::of(K::tryAgain), "Try Again"});
  add({"store install", C::storeInstallIncomplete, with(none, [](IssueContext& c) {
         c.store = Store::battlenetCN;
       }),
       "Battle.net (China)" + std::string(" didn’t finish installing"), tryTwice, F::tryAgain,
       Recovery::of(K::tryAgain), "Try Again"});
  add({"battlenet timeout", C::battlenetInstallTimeout, none, "Battle.net wasn’t installed in time",
       "The installer didn’t finish in 30 minutes. Start it again and click Continue in its "
       "window.",
       F::tryAgain, Recovery::of(K::tryAgain), "Try Again"});
  add({"battlenet closed", C::battlenetInstallerClosed, none, "Battle.net’s installer closed early",
       "The installer closed before it finished. Try again.", F::tryAgain,
       Recovery::of(K::tryAgain), "Try Again"});
  // Both names are used, each in its place: the store in the title and on the button, the game in
  // the message. The recovery needs only the store.
  add({"no store yet", C::noStoreYet, quakeOnSteam(), "Set up " + std::string("Steam") + " first",
       "Then " + std::string("Quake") + " can start from it.", F::setUpStore,
       Recovery::forStore(K::setUpStore, Store::steam), "Set Up Steam"});
  add({"no store yet, nothing known", C::noStoreYet, none, "Set up the store first",
       "Then the game can start from it.", F::setUpStore, noRecovery, "Set Up the Store"});
  // As with quitAll, the fix quitStore becomes a recovery with a longer name, quitStoreAndRetry,
  // this time tied to one store.
  add({"quit before shaders", C::quitBeforeShaders, quakeOnSteam(), "Quit Steam first",
       "Shaders can only be cleared while " + std::string("Steam") + " and its games are closed.",
       F::quitStore, Recovery::forStore(K::quitStoreAndRetry, Store::steam), "Quit Steam…"});
  // The context says Steam, yet the recovery and the button are expected to name Battle.net: the
  // code itself tells which store is meant. restartFixes adds the words about being asked for the
  // same update again.
  add({"update loop, restart fixes", C::battlenetUpdateLoop,
       with(quakeOnSteam(), [](IssueContext& c) { c.restartFixes = true; }),
       "Battle.net keeps asking for an update",
       "It couldn’t check the game’s files (error 2123), so it may ask for the same update again. "
       "Restart it once. If it happens again, open Details and choose Send Diagnostics.",
       F::restartStore, Recovery::forStore(K::restartStore, Store::battlenet),
       "Restart " + std::string("Battle.net")});
  // Here the context's store is kept, because it is the Chinese Battle.net: the recovery must
  // restart that one and not the other. Without restartFixes the sentence ends after the error
  // number.
  add({"update loop, China", C::battlenetUpdateLoop, with(none, [](IssueContext& c) {
         c.store = Store::battlenetCN;
       }),
       "Battle.net keeps asking for an update",
       "It couldn’t check the game’s files (error 2123). Restart it once. If it happens again, "
       "open Details and choose Send Diagnostics.",
       F::restartStore, Recovery::forStore(K::restartStore, Store::battlenetCN),
       "Restart Battle.net (China)"});
  // Nothing is known, so the text takes the store's side: it speaks of the store's window and
  // offers to show it, though the recovery stays none.
  add({"didn't start, nothing known", C::gameDidntStart, none,
       "The game" + std::string(" hasn’t started"),
       "The store" + std::string(" may be showing an update or a sign-in. Finish it there. If ") +
           "the game" + " doesn’t start by itself, press Play.",
       F::showStore, noRecovery, "Show " + std::string("the Store")});
  add({"didn't start, store game", C::gameDidntStart, quakeOnSteam(), "Quake hasn’t started",
       "Steam may be showing an update or a sign-in. Finish it there. If Quake doesn’t start by "
       "itself, press Play.",
       F::showStore, Recovery::forStore(K::showStore, Store::steam), "Show Steam"});
  // An id with no store turns the advice round: there's no store window to look at, so the text
  // points to the game's own launcher and the button tries again.
  add({"didn't start, own game", C::gameDidntStart, ownQuake(), "Quake hasn’t started",
       "Some games open a launcher window first. Check behind this window, then press Play.",
       F::tryAgain, Recovery::of(K::tryAgain), "Try Again"});
  // needsDirectX12 outweighs the store: the context is the Steam one, yet neither Steam's window
  // nor its button is expected. With canTryDirectX12 the message leads to the setting, which the
  // player turns on, so no button is given.
  add({"didn't start, DirectX 12 to try", C::gameDidntStart, with(quakeOnSteam(), [](IssueContext& c) {
         c.needsDirectX12 = true;
         c.canTryDirectX12 = true;
       }),
       "Quake" + std::string(" needs DirectX 12"),
       "Turn on Try DirectX 12 in its settings, then press Play. It’s experimental: some DirectX "
       "12 games run, others may not start or may crash.",
       F::none, noRecovery, std::nullopt});
  // needsDirectX12 alone: there's no setting to point to, so the message only states the limit and
  // again offers nothing to press.
  add({"didn't start, DirectX 12", C::gameDidntStart, with(ownQuake(), [](IssueContext& c) {
         c.needsDirectX12 = true;
       }),
       "Quake needs DirectX 12",
       app + " runs DirectX 10 and 11. Games that only support DirectX 12 won’t start.", F::none,
       noRecovery, std::nullopt});
  add({"closed at start", C::gameClosedAtStart, ownQuake(),
       "Quake" + std::string(" closed right after starting"),
       "This can happen after a game update. Try again. If it repeats, open Details and choose "
       "Send Diagnostics.",
       F::tryAgain, Recovery::of(K::tryAgain), "Try Again"});
  // The recovery carries the game's id, since choosing a program only makes sense for one game. In
  // the next row there's no id, so the recovery is none while the button's words stay.
  add({"program", C::programMissing, ownQuake(),
       app + " can’t find " + "Quake" + "’s program",
       "It may have moved, or an update renamed it.", F::chooseProgram,
       Recovery::forGame(K::chooseProgram, "user:quake"), "Locate…"});
  add({"program, no game", C::programMissing, none, app + " can’t find the game’s program",
       "It may have moved, or an update renamed it.", F::chooseProgram, noRecovery, "Locate…"});
  // The drive's name stands in curly quotes, which sets a name from outside apart from the
  // sentence. With no name, as in the next row, the quotes go too and the text says "the game’s
  // drive".
  add({"drive", C::driveMissing, with(ownQuake(), [](IssueContext& c) { c.drive = "Games SSD"; }),
       "A disconnected drive holds " + std::string("Quake"),
       app + " can’t reach “" + "Games SSD" +
           "” at the moment. You can play again as soon as it’s back.",
       F::tryAgain, Recovery::of(K::tryAgain), "Try Again"});
  add({"drive, unnamed", C::driveMissing, none, "A disconnected drive holds the game",
       app + " can’t reach the game’s drive at the moment. You can play again as soon as it’s "
             "back.",
       F::tryAgain, Recovery::of(K::tryAgain), "Try Again"});
  // The detail is used twice: "-vulkan" is quoted as written in the message and also turned into
  // the readable name "Vulkan" for the title and the warning.
  add({"renderer", C::steamRendererOption, with(quakeOnSteam(), [](IssueContext& c) {
         c.detail = "-vulkan";
       }),
       "Quake" + std::string(" is set to use ") + "Vulkan",
       "Its launch options in Steam include " + std::string("-vulkan") + ", and with " +
           "Vulkan" + " it may close soon after it opens. " + app +
           " runs games best with DirectX 11. Use DirectX 11 changes the option and starts the "
           "game. To keep the option, press Play again.",
       F::useDirectX11, Recovery::forGame(K::useDirectX11, "steam:2310"), "Use DirectX 11"});
  // Without a detail there's no option to name, so the title speaks of "A game", although the
  // context has its title. The recovery is the same as above, because it needs only the game's id.
  add({"renderer, unknown", C::steamRendererOption, quakeOnSteam(),
       "A game’s Steam launch options skip DirectX 11",
       "Options like -vulkan or -dx12 send a game to other graphics, and it may close soon after "
       "it opens. " +
           app +
           " runs games best with DirectX 11. Use DirectX 11 changes the option and starts the "
           "game. To keep the option, press Play again.",
       F::useDirectX11, Recovery::forGame(K::useDirectX11, "steam:2310"), "Use DirectX 11"});
  // Two files are missing but the component brings only one of them. The expected message names
  // msvcr120.dll alone and leaves out d3dx9_43.dll, which this install wouldn't bring. One file
  // gives "a file from".
  add({"windows file, component", C::windowsFileMissing, with(ownQuake(), [](IssueContext& c) {
         c.missingFiles = {"d3dx9_43.dll", "msvcr120.dll"};
         c.component = visualC();
       }),
       "Quake" + std::string(" needs a Windows component"),
       "It didn’t start because it needs " + std::string("msvcr120.dll") + ", a file from " +
           "Microsoft Visual C++ 2013 Redistributable" + "." + " " + app +
           " can download it from Microsoft, check it and install it in this game’s environment.",
       F::installComponent, Recovery::installComponentFor("user:quake", "vc2013"),
       "Install Visual C++ 2013"});
  // Both files belong to the component, so they're joined with "and" and the words change to
  // "files from". They stand in the order of missingFiles, not in that of the component's own
  // list.
  add({"windows files, component", C::windowsFileMissing, with(ownQuake(), [](IssueContext& c) {
         c.missingFiles = {"msvcp120.dll", "msvcr120.dll"};
         c.component = visualC();
       }),
       "Quake needs a Windows component",
       "It didn’t start because it needs " + std::string("msvcp120.dll and msvcr120.dll") +
           ", files from " + "Microsoft Visual C++ 2013 Redistributable" + "." + " " + app +
           " can download it from Microsoft, check it and install it in this game’s environment.",
       F::installComponent, Recovery::installComponentFor("user:quake", "vc2013"),
       "Install Visual C++ 2013"});
  // At most three names are listed: of a.dll to e.dll the message gives a, b and c and doesn't
  // mention the other two. The plural "those files" goes with it; the next row has the singular.
  add({"windows files, five", C::windowsFileMissing, with(ownQuake(), [](IssueContext& c) {
         c.missingFiles = {"a.dll", "b.dll", "c.dll", "d.dll", "e.dll"};
       }),
       "Quake" + std::string(" needs a Windows file that’s missing"),
       "It didn’t start because it needs " + std::string("a.dll, b.dll and c.dll") + ". " + app +
           " has no fix for those files yet." +
           " Open Details and choose Send Diagnostics so we can look at it.",
       F::none, noRecovery, std::nullopt});
  add({"windows file, one", C::windowsFileMissing, with(ownQuake(), [](IssueContext& c) {
         c.missingFiles = {"a.dll"};
       }),
       "Quake needs a Windows file that’s missing",
       "It didn’t start because it needs a.dll. " + app + " has no fix for that file yet." +
           " Open Details and choose Send Diagnostics so we can look at it.",
       F::none, noRecovery, std::nullopt});
  // A component is given, but d3dx9_43.dll isn't among its files, so installing it wouldn't help.
  // The row expects no offer and a general message that doesn't name the file, unlike the row
  // above, where no component is given.
  add({"windows file, component without it", C::windowsFileMissing, with(ownQuake(), [](IssueContext& c) {
         c.missingFiles = {"d3dx9_43.dll"};
         c.component = visualC();
       }),
       "Quake needs a Windows file that’s missing",
       "It didn’t start because a Windows file it needs isn’t there. When the file comes with a "
       "Microsoft component " +
           app + " knows, the game’s page offers to install it.",
       F::none, noRecovery, std::nullopt});
  // The only reason in these rows that isn't worth another try: nothing was downloaded and the
  // same answer would come again. So there's no fix, while each of the other reasons below expects
  // Try Again.
  add({"component, not offered", C::windowsComponentFailed, with(ownQuake(), [](IssueContext& c) {
         c.component = visualC();
         c.componentFailure = WindowsComponentFailure::Reason::notOffered;
       }),
       "Couldn’t install " + std::string("Microsoft Visual C++ 2013 Redistributable"),
       app + " can’t install this one yet. Nothing was downloaded.", F::none, noRecovery,
       std::nullopt});
  add({"component, no reason", C::windowsComponentFailed, none,
       "Couldn’t install " + std::string("the Windows component"), tryTwice, F::tryAgain,
       Recovery::of(K::tryAgain), "Try Again"});
  // Only the reason is set from here on, not the component, so the title falls back to "the
  // Windows component" while the message still tells the reasons apart.
  add({"component, download", C::windowsComponentFailed, with(ownQuake(), [](IssueContext& c) {
         c.componentFailure = WindowsComponentFailure::Reason::download;
       }),
       "Couldn’t install the Windows component",
       "The download from Microsoft didn’t finish. Check your internet connection, then try "
       "again. " +
           app + " goes on from where it stopped.",
       F::tryAgain, Recovery::of(K::tryAgain), "Try Again"});
  add({"component, not the installer", C::windowsComponentFailed, with(ownQuake(), [](IssueContext& c) {
         c.componentFailure = WindowsComponentFailure::Reason::notInstaller;
       }),
       "Couldn’t install the Windows component",
       "The download wasn’t Microsoft’s installer. Something changed it on the way, often a Wi-Fi "
       "sign-in page. Try again, or on another network.",
       F::tryAgain, Recovery::of(K::tryAgain), "Try Again"});
  add({"component, unverified", C::windowsComponentFailed, with(ownQuake(), [](IssueContext& c) {
         c.componentFailure = WindowsComponentFailure::Reason::unverified;
       }),
       "Couldn’t install the Windows component",
       app + " couldn’t confirm that the download is Microsoft’s own installer, so it didn’t run "
             "it. Nothing was installed. Try again later.",
       F::tryAgain, Recovery::of(K::tryAgain), "Try Again"});
  // The one reason whose message names the game, because the check it reports is whether the file
  // this game needs is there after the installer ended.
  add({"component, not installed", C::windowsComponentFailed, with(ownQuake(), [](IssueContext& c) {
         c.componentFailure = WindowsComponentFailure::Reason::notInstalled;
       }),
       "Couldn’t install the Windows component",
       "Microsoft’s installer ended, but the file " + std::string("Quake") +
           " needs still isn’t there. Try again. If it happens twice, open Details and choose "
           "Send Diagnostics.",
       F::tryAgain, Recovery::of(K::tryAgain), "Try Again"});
  // fromApp is the app that the game is brought over from. It is named in the message only; the
  // title and the button are about the store that has to be set up first.
  add({"import, store not ready", C::importStoreNotReady, with(quakeOnSteam(), [](IssueContext& c) {
         c.fromApp = "Cellar";
       }),
       "Set up Steam before bringing Quake over",
       "Then bring " + std::string("Quake") + " over from " + "Cellar" + ".", F::setUpStore,
       Recovery::forStore(K::setUpStore, Store::steam), "Set Up Steam"});
  add({"import, already there", C::importAlreadyThere, quakeOnSteam(),
       "Quake" + std::string(" is already in ") + app,
       app + "’s " + "Steam" + " already has a copy." + " Play it from there.", F::showInFinder,
       Recovery::forGame(K::showInFinder, "steam:2310"), "Show in the file manager"});
  // Without a store, "Steam" drops out of the message, and without a game's id the recovery is
  // none, though the button keeps its words.
  add({"import, already there, no store", C::importAlreadyThere, none,
       "The game is already in " + app, app + " already has a copy." + " Play it from there.",
       F::showInFinder, noRecovery, "Show in the file manager"});
  // An empty context gives definite names here, CrossOver as the source and Steam as the store.
  // The recovery can therefore open Steam, where other rows without a store expect none.
  add({"import, record", C::importRecordMismatch, none,
       "Steam" + std::string("’s record doesn’t match"),
       app + " left " + "CrossOver" + "’s copy untouched. Install " + "the game" + " in " + app +
           "’s " + "Steam" + " instead.",
       F::openStore, Recovery::forStore(K::openStore, Store::steam), "Open " + std::string("Steam")});
  add({"import, copy", C::importCopyFailed,
       with(ownQuake(), [](IssueContext& c) { c.fromApp = "Cellar"; }),
       "Couldn’t copy " + std::string("Quake"), "Usually a full disk. Nothing changed in Cellar.",
       F::openStorageSettings, Recovery::of(K::openStorageSettings), "Open Data Folder"});
  add({"diagnostics", C::diagnosticsFailed, none, "Couldn’t save the diagnostics file",
       "Try saving it in another folder.", F::tryAgain, Recovery::of(K::tryAgain), "Try Again"});
  add({"applications", C::notInApplications, none, "Move " + app + " to Applications",
       app + " updates itself only when it runs from Applications.", F::moveToApplications,
       Recovery::of(K::moveToApplications), "Move to Applications"});
  // The files are given as settings, then library, and the title says "library and settings": the
  // labels have a fixed order, whatever order the files come in.
  add({"restored, two", C::restoredFromBackup, with(none, [](IssueContext& c) {
         c.restoredFiles = {"settings.json", "library.json"};
       }),
       app + " restored your " + "library and settings" + " from a backup",
       "The saved files were damaged, so " + app + " used their backups" +
           " from an earlier session. Your latest changes may be missing.",
       F::none, noRecovery, std::nullopt});
  // A file with no label of its own is called "data", so the player never reads a raw file name.
  // One file gives the singular "file was" and "its backup".
  add({"restored, unlabelled", C::restoredFromBackup, with(none, [](IssueContext& c) {
         c.restoredFiles = {"shaders.json"};
       }),
       app + " restored your " + "data" + " from a backup",
       "The saved file was damaged, so " + app + " used its backup" +
           " from an earlier session. Your latest changes may be missing.",
       F::none, noRecovery, std::nullopt});
  // With no file named, "A saved file" takes the place of "The saved file"; the rest of the
  // message is the same as for one file.
  add({"restored, none named", C::restoredFromBackup, none,
       app + " restored your data from a backup",
       "A saved file was damaged, so " + app + " used its backup" +
           " from an earlier session. Your latest changes may be missing.",
       F::none, noRecovery, std::nullopt});
  // A lost file is told of in one of two ways. settings.json has an entry in lostCopies, so it was
  // started fresh and its damaged copy is named. playtime.json has none, so it is said to be
  // untouched and not saved over. Mixing up the two would tell the player that a file was kept
  // when it wasn't copied.
  add({"lost, one kept one unread", C::restoredFromBackup, with(none, [](IssueContext& c) {
         c.lostFiles = {"settings.json", "playtime.json"};
         c.lostCopies = {{"settings.json", "settings-damaged-1.json"}};
       }),
       app + " couldn’t read your " + "settings and play time",
       app + " started your " + "settings" +
           " fresh and kept the damaged file in the data folder as " + "settings-damaged-1.json" +
           "." + " " + "Your " + "play time" + " couldn’t be opened, so " + app +
           " left it untouched and won’t save over it. Changes to it won’t be kept.",
       F::none, noRecovery, std::nullopt});
  // Two files on each side give the plural forms, and the copies aren't named one by one any more.
  // The fixed order shows again: run-reports.json comes last in the input, but its label stands
  // before that of collections.json.
  add({"lost, two kept two unread", C::restoredFromBackup, with(none, [](IssueContext& c) {
         c.lostFiles = {"settings.json", "playtime.json", "collections.json", "run-reports.json"};
         c.lostCopies = {{"settings.json", "s.json"}, {"playtime.json", "p.json"}};
       }),
       app + " couldn’t read your settings, play time, notes on how games ran and favorites and "
             "collections",
       app + " started your " + "settings and play time" +
           " fresh and kept the damaged files in the data folder." + " " + "Your " +
           "notes on how games ran and favorites and collections" + " couldn’t be opened, so " +
           app + " left them untouched and won’t save over them. Changes to them won’t be kept.",
       F::none, noRecovery, std::nullopt});
  // When each lost file is unread there's no "Your settings" part to tell them apart, so the
  // message opens with "The saved file" and warns about changes made from now on.
  add({"lost, one unread", C::restoredFromBackup, with(none, [](IssueContext& c) {
         c.lostFiles = {"collections.json"};
       }),
       app + " couldn’t read your favorites and collections",
       "The saved file couldn’t be opened, so " + app +
           " left it untouched and won’t save over it. Changes you make now won’t be kept.",
       F::none, noRecovery, std::nullopt});
  // The input names collections first and the text names settings first. The first "and" joins the
  // two labels, the second is part of the label "favorites and collections".
  add({"lost, two unread", C::restoredFromBackup, with(none, [](IssueContext& c) {
         c.lostFiles = {"collections.json", "settings.json"};
       }),
       app + " couldn’t read your settings and favorites and collections",
       "The saved files couldn’t be opened, so " + app +
           " left them untouched and won’t save over them. Changes you make now won’t be kept.",
       F::none, noRecovery, std::nullopt});
  // One damaged file with a copy: the copy's name is given in full, so the player can find it in
  // the data folder. With two copies, as in the next row, only the folder is mentioned.
  add({"lost, one kept", C::restoredFromBackup, with(none, [](IssueContext& c) {
         c.lostFiles = {"playtime.json"};
         c.lostCopies = {{"playtime.json", "playtime-damaged.json"}};
       }),
       app + " couldn’t read your play time",
       "The saved file was damaged and had no backup, so " + app +
           " started it fresh. The damaged file is kept in the data folder as " +
           "playtime-damaged.json" + ".",
       F::none, noRecovery, std::nullopt});
  add({"lost, two kept", C::restoredFromBackup, with(none, [](IssueContext& c) {
         c.lostFiles = {"playtime.json", "settings.json"};
         c.lostCopies = {{"playtime.json", "p.json"}, {"settings.json", "s.json"}};
       }),
       app + " couldn’t read your settings and play time",
       "The saved files were damaged and had no backups, so " + app +
           " started them fresh. The damaged files are kept in the data folder.",
       F::none, noRecovery, std::nullopt});
  // The library started fresh also says that the games added by hand are gone.
  add({"lost, library kept", C::restoredFromBackup, with(none, [](IssueContext& c) {
         c.lostFiles = {"library.json"};
         c.lostCopies = {{"library.json", "library-damaged.json"}};
       }),
       app + " couldn’t read your library",
       "The saved file was damaged and had no backup, so " + app +
           " started it fresh. The damaged file is kept in the data folder as "
           "library-damaged.json. Games you added yourself couldn’t be read back from it, so add "
           "them again.",
       F::none, noRecovery, std::nullopt});
  // The detail is shown as the whole message, without the usual advice after it. The rows below
  // have no detail and expect that advice instead.
  add({"unexpected", C::unexpected, with(none, [](IssueContext& c) {
         c.detail = "Steam couldn’t start.";
       }),
       "Something went wrong", "Steam couldn’t start.", F::tryAgain, Recovery::of(K::tryAgain),
       "Try Again"});
  add({"unexpected, no detail", C::unexpected, none, "Something went wrong", tryTwice, F::tryAgain,
       Recovery::of(K::tryAgain), "Try Again"});
  // A store's set-up and a game's task each name whose card it is.
  add({"unexpected in a store's set-up", C::unexpected,
       with(none, [](IssueContext& c) { c.store = Store::steam; }),
       "Something went wrong with Steam", tryTwice, F::tryAgain, Recovery::of(K::tryAgain),
       "Try Again"});
  add({"unexpected in a game's task", C::unexpected,
       with(none, [](IssueContext& c) { c.game = "Quake"; }),
       "Something went wrong with Quake", tryTwice, F::tryAgain, Recovery::of(K::tryAgain),
       "Try Again"});
  return cases;
}

// Compares each row exactly, then checks the other way round that no code was left out. The checks
// are EXPECT and not ASSERT, so one changed sentence doesn't hide the others, and each failure
// carries the row's name.
TEST(IssueTextsTest, EveryCodeIsWordedAsWritten) {
  std::set<IssueCode> covered;
  for (const CopyCase& c : copyCases()) {
    covered.insert(c.code);
    const IssueCopy copy = IssueTexts::copy(c.code, c.context);
    EXPECT_EQ(copy.title, c.title) << c.name;
    EXPECT_EQ(copy.message, c.message) << c.name;
    EXPECT_EQ(copy.fix, c.fix) << c.name;
    EXPECT_EQ(copy.recovery, c.recovery) << c.name;
    EXPECT_EQ(copy.recoveryTitle, c.button) << c.name;
  }
  // A code added to the enumeration fails here until copyCases() has a row for it. Several rows
  // for one code count once, as covered is a set.
  for (IssueCode code : issue_code::allCases())
    EXPECT_TRUE(covered.contains(code)) << rawValue(code) << " has no case";
}

// What a Linux player reads of every problem this system raises, in the contexts the copy
// cases give and with every optional fact filled in: no word of another desktop, no fact of
// another system (a version to update to, a part it installs by itself, its settings' panes).
TEST(IssueTextsTest, NoCodeTellsAnotherSystemsFacts) {
  // Holds copies of the contexts, because the table that copyCases() returns is gone once the loop
  // over it ends.
  std::vector<std::pair<IssueCode, IssueContext>> asked;
  for (const CopyCase& c : copyCases()) asked.emplace_back(c.code, c.context);
  // One context with facts that don't belong together, such as disk space, versions and a launch
  // option. A code that puts in a fact it shouldn't tell is caught here, though no row of the
  // table gives it that fact.
  IssueContext full = quakeOnSteam();
  full.minimumMacOS = "27.1";
  full.currentMacOS = "26.2";
  full.freeBytes = 1'000'000'000;
  full.neededBytes = 5'000'000'000;
  full.detail = "-vulkan";
  // Asks each code with nothing known and with the full context as well, so both ends are covered
  // even where the table has only one form.
  for (IssueCode code : issue_code::allCases()) {
    asked.emplace_back(code, IssueContext{});
    asked.emplace_back(code, full);
  }
  for (const auto& [code, context] : asked) {
    // A code that isn't raised here is skipped, as its wording never comes from a problem of this
    // system.
    if (!IssueTexts::raisedHere(code)) continue;
    const IssueCopy copy = IssueTexts::copy(code, context);
    for (const std::string& text :
         {copy.title, copy.message, copy.recoveryTitle.value_or(std::string())}) {
      // Both helpers give back what they found, or nullopt. Comparing with nullopt, instead of
      // asking for true or false, lets a failure show the finding next to the text.
      EXPECT_EQ(otherDesktopWord(text), std::nullopt) << rawValue(code) << ": " << text;
      EXPECT_EQ(otherSystemFact(text), std::nullopt) << rawValue(code) << ": " << text;
    }
  }
  // The one problem of another system's own facts is the one this system never raises.
  for (IssueCode code : issue_code::allCases())
    EXPECT_EQ(IssueTexts::raisedHere(code), code != C::macOSTooOld) << rawValue(code);
}

TEST(IssueTextsTest, TheSystemsWordsAreTheOnesShown) {
  // The texts are written in this desktop's words, not reworded when shown.
  EXPECT_EQ(IssueTexts::copy(C::lowDiskInstall, IssueContext{}).title,
            "Your computer is almost full");
  // The fix keeps its name in the code, while the button must have this desktop's word. The title
  // needs no store, so none is given.
  EXPECT_EQ(IssueTexts::fixTitle(F::showInFinder, std::nullopt), "Show in the file manager");
}

TEST(IssueTextsTest, OutsideTextKeepsTheSentenceAsItIs) {
  // Titles and names full of the placeholder and of another desktop's words go in as they
  // are, and nothing after them is taken for one of them.
  IssueContext context = ownQuake();
  // The title holds the placeholder twice, so it would break a text that is filled in by searching
  // the finished sentence again: the drive's name could then land inside the title. The names of
  // another desktop must come through unchanged as well.
  context.game = "%@ Mac Finder %@";
  context.drive = "%@";
  const IssueCopy drive = IssueTexts::copy(C::driveMissing, context);
  EXPECT_EQ(drive.title, "A disconnected drive holds %@ Mac Finder %@");
  EXPECT_EQ(drive.message, app + " can’t reach “%@” at the moment. You can play again as soon "
                                 "as it’s back.");
  // The detail ends with the placeholder and no full stop, so the stop is still added after it:
  // "-vulkan %@" becomes "-vulkan %@. " before the app's sentence.
  context.detail = "-vulkan %@";
  context.store = Store::steam;
  EXPECT_EQ(IssueTexts::copy(C::stepTimedOut, context).message,
            "-vulkan %@. " + app + " stopped it so nothing is left half-done.");
}

// Asks for each fix twice, with nothing to act on and with both a store and a game, and lets the
// second answer tell what the fix needs. A fix that is added later is covered without a list to
// keep up.
TEST(IssueTextsTest, FixesBecomeRecoveriesOnlyWithWhatTheyActOn) {
  for (IssueFix fix : allCases<IssueFix>()) {
    const Recovery bare = IssueTexts::fixRecovery(fix, std::nullopt, std::nullopt);
    const Recovery full = IssueTexts::fixRecovery(fix, Store::gog, "user:x");
    // A store in the full recovery means that the fix acts on one. It must then be the store that
    // was given, and without it the fix must turn into no recovery, not into one with an empty
    // target. Fixes that need no store pass by this check.
    if (full.store) {
      EXPECT_EQ(full.store, Store::gog) << rawValue(fix);
      EXPECT_EQ(bare.kind, K::none) << rawValue(fix) << " without its store";
    }
    if (full.gameID) {
      EXPECT_EQ(full.gameID, "user:x") << rawValue(fix);
      EXPECT_EQ(bare.kind, K::none) << rawValue(fix) << " without its game";
    }
    // The button says what the recovery does, whatever the fix is called.
    if (full.kind != K::none)
      EXPECT_EQ(IssueTexts::recoveryTitle(full), IssueTexts::fixTitle(fix, Store::gog))
          << rawValue(fix);
    else
      EXPECT_EQ(IssueTexts::recoveryTitle(full), std::nullopt) << rawValue(fix);
  }
  EXPECT_EQ(IssueTexts::fixTitle(F::setUpStore, std::nullopt), "Set Up the Store");
  // Raw names are matched exactly, capitals included: "quitAll" is found and "QuitAll" gives
  // nullopt.
  EXPECT_EQ(enumFromRaw<IssueFix>("quitAll"), F::quitAll);
  EXPECT_EQ(enumFromRaw<IssueFix>("QuitAll"), std::nullopt);
}

TEST(IssueTextsTest, AComponentsButtonIsNamedFromTheComponentCatalogue) {
  // Takes whichever component comes first, so the test holds when the catalogue's entries change.
  // The list must have at least one entry, because front() on an empty one is undefined.
  const WindowsComponent& first = WindowsComponents::all().front();
  EXPECT_EQ(IssueTexts::recoveryTitle(
                Recovery::installComponentFor("user:x", std::string(rawValue(first.id)))),
            "Install " + first.shortName);
  // An id that the catalogue doesn't know gives no title, so a raw id such as "vc1999" can't end
  // up on a button.
  EXPECT_EQ(IssueTexts::recoveryTitle(Recovery::installComponentFor("user:x", "vc1999")),
            std::nullopt);
}

// An id is the code, then "@", then the scope: the app, the engine, one store or one game. The
// cases leave the scope out, so that it has to be worked out from the code and the context.
TEST(IssueTextsTest, DefaultScopesAndIssueIds) {
  struct Case {
    IssueCode code;
    IssueContext context;
    std::string id;
  };
  IssueContext steamOnly;
  steamOnly.store = Store::steam;
  // The same context leads to different scopes, because the code decides first: for the Steam game
  // an x86-64 problem belongs to the app, engine damage to the engine and a failed download to the
  // store. Where the scope depends on a subject the context lacks, it falls back: downloadFailed
  // goes to the app, while battlenetUpdateLoop goes to store:battlenet.
  const Case cases[] = {
      {C::rosettaMissing, quakeOnSteam(), "rosettaMissing@app"},
      {C::engineDamaged, quakeOnSteam(), "engineDamaged@engine"},
      {C::programMissing, ownQuake(), "programMissing@game:user:quake"},
      {C::gameDidntStart, steamOnly, "gameDidntStart@store:steam"},
      {C::unexpected, IssueContext{}, "unexpected@app"},
      {C::downloadFailed, quakeOnSteam(), "downloadFailed@store:steam"},
      {C::downloadFailed, IssueContext{}, "downloadFailed@app"},
      {C::steamInstallIncomplete, IssueContext{}, "steamInstallIncomplete@store:steam"},
      {C::battlenetUpdateLoop, IssueContext{}, "battlenetUpdateLoop@store:battlenet"},
      {C::battlenetInstallTimeout, steamOnly, "battlenetInstallTimeout@store:steam"},
  };
  const IssueTexts catalog;
  for (const Case& c : cases) {
    // nullopt asks for the default scope, which must be the same one that IssueTexts::scope()
    // gives when it is called directly.
    const Issue issue = catalog.issue(c.code, std::nullopt, c.context);
    EXPECT_EQ(issue.id, c.id);
    EXPECT_EQ(issue.scope, IssueTexts::scope(c.code, c.context)) << c.id;
    // The same problem again for the same subject replaces the first.
    EXPECT_EQ(catalog.issue(c.code, std::nullopt, c.context).id, issue.id);
  }
  // Only the game's id differs here; the title stays the same. The ids must still differ, or the
  // problem of one game would take the place of the other's.
  IssueContext other = ownQuake();
  other.gameID = "user:doom";
  EXPECT_NE(catalog.issue(C::programMissing, std::nullopt, ownQuake()).id,
            catalog.issue(C::programMissing, std::nullopt, other).id);
  // A scope that is given wins over the default: the id ends in "@app", where the same context
  // gave "@game:user:quake" above. It changes nothing in the wording, which is compared with
  // copy() below.
  const Issue given = catalog.issue(C::programMissing, ActivityItem::Scope::app(), ownQuake());
  EXPECT_EQ(given.id, "programMissing@app");
  const IssueCopy copy = IssueTexts::copy(C::programMissing, ownQuake());
  EXPECT_EQ(given.title, copy.title);
  EXPECT_EQ(given.message, copy.message);
  EXPECT_EQ(given.recovery, copy.recovery);
}


// The running model words its launch failures with the catalogue, and the card's button
// does what it says.
class IssueTextsLiveTest : public PlayTest {
 protected:
  // The order matters. The catalogue is put in the ports before makePlayModel(), and the targets
  // are handed over once there is a model. The title is set before GameLibrary takes its copy of
  // the game, or the library would hold the game without it.
  void SetUp() override {
    setup.ports.issues = std::make_shared<IssueTexts>();
    makePlayModel();
    model->actionTargets = targets;
    model->engineReady.set(true);
    game.title = "Quake";
    model->library.set(GameLibrary({game}));
  }
  // Lets go of the model while this class's members are still there. The starters set in the tests
  // use "started" through this, and members of a derived class are destroyed before those of its
  // base.
  void TearDown() override { model.reset(); }

  // Gives the first card with this code, or null when there is none. The pointer leads into the
  // model's own list, so it holds only until that list changes: after fixIssue() the tests look
  // again and don't use the old pointer.
  const Issue* shownIssue(IssueCode code) const {
    for (const Issue& issue : model->tasks->issues)
      if (issue.code == code) return &issue;
    return nullptr;
  }
  int starts() const { return started.load(); }

  Game game = directGame("user:quake");
  std::shared_ptr<RecordingTargets> targets = std::make_shared<RecordingTargets>();
  // Atomic, so that a starter may count on one thread while the test reads the number on another.
  std::atomic<int> started{0};
};

// Follows one error from the starter to the card and back to an action: the error's code picks the
// sentences, and the card's recovery picks which target is called.
TEST_F(IssueTextsLiveTest, AFailedLaunchShowsTheCataloguesSentencesAndItsFixActs) {
  // Takes whatever arguments the starter is called with, since the test only needs it to fail. It
  // counts before it throws, as the next line would never be reached afterwards.
  model->starters.direct = [this](auto&&...) {
    ++started;
    // The error has a text and a code. The card is expected to show the catalogue's sentence for
    // engineDamaged, and the text given here appears in none of the checks on it.
    throw OmbrelError("The bottle couldn’t be prepared.", IssueCode::engineDamaged);
  };
  model->start(game);
  ASSERT_TRUE(settleLaunch(game.id.rawValue));
  const Issue* issue = shownIssue(IssueCode::engineDamaged);
  ASSERT_NE(issue, nullptr);
  // The launch belonged to a game, but the id ends in "@engine": damage to the engine is one
  // problem, however many games run into it.
  EXPECT_EQ(issue->id, "engineDamaged@engine");
  EXPECT_EQ(issue->title, "The engine needs a repair");
  EXPECT_EQ(issue->message, "Some engine files are damaged. " + app +
                                " can unpack a fresh copy. Your games, settings and sign-ins "
                                "stay.");
  EXPECT_EQ(IssueTexts::recoveryTitle(issue->recovery), "Repair Engine");

  // The button's work goes to the recorder and not to a real repair. Exactly one call is expected,
  // and the card must be gone afterwards.
  model->fixIssue(issue->id);
  EXPECT_EQ(targets->calls, std::vector<std::string>{"repairEngine"});
  EXPECT_EQ(shownIssue(IssueCode::engineDamaged), nullptr);
}

// The starter returns without an error but no game ever shows, so it's the wait that ends the
// launch. The game has no store, which is why the card has the launcher sentence and Try Again.
TEST_F(IssueTextsLiveTest, AGameThatNeverShowedIsNamedAndTryAgainStartsItOnceMore) {
  model->starters.direct = [this](auto&&...) { ++started; };
  const std::string id = game.id.rawValue;
  model->start(game);
  // Waits until the launch is marked as sent before any time is added. Adding it earlier would put
  // the 90 seconds in front of the wait that they're meant to use up.
  ASSERT_TRUE(drainUntil([&] { return model->launches->at(id).requestSent; }));
  // Adds the time to the fixture instead of sleeping, so the test reaches the end of the wait at
  // once.
  suspending += std::chrono::seconds(90);
  ASSERT_TRUE(settleLaunch(id));
  const Issue* issue = shownIssue(IssueCode::gameDidntStart);
  ASSERT_NE(issue, nullptr);
  EXPECT_EQ(issue->id, "gameDidntStart@game:user:quake");
  EXPECT_EQ(issue->title, "Quake hasn’t started");
  EXPECT_EQ(issue->message,
            "Some games open a launcher window first. Check behind this window, then press Play.");
  EXPECT_EQ(issue->recovery, Recovery::of(Recovery::Kind::tryAgain));
  EXPECT_EQ(IssueTexts::recoveryTitle(issue->recovery), "Try Again");
  // Exactly one start up to here, so that the second one counted below can only come from the
  // button.
  ASSERT_EQ(starts(), 1);

  model->fixIssue(issue->id);
  // The new start needn't happen inside fixIssue(), so the queue is drained until the count
  // reaches two.
  EXPECT_TRUE(drainUntil([&] { return starts() == 2; })) << "Try Again starts the game again";
  EXPECT_EQ(shownIssue(IssueCode::gameDidntStart), nullptr);
}

}  // namespace
}  // namespace ombrel::testing
