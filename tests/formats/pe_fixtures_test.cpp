// Real PE images: the ones tests/fixtures/pe/make.sh builds with mingw-w64, and the shared
// sample files written by other toolchains.
#include <gtest/gtest.h>

#include "formats/pe_file.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

using Strings = std::map<std::string, std::string>;
using List = std::vector<std::string>;

std::filesystem::path committed(const std::string& name) {
  return testing::sourceDir() / "tests" / "fixtures" / "pe" / name;
}

TEST(PEFixtures, ProgramBuiltWithMingw) {
  auto pe = PEFile::fromFile(committed("game.exe"));
  ASSERT_TRUE(pe);
  EXPECT_EQ(pe->machine, PEFile::Machine{PEFile::MachineX64{}});
  EXPECT_TRUE(pe->is64Bit);
  EXPECT_FALSE(pe->isDLL);
  EXPECT_EQ(pe->subsystem, 3);
  EXPECT_EQ(pe->imageBase, 0x140000000u);
  EXPECT_EQ(pe->importedDLLs(), (List{"kernel32.dll", "msvcrt.dll", "user32.dll"}));
  EXPECT_EQ(pe->exportNames(16384), List{});
  // The U.S. English table, though a German one comes first; values are trimmed.
  EXPECT_EQ(pe->versionStrings(), (Strings{{"CompanyName", "Example Games"},
                                           {"FileDescription", "Shadow Game launcher"},
                                           {"FileVersion", "1.2.3.4"},
                                           {"LegalCopyright", "\xC2\xA9 Example Games"},
                                           {"ProductName", "Shadow Game"}}));
  // The icon is rebuilt byte for byte as the .ico file windres was given.
  auto icon = pe->iconData();
  ASSERT_TRUE(icon);
  std::string original = testing::readFile(committed("game.ico"));
  ASSERT_FALSE(original.empty());
  EXPECT_EQ(std::string(icon->begin(), icon->end()), original);
}

TEST(PEFixtures, LibraryBuiltWithMingw) {
  auto pe = PEFile::fromFile(committed("plugin.dll"));
  ASSERT_TRUE(pe);
  EXPECT_EQ(pe->machine, PEFile::Machine{PEFile::MachineX86{}});
  EXPECT_FALSE(pe->is64Bit);
  EXPECT_TRUE(pe->isDLL);
  EXPECT_LT(pe->imageBase, 0x100000000u);
  EXPECT_EQ(pe->importedDLLs(), (List{"kernel32.dll", "msvcrt.dll"}));
  EXPECT_EQ(pe->exportNames(16384),
            (List{"PluginInit", "PluginRun", "PluginShutdown", "PluginTicks"}));
  EXPECT_EQ(pe->exportNames(2), (List{"PluginInit", "PluginRun"}));
  // Only a German table: it is the one given.
  EXPECT_EQ(pe->versionStrings(),
            (Strings{{"CompanyName", "Beispiel Spiele GmbH"}, {"ProductName", "Erweiterung"}}));
  EXPECT_EQ(pe->iconData(), std::nullopt);
}

// The fuzz target's seeds (fuzz/corpus/make-seeds) are images the reader opens, so that
// fuzzing starts past the header checks.
TEST(PEFixtures, FuzzSeedsAreImages) {
  std::size_t seeds = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(testing::sourceDir() / "fuzz/corpus/pe")) {
    ++seeds;
    auto pe = PEFile::fromData(SharedBytes::copy(testing::readFile(entry.path())));
    ASSERT_TRUE(pe) << entry.path();
    EXPECT_FALSE(pe->sections.empty()) << entry.path();
  }
  EXPECT_GE(seeds, 6u);
}

TEST(PEFixtures, SharedSamples) {
  auto shared = testing::sharedFixturesDir();
  if (!shared) GTEST_SKIP() << "The shared sample files are not beside this checkout.";
  auto dir = *shared / "pe";

  EXPECT_EQ(PEFile::fromFile(dir / "signify_simple"), std::nullopt);
  // A fuzzer-made file whose header offset points past its end.
  EXPECT_EQ(PEFile::fromFile(dir / "goblin_malformed_resource_tree.exe"), std::nullopt);

  auto efi = PEFile::fromFile(dir / "authenticoders_tiny64.efi");
  ASSERT_TRUE(efi);
  EXPECT_EQ(efi->machine, PEFile::Machine{PEFile::MachineX64{}});
  EXPECT_EQ(efi->subsystem, 10);
  EXPECT_EQ(efi->directory(PEFile::securityDirectory), std::nullopt);
  EXPECT_TRUE(efi->importedDLLs().empty());

  auto signedEFI = PEFile::fromFile(dir / "authenticoders_tiny64.signed.efi");
  ASSERT_TRUE(signedEFI);
  auto certificates = signedEFI->directory(PEFile::securityDirectory);
  ASSERT_TRUE(certificates);
  EXPECT_EQ(certificates->rva, 2048u);
  EXPECT_EQ(certificates->size, 1536u);
  // CheckSum sits at 64 in the optional header, the certificate entry at 112 + 4 * 8.
  EXPECT_EQ(certificates->entryOffset, signedEFI->checksumOffset + 80);
  EXPECT_EQ(signedEFI->fileSize, 3584);

  auto goblin = PEFile::fromFile(dir / "goblin_has_res_full_version_and_manifest.exe");
  ASSERT_TRUE(goblin);
  auto strings = goblin->versionStrings();
  EXPECT_EQ(strings["ProductName"], "GOBLIN-TEST-BIN-PRODUCT-NAME");
  EXPECT_EQ(strings["CompanyName"], "GOBLIN-TEST-BIN-COMPANY-NAME");
  EXPECT_EQ(strings.size(), 12u);
  EXPECT_EQ(goblin->iconData(), std::nullopt);

  auto noIcon = PEFile::fromFile(dir / "playnite_NoIcon.exe");
  ASSERT_TRUE(noIcon);
  EXPECT_EQ(noIcon->machine, PEFile::Machine{PEFile::MachineX86{}});
  EXPECT_FALSE(noIcon->is64Bit);
  EXPECT_EQ(noIcon->importedDLLs(), List{"mscoree.dll"});
  EXPECT_EQ(noIcon->versionStrings()["ProductName"], "ConsoleApp1");
  EXPECT_EQ(noIcon->versionStrings()["LegalCopyright"], "Copyright \xC2\xA9  2021");
  EXPECT_EQ(noIcon->iconData(), std::nullopt);

  auto unsignedExe = PEFile::fromFile(dir / "osslsigncode_unsigned.exe");
  ASSERT_TRUE(unsignedExe);
  EXPECT_TRUE(unsignedExe->is64Bit);
  EXPECT_EQ(unsignedExe->importedDLLs(), (List{"kernel32.dll", "msvcrt.dll"}));
  EXPECT_TRUE(unsignedExe->versionStrings().empty());
  // Long section names stay as their string-table references.
  bool hasStringTableName = false;
  for (const auto& section : unsignedExe->sections) {
    if (!section.name.empty() && section.name[0] == '/') hasStringTableName = true;
  }
  EXPECT_TRUE(hasStringTableName);

  // Every sample, read from memory as well as from the file, gives the same answers.
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::string bytes = testing::readFile(entry.path());
    auto fromFile = PEFile::fromFile(entry.path());
    auto fromMemory = PEFile::fromData(SharedBytes::copy(bytes));
    ASSERT_EQ(fromFile.has_value(), fromMemory.has_value()) << entry.path();
    if (!fromFile) continue;
    EXPECT_EQ(fromFile->sections, fromMemory->sections) << entry.path();
    EXPECT_EQ(fromFile->importedDLLs(), fromMemory->importedDLLs()) << entry.path();
    EXPECT_EQ(fromFile->exportNames(16384), fromMemory->exportNames(16384)) << entry.path();
    EXPECT_EQ(fromFile->versionStrings(), fromMemory->versionStrings()) << entry.path();
    EXPECT_EQ(fromFile->iconData(), fromMemory->iconData()) << entry.path();
  }
}

}  // namespace
}  // namespace ombrel
