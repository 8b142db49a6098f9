// The restore's unpack while something changes the folder it unpacks into: a folder of the
// tree swapped for a link or a mount, a link or a second name put at a file's name. Whatever
// it meets, nothing of the player's is written, emptied or removed.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <iostream>
#include <map>
#include <string>

#include "base/error.h"
#include "saves/save_archive.h"
#include "saves/save_fixture.h"
#include "saves/save_zip_writer.h"
#include "support/mount_space.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::ZipMember;

// Every entry below a folder: files with their bytes, folders as "/", links as "-> target".
std::string listing(const fs::path& folder) {
  std::map<std::string, std::string> found;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; it != end; it.increment(error)) {
    const auto relative = fs::relative(it->path(), folder).string();
    if (it->is_symlink()) {
      found[relative] = "-> " + fs::read_symlink(it->path()).string();
    } else if (it->is_regular_file()) {
      found[relative] = testing::readFile(it->path());
    } else {
      found[relative + "/"] = "";
    }
  }
  std::string text;
  for (const auto& [name, content] : found) text += name + "=" + content + "; ";
  return text;
}

enum class Swap {
  folderForLink,   // the folder is moved away and a link to the player's folder put there
  folderForMount,  // the player's folder is bound over the folder
  linkAtFile,      // a link to the player's file stands at the file's name
  hardLinkAtFile,  // a second name of the player's file stands at the file's name
  none,
};

struct Case {
  const char* what;
  Swap swap;
  // Inside the unpack folder: the folder or file swapped, once the unpack asks about `when`.
  const char* place;
  const char* when;
  // The archive's files below files/0, in order ("a.sav" twice names it twice).
  std::vector<std::pair<const char*, const char*>> files;
  // "refused", or what files/0 holds once it is unpacked.
  const char* unpacked;
};

TEST(SaveUnpackSwap, NothingOfThePlayersIsWrittenThroughWhatIsPutInTheTree) {
  const std::vector<std::pair<const char*, const char*>> saves = {
      {"a.sav", "from backup"}, {"Profiles/p.cfg", "profile from backup"}};
  const Case cases[] = {
      {"a folder below the top swapped for a link", Swap::folderForLink, "files/0/Profiles",
       "files/0/Profiles/p.cfg", saves, "refused"},
      {"the top's own folder swapped for a link", Swap::folderForLink, "files", "files/0/a.sav",
       saves, "refused"},
      {"a folder below the top with a mount over it", Swap::folderForMount, "files/0/Profiles",
       "files/0/Profiles/p.cfg", saves, "refused"},
      {"a link at a file's name", Swap::linkAtFile, "files/0/a.sav", "files/0/a.sav", saves,
       "refused"},
      {"a second name of the player's file at a file's name", Swap::hardLinkAtFile, "files/0/a.sav",
       "files/0/a.sav", saves,
       "Profiles/=; Profiles/p.cfg=profile from backup; a.sav=from backup; "},
      {"a file named twice, the second time shorter",
       Swap::none,
       "",
       "",
       {{"a.sav", "the first and longer version"}, {"a.sav", "second"}},
       "a.sav=second; "},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.what);
    testing::TempDir work;
    std::vector<ZipMember> members = {{.name = "files/", .kind = ZipMember::Kind::directory},
                                      {.name = "files/0/", .kind = ZipMember::Kind::directory}};
    for (const auto& [name, content] : each.files) {
      if (std::string(name).find('/') != std::string::npos) {
        members.push_back({.name = "files/0/Profiles/", .kind = ZipMember::Kind::directory});
      }
      members.push_back({.name = std::string("files/0/") + name, .content = content});
    }
    const fs::path archive = work / "backup.zip";
    testing::writeZip(archive, members);
    const fs::path players = work / "players";
    testing::writeFile(players / "notes.txt", "the player's notes");
    testing::writeFile(players / "0/notes.txt", "the player's other notes");
    const std::string before = listing(players);
    const fs::path into = work / "unpacked";
    fs::create_directory(into);
    const fs::path place = into / each.place;

    const auto unpack = [&]() -> std::string {
      bool swapped = false;
      const auto swap = [&] {
        switch (each.swap) {
          case Swap::folderForLink:
            fs::rename(place, work / "moved-away");
            fs::create_directory_symlink(players, place);
            break;
          case Swap::folderForMount:
            if (::mount(players.c_str(), place.c_str(), nullptr, MS_BIND, nullptr) != 0)
              throw std::runtime_error("no bind mount");
            break;
          case Swap::linkAtFile:
            fs::create_symlink(players / "notes.txt", place);
            break;
          case Swap::hardLinkAtFile:
            fs::create_hard_link(players / "notes.txt", place);
            break;
          case Swap::none:
            break;
        }
      };
      std::string answer;
      try {
        SaveZip::live().unpack(archive, testing::openedFolder(into),
                               SaveUnpackLimits(1 << 20, [&](std::string_view name) {
                                 if (!swapped && name == each.when) {
                                   swapped = true;
                                   swap();
                                 }
                                 return std::int64_t{1 << 20};
                               }));
        answer = listing(into / "files/0");
      } catch (const OmbrelError&) {
        answer = "refused";
      }
      if (each.swap != Swap::none && !swapped) return "never swapped";
      if (each.swap == Swap::folderForMount) ::umount2(place.c_str(), MNT_DETACH);
      return answer;
    };
    if (each.swap == Swap::folderForMount) {
      const std::optional<std::string> answer = testing::inMountSpace({}, [&] {
        const std::string unpacked = unpack();
        // What the unpack did is there only in the copy of the test it ran in.
        EXPECT_EQ(listing(players), before);
        return unpacked;
      });
      if (!answer) {
        std::cout << "no mount namespace here: " << each.what << " left out\n";
        continue;
      }
      EXPECT_EQ(*answer, each.unpacked);
    } else {
      EXPECT_EQ(unpack(), each.unpacked);
      EXPECT_EQ(listing(players), before);
    }
  }
}

}  // namespace
}  // namespace ombrel
