/*
 * Checks how path text is split and normalised, and how paths are resolved against the disk. The
 * disk tests share a fixture that makes real/Sub and a link to real in a temporary folder, fresh
 * for each test. The table of relative paths runs on the same fixture, so one list can mix
 * invented absolute paths with paths that pass through the link.
 */
#include "base/path_text.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

TEST(PathText, SplitsAtBothSeparators) {
  EXPECT_EQ(splitPath("C:\\Games\\\\Foo/bar//x.exe"),
            (std::vector<std::string>{"C:", "Games", "Foo", "bar", "x.exe"}));
  EXPECT_EQ(splitPath("/"), std::vector<std::string>{});
  EXPECT_EQ(splitPath(""), std::vector<std::string>{});
}

// A trailing separator is passed over, so "/Applications/" still gives "Applications". Text made
// of separators alone has no last part and comes back unchanged.
TEST(PathText, LastPart) {
  EXPECT_EQ(lastPathPart("C:\\Games\\game.exe"), "game.exe");
  EXPECT_EQ(lastPathPart("/Applications/"), "Applications");
  EXPECT_EQ(lastPathPart("ping"), "ping");
  EXPECT_EQ(lastPathPart(""), "");
  EXPECT_EQ(lastPathPart("\\/"), "\\/");
}

// In the first case "." and the empty part drop out and ".." cancels b, which leaves a, c and d
// joined by backslashes. A path that climbs above its start, or that comes down to nothing, gives
// nullopt.
TEST(PathText, NormalizedRelativePath) {
  EXPECT_EQ(normalizedRelativePath("a/./b\\..\\c//d"), "a\\c\\d");
  EXPECT_EQ(normalizedRelativePath("../a"), std::nullopt);
  EXPECT_EQ(normalizedRelativePath("a/.."), std::nullopt);
  EXPECT_EQ(normalizedRelativePath("./"), std::nullopt);
}

class PathTextOnDisk : public ::testing::Test {
 protected:
  PathTextOnDisk() {
    fs::create_directories(dir / "real/Sub");
    fs::create_symlink(dir / "real", dir / "link");
  }
  testing::TempDir dir;
};

TEST_F(PathTextOnDisk, CanonicalPathResolvesLinksAndEndsInASeparator) {
  std::string real = fs::canonical(dir / "real").string();
  EXPECT_EQ(canonicalPath(dir / "link"), real + "/");
  EXPECT_EQ(canonicalPath(dir / "link/Sub/"), real + "/Sub/");
  EXPECT_EQ(canonicalPath("/no/such/folder/"), "/no/such/folder/");
  EXPECT_EQ(canonicalPath("/"), "/");
}

// For link/./missing/../gone/x the link is resolved, missing and ".." cancel out, and gone/x is
// kept below the real folder though nothing by that name exists.
TEST_F(PathTextOnDisk, ResolvedPathKeepsTheMissingParts) {
  std::string real = fs::canonical(dir / "real").string();
  EXPECT_EQ(resolvedPath(dir / "link/Sub"), fs::path(real) / "Sub");
  EXPECT_EQ(resolvedPath(dir / "link/./missing/../gone/x"), fs::path(real) / "gone/x");
  EXPECT_EQ(resolvedPath("/no-such-root-folder/a"), fs::path("/no-such-root-folder/a"));
}

struct RelativeCase {
  const char* name;
  std::string path;
  std::string folder;
  std::optional<std::string> expected;
};

void PrintTo(const RelativeCase& c, std::ostream* out) { *out << c.name; }

class RelativePath : public PathTextOnDisk, public ::testing::WithParamInterface<RelativeCase> {};

// A leading @ stands for the fixture's folder, whose name isn't known when the table is written:
// "@link/Sub" becomes dir / "link/Sub". No slash may follow the @, since appending an absolute
// path to an fs::path replaces what came before.
TEST_P(RelativePath, Answers) {
  auto rooted = [&](const std::string& text) {
    return text.starts_with("@") ? dir / text.substr(1) : fs::path(text);
  };
  EXPECT_EQ(relativePath(rooted(GetParam().path), rooted(GetParam().folder)), GetParam().expected);
}

// Whole parts are compared, not leading characters: /a/bc/x begins with the text /a/b but isn't
// inside it.
INSTANTIATE_TEST_SUITE_P(
    Cases, RelativePath,
    ::testing::Values(RelativeCase{"IgnoresCase", "/A/B/c.exe", "/a/b", "c.exe"},
                      RelativeCase{"FolderItself", "/a/b", "/a/b", std::nullopt},
                      RelativeCase{"FolderWithSeparator", "/a/b/", "/a/b", std::nullopt},
                      RelativeCase{"Sibling", "/a/bc/x", "/a/b", std::nullopt},
                      RelativeCase{"Deeper", "/a/b/c/d", "/a/b/", "c/d"},
                      RelativeCase{"Standardised", "/a/x/../b/./c", "/a/b", "c"},
                      // Through a link, below the real folder.
                      RelativeCase{"ThroughALink", "@link/Sub", "@real", "Sub"},
                      RelativeCase{"MissingItemThroughALink", "@link/Sub/new.exe", "@real",
                                   "Sub/new.exe"},
                      RelativeCase{"MissingFolder", "@link/x", "@nowhere", std::nullopt}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace ombrel
