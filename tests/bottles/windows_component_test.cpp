// The redistributables catalogue: its self-check, what it offers, lookups by id and library
// file, presence in a bottle's two system folders, the entry offered for missing libraries,
// and which games may get one.
#include "bottles/windows_component.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/decoding_error.h"
#include "bottles/bottle.h"
#include "core/paths.h"
#include "fake_bottle_services.h"
#include "support/data_root.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

using ID = WindowsComponent::ID;
using Architecture = WindowsComponent::Architecture;
using Step = WindowsComponent::Step;

// The hosts the tests judge addresses by; the build's own list is empty until confirmed.
const std::set<std::string> hosts = {"download.example.com"};

// The baseline for the tests below: it has no problems and is offered when judged by the hosts
// above. A test changes one thing in its own copy, so a different result can be put down to that
// change. The digest is 64 letters "a", which meets the required form but belongs to no real
// download.
WindowsComponent soundEntry() {
  const std::string host = "download.example.com";
  WindowsComponent::Installer x86{
      Architecture::x86,      "https://" + host + "/vcredist_x86.exe",
      "vcredist_x86.exe",     "Microsoft Corporation",
      {std::string(64, 'a')}, {Step{std::nullopt, {"/install", "/quiet"}}}};
  // The copy keeps the signer, digest and steps. Architecture, address and file name have to
  // differ, as two installers for one architecture are themselves a problem.
  WindowsComponent::Installer x64 = x86;
  x64.architecture = Architecture::x64;
  x64.address = "https://" + host + "/vcredist_x64.exe";
  x64.fileName = "vcredist_x64.exe";
  return {ID::visualC2013,   "Microsoft Visual C++ 2013 Redistributable",
          "Visual C++ 2013", {"mfc120.dll", "vccorlib120.dll"},
          {x86, x64},        true};
}

// Picks out the address problems by their wording, so this text must stay in step with the message
// that problems() builds. If they drift apart, the self-check test below fails in a build without
// confirmed hosts.
std::vector<std::string> withoutAddressProblems(std::vector<std::string> problems) {
  std::erase_if(problems, [](const std::string& problem) {
    return problem.find("isn't an https address on a Microsoft server") != std::string::npos;
  });
  return problems;
}

TEST(WindowsComponentCatalogue, HoldsTheFiveEntriesInOrder) {
  const auto& all = WindowsComponents::all();
  // An assertion that ends the test, since the loop and the fixed indexes below would read past
  // the end of a shorter catalogue.
  ASSERT_EQ(all.size(), 5u);
  const std::vector<std::string> ids = {"vc2015-2022", "vc2013", "vc2012", "vc2010",
                                        "directx-june2010"};
  // The order is part of what is tested: other tests here also take the DirectX entry as index 4.
  for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(rawValue(all[i].id), ids[i]);
  EXPECT_EQ(all[0].shortName, "Visual C++ 2015-2022");
  EXPECT_EQ(all[4].name, "DirectX End-User Runtimes (June 2010)");
  EXPECT_FALSE(all[4].verified);
  for (const WindowsComponent& entry : all) {
    for (const auto& installer : entry.installers) {
      EXPECT_EQ(installer.signer, WindowsComponents::microsoftSigner);
      EXPECT_TRUE(installer.address.starts_with("https://")) << installer.address;
    }
  }
  // at() throws if the entry has no installer, where plain indexing would be undefined.
  const auto& dx = all[4].installers.at(0);
  EXPECT_EQ(dx.architecture, Architecture::both);
  // The DirectX package takes two steps, the download with a target folder and then DXSETUP.exe,
  // so the count is asserted before the second is read.
  ASSERT_EQ(dx.steps.size(), 2u);
  EXPECT_EQ(dx.steps[0].arguments, (std::vector<std::string>{"/Q", "/T:{folder}"}));
  EXPECT_EQ(dx.steps[1].program, "DXSETUP.exe");
  EXPECT_EQ(all[3].installers[0].steps[0].arguments,
            (std::vector<std::string>{"/q", "/norestart"}));
  EXPECT_EQ(all[0].installers[1].fileName, "vc_redist.x64.exe");
}

// Without an argument, problems() judges addresses by the build's own host list, which may be
// empty. Address problems are therefore left out here, and whatever else the self-check finds is
// an error in the catalogue.
TEST(WindowsComponentCatalogue, EntriesPassTheSelfCheckOnceHostsAreKnown) {
  for (const WindowsComponent& entry : WindowsComponents::all()) {
    EXPECT_EQ(withoutAddressProblems(entry.problems()), std::vector<std::string>{})
        << rawValue(entry.id);
  }
}

TEST(WindowsComponentCatalogue, NothingIsOfferedUntilHostsAndDigestsAreConfirmed) {
  for (const WindowsComponent& entry : WindowsComponents::all()) {
    // Works out the expected answer from its parts: a verified entry, no problems, and a digest
    // for each installer. The test thus holds both before and after a build fills in its hosts and
    // digests.
    bool confirmed = entry.verified && entry.problems().empty();
    for (const auto& installer : entry.installers)
      confirmed = confirmed && !installer.sha256.empty();
    EXPECT_EQ(entry.isOffered(), confirmed) << rawValue(entry.id);
  }
  // This entry isn't verified, so it stays back whatever hosts and digests the build knows.
  EXPECT_FALSE(WindowsComponents::all()[4].isOffered());
  // The default build confirms nothing, so nothing can be downloaded.
  if (WindowsComponents::microsoftHosts().empty()) {
    for (const WindowsComponent& entry : WindowsComponents::all()) EXPECT_FALSE(entry.isOffered());
  }
}

TEST(WindowsComponentCatalogue, SelfCheckNamesEachProblem) {
  // One change to the sound entry and the complete list of problems it must give. Lists are
  // compared whole, so a change that sets off a second message fails its case too.
  struct Case {
    const char* what;
    std::function<void(WindowsComponent&)> change;
    std::vector<std::string> problems;
  };
  const std::vector<Case> cases = {
      {"sound", [](WindowsComponent&) {}, {}},
      {"no short name", [](WindowsComponent& c) { c.shortName.clear(); }, {"no name"}},
      {"no files", [](WindowsComponent& c) { c.files.clear(); }, {"no files"}},
      {"upper-case file",
       [](WindowsComponent& c) { c.files.push_back("MFC120U.DLL"); },
       {"MFC120U.DLL isn't a lowercase file name"}},
      {"no installer", [](WindowsComponent& c) { c.installers.clear(); }, {"no installer"}},
      {"two x86",
       [](WindowsComponent& c) { c.installers[1].architecture = Architecture::x86; },
       {"an architecture twice"}},
      {"plain http",
       [](WindowsComponent& c) { c.installers[0].address.replace(0, 5, "http"); },
       {"the x86 installer isn't an https address on a Microsoft server"}},
      {"another host",
       [](WindowsComponent& c) { c.installers[0].address = "https://example.org/a.exe"; },
       {"the x86 installer isn't an https address on a Microsoft server"}},
      {"no exe",
       [](WindowsComponent& c) { c.installers[0].fileName = "vcredist.msi"; },
       {"the x86 installer has no plain .exe file name"}},
      {"path as file name",
       [](WindowsComponent& c) { c.installers[0].fileName = "../vcredist.exe"; },
       {"the x86 installer has no plain .exe file name"}},
      {"other signer",
       [](WindowsComponent& c) { c.installers[1].signer = "Microsoft"; },
       {"the x64 installer isn't signed by Microsoft Corporation"}},
      {"upper-case digest",
       [](WindowsComponent& c) { c.installers[0].sha256 = {std::string(64, 'A')}; },
       {"the x86 installer has a SHA-256 that isn't 64 lowercase hex digits"}},
      {"short digest and a good one",
       [](WindowsComponent& c) {
         // One digest of 63 characters spoils the installer even with a well-formed one beside it,
         // and the problem is reported once for the installer, not once for each digest.
         c.installers[0].sha256 = {std::string(63, 'a'), std::string(64, 'b')};
       },
       {"the x86 installer has a SHA-256 that isn't 64 lowercase hex digits"}},
      {"no steps",
       [](WindowsComponent& c) { c.installers[0].steps.clear(); },
       {"the x86 installer doesn't start with the download itself"}},
      {"first step a program",
       [](WindowsComponent& c) { c.installers[0].steps[0].program = "setup.exe"; },
       {"the x86 installer doesn't start with the download itself"}},
      {"a step that would ask",
       [](WindowsComponent& c) {
         // The program name is a plain one, so the empty argument list is the sole cause of the
         // message.
         c.installers[0].steps.push_back(Step{"setup.exe", {}});
       },
       {"the x86 installer has a step without arguments, so it would ask"}},
      {"a program path",
       [](WindowsComponent& c) {
         // This step has arguments, so only the path in its program name is at fault. The message
         // repeats the name with its single backslash.
         c.installers[0].steps.push_back(Step{"..\\setup.exe", {"/s"}});
       },
       {"the x86 installer runs ..\\setup.exe, which isn't a plain file name"}},
  };
  for (const Case& c : cases) {
    WindowsComponent entry = soundEntry();
    c.change(entry);
    // The hosts are passed explicitly. Judged by an empty built-in list, the sound entry would get
    // address problems as well.
    EXPECT_EQ(entry.problems(hosts), c.problems) << c.what;
    // Being offered can be read off the problem list because no case clears verified or empties a
    // digest list. Those two conditions have their own test below.
    EXPECT_EQ(entry.isOffered(hosts), c.problems.empty()) << c.what;
  }
}

TEST(WindowsComponentCatalogue, OfferedNeedsVerifiedAndADigestForEveryInstaller) {
  WindowsComponent entry = soundEntry();
  EXPECT_TRUE(entry.isOffered(hosts));
  // The entry's addresses are on download.example.com, so a list holding only download.example.org
  // turns it down.
  EXPECT_FALSE(entry.isOffered(std::set<std::string>{"download.example.org"}));
  entry.verified = false;
  EXPECT_FALSE(entry.isOffered(hosts));
  // Starts afresh, because verified is still false from the check above and would hide the effect
  // of the missing digest.
  entry = soundEntry();
  // The x86 installer keeps its digest: a single installer without one is enough to hold back the
  // whole entry.
  entry.installers[1].sha256.clear();
  EXPECT_FALSE(entry.isOffered(hosts));
}

// component() takes either an id or a library's file name, and both forms search just the entries
// they are given. An empty list therefore finds nothing, even for an id the catalogue holds.
TEST(WindowsComponentCatalogue, Lookups) {
  const auto& all = WindowsComponents::all();
  EXPECT_EQ(WindowsComponents::component(ID::visualC2010, all)->name,
            "Microsoft Visual C++ 2010 Redistributable");
  EXPECT_FALSE(WindowsComponents::component(ID::visualC2010, {}));
  // Catalogue file names are lowercase, so an upper-case name is found only because the lookup
  // ignores case.
  EXPECT_EQ(WindowsComponents::component("MFC140U.DLL", all)->id, ID::visualC2015to2022);
  EXPECT_EQ(WindowsComponents::component("d3dcsx_43.dll", all)->id, ID::directXJune2010);
  // No entry lists this library, although its name looks close to those of the first entry. The
  // offer test below relies on the same fact.
  EXPECT_FALSE(WindowsComponents::component("msvcp140.dll", all));
}

// Reading from JSON is exact and throws: an unknown id, a different case and a number all end in
// DecodingError, not in the JSON library's own type error. enumFromRaw, by contrast, returns an
// empty result.
TEST(WindowsComponentCatalogue, IdIsItsRawValueInJSON) {
  EXPECT_EQ(nlohmann::json(ID::directXJune2010), "directx-june2010");
  EXPECT_EQ(nlohmann::json("vc2013").get<ID>(), ID::visualC2013);
  EXPECT_THROW(nlohmann::json("vc2008").get<ID>(), DecodingError);
  EXPECT_THROW(nlohmann::json("VC2013").get<ID>(), DecodingError);
  EXPECT_THROW(nlohmann::json(5).get<ID>(), DecodingError);
  EXPECT_FALSE(enumFromRaw<ID>("vc2008"));
}

// Equal values need equal hashes for use in hashed containers. Different values may share a hash,
// so the changed entry is compared with != and its hash is left alone.
TEST(WindowsComponentCatalogue, EqualEntriesHashAlike) {
  EXPECT_EQ(std::hash<WindowsComponent>{}(soundEntry()),
            std::hash<WindowsComponent>{}(soundEntry()));
  WindowsComponent other = soundEntry();
  // Changes a value deep inside an installer's step, so the comparison has to reach through the
  // nested lists.
  other.installers[0].steps[0].arguments.push_back("/norestart");
  EXPECT_NE(other, soundEntry());
}

class WindowsComponentPresence : public ::testing::Test {
 protected:
  // Two bytes are enough as content: presence goes by the file's name and place. The folder is
  // taken below drive_c/windows.
  void put(const std::string& folder, const std::string& file) {
    testing::writeFile(bottle_.prefix() / "drive_c/windows" / folder / file, "MZ");
  }

  // Declared before the bottle, so the temporary data root is there when the bottle is made and
  // goes away after it.
  testing::TempDataRoot root_;
  Bottle bottle_{BottleID::games()};
};

TEST_F(WindowsComponentPresence, NeedsTheFileInBothSystemFolders) {
  const auto folders = WindowsComponents::systemFolders(bottle_);
  EXPECT_EQ(folders[0], bottle_.prefix() / "drive_c/windows/system32");
  EXPECT_EQ(folders[1], bottle_.prefix() / "drive_c/windows/syswow64");

  const WindowsComponent vc =
      *WindowsComponents::component(ID::visualC2015to2022, WindowsComponents::all());
  // One folder isn't enough: with the file in system32 alone both questions are answered no, and
  // the same file in syswow64 turns both to yes.
  put("system32", "mfc140.dll");
  EXPECT_FALSE(WindowsComponents::isPresent("mfc140.dll", bottle_));
  EXPECT_FALSE(WindowsComponents::isInstalled(vc, bottle_));
  put("syswow64", "mfc140.dll");
  EXPECT_TRUE(WindowsComponents::isPresent("mfc140.dll", bottle_));
  // The entry also covers mfc140u.dll, which was never put in place, so isInstalled doesn't wait
  // for the complete list of files.
  EXPECT_TRUE(WindowsComponents::isInstalled(vc, bottle_));
  // As on Windows, the case of a name doesn't matter.
  EXPECT_TRUE(WindowsComponents::isPresent("MFC140.dll", bottle_));
  // Here the case differs on disk, and between the two folders as well. The lookup must find both
  // spellings even on a file system that tells them apart. The library belongs to no catalogue
  // entry, so isPresent also answers for names the catalogue doesn't know.
  put("system32", "MSVCP140.DLL");
  put("syswow64", "msvcp140.dll");
  EXPECT_TRUE(WindowsComponents::isPresent("msvcp140.dll", bottle_));
}

TEST_F(WindowsComponentPresence, NamesThatAreNoPlainLibraryNameAreNeverPresent) {
  // This file really is in both folders, so the answer no comes from the two dots in its name and
  // not from a missing file.
  put("system32", "x..y.dll");
  put("syswow64", "x..y.dll");
  // Besides the double dot, the list has a path, a name without an extension, one ending in a dot,
  // one of 65 characters (61 and ".dll") and an empty one.
  for (const std::string& name :
       {std::string("x..y.dll"), std::string("../system32/mfc140.dll"), std::string("mfc140"),
        std::string("mfc140."), std::string(61, 'a') + ".dll", std::string()}) {
    EXPECT_FALSE(WindowsComponents::isPresent(name, bottle_)) << name;
  }
}

TEST(WindowsComponentOffer, FirstKnownLibraryDecides) {
  const auto& all = WindowsComponents::all();
  std::set<std::string> present;
  // Captures the set by reference, so assigning to present below changes the answer for the calls
  // that follow. It compares names exactly, case included.
  auto isPresent = [&](const std::string& name) { return present.contains(name); };
  // The DirectX entry is never offered, even with a Visual C++ library after it.
  EXPECT_FALSE(WindowsComponents::offer({"d3dcsx_43.dll", "mfc140.dll"}, all, isPresent));
  // No entry knows this library, so there is nothing to offer.
  EXPECT_FALSE(WindowsComponents::offer({"msvcp140.dll"}, all, isPresent));

  // With an offered entry in its place, the rule runs to the presence test.
  WindowsComponent offered = soundEntry();
  offered.files = {"mfc140.dll", "mfcm140.dll"};
  // Built to match a real situation: a known library whose entry isn't verified, placed ahead of
  // an entry that can be offered.
  WindowsComponent notOffered = soundEntry();
  notOffered.id = WindowsComponent::ID::directXJune2010;
  notOffered.verified = false;
  notOffered.files = {"d3dcsx_43.dll"};
  const std::vector<WindowsComponent> entries = {notOffered, offered};
  // foo.dll is known to no entry and is passed over, so mfc140.dll is the first library to pick an
  // entry.
  const std::vector<std::string> missing = {"foo.dll", "mfc140.dll", "MFCM140.DLL"};
  EXPECT_EQ(WindowsComponents::offer(missing, entries, isPresent, hosts), offered);
  // One of the entry's two missing libraries is now present, but the other is still lacking, so
  // the offer stands.
  present = {"mfc140.dll"};
  EXPECT_EQ(WindowsComponents::offer(missing, entries, isPresent, hosts), offered);
  // With both present there is nothing left to install. The second name is in capitals as in the
  // missing list, which shows that offer() asks with the spelling it was given.
  present = {"mfc140.dll", "MFCM140.DLL"};
  EXPECT_FALSE(WindowsComponents::offer(missing, entries, isPresent, hosts));
  present.clear();
  // The first known library belongs to the entry that isn't offered, and that ends the search. The
  // offered entry behind mfc140.dll isn't tried, although the bottle lacks that library.
  EXPECT_FALSE(
      WindowsComponents::offer({"d3dcsx_43.dll", "mfc140.dll"}, entries, isPresent, hosts));
}

TEST(WindowsComponentEligibility, OnlyDirectGamesOutsideStoreBottles) {
  // Eligible as it stands: launched directly, from no store, in the general games bottle. It is
  // checked first so that the refusals below can be traced to what each copy changes.
  Game direct = testing::makeGame("user:a", BottleID::games());
  direct.launch = LaunchMethod::direct({HostPath::inBottle("drive_c/Games/a.exe")});
  EXPECT_TRUE(WindowsComponents::isEligible(direct));

  Game none = direct;
  none.launch.reset();
  Game viaSteam = direct;
  viaSteam.launch = LaunchMethod::steam(70);
  Game ofStore = direct;
  // The launch stays direct, so the store alone makes this copy ineligible.
  ofStore.store = Store::epic;
  Game inStoreBottle = testing::makeGame("user:b", BottleID::steam());
  // Takes over the direct launch, which leaves the bottle as the reason for the refusal.
  inStoreBottle.launch = direct.launch;
  for (const Game& game : {none, viaSteam, ofStore, inStoreBottle}) {
    EXPECT_FALSE(WindowsComponents::isEligible(game)) << game.id.rawValue;
  }
}

}  // namespace
}  // namespace ombrel
