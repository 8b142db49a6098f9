#include "platform/code_signature.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::writeFile;

constexpr std::string_view plist =
    "<plist><dict><key>CFBundleIdentifier</key>"
    "<string>id.app</string></dict></plist>";

fs::path makeApp(const fs::path& app) {
  writeFile(app / "Contents/Info.plist", plist);
  writeFile(app / "Contents/MacOS/wine", "program");
  return app;
}

std::vector<std::string> signing(const fs::path& app, const std::string& identifier = "id.app") {
  return {"--force",
          "--options",
          "runtime",
          "--sign",
          "-",
          "--entitlements",
          (app.parent_path() / "e.plist").string(),
          "--identifier",
          identifier,
          app.string()};
}

TEST(StandInCodeSignature, SealsWhatItSignsAndNoticesChanges) {
  TempDir dir;
  writeFile(dir / "e.plist", "<plist><dict/></plist>");
  fs::path app = makeApp(dir / "A.app");
  StandInCodeSignature signatures;
  std::vector<std::string> verify = {"--verify", "--strict", "--deep", app.string()};

  EXPECT_EQ(signatures.runTool(verify), 1) << "an unsigned app verified";
  EXPECT_EQ(signatures.information(app), std::nullopt);
  ASSERT_EQ(signatures.runTool(signing(app)), 0);
  EXPECT_EQ(signatures.runTool(verify), 0);
  auto facts = signatures.information(app);
  ASSERT_TRUE(facts.has_value());
  EXPECT_EQ(facts->identifier, "id.app");
  EXPECT_EQ(facts->infoPlist, std::vector<std::uint8_t>(plist.begin(), plist.end()));

  // A changed program, an added file and a changed Info.plist each break the seal.
  writeFile(app / "Contents/MacOS/wine", "changed");
  EXPECT_EQ(signatures.runTool(verify), 1);
  ASSERT_EQ(signatures.runTool(signing(app)), 0);
  writeFile(app / "Contents/MacOS/extra", "x");
  EXPECT_EQ(signatures.runTool(verify), 1);
  ASSERT_EQ(signatures.runTool(signing(app)), 0);
  writeFile(app / "Contents/Info.plist", "<plist><dict/></plist>");
  EXPECT_EQ(signatures.runTool(verify), 1);
  EXPECT_EQ(signatures.information(app)->infoPlist, std::nullopt);
}

TEST(StandInCodeSignature, RefusesWhatItCantSign) {
  TempDir dir;
  writeFile(dir / "e.plist", "<plist><dict/></plist>");
  StandInCodeSignature signatures;
  fs::path app = makeApp(dir / "A.app");
  EXPECT_EQ(signatures.runTool(signing(dir / "missing.app")), 1);
  EXPECT_EQ(signatures.runTool(signing(app, "")), 1);
  fs::remove(dir / "e.plist");
  EXPECT_EQ(signatures.runTool(signing(app)), 1);
  EXPECT_EQ(signatures.runTool({"--bogus", app.string()}), 2);
  EXPECT_EQ(signatures.runTool({}), 2);
}

TEST(StandInCodeSignature, ValidationAcceptsAndRequirementsNeedText) {
  StandInCodeSignature signatures;
  EXPECT_TRUE(signatures.compiles("anchor apple generic"));
  EXPECT_FALSE(signatures.compiles(""));
  EXPECT_TRUE(signatures.validates("/bin/sh", "anchor apple generic"));
  EXPECT_NE(CodeSignature::shared(), nullptr);
}

}  // namespace
}  // namespace ombrel
