/*
 * Exercises the building of a small app around an engine's Wine loader, from names and property
 * lists to signing and placing. Synthetic Mach-O and ELF loaders are written into temporary engine
 * folders, read by Loader, and handed to writeBundle or make. In make the app is staged, signed,
 * verified and then moved to its final name, and the tests check the folder after each outcome.
 * The manifest, runtime.json, decides which apps belong to the engine, and clearWay relies on that
 * before it removes anything. Failures carry a flag that separates engine damage from other
 * trouble.
 */
#include "engine/game_mode_bundle.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <barrier>
#include <nlohmann/json.hpp>
#include <thread>

#include "engine/runtime_manifest.h"
#include "formats/elf.h"
#include "formats/macho.h"
#include "formats/text_decoding.h"
#include "platform/code_signature.h"
#include "support/byte_writer.h"
#include "support/elf_builder.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing::putName;
using testing::putU32;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// The identifier and the network text are here to be overridden or dropped by the app's own keys,
// while CFBundleVersion must come through as "8.0".
constexpr std::string_view embeddedPlist =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>CFBundleIdentifier</key><string>org.winehq.wine</string>
<key>CFBundleVersion</key><string>8.0</string>
<key>NSLocalNetworkUsageDescription</key><string>from the engine</string>
<key>NSHighResolutionCapable</key><true/>
</dict></plist>)";

// A synthetic Wine loader: a thin 64-bit Mach-O with an LC_UUID and a "__TEXT,__info_plist"
// section, each part optional so the loader checks can be tried one by one.
struct LoaderImage {
  std::uint32_t magic = MachOImage::magic64;
  std::int32_t cpuType = MachOImage::cpuTypeX86_64;
  bool withUUID = true;
  bool withPlist = true;
  // The UUID bytes count up from this value, 0x42 to 0x51 by default, so a shifted or partial read
  // of the UUID shows up as a mismatch.
  std::uint8_t uuidFill = 0x42;

  // Lays out header, load commands, plist and filler in file order. Turning off a part also
  // removes its command and its share of the sizes, so the image stays consistent and lacks just
  // that part.
  Bytes build() const {
    Bytes plist(embeddedPlist.begin(), embeddedPlist.end());
    // Needed before any command is written, because the section stores the plist's file offset.
    // With both parts this is 24 + 152 = 176, and after the 32-byte header the plist starts at
    // 208.
    std::uint32_t commandsSize = (withUUID ? 24 : 0) + (withPlist ? 72 + 80 : 0);
    Bytes commands;
    if (withUUID) {
      putU32(commands, MachOImage::uuidCommand);
      putU32(commands, 24);
      for (int i = 0; i < 16; ++i) commands.push_back(static_cast<std::uint8_t>(uuidFill + i));
    }
    if (withPlist) {
      putU32(commands, MachOImage::segmentCommand64);
      // The command's size covers the 72-byte segment command and the one 80-byte section header
      // that follows it. A reader steps to the next command by this number, so it must match the
      // bytes written below.
      putU32(commands, 72 + 80);
      putName(commands, "__TEXT");
      commands.resize(commands.size() + 40, 0);  // addresses, sizes, protections
      putU32(commands, 1);                       // one section
      putU32(commands, 0);
      putName(commands, "__info_plist");
      putName(commands, "__TEXT");
      commands.resize(commands.size() + 8, 0);  // address
      // The section's size is a 64-bit field, written as its low word and then a zero high word.
      putU32(commands, static_cast<std::uint32_t>(plist.size()));
      putU32(commands, 0);
      putU32(commands, 32 + commandsSize);  // the plist follows the commands
      // The remaining seven 32-bit fields of the section header, which bring it to its full 80
      // bytes.
      commands.resize(commands.size() + 28, 0);
    }
    Bytes out;
    putU32(out, magic);
    putU32(out, static_cast<std::uint32_t>(cpuType));
    putU32(out, 3);  // subtype
    putU32(out, 2);  // an executable
    // The command count has to agree with the parts written above, as commandsSize does: 2 with
    // both parts, 1 with either, 0 with none.
    putU32(out, (withUUID ? 1 : 0) + (withPlist ? 1 : 0));
    putU32(out, commandsSize);
    // Flags and the reserved word complete the 32 bytes that the plist offset counts on.
    putU32(out, 0);
    putU32(out, 0);
    out.insert(out.end(), commands.begin(), commands.end());
    if (withPlist) out.insert(out.end(), plist.begin(), plist.end());
    out.resize(out.size() + 64, 0xCC);  // code
    return out;
  }
};

// The view takes an explicit length, so zero bytes inside the image don't end the file early.
void writeBytes(const fs::path& file, const Bytes& bytes) {
  writeFile(file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Sets up the least an engine needs here: a loader at its fixed path and a runtime.json with a
// version and a file list. Returns the folder it was given, so a caller can create and name the
// engine in one statement.
fs::path makeEngine(const fs::path& engine, const LoaderImage& image = {},
                    const nlohmann::json& files = nlohmann::json::object()) {
  writeBytes(engine / GameModeBundle::loaderPath, image.build());
  writeFile(RuntimeManifest::file(engine),
            nlohmann::json{{"version", "1.0"}, {"files", files}}.dump());
  return engine;
}

// Gives nullopt both for text that doesn't parse and for a root that isn't a dictionary. The
// dictionary is returned as a copy because the parsed root ends with this function.
std::optional<PropertyList::Dictionary> readPlist(const fs::path& file) {
  std::string text = readFile(file);
  auto root = PropertyList::parse(TextDecoding::asBytes(text));
  if (!root) return std::nullopt;
  auto* dictionary = std::get_if<PropertyList::Dictionary>(&root->value);
  if (dictionary == nullptr) return std::nullopt;
  return *dictionary;
}

// Answers with a marker instead of throwing, so a failed comparison shows whether the key was
// absent or held another type.
std::string text(const PropertyList::Dictionary& plist, const std::string& key) {
  auto found = plist.find(key);
  if (found == plist.end()) return "<absent>";
  const auto* value = std::get_if<std::string>(&found->second.value);
  return value != nullptr ? *value : "<not text>";
}

// Looks at the entry itself and doesn't follow a link. The mask keeps the special bits too, so a
// comparison with 0755 also fails on a stray setuid or sticky bit.
fs::perms permissionsOf(const fs::path& path) {
  return fs::symlink_status(path).permissions() & fs::perms::mask;
}

TEST(GameModeBundleNames, ExecutableNames) {
  // The limit applies after the extension is gone: 200 bytes plus ".exe" is accepted, 201 plus
  // ".exe" is refused.
  const std::string name200(200, 'n');
  const std::string name201(201, 'n');
  // The extension goes in any letter case. A path separator, a zero byte, a leading dot or an
  // empty name gives no name at all, while an invalid UTF-8 byte is replaced by U+FFFD and the
  // name is kept. The case with the zero byte passes its length, since the literal alone would end
  // at "a".
  struct Case {
    std::string exe;
    std::optional<std::string> name;
  } cases[] = {
      {"Game.exe", "Game"},
      {"Game", "Game"},
      {"GAME.EXE", "GAME"},
      {"Game.Exe", "Game"},
      {".exe", std::nullopt},  // four bytes only: kept, and it begins with "."
      {"x.exe", "x"},
      {"", std::nullopt},
      {"a/b.exe", std::nullopt},
      {"a\\b.exe", std::nullopt},
      {std::string("a\0b", 3), std::nullopt},
      {".hidden.exe", std::nullopt},
      {name200 + ".exe", name200},
      {name201 + ".exe", std::nullopt},
      {"Spiel \xC3\xBC.exe", "Spiel \xC3\xBC"},
      {"bad \xFF.exe", "bad \xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GameModeBundle::executableName(c.exe), c.name) << c.exe;
  }
}

TEST(GameModeBundleNames, BundleIdentifiers) {
  // Each character other than a letter or digit turns into one hyphen, and runs aren't merged. In
  // "Jeu élite" the blank and the two-byte "é" give two hyphens, not three, so the accented letter
  // counts as one character. Unlike executableName, this drops the extension of a bare ".exe" and
  // leaves an empty suffix.
  struct Case {
    std::string exe;
    std::string suffix;
  } cases[] = {
      {"My Game 2.exe", "my-game-2"}, {"Jeu \xC3\xA9lite.exe", "jeu--lite"},
      {"GAME.EXE", "game"},           {"Game", "game"},
      {"a__b..c.exe", "a--b--c"},     {".exe", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GameModeBundle::identifierSuffix(c.exe), c.suffix) << c.exe;
    EXPECT_EQ(GameModeBundle::bundleIdentifier(c.exe), GameModeBundle::bundlePrefix + c.suffix);
  }
  // bundleIdentifier joins prefix and suffix with nothing between them, so the separating dot has
  // to be part of the prefix.
  EXPECT_TRUE(GameModeBundle::bundlePrefix.ends_with("."));
}

TEST(GameModeBundleNames, DisplayNames) {
  const std::string hundred(100, 'x');
  // "é" as e and a combining accent: two scalars, one character.
  std::string accented;
  for (int i = 0; i < 90; ++i) accented += "e\xCC\x81";
  // Blanks at both ends are trimmed, and control characters and the paragraph separator inside a
  // title become spaces. What remains is limited to 80 characters.
  struct Case {
    std::string title;
    std::string name;
  } cases[] = {
      {"  Half-Life 2  ", "Half-Life 2"},
      {" \n\t \r\n ", ""},
      {"Line\nbreak\x01here", "Line break here"},
      {"Para\xE2\x80\xA9graph", "Para graph"},
      {hundred, std::string(80, 'x')},
      {std::string(79, 'x') + " y", std::string(79, 'x')},  // cut after the blank, trimmed
  };
  for (const Case& c : cases) EXPECT_EQ(GameModeBundle::displayName(c.title), c.name) << c.title;

  std::string cut = GameModeBundle::displayName(accented);
  // The limit counts characters as a reader sees them. Of the 90 accented letters 80 stay, each
  // one byte of "e" plus two of accent, so 240 bytes; a limit on scalars would have kept 40
  // letters.
  EXPECT_EQ(cut.size(), 80u * 3u);
  // The second argument stands in when nothing is left of the title after cleaning, and is ignored
  // otherwise.
  EXPECT_EQ(GameModeBundle::displayName(" \n ", "Game.exe"), "Game.exe");
  EXPECT_EQ(GameModeBundle::displayName("Portal", "Game.exe"), "Portal");
}

TEST(GameModeBundleNames, GameModeFolderFollowsTheEnginesFeatures) {
  TempDir dir;
  // A missing manifest and one that doesn't parse both fall back to the plain folder. It takes the
  // listed feature to switch to the .noindex one.
  EXPECT_EQ(GameModeBundle::engineGameModeFolder(dir.path()), "lib/wine/game-mode");
  writeFile(RuntimeManifest::file(dir.path()), "not json");
  EXPECT_EQ(GameModeBundle::engineGameModeFolder(dir.path()), "lib/wine/game-mode");
  writeFile(RuntimeManifest::file(dir.path()),
            R"({"version":"1","files":{},"features":["game-mode-noindex"]})");
  EXPECT_EQ(GameModeBundle::engineGameModeFolder(dir.path()), "lib/wine/game-mode.noindex");
  EXPECT_TRUE(GameModeBundle::isGameModeFolder("lib/wine/game-mode"));
  EXPECT_TRUE(GameModeBundle::isGameModeFolder("lib/wine/game-mode.noindex"));
  // The folder is matched as exact text, so a trailing slash already makes it a different one.
  EXPECT_FALSE(GameModeBundle::isGameModeFolder("lib/wine/game-mode/"));
}

TEST(GameModeBundleInfoPlist, SetsTheAppsKeysOverTheEnginesAndDropsNetworkWhenOffline) {
  PropertyList::Dictionary base = {
      {"CFBundleVersion", {std::string("8.0")}},
      {"CFBundleIdentifier", {std::string("org.winehq.wine")}},
      {"NSLocalNetworkUsageDescription", {std::string("from the engine")}},
  };
  // The base stands for what the loader embeds. Keys the app sets replace the engine's, others
  // such as CFBundleVersion pass through, and the engine's network text must go when the app isn't
  // online.
  auto offline = GameModeBundle::infoPlist(base, "id.game.portal", "Portal", false);
  EXPECT_EQ(text(offline, "CFBundleVersion"), "8.0");
  EXPECT_EQ(text(offline, "CFBundleIdentifier"), "id.game.portal");
  EXPECT_EQ(text(offline, "CFBundleName"), "Portal");
  EXPECT_EQ(text(offline, "CFBundleExecutable"), "wine");
  EXPECT_EQ(text(offline, "LSApplicationCategoryType"), "public.app-category.action-games");
  EXPECT_EQ(text(offline, "LSMinimumSystemVersion"), "26.5");
  EXPECT_EQ(offline.at("LSSupportsGameMode"), PropertyList::Value{true});
  EXPECT_EQ(offline.at("GCSupportsGameMode"), PropertyList::Value{true});
  EXPECT_EQ(text(offline, "NSMicrophoneUsageDescription"),
            "Your microphone is shared with Portal so you can talk to other players.");
  EXPECT_FALSE(offline.contains("NSLocalNetworkUsageDescription"));

  auto online = GameModeBundle::infoPlist(base, "id.game.portal", "Portal", true);
  // Online, the key holds the app's own sentence with the title in it, and the engine's text from
  // the base doesn't survive.
  EXPECT_EQ(text(online, "NSLocalNetworkUsageDescription"),
            "The Windows networking that Portal uses needs to see the network your computer is on.");
}

TEST(GameModeBundleInfoPlist, XMLRoundTripsThroughThePropertyListReader) {
  // One entry for each kind of value the test expects to survive, with markup characters that need
  // escaping, a negative integer, and an empty dictionary beside a nested one. The comparison
  // below is on typed values, so an integer that came back as text would fail.
  PropertyList::Dictionary plist = {
      {"text", {std::string("a <b> & c")}},
      {"yes", {true}},
      {"no", {false}},
      {"count", {std::int64_t{-42}}},
      {"ratio", {1.5}},
      {"bytes", {PropertyList::Data{0, 1, 2, 250}}},
      {"list", {PropertyList::Array{{std::string("x")}, {std::int64_t{1}}}}},
      {"empty", {PropertyList::Dictionary{}}},
      {"nested", {PropertyList::Dictionary{{"k", {std::string("v")}}}}},
  };
  std::string xml = GameModeBundle::xmlPropertyList(plist);
  auto back = PropertyList::parse(TextDecoding::asBytes(xml));
  ASSERT_TRUE(back.has_value()) << xml;
  EXPECT_EQ(*back, PropertyList::Value{plist}) << xml;
}

TEST(GameModeBundleUUID, IsTheNameBasedVersion5UUID) {
  // The DNS namespace and "python.org", a published example of a version 5 UUID.
  UUID dns{{0x6b, 0xa7, 0xb8, 0x10, 0x9d, 0xad, 0x11, 0xd1, 0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4,
            0x30, 0xc8}};
  // The 5 that starts the third group is the version and the 9 that starts the fourth is the
  // variant. Both are set over the hash bits, so a plain truncated hash would not match.
  EXPECT_EQ(GameModeBundle::derivedUUID(dns, "python.org").lowercasedText(),
            "886313e1-3b8a-5372-9b90-0c9aee199e5d");
  EXPECT_NE(GameModeBundle::derivedUUID(dns, "a"), GameModeBundle::derivedUUID(dns, "b"));
}

TEST(GameModeBundleLoader, RefusesEveryBrokenLoaderAsEngineDamage) {
  struct Case {
    std::string name;
    // nullopt writes no loader file, which stands for an engine without one.
    std::optional<LoaderImage> image;
    std::string description;
  };
  // Each image departs from a good loader in one property, so the description that comes back can
  // be tied to a single check.
  LoaderImage bit32;
  bit32.magic = 0xFEEDFACE;
  LoaderImage arm;
  arm.cpuType = MachOImage::cpuTypeARM64;
  LoaderImage noUUID;
  noUUID.withUUID = false;
  LoaderImage noPlist;
  noPlist.withPlist = false;
  std::vector<Case> cases = {
      {"missing", std::nullopt, "The engine's Wine loader is missing."},
      {"32-bit", bit32, "The engine's Wine loader is not a 64-bit Mach-O file."},
      {"arm64", arm, "The engine's Wine loader is not an x86_64 program."},
      {"no uuid", noUUID, "The engine's Wine loader has no LC_UUID."},
      {"no plist", noPlist, "The engine's Wine loader has no embedded Info.plist."},
  };
  for (const Case& c : cases) {
    TempDir dir;
    if (c.image) writeBytes(dir / GameModeBundle::loaderPath, c.image->build());
    // Caught by hand because the text and the damage flag are both compared, which EXPECT_THROW
    // alone can't do.
    try {
      GameModeBundle::Loader loader(dir.path());
      ADD_FAILURE() << c.name << " was accepted";
    } catch (const GameModeBundle::Failure& failure) {
      EXPECT_EQ(failure.description(), c.description) << c.name;
      EXPECT_TRUE(failure.engineDamaged()) << c.name;
    }
  }

  TempDir elf;
  // Begins like a 64-bit ELF file but ends after seven bytes, before the header is complete. The
  // literal is split because "E" is a hexadecimal digit and would otherwise be read as part of the
  // \x7f escape.
  writeFile(elf / GameModeBundle::loaderPath,
            "\x7f"
            "ELF\x02\x01\x01");
  EXPECT_THROW(GameModeBundle::Loader{elf.path()}, GameModeBundle::Failure);
}

TEST(GameModeBundleLoader, TakesTheBuildIDOfALinuxLoaderAsItsIdentity) {
  TempDir dir;
  testing::ElfBuilder elf;
  writeBytes(dir / GameModeBundle::loaderPath, elf.build());
  GameModeBundle::Loader loader(dir.path());
  // The build ID has 20 bytes and a UUID has 16, so uuid holds the first 16 while identityLength
  // keeps the full 20. The last four bytes of the ID must stay untouched when the loader is
  // patched.
  const Bytes buildID = testing::ElfBuilder::buildID(20);
  EXPECT_TRUE(std::equal(loader.uuid.bytes.begin(), loader.uuid.bytes.end(), buildID.begin()));
  EXPECT_EQ(loader.identityLength, 20);
  // Linux loaders carry no Info.plist; the app's keys are all set by the app.
  EXPECT_TRUE(loader.embedded.empty());

  // The app's program is the loader with its build id's first 16 bytes replaced.
  const Bytes patched = loader.patched("id.game.portal");
  const Bytes original = loader.data.toVector();
  ASSERT_EQ(patched.size(), original.size());
  const UUID derived = GameModeBundle::derivedUUID(loader.uuid, "id.game.portal");
  for (std::size_t i = 0; i < patched.size(); ++i) {
    // Position relative to the build ID. The index is made signed first, so bytes before the ID
    // come out negative and are compared with the original.
    const auto at = static_cast<std::int64_t>(i) - loader.identityOffset;
    const std::uint8_t expected =
        at >= 0 && at < 16 ? derived.bytes[static_cast<std::size_t>(at)] : original[i];
    ASSERT_EQ(patched[i], expected) << i;
  }

  // A short build id is as much of the identity as there is.
  testing::ElfBuilder shortID;
  // Type 3 under the name "GNU" is the build ID note.
  shortID.notes = {{"GNU", 3, testing::ElfBuilder::buildID(8)}};
  TempDir other;
  writeBytes(other / GameModeBundle::loaderPath, shortID.build());
  GameModeBundle::Loader short8(other.path());
  EXPECT_EQ(short8.identityLength, 8);
  // Index 7 is the last byte taken from the 8-byte ID and index 8 the first one filled with zero.
  EXPECT_EQ(short8.uuid.bytes[7], 0xA7);
  EXPECT_EQ(short8.uuid.bytes[8], 0);
  EXPECT_NO_THROW(short8.patched("id.game.portal"));
}

TEST(GameModeBundleLoader, RefusesOnlyReallyDamagedLinuxLoaders) {
  struct Case {
    std::string name;
    testing::ElfBuilder image;
    std::string description;
  };
  // Each builder changes one thing about a good file. A truncated file and a 32-bit one share a
  // description, while machine, file type and build ID each have their own.
  testing::ElfBuilder truncated;
  truncated.cut = 150;  // the header stays, its tables are gone
  testing::ElfBuilder bit32;
  bit32.fileClass = 1;
  testing::ElfBuilder arm;
  arm.machine = ElfImage::machineAArch64;
  testing::ElfBuilder object;
  object.type = 1;  // a relocatable object, no program
  testing::ElfBuilder noID;
  // The note is named "GNU" but has type 1, not 3, so finding a GNU note isn't enough to pass; its
  // type has to be checked.
  noID.notes = {{"GNU", 1, {0, 0, 0, 0}}};
  std::vector<Case> cases = {
      {"truncated", truncated, "The engine's Wine loader is not a 64-bit ELF file."},
      {"32-bit", bit32, "The engine's Wine loader is not a 64-bit ELF file."},
      {"arm64", arm, "The engine's Wine loader is not an x86_64 program."},
      {"object", object, "The engine's Wine loader is not a program."},
      {"no build id", noID, "The engine's Wine loader has no build ID."},
  };
  for (const Case& c : cases) {
    TempDir dir;
    writeBytes(dir / GameModeBundle::loaderPath, c.image.build());
    try {
      GameModeBundle::Loader loader(dir.path());
      ADD_FAILURE() << c.name << " was accepted";
    } catch (const GameModeBundle::Failure& failure) {
      EXPECT_EQ(failure.description(), c.description) << c.name;
      EXPECT_TRUE(failure.engineDamaged()) << c.name;
    }
  }
  // A position-independent program is a program too.
  testing::ElfBuilder pie;
  pie.type = ElfImage::typeShared;
  TempDir dir;
  writeBytes(dir / GameModeBundle::loaderPath, pie.build());
  EXPECT_NO_THROW(GameModeBundle::Loader{dir.path()});
}

TEST(GameModeBundleFailure, EngineDamageIsTheIssueItsCodeNames) {
  const GameModeBundle::Failure damaged("The loader is missing.", true);
  const GameModeBundle::Failure other("The folder is in the way.", false);
  // Engine damage is the one flag value that maps to an issue code. The other failure gives
  // nullopt, so a folder in the way isn't reported as a broken engine.
  EXPECT_EQ(issue_code::fromError(std::make_exception_ptr(damaged)), IssueCode::engineDamaged);
  EXPECT_EQ(issue_code::fromError(std::make_exception_ptr(other)), std::nullopt);
  EXPECT_STREQ(damaged.what(), "The loader is missing.");
}

TEST(GameModeBundleWrite, WritesTheUnsignedAppWithItsOwnUUID) {
  TempDir dir;
  fs::path engine = makeEngine(dir / "engine");
  GameModeBundle::Loader loader(engine);
  // The staging folder doesn't exist yet, so writeBundle has to create the parents of the app as
  // well.
  fs::path app = dir / "staging" / "Portal.app";
  GameModeBundle::writeBundle(app, loader, "id.game.portal", "Portal", false);

  EXPECT_EQ(permissionsOf(app), static_cast<fs::perms>(0755));
  EXPECT_EQ(permissionsOf(app / "Contents"), static_cast<fs::perms>(0755));
  EXPECT_EQ(permissionsOf(app / "Contents/MacOS"), static_cast<fs::perms>(0755));
  EXPECT_EQ(permissionsOf(app / "Contents/Info.plist"), static_cast<fs::perms>(0644));
  EXPECT_EQ(permissionsOf(app / "Contents/MacOS/wine"), static_cast<fs::perms>(0755));

  // Read back from disk, so this covers the whole path from the plist embedded in the loader
  // through infoPlist and the XML writer.
  auto plist = readPlist(app / "Contents/Info.plist");
  ASSERT_TRUE(plist.has_value());
  EXPECT_EQ(text(*plist, "CFBundleIdentifier"), "id.game.portal");
  EXPECT_EQ(text(*plist, "CFBundleVersion"), "8.0");
  EXPECT_FALSE(plist->contains("NSLocalNetworkUsageDescription"));

  // The executable is the loader with exactly the UUID's bytes changed.
  auto written = MachOImage::read(app / "Contents/MacOS/wine");
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(written->uuid(), GameModeBundle::derivedUUID(loader.uuid, "id.game.portal"));
  Bytes original = loader.data.toVector();
  Bytes copy = written->data.toVector();
  // Stops here on a length mismatch, because the loop below indexes both buffers by the size of
  // the copy.
  ASSERT_EQ(copy.size(), original.size());
  std::size_t changed = 0;
  for (std::size_t i = 0; i < copy.size(); ++i) changed += copy[i] != original[i] ? 1 : 0;
  EXPECT_GT(changed, 0u);
  // Fewer than 16 changes are allowed, since a derived byte can happen to equal the one it
  // replaces.
  EXPECT_LE(changed, 16u);
}

TEST(GameModeBundleEntitlements, NeedADictionaryWithAKey) {
  TempDir dir;
  writeFile(
      dir / "good.plist",
      R"(<plist version="1.0"><dict><key>com.apple.security.cs.allow-jit</key><true/></dict></plist>)");
  // An empty dictionary is refused like a wrong root type or unreadable text. A missing file and
  // no path at all answer false too and don't throw.
  writeFile(dir / "empty.plist", R"(<plist version="1.0"><dict/></plist>)");
  writeFile(dir / "array.plist", R"(<plist version="1.0"><array><true/></array></plist>)");
  writeFile(dir / "junk.plist", "not a property list");
  EXPECT_TRUE(GameModeBundle::entitlementsUsable(dir / "good.plist"));
  EXPECT_FALSE(GameModeBundle::entitlementsUsable(dir / "empty.plist"));
  EXPECT_FALSE(GameModeBundle::entitlementsUsable(dir / "array.plist"));
  EXPECT_FALSE(GameModeBundle::entitlementsUsable(dir / "junk.plist"));
  EXPECT_FALSE(GameModeBundle::entitlementsUsable(dir / "missing.plist"));
  EXPECT_FALSE(GameModeBundle::entitlementsUsable(std::nullopt));
}

TEST(GameModeBundleSigning, SignArgumentsTimestampOnlyRealIdentities) {
  // "-" asks codesign for an ad hoc signature, which takes no timestamp; a named identity adds
  // --timestamp right after itself. The app's path comes last, and the make tests depend on that
  // and on --sign being at index 3.
  EXPECT_EQ(
      GameModeBundle::signArguments("/a/X.app", "-", "/e.plist", "id.x"),
      (std::vector<std::string>{"--force", "--options", "runtime", "--sign", "-", "--entitlements",
                                "/e.plist", "--identifier", "id.x", "/a/X.app"}));
  EXPECT_EQ(GameModeBundle::signArguments("/a/X.app", "Developer ID", "/e.plist", "id.x"),
            (std::vector<std::string>{"--force", "--options", "runtime", "--sign", "Developer ID",
                                      "--timestamp", "--entitlements", "/e.plist", "--identifier",
                                      "id.x", "/a/X.app"}));
  EXPECT_EQ(GameModeBundle::verifyArguments("/a/X.app"),
            (std::vector<std::string>{"--verify", "--strict", "--deep", "/a/X.app"}));
}

// Signatures whose facts the test sets.
class ScriptedSignatures final : public CodeSignature {
 public:
  std::int32_t runTool(const std::vector<std::string>&) override { return 0; }
  // Gives the same facts for any path, so a test decides what make reads back from the signed app.
  // The exit codes for signing and verifying come from the run function handed to make.
  std::optional<Information> information(const fs::path&) override { return facts; }
  bool compiles(std::string_view) override { return true; }
  bool validates(const fs::path&, std::string_view) override { return true; }

  std::optional<Information> facts;
};

// Gives each test its own temporary engine with a good loader, an empty file list and usable
// entitlements. Tests read the Game Mode folder afterwards to see what a make left behind.
class GameModeMake : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = makeEngine(dir_ / "engine");
    writeFile(dir_ / "entitlements.plist",
              R"(<plist version="1.0"><dict><key>k</key><true/></dict></plist>)");
  }

  // The identifier is derived from the name with ".exe" added, as for a real program, and the
  // title equals the name, so failure texts mention Portal.
  GameModeBundle::MakeRequest request(std::string name = "Portal") const {
    return {.engine = engine_,
            .folder = std::string(GameModeBundle::gameModeFolder),
            .name = name,
            .identifier = GameModeBundle::bundleIdentifier(name + ".exe"),
            .title = name,
            .identity = "-",
            .entitlements = dir_ / "entitlements.plist",
            .online = true};
  }

  fs::path folder() const { return engine_ / GameModeBundle::gameModeFolder; }

  // The stand-in signing tool, as the launch subsystem's runner would run codesign.
  static std::int32_t standInTool(const std::vector<std::string>& arguments) {
    // A new object serves each call, so verifying can't depend on anything the signing call kept
    // in its members.
    return StandInCodeSignature().runTool(arguments);
  }

  TempDir dir_;
  fs::path engine_;
};

TEST_F(GameModeMake, MakesASignedAppAndLeavesNoStaging) {
  GameModeBundle::Loader loader(engine_);
  StandInCodeSignature signatures;
  std::vector<std::vector<std::string>> calls;
  auto run = [&](const std::vector<std::string>& arguments) {
    calls.push_back(arguments);
    return standInTool(arguments);
  };
  EXPECT_EQ(GameModeBundle::make(request(), loader, run, signatures), GameModeBundle::Placed::made);

  // The listing has just the app, which also shows that the staging folder is gone.
  EXPECT_EQ(testing::folderNames(folder()), std::vector<std::string>{"Portal.app"});
  fs::path app = folder() / "Portal.app";
  EXPECT_TRUE(GameModeBundle::isWorkingApp(app));
  EXPECT_EQ(StandInCodeSignature().runTool(GameModeBundle::verifyArguments(app)), 0);
  EXPECT_TRUE(GameModeBundle::signatureMatches(app, request().identifier, signatures));
  // Checked before the second make, which appends to the same vector. It has to stop on failure
  // because both entries are indexed next.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0][3], "--sign");
  EXPECT_EQ(calls[1][0], "--verify");
  // The signing ran on the staged copy, never on the final name.
  EXPECT_NE(calls[0].back().find(".unfinished-"), std::string::npos);

  // A second make of the same app finds the first.
  EXPECT_EQ(GameModeBundle::make(request(), loader, run, signatures),
            GameModeBundle::Placed::found);
  EXPECT_EQ(testing::folderNames(folder()), std::vector<std::string>{"Portal.app"});
}

TEST_F(GameModeMake, FailuresLeaveNeitherStagingNorAnApp) {
  GameModeBundle::Loader loader(engine_);
  struct Case {
    std::string name;
    std::function<std::int32_t(const std::vector<std::string>&)> run;
    std::optional<CodeSignature::Information> facts;
    std::string description;
  };
  std::string id = request().identifier;
  // The signed plist is compared as well as the signature's identifier. This one names another
  // app, so a signature with the right identifier but foreign contents can be tried.
  Bytes otherPlist;
  {
    std::string xml =
        GameModeBundle::xmlPropertyList({{"CFBundleIdentifier", {std::string("someone.else")}}});
    otherPlist.assign(xml.begin(), xml.end());
  }
  Bytes ownPlist;
  {
    std::string xml = GameModeBundle::xmlPropertyList({{"CFBundleIdentifier", {id}}});
    ownPlist.assign(xml.begin(), xml.end());
  }
  auto statuses = [](std::int32_t sign, std::int32_t verify) {
    // Captures by copy, because the returned function outlives the two parameters of statuses.
    return [=](const std::vector<std::string>& arguments) {
      return arguments[0] == "--verify" ? verify : sign;
    };
  };
  // The first two cases fail through an exit code with correct facts. The other three let both
  // tools succeed and get one fact wrong, which shows that a zero exit from verifying isn't enough
  // to place the app.
  std::vector<Case> cases = {
      {"sign refused", statuses(3, 0), CodeSignature::Information{id, ownPlist},
       "codesign couldn't sign the Game Mode app for Portal (exit 3)."},
      {"verify refused", statuses(0, 1), CodeSignature::Information{id, ownPlist},
       "The Game Mode app for Portal didn't pass its signature check."},
      {"other identifier", statuses(0, 0), CodeSignature::Information{"x", ownPlist},
       "The Game Mode app for Portal didn't pass its signature check."},
      {"signed plist of another app", statuses(0, 0), CodeSignature::Information{id, otherPlist},
       "The Game Mode app for Portal didn't pass its signature check."},
      {"no signed plist", statuses(0, 0), CodeSignature::Information{id, std::nullopt},
       "The Game Mode app for Portal didn't pass its signature check."},
  };
  for (const Case& c : cases) {
    ScriptedSignatures signatures;
    signatures.facts = c.facts;
    try {
      GameModeBundle::make(request(), loader, c.run, signatures);
      ADD_FAILURE() << c.name << " placed an app";
    } catch (const GameModeBundle::Failure& failure) {
      EXPECT_EQ(failure.description(), c.description) << c.name;
      // Signing trouble isn't blamed on the engine, so these failures must not turn into the
      // engineDamaged issue.
      EXPECT_FALSE(failure.engineDamaged()) << c.name;
    }
    EXPECT_EQ(testing::folderNames(folder()), std::vector<std::string>{}) << c.name;
  }

  // The runner's own error (a cancelled signing) ends the make the same way.
  ScriptedSignatures signatures;
  auto cancelled = [](const std::vector<std::string>&) -> std::int32_t {
    throw CancellationError();
  };
  // The runner's exception comes through with its own type and isn't turned into a Failure, so a
  // caller can tell a cancel from an error. The staging folder still has to be removed on the way
  // out.
  EXPECT_THROW(GameModeBundle::make(request(), loader, cancelled, signatures), CancellationError);
  EXPECT_EQ(testing::folderNames(folder()), std::vector<std::string>{});
}

TEST_F(GameModeMake, SomethingBrokenInTheWayIsReportedAndLeftAlone) {
  GameModeBundle::Loader loader(engine_);
  // The final name is taken by a folder without Contents/MacOS/wine, so it can't count as an app
  // that was already made.
  writeFile(folder() / "Portal.app" / "leftover", "x");
  StandInCodeSignature signatures;
  try {
    GameModeBundle::make(request(), loader, &GameModeMake::standInTool, signatures);
    FAIL() << "placed over a broken app";
  } catch (const GameModeBundle::Failure& failure) {
    EXPECT_EQ(failure.description(),
              "Something that isn't a working app is in the way of Portal.app.");
  }
  EXPECT_EQ(readFile(folder() / "Portal.app" / "leftover"), "x");
  // The staged copy is gone as well, although the make got as far as finding the name taken.
  EXPECT_EQ(testing::folderNames(folder()), std::vector<std::string>{"Portal.app"});
}

TEST_F(GameModeMake, TwoMakesAtOnceOneMakesTheOtherFinds) {
  GameModeBundle::Loader loader(engine_);
  // Both makes reach their verify run before either moves its app into place.
  std::barrier meet(2);
  auto run = [&](const std::vector<std::string>& arguments) {
    if (arguments[0] == "--verify") meet.arrive_and_wait();
    return standInTool(arguments);
  };
  // Sized before the threads start, so each thread writes its own element without a lock and the
  // vector doesn't move.
  std::vector<GameModeBundle::Placed> results(2);
  std::vector<std::thread> makers;
  for (int i = 0; i < 2; ++i) {
    // The index is captured by value because the loop changes it while the threads run.
    makers.emplace_back([&, i] {
      StandInCodeSignature signatures;
      results[static_cast<std::size_t>(i)] =
          GameModeBundle::make(request(), loader, run, signatures);
    });
  }
  for (std::thread& maker : makers) maker.join();
  // Either thread may win, so the results are sorted before the comparison; this relies on made
  // coming before found in the enum.
  std::sort(results.begin(), results.end());
  EXPECT_EQ(results, (std::vector<GameModeBundle::Placed>{GameModeBundle::Placed::made,
                                                          GameModeBundle::Placed::found}));
  EXPECT_EQ(testing::folderNames(folder()), std::vector<std::string>{"Portal.app"});
}

TEST_F(GameModeMake, StagingLeftoversGoOnlyAfterAnHour) {
  fs::create_directories(folder() / ".unfinished-LEFTOVER");
  Date now = Date::now();
  // The leftover's age is simulated by passing a later time instead of changing the folder: 59
  // minutes ahead it is kept, 61 minutes ahead it is swept.
  fs::path first = GameModeBundle::makeStaging(folder(), now.adding(59 * 60));
  EXPECT_TRUE(fs::exists(folder() / ".unfinished-LEFTOVER"));
  EXPECT_TRUE(fs::is_directory(first));
  EXPECT_TRUE(fs::is_empty(first));
  EXPECT_TRUE(first.filename().string().starts_with(".unfinished-"));

  fs::path second = GameModeBundle::makeStaging(folder(), now.adding(61 * 60));
  EXPECT_FALSE(fs::exists(folder() / ".unfinished-LEFTOVER"));
  // The first staging folder goes too, because its age counts from when it was really created and
  // not from the time passed to makeStaging.
  EXPECT_FALSE(fs::exists(first));
  EXPECT_TRUE(fs::is_directory(second));
}

TEST_F(GameModeMake, MoveIntoPlaceNeverReplaces) {
  fs::create_directories(folder());
  fs::create_directories(dir_ / "staged.app" / "Contents");
  fs::create_directories(folder() / "Taken.app" / "Contents");
  // A taken name is an ordinary answer of false, for a folder and a plain file alike. The staged
  // app must survive both refusals, since the later calls move the same one.
  EXPECT_FALSE(GameModeBundle::moveIntoPlace(dir_ / "staged.app", folder() / "Taken.app"));
  writeFile(folder() / "File.app", "x");
  EXPECT_FALSE(GameModeBundle::moveIntoPlace(dir_ / "staged.app", folder() / "File.app"));
  EXPECT_TRUE(fs::exists(dir_ / "staged.app"));
  try {
    // A missing target folder is an error and not a taken name, so it throws with the system's
    // reason in the text.
    GameModeBundle::moveIntoPlace(dir_ / "staged.app", dir_ / "no-such-folder" / "X.app");
    FAIL() << "moved into a missing folder";
  } catch (const GameModeBundle::Failure& failure) {
    EXPECT_EQ(failure.description(),
              "Couldn't move the Game Mode app into place (No such file or directory).");
    EXPECT_FALSE(failure.engineDamaged());
  }
  // Comes last because a successful move uses up the staged app.
  EXPECT_TRUE(GameModeBundle::moveIntoPlace(dir_ / "staged.app", folder() / "New.app"));
  EXPECT_TRUE(fs::exists(folder() / "New.app" / "Contents"));
}

struct ClearWayCase {
  std::string name;
  // Lays out what holds the final name of "Game.app".
  std::function<void(const fs::path& app)> layout;
  // runtime.json's files; nullopt: no runtime.json at all.
  std::optional<nlohmann::json> files;
  // true or false: the answer; nullopt: engine damage is reported.
  std::optional<bool> answer;
  // Whether anything still holds the final name afterwards. A dangling link counts as something.
  bool remains;
};

// Runs clearWay over what may hold the final name, combined with what the manifest says about it.
// True means a working app is there and stays, false means the name is free, if need be after
// removing what was there. Something broken that the engine ships is reported as damage and kept.
TEST(GameModeBundleClearWay, DecidesWhatHappensToTheFinalName) {
  auto workingApp = [](const fs::path& app) {
    writeFile(app / "Contents/MacOS/wine", "program");
    fs::permissions(app / "Contents/MacOS/wine", static_cast<fs::perms>(0755));
  };
  auto plainFile = [](const fs::path& app) { writeFile(app, "not an app"); };
  auto danglingLink = [](const fs::path& app) {
    fs::create_directories(app.parent_path());
    fs::create_symlink("nowhere", app);
  };
  auto notExecutable = [](const fs::path& app) { writeFile(app / "Contents/MacOS/wine", "x"); };
  // The target is a real executable outside the app, so the link itself is the sole reason the app
  // isn't a working one.
  auto linkedProgram = [](const fs::path& app) {
    writeFile(app.parent_path() / "real-wine", "program");
    fs::permissions(app.parent_path() / "real-wine", static_cast<fs::perms>(0755));
    fs::create_directories(app / "Contents/MacOS");
    fs::create_symlink(app.parent_path() / "real-wine", app / "Contents/MacOS/wine");
  };
  nlohmann::json none = nlohmann::json::object();
  // Written in capitals while the app is Game.app, so ownership must be decided without regard to
  // letter case.
  nlohmann::json owned = {
      {"lib/wine/game-mode/GAME.APP/Contents/MacOS/wine", nlohmann::json::object()}};
  // Game2.app begins with the same letters as Game.app, so a match on the bare name without ".app"
  // would wrongly claim the file.
  nlohmann::json otherApp = {
      {"lib/wine/game-mode/Game2.app/Contents/Info.plist", nlohmann::json::object()}};

  // Ownership matters just when the app doesn't work: a working one gives true whether shipped or
  // not. Without runtime.json nobody can tell whose the file is, so it is treated as the engine's
  // and left in place.
  std::vector<ClearWayCase> cases = {
      {"working app", workingApp, none, true, true},
      {"working app the engine ships", workingApp, owned, true, true},
      {"nothing", nullptr, none, false, false},
      {"plain file", plainFile, none, false, false},
      {"plain file, another app shipped", plainFile, otherApp, false, false},
      {"plain file the engine ships", plainFile, owned, std::nullopt, true},
      {"dangling link", danglingLink, none, false, false},
      {"dangling link the engine ships", danglingLink, owned, std::nullopt, true},
      {"program not executable", notExecutable, none, false, false},
      {"program is a link", linkedProgram, none, false, false},
      {"no runtime.json", plainFile, std::nullopt, std::nullopt, true},
  };
  for (const ClearWayCase& c : cases) {
    TempDir dir;
    fs::path engine = dir / "engine";
    fs::create_directories(engine / GameModeBundle::gameModeFolder);
    if (c.files) {
      writeFile(RuntimeManifest::file(engine),
                nlohmann::json{{"version", "1"}, {"files", *c.files}}.dump());
    }
    fs::path app = engine / GameModeBundle::gameModeFolder / "Game.app";
    // A null layout makes an empty std::function, and calling that would throw.
    if (c.layout) c.layout(app);
    try {
      bool answer = GameModeBundle::clearWay(engine, GameModeBundle::gameModeFolder, "Game");
      EXPECT_EQ(std::optional<bool>(answer), c.answer) << c.name;
    } catch (const GameModeBundle::Failure& failure) {
      // Reaching this with an expected answer is a failure. The reverse is caught above, where a
      // returned bool can't equal nullopt.
      EXPECT_EQ(c.answer, std::nullopt) << c.name << ": " << failure.description();
      EXPECT_EQ(failure.description(), "The engine's Game Mode app Game.app is damaged.");
      EXPECT_TRUE(failure.engineDamaged());
    }
    // Looks at the link and not its target; otherwise a dangling link would seem to be gone while
    // it still holds the name.
    EXPECT_EQ(fs::exists(fs::symlink_status(app)), c.remains) << c.name;
  }
}

TEST(GameModeBundleClearWay, EngineOwnsAppsItsManifestListsOrCantList) {
  TempDir dir;
  fs::path engine = dir.path();
  // Without a manifest, or with one that has no file list, the app counts as the engine's. Doubt
  // falls on the side that keeps clearWay from deleting.
  EXPECT_TRUE(GameModeBundle::engineOwnsApp(engine, GameModeBundle::gameModeFolder, "A"));
  writeFile(RuntimeManifest::file(engine), R"({"version":"1"})");
  EXPECT_TRUE(GameModeBundle::engineOwnsApp(engine, GameModeBundle::gameModeFolder, "A"));
  writeFile(RuntimeManifest::file(engine),
            R"({"version":"1","files":{"lib/wine/game-mode/A.app/Contents/x":{},
                "lib/wine/game-mode/AB.app":{}}})");
  // A path below A.app makes it the engine's, and the lower-case "a" matches it.
  EXPECT_TRUE(GameModeBundle::engineOwnsApp(engine, GameModeBundle::gameModeFolder, "a"));
  // AB.app is listed itself but nothing below it is, and that doesn't make it owned. The entry
  // under A.app must not match AB either.
  EXPECT_FALSE(GameModeBundle::engineOwnsApp(engine, GameModeBundle::gameModeFolder, "AB"));
  // The folder is part of the match, so files listed under game-mode say nothing about an app of
  // the same name in the .noindex folder.
  EXPECT_FALSE(GameModeBundle::engineOwnsApp(engine, GameModeBundle::gameModeFolderNoIndex, "A"));
}

}  // namespace
}  // namespace ombrel
