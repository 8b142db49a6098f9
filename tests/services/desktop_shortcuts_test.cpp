/*
 * Exercises the desktop shortcut store against scratch folders, writing entries for games and
 * reading the files back from disk as plain text. The small readers at the top take an entry apart
 * without the store's help: one finds a raw key, one undoes the quoting of the Exec value, one
 * runs the system's validator. The expected command is compared with the link built by
 * GameLinkText, so the entry and the link format have to agree. Each fixture test gets its own
 * folders and a fake trash, which records what the store removes and can be told to refuse an
 * item.
 */
#include "services/desktop_shortcuts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <system_error>

#include "model/ports/game_shortcuts.h"
#include "platform/trash.h"
#include "services/game_link_text.h"
#include "support/process_end.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

// Keys are 64 lowercase characters here; the same length in capitals is refused further down. The
// second key differs only so that a change of key can be noticed.
const std::string key(64, 'a');
const std::string otherKey(64, 'b');

// Reads in binary so bytes compare exactly. A file that can't be opened gives an empty string
// rather than an exception, so a missing file shows up as a failed comparison.
std::string fileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The value of one key of an entry's main group as written, one line each.
std::optional<std::string> rawValue(const std::filesystem::path& entry, const std::string& name) {
  std::ifstream in(entry);
  std::optional<std::string> found;
  for (std::string line; std::getline(in, line);)
    if (line.rfind(name + "=", 0) == 0) {
      // A repeated key gives a text no test expects, so a value that broke out into a second line
      // of the same key fails the comparison instead of hiding behind the first match.
      if (found) return "(given twice)";
      found = line.substr(name.size() + 1);
    }
  return found;
}

// What the desktop runs for an Exec value made of one double-quoted argument after the
// program: the quotes taken off, "%%" read as "%".
std::optional<std::string> openedLink(const std::string& exec) {
  const std::string head = "xdg-open \"";
  if (exec.rfind(head, 0) != 0 || exec.back() != '"') return std::nullopt;
  // The closing quote is dropped along with the head. For xdg-open "ab", 13 characters with a head
  // of 10, this takes 13 - 10 - 1 = 2 characters: ab.
  const std::string quoted = exec.substr(head.size(), exec.size() - head.size() - 1);
  std::string link;
  for (std::size_t i = 0; i < quoted.size(); ++i) {
    // These four characters are special inside a quoted Exec argument. The reader takes no escapes
    // at all, so a link passes only if its own percent escapes already removed them.
    if (quoted[i] == '"' || quoted[i] == '\\' || quoted[i] == '$' || quoted[i] == '`')
      return std::nullopt;
    if (quoted[i] == '%') {
      // A single % would start a field code such as %u, so only a doubled one is accepted. %%3A
      // becomes %3A: the first % is kept and the index steps over the second.
      if (i + 1 == quoted.size() || quoted[i + 1] != '%') return std::nullopt;
      ++i;
    }
    link.push_back(quoted[i]);
  }
  return link;
}

// An empty result means the entry passed. Being unable to start the validator counts as a
// complaint, so a machine without it fails the tests rather than skipping the check unnoticed.
std::optional<std::string> validatorComplaint(const std::filesystem::path& entry) {
  testing::RunOutcome ran;
  try {
    ran = testing::runAndRead(
        {.executable = "/usr/bin/desktop-file-validate", .arguments = {entry.string()}});
  } catch (const std::system_error&) {
    return "desktop-file-validate could not be run";
  }
  const std::string output = ran.output + ran.errors;
  // Output counts even when the exit status is 0, so a mere warning fails too.
  if (ran.status != ExitStatus::exited(0) || !output.empty())
    return output.empty() ? "exit status" : output;
  return std::nullopt;
}

// The members are initialised in this order: the trash and the store both take paths from scratch,
// so it has to come first.
struct ShortcutsFixture : ::testing::Test {
  testing::TempDir scratch;
  std::shared_ptr<FakeTrash> trash = std::make_shared<FakeTrash>(scratch / "trash");
  DesktopShortcuts store{scratch / "applications", scratch / "icons",
                         [trash = trash](const std::filesystem::path& item) {
                           // The lambda holds its own shared pointer to the same trash the test
                           // sees, so tests can inspect it or make it refuse after the store is
                           // built.
                           trash->moveToTrashByPath(item);
                         }};

  void writeFile(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next read. An existing file is replaced, not appended to.
    std::ofstream(file, std::ios::binary) << text;
  }
};

std::string repeated(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(DesktopShortcutsNamesTest, TitlesBecomeNamesAndIDsBecomeEntryNames) {
  struct Case {
    std::string title, name;
  };
  // Blank titles fall back to a fixed name, and line breaks, U+2028 included, become spaces. In
  // the case of 79 x's, a space and a y, the cut at 80 leaves a trailing space, which is trimmed
  // as well, giving 79.
  const Case cases[] = {
      {"   \n \n  ", "Game"},
      {"...", "..."},
      {"Moth Harbor: Act 2/3", "Moth Harbor: Act 2/3"},
      {"Line\nbreak\u2028there", "Line break there"},
      {std::string(120, 'x'), std::string(80, 'x')},
      // At the limit a name stays whole, one over it is cut.
      {std::string(80, 'x'), std::string(80, 'x')},
      {std::string(81, 'x'), std::string(80, 'x')},
      {std::string(79, 'x') + " y", std::string(79, 'x')},
      // The name's limit counts code points, a title's cut what the reader sees as one
      // character: an accent written as a mark of its own counts here.
      {repeated("e\xCC\x81", 40), repeated("e\xCC\x81", 40)},
      {repeated("e\xCC\x81", 40) + "x", repeated("e\xCC\x81", 40)},
  };
  for (const Case& c : cases) EXPECT_EQ(DesktopShortcuts::appName(c.title), c.name) << c.title;
  EXPECT_EQ(DesktopShortcuts::entryStem("steam:570"), "ombrel-game-steam-570");
  // Letters are lowered and each other code point becomes one dash: the two-byte é, the slash, two
  // dots and slash give five. With no slash left, an id can't lead out of the folder.
  EXPECT_EQ(DesktopShortcuts::entryStem("User:Caf\xC3\xA9/../x"), "ombrel-game-user-caf-----x");
  EXPECT_EQ(DesktopShortcuts::artText(GameItem::Art::steam(570)), "steam:570");
  EXPECT_EQ(DesktopShortcuts::artText(GameItem::Art::file("/p/c.png")), "file:/p/c.png");
  EXPECT_EQ(DesktopShortcuts::artText(GameItem::Art::label()), "label");
}

TEST_F(ShortcutsFixture, AWrittenShortcutIsAValidEntryWhoseCommandOpensTheGamesLink) {
  const std::filesystem::path entry =
      store.write("steam:570", "Moth Harbor", "steam:570", std::string("png bytes"), key);
  EXPECT_EQ(entry, scratch / "applications" / "ombrel-game-steam-570.desktop");
  EXPECT_EQ(validatorComplaint(entry), std::nullopt);
  const std::optional<std::string> exec = rawValue(entry, "Exec");
  ASSERT_TRUE(exec);
  // The colon is escaped twice: %3A for the link, then %%3A because Exec reads % as the start of a
  // field code.
  EXPECT_EQ(*exec, "xdg-open \"ombrel://play?game=steam%%3A570&k=" + key + "\"");
  EXPECT_EQ(openedLink(*exec), GameLinkText::urlString("steam:570", key));
  EXPECT_EQ(rawValue(entry, "Icon"), (scratch / "icons" / "ombrel-game-steam-570.png").string());
  EXPECT_EQ(fileBytes(scratch / "icons" / "ombrel-game-steam-570.png"), "png bytes");
  struct stat info {};
  ASSERT_EQ(::stat(entry.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u) << "the entry holds the install's key";
  EXPECT_EQ(store.list(), (std::vector<DesktopShortcuts::Shortcut>{
                              {"steam:570", "Moth Harbor", "steam:570", entry}}));
}

// Titles go only into Name, escaped; the command is made of the id's escapes and the key.
TEST_F(ShortcutsFixture, NoTitleOrIDCanChangeTheCommand) {
  const std::string titles[] = {
      "Quote\" ; rm -rf ~ ; \"", "100% %u %f %%", "Two\nlines\r\nthree", "$(touch /tmp/x)`id`",
      "Back\\slash \\n", " leading space", "'single' quotes;&|<>", "Ünïcödé ゲーム",
  };
  for (const std::string& title : titles) {
    // The id stays the same, so each title rewrites one entry and the Exec line must come out
    // identical every time.
    const std::filesystem::path entry = store.write("game:1", title, "label", std::nullopt, key);
    EXPECT_EQ(validatorComplaint(entry), std::nullopt) << title;
    EXPECT_EQ(rawValue(entry, "Exec"),
              "xdg-open \"ombrel://play?game=game%%3A1&k=" + key + "\"")
        << title;
    // Reading the name back has to undo the escaping, leaving just what appName made of the title.
    EXPECT_EQ(store.shortcut(entry)->name, DesktopShortcuts::appName(title));
    EXPECT_EQ(rawValue(entry, "Icon"), std::nullopt);
  }
  // An id with shell syntax but no blank is escaped byte by byte; one with a blank is refused.
  const std::filesystem::path odd = store.write("a\"$(id)`;%", "Odd", "label", std::nullopt, key);
  EXPECT_EQ(validatorComplaint(odd), std::nullopt);
  EXPECT_EQ(openedLink(*rawValue(odd, "Exec")), GameLinkText::urlString("a\"$(id)`;%", key));
  EXPECT_EQ(store.shortcut(odd)->gameID, "a\"$(id)`;%");
  for (const std::string& id : {std::string("x\" ; rm -rf ~ ; \""), std::string("a\nb"),
                                std::string()}) {
    try {
      // Reaching the next line means the id was accepted. A refusal must be a Failure with this
      // sentence; another exception type would escape the catch and fail the test.
      store.write(id, "T", "label", std::nullopt, key);
      ADD_FAILURE() << "written for " << id;
    } catch (const GameShortcuts::Failure& failure) {
      EXPECT_EQ(failure.description(), "A shortcut can't be made for this game.");
    }
  }
  EXPECT_THROW(store.write("ok", "T", "label", std::nullopt, std::string(64, 'A')),
               GameShortcuts::Failure);
}

// A cover picture's path comes from the player's files: a line break in it stays inside the
// value, never a line of its own such as a second Exec.
TEST_F(ShortcutsFixture, ALineBreakInTheCoverPathStaysInItsValue) {
  const std::string art = "file:/pictures/cover\nExec=sh -c evil\r\nIcon=/x.png";
  const std::filesystem::path entry = store.write("game:1", "Cover", art, std::nullopt, key);
  EXPECT_EQ(validatorComplaint(entry), std::nullopt);
  EXPECT_EQ(rawValue(entry, "Exec"), "xdg-open \"ombrel://play?game=game%%3A1&k=" + key + "\"");
  // No picture was passed, so an Icon value here could only come from the text after the line
  // break in the path.
  EXPECT_EQ(rawValue(entry, "Icon"), std::nullopt);
  EXPECT_EQ(store.shortcut(entry)->art, art);
}

TEST_F(ShortcutsFixture, RewritingKeepsThePlaceAndOtherGamesGetFreeNames) {
  const auto first = store.write("steam:570", "Old", "label", std::string("old"), key);
  // Passing no picture on a rewrite also removes the icon file left by the first write.
  const auto again = store.write("steam:570", "New title", "steam:570", std::nullopt, key);
  EXPECT_EQ(again, first);
  EXPECT_EQ(store.list().size(), 1u);
  EXPECT_EQ(store.shortcutFor("steam:570")->name, "New title");
  EXPECT_FALSE(std::filesystem::exists(scratch / "icons" / "ombrel-game-steam-570.png"))
      << "an icon no longer named stays behind";
  // Another game whose id maps to the same name, and a foreign file in a name's place.
  const auto twin = store.write("steam-570", "Twin", "label", std::nullopt, key);
  // Both steam:570 and steam-570 map to the same stem, so the id stored inside the entry, not the
  // file name, decides whose it is. The second game gets the suffix -2.
  EXPECT_EQ(twin.filename(), "ombrel-game-steam-570-2.desktop");
  writeFile(scratch / "applications" / "ombrel-game-x.desktop", "[Desktop Entry]\nName=Theirs\n");
  EXPECT_EQ(store.write("x", "X", "label", std::nullopt, key).filename(),
            "ombrel-game-x-2.desktop");
  EXPECT_EQ(fileBytes(scratch / "applications" / "ombrel-game-x.desktop"),
            "[Desktop Entry]\nName=Theirs\n");
}

TEST_F(ShortcutsFixture, OnlyThisAppsEntriesAreListed) {
  store.write("b", "B", "label", std::nullopt, key);
  store.write("a", "A", "label", std::nullopt, key);
  const auto folder = scratch / "applications";
  // Each file misses one condition: the name prefix, a leading dot, no id, a blank in the id, the
  // id under another group, and an id of 257 characters. The symlink would list game a twice.
  writeFile(folder / "firefox.desktop", "[Desktop Entry]\nX-Ombrel-GameID=c\n");
  writeFile(folder / ".ombrel-game-d.desktop", "[Desktop Entry]\nX-Ombrel-GameID=d\n");
  writeFile(folder / "ombrel-game-e.desktop", "[Desktop Entry]\nName=E\n");
  writeFile(folder / "ombrel-game-f.desktop", "[Desktop Entry]\nX-Ombrel-GameID=f g\n");
  writeFile(folder / "ombrel-game-g.desktop", "[Other]\nX-Ombrel-GameID=g\n");
  writeFile(folder / "ombrel-game-h.desktop",
            "[Desktop Entry]\nX-Ombrel-GameID=" + std::string(257, 'h') + "\n");
  std::filesystem::create_symlink(folder / "ombrel-game-a.desktop", folder / "ombrel-game-i.desktop");
  std::vector<std::string> ids;
  for (const auto& held : store.list()) ids.push_back(held.gameID);
  // Sorted order is expected, though b was written first.
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(store.removeAll(), 2u);
  EXPECT_TRUE(std::filesystem::exists(folder / "firefox.desktop"));
  EXPECT_TRUE(std::filesystem::exists(folder / "ombrel-game-e.desktop"));
  EXPECT_EQ(trash->trashed(), (std::vector<std::filesystem::path>{
                                  folder / "ombrel-game-a.desktop", folder / "ombrel-game-b.desktop"}));
}

TEST_F(ShortcutsFixture, AnEntryIsCurrentOnlyWhileItsCommandIsTheOneWrittenNow) {
  const auto entry = store.write("steam:570", "M", "label", std::nullopt, key);
  const auto held = *store.shortcut(entry);
  EXPECT_TRUE(store.isCurrent(held, key));
  EXPECT_FALSE(store.isCurrent(held, otherKey));
  std::string text = fileBytes(entry);
  // Both commands are 8 characters long, so only the program changes. The held shortcut is the
  // same value as before, which shows that isCurrent reads the file again.
  text.replace(text.find("xdg-open"), 8, "gio open");
  writeFile(entry, text);
  EXPECT_FALSE(store.isCurrent(held, key));
  std::filesystem::remove(entry);
  // A deleted entry is simply not current; it is no error.
  EXPECT_FALSE(store.isCurrent(held, key));
}

TEST_F(ShortcutsFixture, RemovingTrashesTheGamesEntriesWithTheirIconsAndStopsAtARefusal) {
  const auto a = store.write("a", "A", "label", std::string("icon"), key);
  const auto b = store.write("b", "B", "label", std::nullopt, key);
  store.remove("a");
  // The entry goes to the trash before its icon, and the comparison is exact, so order matters.
  EXPECT_EQ(trash->trashed(), (std::vector<std::filesystem::path>{a, store.iconFor(a)}));
  // Removing a game without a shortcut is quietly accepted.
  store.remove("nothing");
  trash->failFor(b);
  // The trash's refusal reaches the caller, and the entry stays in place rather than being deleted
  // some other way.
  EXPECT_THROW(store.remove("b"), std::filesystem::filesystem_error);
  EXPECT_TRUE(std::filesystem::exists(b));
  EXPECT_THROW(store.removeAll(), std::filesystem::filesystem_error);
}

TEST(DesktopShortcutsLiveTest, OnlyANormalRunHasAStore) {
  struct Case {
    std::optional<std::string> dataRoot, scene;
    bool live;
  };
  // Either variable with a value rules the store out, while an empty one counts as unset, as the
  // third case shows.
  const Case cases[] = {
      {"/tmp/x", std::nullopt, false}, {std::nullopt, "library", false},
      {"", "", true},                  {std::nullopt, std::nullopt, true},
  };
  for (const Case& c : cases) {
    // Both settings last for one pass of the loop, so they must be made before live() is asked and
    // can't leak into the next case.
    testing::ScopedEnv root("OMBREL_DATA_ROOT", c.dataRoot);
    testing::ScopedEnv scene("OMBREL_SCENE", c.scene);
    EXPECT_EQ(DesktopShortcuts::live().has_value(), c.live);
  }
}

}  // namespace
}  // namespace ombrel
