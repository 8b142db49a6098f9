// The plan of removing the app: exactly which of the app's files and folders would go to the
// Trash, which stay because the player keeps them, and which stay because removing them would
// not be safe; the texts the removal shows; and the carrying out of a plan behind a last
// guard. On Linux the app's things are its data root, its own files outside it (the
// preferences file) and the game shortcuts it wrote (desktop entries and their icons); the
// shared applications folder itself is never removed. Only the file system is read; nothing
// here keeps state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/enum_text.h"
#include "launch/processes.h"
#include "platform/file_handle.h"
#include "platform/trash.h"

namespace ombrel::OmbrelRemoval {

enum class Choice { keepGames, everything };
enum class Group { games, engines, caches, settings, shortcuts, app };
enum class PlanError { dataFolderIsLink, dataFolderNotOmbrels };
enum class Refusal { running, busy };
enum class EntryKind { missing, link, directory, file, other };

std::string title(Group group);
std::string message(PlanError error);
std::string message(Refusal refusal);

struct Part {
  std::filesystem::path url;
  Group group = Group::settings;
  bool operator==(const Part&) const = default;
};

// Where the app's things are.
struct Layout {
  std::filesystem::path dataRoot;
  std::filesystem::path home;
  // Folders no data root may be: the home's own data, config and cache folders.
  std::vector<std::filesystem::path> reserved;
  // The app's own files outside the data root, each with its group, in removal order.
  std::vector<Part> ownFiles;
  // The folder the game shortcuts are written to, and their icons'.
  std::optional<std::filesystem::path> shortcuts;
  std::optional<std::filesystem::path> shortcutIcons;
  // The data root the app uses when none is set: always the app's own folder.
  std::filesystem::path defaultDataRoot;

  // From the environment: the data root, HOME and the XDG folders.
  static Layout current();
  bool operator==(const Layout&) const = default;
};

struct Item {
  enum class Kind { data, appLibrary, shortcut, app };
  std::filesystem::path url;
  Kind kind = Kind::data;
  // What was at the url when the plan was made: only that goes, never what took its place.
  std::optional<EntryIdentity> identity{};
  // The plan the player was shown had nothing there: whatever is there now stays.
  bool absentWhenShown = false;
  bool operator==(const Item&) const = default;
};

struct Plan {
  Choice choice = Choice::keepGames;
  std::vector<Item> items;
  std::vector<Part> parts;
  std::vector<std::filesystem::path> kept;
  std::vector<std::filesystem::path> leftInPlace;

  std::vector<std::filesystem::path> itemURLs() const;
  std::vector<Group> groups() const;
  std::vector<std::filesystem::path> urls(Group group) const;
  bool operator==(const Plan&) const = default;
};

// The plan, or why there is none.
struct PlanResult {
  std::optional<Plan> plan;
  std::optional<PlanError> error;
};

EntryKind entryKind(const std::filesystem::path& path);
bool isPlainName(const std::string& name);
std::string plainPath(const std::filesystem::path& path);
// a is b or lies below b, compared case-sensitively (Linux names differ by case), then again
// with links resolved.
bool isWithin(const std::filesystem::path& a, const std::filesystem::path& b);
bool isAcceptableDataRoot(const std::filesystem::path& root, const Layout& layout);
Group group(const std::string& entryName);
const std::vector<std::string>& keptNames();

// A game shortcut the app wrote: a regular "ombrel-game-*.desktop" file straight in the
// shortcuts folder that carries the app's game id key; or its icon.
bool isShortcutApp(const std::filesystem::path& path, const Layout& layout);
bool isShortcutIcon(const std::filesystem::path& path, const Layout& layout);
// The shortcut entries and their icons, by name.
std::vector<std::filesystem::path> shortcutItems(const Layout& layout);

PlanResult plan(Choice choice, const Layout& layout,
                const std::vector<std::filesystem::path>& gameFolders);
std::optional<Refusal> refusal(const Processes::Snapshot& running, std::size_t launches,
                               bool busy);
bool mayRemove(const std::filesystem::path& url, const Layout& layout);
// Takes an entry of a held folder away (to the Trash) while it is the one checked; `shownAs`
// is only the place it is known by. Throws on failure.
using HeldRemove =
    std::function<void(const FileHandle& folder, const std::string& name,
                       const EntryIdentity& checked, const std::filesystem::path& shownAs)>;
// A plan made again once the player confirmed takes only what the player was shown: each item
// of `shown` at the same url takes the identity seen then; one the player wasn't shown stays,
// whatever is there now.
void takeShown(Plan& plan, const Plan& shown);
// What the player is told of an item that stayed beyond where it is, by item: something
// mounted on it or inside it, or that the plan shown had nothing there.
using StayedWhy = std::map<std::filesystem::path, std::string>;
// The sentence for an item the Trash refused for a mount.
std::string mountedText(const TrashRefusal& refusal, const std::filesystem::path& item);
// Carries the items out in plan order with `remove`, each through its held folder while it is
// what the plan found there, and answers what stayed, with why where `why` is given. Nothing
// already removed is put back; a failure never stops the run.
std::vector<std::filesystem::path> perform(const Plan& plan, const Layout& layout,
                                           const HeldRemove& remove, StayedWhy* why = nullptr);
// Bytes on disk; a link counts 0.
std::int64_t size(const std::filesystem::path& path);

}  // namespace ombrel::OmbrelRemoval

namespace ombrel {

template <>
struct EnumText<OmbrelRemoval::Choice> {
  static constexpr std::array cases{
      std::pair{OmbrelRemoval::Choice::keepGames, "keepGames"},
      std::pair{OmbrelRemoval::Choice::everything, "everything"},
  };
};

}  // namespace ombrel
