/*
 * Checks an engine folder on disk against the runtime.json inside it. Apart from the digest tests,
 * a test builds a throwaway folder through EngineFolder, puts items and a manifest in it, and
 * calls the static functions of RuntimeFolder or RuntimeManifest on it. Two tables drive the
 * refusals: BadManifest holds manifests that must give no file list, and DamagedEntry pairs a
 * readable manifest with an item on disk that does not fit it. Failures are compared by exact
 * message and code, for which verifyError turns the thrown error into a value. The answers of
 * isIntact outlive a call, so its test depends on the order of its steps.
 */
#include "engine/runtime_manifest.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "base/shell.h"
#include "engine/runtime_folder.h"
#include "platform/file_handle.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::TempDir;
using testing::writeFile;

// SHA-256 of the three bytes "abc", without a line end. It has to stay in lower case, because
// digests are compared as text and the same digest in capitals is refused.
const std::string kABCDigest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// An engine folder under a temporary folder with the files and manifest a test gives.
class EngineFolder {
 public:
  EngineFolder() : path_(dir_ / "1.0") { fs::create_directories(path_); }

  const fs::path& path() const { return path_; }
  void file(const std::string& relative, const std::string& contents) const {
    writeFile(path_ / relative, contents);
  }
  // The destination is stored as the link's text and is not resolved, so it may dangle or climb.
  // The parent folder is made first because create_symlink does not make it.
  void link(const std::string& relative, const std::string& destination) const {
    fs::create_directories((path_ / relative).parent_path());
    fs::create_symlink(destination, path_ / relative);
  }
  // Both pairs start with a string, so the braces build a JSON object and not an array. Pass
  // json::object() for an empty list: a default json would be written as null.
  void manifest(const json& files, const std::string& version = "1.0") const {
    writeFile(path_ / "runtime.json", json{{"version", version}, {"files", files}}.dump());
  }
  // For text that a json value cannot hold, such as broken syntax or a repeated key.
  void rawManifest(const std::string& text) const { writeFile(path_ / "runtime.json", text); }
  // Writes a file that passes its entry and returns the entry.
  json good(const std::string& relative) const {
    // The entry does not carry its path, so the caller must file it in the manifest under the same
    // relative path.
    file(relative, "abc");
    return {{"sha256", kABCDigest}};
  }

 private:
  // Must stay declared before path_, whose initializer uses it: members are built in the order of
  // declaration.
  TempDir dir_;
  fs::path path_;
};

// An empty result means that the full check passed. An exception of an unrelated type is not
// caught here and fails the calling test.
std::optional<OmbrelError> verifyError(const fs::path& engine, const std::string& version = "1.0") {
  try {
    RuntimeFolder::verify(engine, version, nullptr);
  } catch (const OmbrelError& error) {
    return error;
  }
  return std::nullopt;
}

TEST(Sha256, DigestsContentsInLowerCaseHex) {
  TempDir dir;
  writeFile(dir / "abc", "abc");
  writeFile(dir / "empty", "");
  EXPECT_EQ(sha256(dir / "abc"), kABCDigest);
  // The digest of zero bytes: an empty file is an ordinary input and not an error.
  EXPECT_EQ(sha256(dir / "empty"),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Sha256, FilesLargerThanOneReadAgreeWithSha256sum) {
  TempDir dir;
  // 3,145,745 bytes, 17 more than three blocks of 1,048,576, so reading in blocks of that size
  // ends with a short one.
  std::string contents(3 * 1'048'576 + 17, '\0');
  // The pattern repeats every 251 bytes, an odd prime, so blocks of a power of two differ from
  // their neighbours and a block dropped, doubled or swapped would change the digest.
  for (std::size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<char>(i * 31 % 251);
  writeFile(dir / "large", contents);
  std::optional<std::string> expected =
      Shell::output("/usr/bin/sha256sum", {(dir / "large").string()});
  ASSERT_TRUE(expected.has_value());
  // sha256sum prints the 64 hex digits first and the file name after them; only the digits are
  // compared.
  EXPECT_EQ(sha256(dir / "large"), expected->substr(0, 64));
}

TEST(Sha256, MissingOrUnreadableFileThrowsTheFileError) {
  TempDir dir;
  EXPECT_THROW(sha256(dir / "missing"), fs::filesystem_error);
  fs::create_directories(dir / "folder");
  // On Linux a folder can be opened for reading, but reading it fails, so a check of the open call
  // alone would not be enough here.
  EXPECT_THROW(sha256(dir / "folder"), fs::filesystem_error);
}

// One manifest that must be refused. The name becomes part of the test's name, so it has to be
// unique and made of letters and digits; an empty text stands for no runtime.json at all.
struct BadManifest {
  const char* name;
  std::string text;
};

// GoogleTest finds this by argument type and prints the name in place of the raw bytes of the
// struct.
void PrintTo(const BadManifest& manifest, std::ostream* out) { *out << manifest.name; }

class FileListRefuses : public ::testing::TestWithParam<BadManifest> {};

// The functions that need the file list must agree on a bad manifest: fileList and verify throw
// the same error, quickCheck answers false and extraFiles gives no value.
TEST_P(FileListRefuses, WithTheFileListMissingError) {
  EngineFolder engine;
  if (!GetParam().text.empty()) engine.rawManifest(GetParam().text);
  try {
    RuntimeFolder::fileList(engine.path(), "1.0");
    // FAIL returns from the test body, so the checks after the try block run only when an error
    // was thrown.
    FAIL() << "the file list was accepted";
  } catch (const OmbrelError& error) {
    EXPECT_EQ(error.message(), "The engine’s file list is missing.");
    EXPECT_EQ(error.code(), IssueCode::engineDamaged);
  }
  EXPECT_FALSE(RuntimeFolder::quickCheck(engine.path(), "1.0", 20));
  // No value differs from an empty vector, which would claim that the folder was compared and
  // holds nothing extra.
  EXPECT_FALSE(RuntimeFolder::extraFiles(engine.path(), "1.0").has_value());
  EXPECT_EQ(verifyError(engine.path())->message(), "The engine’s file list is missing.");
}

// A single bad entry refuses the whole list. numericVersion holds the number 1.0, which is not the
// string "1.0". repeatedVersion ends with the version asked for, so a reader that keeps the last
// of two equal keys would accept it. nestedPastTheLimit has balanced brackets under a key that
// means nothing here, so the depth limit also covers parts that are not used.
INSTANTIATE_TEST_SUITE_P(
    Manifests, FileListRefuses,
    ::testing::Values(
        BadManifest{"missing", ""}, BadManifest{"notJSON", "{\"version\": "},
        BadManifest{"array", R"([{"version": "1.0", "files": {}}])"},
        BadManifest{"noVersion", R"({"files": {}})"},
        BadManifest{"numericVersion", R"({"version": 1.0, "files": {}})"},
        BadManifest{"extraComponent", R"({"version": "1.0.1", "files": {}})"},
        BadManifest{"nullEntry", R"({"version": "1.0", "files": {"a": null}})"},
        BadManifest{"noFiles", R"({"version": "1.0"})"},
        BadManifest{"filesArray", R"({"version": "1.0", "files": []})"},
        BadManifest{"entryNotObject", R"({"version": "1.0", "files": {"b": "x"}})"},
        // Nothing to check the item against: the engine could lack it.
        BadManifest{"emptyEntry", R"({"version": "1.0", "files": {"bin/wine": {}}})"},
        BadManifest{"unknownKeysOnly",
                    R"({"version": "1.0", "files": {"bin/wine": {"mode": 493}}})"},
        BadManifest{"keysOfOtherTypes",
                    R"({"version": "1.0", "files": {"a": {"symlink": 7, "sha256": true}}})"},
        // Paths that leave the engine or say nothing.
        BadManifest{"absolutePath",
                    R"({"version": "1.0", "files": {"/etc/passwd": {"sha256": "00"}}})"},
        BadManifest{"climbingPath",
                    R"({"version": "1.0", "files": {"../other/x": {"sha256": "00"}}})"},
        BadManifest{"climbingInside",
                    R"({"version": "1.0", "files": {"bin/../../x": {"symlink": "y"}}})"},
        BadManifest{"dotPiece", R"({"version": "1.0", "files": {"bin/./wine": {"sha256": "00"}}})"},
        BadManifest{"emptyPiece",
                    R"({"version": "1.0", "files": {"bin//wine": {"sha256": "00"}}})"},
        BadManifest{"trailingSlash", R"({"version": "1.0", "files": {"bin/": {"sha256": "00"}}})"},
        BadManifest{"emptyPath", R"({"version": "1.0", "files": {"": {"sha256": "00"}}})"},
        // Two readers could take different entries from a repeated key.
        BadManifest{"repeatedEntry", R"({"version": "1.0", "files": {)"
                                     R"("a": {"sha256": "00"}, "a": {"sha256": "11"}}})"},
        BadManifest{"repeatedVersion", R"({"version": "2.0", "files": {}, "version": "1.0"})"},
        BadManifest{"nestedPastTheLimit", R"({"version": "1.0", "files": {}, "later": )" +
                                              std::string(300, '[') + std::string(300, ']') + "}"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(FileList, ReadsStringKeysOfEntriesAndIgnoresTheRest) {
  EngineFolder engine;
  // The list is read without judging the digests, so "00" will do. A link's destination may climb,
  // as in "../x", although an entry's own path may not. A backslash is an ordinary character in a
  // path and does not separate pieces.
  engine.manifest({{"a", {{"sha256", "00"}, {"mode", 493}}},
                   {"b", {{"symlink", "../x"}}},
                   {"c", {{"symlink", 7}, {"sha256", "01"}}},
                   {"d", {{"symlink", "e"}, {"sha256", true}}},
                   {"with spaces/and\\back-slash", {{"sha256", "02"}}}});
  FileList list = RuntimeFolder::fileList(engine.path(), "1.0");
  // The values are the link's destination and then the digest. Entry "c" loses its numeric symlink
  // and is kept as a file entry with "01"; "d" loses its boolean digest and is kept as a link to
  // "e".
  FileList expected = {{"a", {std::nullopt, "00"}},
                       {"b", {"../x", std::nullopt}},
                       {"c", {std::nullopt, "01"}},
                       {"d", {"e", std::nullopt}},
                       {"with spaces/and\\back-slash", {std::nullopt, "02"}}};
  EXPECT_EQ(list, expected);
}

TEST(FileList, VersionMustMatchExactly) {
  EngineFolder engine;
  engine.manifest(json::object(), "1.0");
  EXPECT_NO_THROW(RuntimeFolder::fileList(engine.path(), "1.0"));
  // Versions are compared as text: "1.0.0" and "1" are not taken as other spellings of "1.0".
  EXPECT_THROW(RuntimeFolder::fileList(engine.path(), "1.0.0"), OmbrelError);
  EXPECT_THROW(RuntimeFolder::fileList(engine.path(), "1"), OmbrelError);
}

// One damaged entry among good ones, and the message the full check gives for it.
struct DamagedEntry {
  const char* name;
  json entry;
  // Puts (or leaves out) the item at "bin/tool".
  void (*setUp)(const EngineFolder&);
  // The wording follows the kind of entry and not what lies on disk: an entry with a symlink
  // string gives "wrong", one with only a digest gives "damaged".
  const char* message;
};

void aFile(const EngineFolder& engine) { engine.file("bin/tool", "abc"); }
// As long as "abc" and different in the last byte alone, so comparing sizes would not find it.
void aChangedFile(const EngineFolder& engine) { engine.file("bin/tool", "abd"); }
void nothing(const EngineFolder&) {}
void aLinkElsewhere(const EngineFolder& engine) { engine.link("bin/tool", "../lib/other"); }
// Leads to the same place as "../lib/tool" but is spelled differently, and the text of the link is
// what counts.
void aLinkWithTrailingSlash(const EngineFolder& engine) { engine.link("bin/tool", "../lib/tool/"); }
// The target holds the very bytes the digest is of, so a check that followed the link would pass.
void aLinkToTheRightFile(const EngineFolder& engine) { engine.link("bin/tool", "../lib/good"); }
void aFolder(const EngineFolder& engine) { fs::create_directories(engine.path() / "bin/tool"); }
// bin is a link to a folder that holds the right item.
void aLinkedFolder(const EngineFolder& engine) {
  // Opening bin/tool in the usual way would go through the link and find the right bytes; the
  // check must notice that a folder on the way is a link.
  engine.file("elsewhere/tool", "abc");
  engine.link("bin", "elsewhere");
}
void aLinkedFolderWithTheLink(const EngineFolder& engine) {
  // The text of this link is exactly what the entry declares, so the only thing amiss is the
  // linked folder above it.
  engine.link("elsewhere/tool", "../lib/tool");
  engine.link("bin", "elsewhere");
}

void PrintTo(const DamagedEntry& entry, std::ostream* out) { *out << entry.name; }

class FullCheckFails : public ::testing::TestWithParam<DamagedEntry> {};

// Two sound entries stand beside the damaged one, so the message has to pick out bin/tool and
// cannot just name the first entry.
TEST_P(FullCheckFails, NamingTheFile) {
  EngineFolder engine;
  engine.file("lib/good", "abc");
  engine.link("lib/link", "good");
  GetParam().setUp(engine);
  engine.manifest({{"lib/good", {{"sha256", kABCDigest}}},
                   {"lib/link", {{"symlink", "good"}}},
                   {"bin/tool", GetParam().entry}});

  std::optional<OmbrelError> error = verifyError(engine.path());
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->message(), GetParam().message);
  EXPECT_EQ(error->code(), IssueCode::engineDamaged);
  // The sample of 20 is larger than the three entries, so it takes in the damaged one and the
  // result does not hang on chance.
  EXPECT_FALSE(RuntimeFolder::quickCheck(engine.path(), "1.0", 20));
}

// In upperCaseDigest the file is right and only the case of the digest differs. In
// linkEntryWithDigestIsCheckedAsLink the file even matches the digest, yet the symlink key comes
// first and the entry fails as a link.
INSTANTIATE_TEST_SUITE_P(
    Entries, FullCheckFails,
    ::testing::Values(
        DamagedEntry{"changedFile",
                     {{"sha256", kABCDigest}},
                     aChangedFile,
                     "Engine file bin/tool is damaged."},
        DamagedEntry{
            "missingFile", {{"sha256", kABCDigest}}, nothing, "Engine file bin/tool is damaged."},
        DamagedEntry{
            "upperCaseDigest",
            {{"sha256", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"}},
            aFile,
            "Engine file bin/tool is damaged."},
        DamagedEntry{"linkPointsElsewhere",
                     {{"symlink", "../lib/tool"}},
                     aLinkElsewhere,
                     "Engine file bin/tool is wrong."},
        DamagedEntry{"linkTextDiffers",
                     {{"symlink", "../lib/tool"}},
                     aLinkWithTrailingSlash,
                     "Engine file bin/tool is wrong."},
        DamagedEntry{"fileWhereLinkBelongs",
                     {{"symlink", "../lib/tool"}},
                     aFile,
                     "Engine file bin/tool is wrong."},
        DamagedEntry{
            "missingLink", {{"symlink", "../lib/tool"}}, nothing, "Engine file bin/tool is wrong."},
        DamagedEntry{"linkEntryWithDigestIsCheckedAsLink",
                     {{"symlink", "../lib/tool"}, {"sha256", kABCDigest}},
                     aFile,
                     "Engine file bin/tool is wrong."},
        // Links are never followed: a digest is of a regular file at the path itself.
        DamagedEntry{"linkWhereFileBelongs",
                     {{"sha256", kABCDigest}},
                     aLinkToTheRightFile,
                     "Engine file bin/tool is damaged."},
        DamagedEntry{"fileBehindALinkedFolder",
                     {{"sha256", kABCDigest}},
                     aLinkedFolder,
                     "Engine file bin/tool is damaged."},
        DamagedEntry{"linkBehindALinkedFolder",
                     {{"symlink", "../lib/tool"}},
                     aLinkedFolderWithTheLink,
                     "Engine file bin/tool is wrong."},
        DamagedEntry{"folderWhereFileBelongs",
                     {{"sha256", kABCDigest}},
                     aFolder,
                     "Engine file bin/tool is damaged."}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(FullCheck, PassesEveryKindOfGoodEntry) {
  EngineFolder engine;
  // The only regular file among the entries. lib/wine/loader is left out on purpose, so that
  // bin/wine dangles.
  engine.file("lib/wine/ntdll.so", "abc");
  engine.link("bin/wine", "../lib/wine/loader");  // a dangling link is still the right link
  engine.link("lib/up", "../lib");
  engine.link("lib/absolute", "/usr/bin/env");  // checked as text, never followed
  engine.manifest({{"lib/wine/ntdll.so", {{"sha256", kABCDigest}, {"mode", "0755"}}},
                   {"bin/wine", {{"symlink", "../lib/wine/loader"}}},
                   {"lib/up", {{"symlink", "../lib"}}},
                   {"lib/absolute", {{"symlink", "/usr/bin/env"}}}});
  EXPECT_EQ(verifyError(engine.path()), std::nullopt);
  EXPECT_TRUE(RuntimeFolder::quickCheck(engine.path(), "1.0", 20));
}

// Opening a FIFO for reading normally blocks until someone opens it for writing, so a check that
// opens the path before looking at its type could hang for ever.
TEST(FullCheck, AFIFOInAFilesPlaceFailsAtOnce) {
  EngineFolder engine;
  fs::create_directories(engine.path() / "bin");
  const fs::path fifo = engine.path() / "bin/tool";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  engine.manifest({{"bin/tool", {{"sha256", kABCDigest}}}});

  // Checked on another thread: a check that waits for a writer is let go by one, so the
  // test ends either way.
  auto check = std::async(std::launch::async, [&] { return verifyError(engine.path()); });
  // The ten seconds are only an upper bound; a check that does not block is ready long before.
  if (check.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << "the check waits on the FIFO";
    // Opening the writing end wakes a reader stuck in open. With O_NONBLOCK the call fails when
    // there is no reader, where it would otherwise block this thread as well.
    FileHandle writer(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
  }
  // Reached only after the writer has had its turn. The future of std::async also waits in its
  // destructor, so leaving the test early would not get round a stuck check.
  std::optional<OmbrelError> error = check.get();
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->message(), "Engine file bin/tool is damaged.");
  EXPECT_FALSE(RuntimeFolder::quickCheck(engine.path(), "1.0", 20));
  EXPECT_THROW(sha256(fifo), fs::filesystem_error);
}

// 600 entries give reports after 250 and 500 and none at the end, so the last fraction seen is
// 500/600, about 0.83, and not 1. Callers cannot take a final report as the sign of completion.
TEST(FullCheck, ReportsProgressEvery250Files) {
  EngineFolder engine;
  json files = json::object();
  for (int i = 0; i < 600; ++i)
    files["f" + std::to_string(i)] = engine.good("f" + std::to_string(i));
  engine.manifest(files);
  std::vector<std::pair<std::string, std::optional<double>>> reports;
  RuntimeFolder::verify(engine.path(), "1.0",
                        [&](const std::string& message, std::optional<double> fraction) {
                          reports.emplace_back(message, fraction);
                        });
  // Stops the test here if the count is off, since the lines below index both reports.
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].first, "Verifying the engine");
  EXPECT_DOUBLE_EQ(*reports[0].second, 250.0 / 600.0);
  EXPECT_DOUBLE_EQ(*reports[1].second, 500.0 / 600.0);
}

TEST(FullCheck, StopsBeforeTheNextEntryWhenCancelled) {
  EngineFolder engine;
  json files = json::object();
  // 300 entries are enough for one report, at 250, and leave 50 to check after it, so a stop asked
  // for during the report still has an entry to prevent.
  for (int i = 0; i < 300; ++i)
    files["f" + std::to_string(i)] = engine.good("f" + std::to_string(i));
  engine.manifest(files);

  // The stop is requested before the call, so verify has to look at the token even though no
  // report is ever made.
  std::stop_source early;
  early.request_stop();
  EXPECT_THROW(RuntimeFolder::verify(engine.path(), "1.0", nullptr, early.get_token()),
               CancellationError);

  // Cancelled while the progress report at 250 files is awaited.
  std::stop_source during;
  int reports = 0;
  // The callback returns normally after asking for the stop; it is verify that must look at the
  // token again and throw.
  EXPECT_THROW(RuntimeFolder::verify(
                   engine.path(), "1.0",
                   [&](const std::string&, std::optional<double>) {
                     ++reports;
                     during.request_stop();
                   },
                   during.get_token()),
               CancellationError);
  EXPECT_EQ(reports, 1);
}

TEST(QuickCheck, SamplesOnlyAsManyEntriesAsAsked) {
  EngineFolder engine;
  engine.file("bad", "changed");
  engine.manifest({{"bad", {{"sha256", kABCDigest}}}});
  // With a sample of 0 only the manifest is judged, so the changed file goes unseen.
  EXPECT_TRUE(RuntimeFolder::quickCheck(engine.path(), "1.0", 0));
  // One entry and a sample of one: the changed file has to be drawn.
  EXPECT_FALSE(RuntimeFolder::quickCheck(engine.path(), "1.0", 1));
}

TEST(QuickCheck, EveryEntryCanBeDrawn) {
  // One damaged file among 40 and a sample of 20: over many draws both answers occur.
  EngineFolder engine;
  json files = json::object();
  // 39 good files, which with "bad" make 40.
  for (int i = 0; i < 39; ++i)
    files["f" + std::to_string(i)] = engine.good("f" + std::to_string(i));
  engine.file("bad", "changed");
  files["bad"] = {{"sha256", kABCDigest}};
  engine.manifest(files);
  bool sawPass = false;
  bool sawFail = false;
  // If the draw is even, a call includes the bad file with a chance of 20/40, so 200 equal answers
  // in a row would have a chance of about 2 × 0.5^200. The loop ends as soon as both answers were
  // seen.
  for (int i = 0; i < 200 && !(sawPass && sawFail); ++i) {
    (RuntimeFolder::quickCheck(engine.path(), "1.0", 20) ? sawPass : sawFail) = true;
  }
  EXPECT_TRUE(sawPass);
  EXPECT_TRUE(sawFail);
}

// A list shorter than the sample, even an empty one, is no failure.
TEST(QuickCheck, EmptyFileListPasses) {
  EngineFolder engine;
  engine.manifest(json::object());
  EXPECT_TRUE(RuntimeFolder::quickCheck(engine.path(), "1.0", 20));
}

TEST(IsIntact, RemembersTheAnswerUntilTheManifestChanges) {
  EngineFolder engine;
  // This false must not stick: once a runtime.json appears, the next question is worked out
  // afresh.
  EXPECT_FALSE(RuntimeFolder::isIntact(engine.path(), "1.0"));  // no runtime.json

  engine.file("bin/tool", "abc");
  engine.manifest({{"bin/tool", {{"sha256", kABCDigest}}}});
  EXPECT_TRUE(RuntimeFolder::isIntact(engine.path(), "1.0"));

  // Damage behind the manifest's back: the remembered answer stands.
  engine.file("bin/tool", "abd");
  EXPECT_TRUE(RuntimeFolder::isIntact(engine.path(), "1.0"));
  // Another version of the same folder is its own question.
  EXPECT_FALSE(RuntimeFolder::isIntact(engine.path(), "2.0"));

  // A new runtime.json (new stamp) is checked again.
  fs::path replacement = engine.path() / "runtime.json.new";
  // The copy has the same text, so only the stamp of the file can tell the two apart. Renaming it
  // over the old one replaces runtime.json in a single step.
  fs::copy_file(engine.path() / "runtime.json", replacement);
  fs::rename(replacement, engine.path() / "runtime.json");
  EXPECT_FALSE(RuntimeFolder::isIntact(engine.path(), "1.0"));

  // Mended behind its back: the failure stands until the memo is forgotten.
  engine.file("bin/tool", "abc");
  EXPECT_FALSE(RuntimeFolder::isIntact(engine.path(), "1.0"));
  // Needed because runtime.json has not changed since the failure, so nothing else would lead to a
  // new check.
  RuntimeFolder::resetIntactMemoForTesting();
  EXPECT_TRUE(RuntimeFolder::isIntact(engine.path(), "1.0"));
}

TEST(ExtraFiles, ListsWhatTheManifestDoesNotDeclare) {
  EngineFolder engine;
  engine.file("bin/wine", "x");
  engine.file("bin/stray", "x");
  // Only the runtime.json at the top of the engine is exempt; one deeper down is listed like any
  // other file.
  engine.file("lib/runtime.json", "{}");
  engine.link("lib/link", "../bin/wine");
  // Links are not entered: otherwise bin/wine and bin/stray would turn up a second time below
  // lib/folder-link.
  engine.link("lib/folder-link", "../bin");
  // Folders are not listed themselves, so an empty one leaves no trace in the result.
  fs::create_directories(engine.path() / "empty/folder");
  engine.manifest({{"bin/wine", {{"sha256", sha256(engine.path() / "bin/wine")}}},
                   {"lib/folder-link", {{"symlink", "../bin"}}}});

  std::optional<std::vector<std::string>> extra = RuntimeFolder::extraFiles(engine.path(), "1.0");
  ASSERT_TRUE(extra.has_value());
  // Sorted because the order in which a folder is walked is not fixed.
  std::sort(extra->begin(), extra->end());
  EXPECT_EQ(*extra, (std::vector<std::string>{"bin/stray", "lib/link", "lib/runtime.json"}));
}

TEST(ExtraFiles, NoneForAFullyDeclaredFolder) {
  EngineFolder engine;
  engine.manifest({{"bin/wine", engine.good("bin/wine")}});
  // An empty vector, not a missing value: the manifest was read and nothing is extra. The manifest
  // itself does not count, though it does not declare itself.
  EXPECT_EQ(RuntimeFolder::extraFiles(engine.path(), "1.0"), std::vector<std::string>{});
}

TEST(Features, ReadsTheDeclaredNames) {
  EngineFolder engine;
  // There is no runtime.json yet, which gives no features and no error.
  EXPECT_TRUE(RuntimeManifest::features(engine.path()).empty());
  // The number 3 is skipped without spoiling the list, and the names keep their order.
  engine.rawManifest(R"({"version": "1.0", "files": {}, "features": ["shader-pack-v2", 3,)"
                     R"( "frame-summary"]})");
  EXPECT_EQ(RuntimeManifest::features(engine.path()),
            (std::vector<std::string>{"shader-pack-v2", "frame-summary"}));
  // This text has neither version nor files, so fileList would refuse it. Features are read
  // without that check, and a string where an array belongs gives an empty list.
  engine.rawManifest(R"({"features": "pipeline-cache"})");
  EXPECT_TRUE(RuntimeManifest::features(engine.path()).empty());
}

TEST(ClearQuarantine, NothingCarriesTheMark) {
  EngineFolder engine;
  engine.file("bin/wine", "x");
  // A file just written here bears no mark, so the result is zero and the file stays where it is.
  EXPECT_EQ(RuntimeFolder::clearQuarantine(engine.path()), 0);
  EXPECT_TRUE(fs::exists(engine.path() / "bin/wine"));
}

}  // namespace
}  // namespace ombrel
