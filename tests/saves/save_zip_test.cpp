// The backup zip writer: what it packs opens through the restore's reader byte for byte, with
// times, folders, big and incompressible files; a file that can't be read fails the pack.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <locale.h>

#include <cstdlib>
#include <random>

#include "saves/save_archive.h"
#include "saves/save_fixture.h"
#include "support/process_end.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// The generator's sequence is fixed by its seed, so each run packs the same bytes. Each character
// is the low byte of one 64-bit draw, and such data gives deflate nothing to shrink.
std::string noise(std::size_t bytes, unsigned seed) {
  std::mt19937_64 random(seed);
  std::string out(bytes, '\0');
  for (auto& c : out) c = static_cast<char>(random());
  return out;
}

// Appends whole 35-byte lines until the size is reached, then cuts to it exactly: for 2,000 bytes,
// 58 lines make 2,030 and the last 30 are dropped. Zero bytes gives an empty string.
std::string repeating(std::size_t bytes) {
  std::string out;
  while (out.size() < bytes) out += "slot=3 gold=120 level=7 name=Quill\n";
  out.resize(bytes);
  return out;
}

// The defaulted comparison lets a whole listing be checked in one EXPECT_EQ, which makes the order
// of the members part of the check.
struct Listed {
  std::string name;
  bool folder;
  bool operator==(const Listed&) const = default;
};

// Lists the members as the restore reads them: names in UTF-8, whatever the test's locale.
std::vector<Listed> listing(const fs::path& archive) {
  // libarchive converts member names through the thread's current locale, so without this a name
  // such as "Sauvegarde é.sav" could come back changed or not at all.
  const locale_t utf8 = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  const locale_t previous = uselocale(utf8);
  struct archive* in = archive_read_new();
  archive_read_support_format_zip(in);
  std::vector<Listed> names;
  // An archive that doesn't open gives an empty list, and the loop ends at the first header that
  // isn't plainly OK, so a damaged archive shows up as a shorter listing in the caller's
  // comparison.
  if (archive_read_open_filename(in, archive.c_str(), 1 << 16) == ARCHIVE_OK) {
    struct archive_entry* entry = nullptr;
    while (archive_read_next_header(in, &entry) == ARCHIVE_OK) {
      // The entry belongs to the reader and is reused for the next header, so the name is copied
      // out here.
      names.push_back({archive_entry_pathname(entry), archive_entry_filetype(entry) == AE_IFDIR});
    }
  }
  archive_read_free(in);
  // The old locale goes back before the new one is freed, since a locale still in use by the
  // thread must not be freed.
  uselocale(previous);
  freelocale(utf8);
  return names;
}

// The compression method of the first member, from its local header.
int firstMethod(const fs::path& archive) {
  // The method is a little-endian 16-bit field at offset 8 of a local header: 0 is stored, 8 is
  // deflate. Reading it there relies on the first member starting at the file's first byte; at()
  // throws if the file is too short.
  const std::string bytes = testing::readFile(archive);
  return static_cast<unsigned char>(bytes.at(8)) | (static_cast<unsigned char>(bytes.at(9)) << 8);
}

class SaveZipTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  // Writes a source file below "source", making its parent folders, and returns its path for a
  // plan entry. The times are set after the bytes, since writing would move them, and any fraction
  // of a second is dropped.
  fs::path file(const std::string& name, const std::string& bytes, double modified) {
    const fs::path path = dir / "source" / name;
    fs::create_directories(path.parent_path());
    testing::writeFile(path, bytes);
    const auto seconds = static_cast<time_t>(modified);
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
    return path;
  }
};

TEST_F(SaveZipTest, WhatIsPackedUnpacksByteForByteWithItsTimes) {
  struct Member {
    std::string name;
    std::string bytes;
  };
  const std::vector<Member> members = {
      {"files/0/slot1.sav", repeating(300'000)},
      {"files/0/noise.bin", noise(1'000'000, 1)},
      {"files/0/empty.sav", ""},
      {"files/0/tiny.cfg", "vsync=1"},
      {"files/0/Profils/Sauvegarde é.sav", repeating(5'000)},
      // Past the size read whole, so it is streamed by the writer.
      {"files/1/big.pak", repeating(SaveZipFormat::wholeFileLimit + 123'457)},
  };
  SaveZipPlan plan;
  plan.entries.push_back({.name = "files/", .modified = 1'700'000'000});
  plan.entries.push_back({.name = "files/0/", .modified = 1'700'000'000});
  plan.entries.push_back({.name = "files/0/Profils/", .modified = 1'700'000'000});
  plan.entries.push_back({.name = "files/1/", .modified = 1'700'000'000});
  // No member lies below this folder, so it reaches the unpacked tree only through its own entry.
  plan.entries.push_back({.name = "files/2/", .modified = 1'700'000'000});
  double modified = 1'600'000'000;
  for (const auto& member : members) {
    plan.entries.push_back(
        {.name = member.name, .source = file(member.name, member.bytes, modified), .modified = modified});
    // A day and a second, so each file has its own time. The step also gives odd seconds
    // (1,600,086,401 is the second file's), which the zip format's two-second DOS times can't
    // hold.
    modified += 86'401;
  }
  // Its content comes from memory instead of a source file, and it has to unpack just as the files
  // do.
  plan.entries.push_back({.name = "manifest.json", .text = repeating(2'000), .modified = 1'700'000'000});
  const fs::path archive = dir / "out.zip";
  SaveZip::live().pack(plan, archive);

  std::vector<Listed> expected;
  for (const auto& entry : plan.entries) {
    expected.push_back({entry.name, entry.name.ends_with('/')});
  }
  EXPECT_EQ(listing(archive), expected);

  const fs::path out = dir / "unpacked";
  fs::create_directories(out);
  SaveZip::live().unpack(archive, testing::openedFolder(out), 1'000'000'000);
  // The times are recomputed, not stored, so this loop has to start at the same value and take the
  // members in the same order and step as the packing loop.
  modified = 1'600'000'000;
  for (const auto& member : members) {
    SCOPED_TRACE(member.name);
    EXPECT_EQ(testing::readFile(out / member.name), member.bytes);
    const auto time = fs::last_write_time(out / member.name);
    // The file clock may count from another epoch, so the time is converted to the system clock
    // before it is compared as Unix seconds.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::file_clock::to_sys(time).time_since_epoch());
    EXPECT_EQ(seconds.count(), static_cast<long>(modified));
    modified += 86'401;
  }
  EXPECT_TRUE(fs::is_directory(out / "files/2"));
  EXPECT_EQ(testing::readFile(out / "manifest.json"), repeating(2'000));
  // Another zip tool opens it too, where one is installed.
  if (fs::exists("/usr/bin/unzip")) {
    // With -t unzip reads each member and checks its CRC without writing anything; status 0 means
    // it found nothing wrong.
    const testing::RunOutcome tested =
        testing::runAndRead({.executable = "/usr/bin/unzip", .arguments = {"-tqq", archive.string()}});
    EXPECT_EQ(tested.status, ExitStatus::exited(0)) << tested.output << tested.errors;
  }
}

TEST_F(SaveZipTest, WhatDoesNotShrinkIsStored) {
  struct Case {
    const char* name;
    std::string bytes;
    int method;
  };
  // Six bytes are too few for deflate to gain anything, so "gold=1" must be stored just like the
  // noise, while the repeated lines must be deflated.
  const Case cases[] = {
      {"noise", noise(200'000, 2), 0},
      {"a few bytes", "gold=1", 0},
      {"text", repeating(200'000), 8},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    // Archive and output folder carry the case's name, so no case reads what another left; the
    // source a.sav is rewritten each time.
    const fs::path archive = dir / (std::string(each.name) + ".zip");
    SaveZipPlan plan;
    plan.entries.push_back({.name = "a.sav", .source = file("a.sav", each.bytes, 1'700'000'000)});
    SaveZip::live().pack(plan, archive);
    EXPECT_EQ(firstMethod(archive), each.method);
    const fs::path out = dir / each.name;
    fs::create_directories(out);
    SaveZip::live().unpack(archive, testing::openedFolder(out), 1 << 20);
    EXPECT_EQ(testing::readFile(out / "a.sav"), each.bytes);
  }
}

TEST_F(SaveZipTest, AFileThatCantBeReadFailsThePackWithItsError) {
  SaveZipPlan plan;
  // The file that fails sits in the middle of 200, so the pack has entries both before and after
  // it when the error comes.
  for (int n = 0; n < 200; ++n) {
    const std::string name = "s" + std::to_string(n) + ".sav";
    plan.entries.push_back({.name = name, .source = file(name, repeating(10'000), 1'700'000'000)});
  }
  // Stands in for the plan's opener: one file gets an empty handle and an error code, the rest go
  // to the live opener. The code set here is the one the thrown error must carry.
  plan.open = [](const SaveZipEntry& entry, std::error_code& error) {
    if (entry.source.filename() == "s117.sav") {
      error = std::make_error_code(std::errc::permission_denied);
      return FileHandle();
    }
    return SaveZipFormat::openSaveFile(entry, error);
  };
  try {
    SaveZip::live().pack(plan, dir / "out.zip");
    // Reached only when pack returns normally; without it a pack that swallowed the error would
    // pass.
    ADD_FAILURE() << "packed";
  } catch (const SaveZipReadError& error) {
    EXPECT_EQ(error.code(), std::make_error_code(std::errc::permission_denied));
  }
  // The live opener refuses what isn't a regular file, links included.
  fs::create_symlink(dir / "source/s1.sav", dir / "link.sav");
  // So does it a file with a second name, whose bytes may belong to a file elsewhere.
  fs::create_hard_link(dir / "source/s2.sav", dir / "second.sav");
  // The folder "source" is the case that is neither a link nor a second name. Each path gets a
  // fresh error code, so none can pass on the code left by the one before.
  for (const fs::path& path : {dir / "link.sav", dir / "source", dir / "second.sav"}) {
    std::error_code error;
    EXPECT_FALSE(SaveZipFormat::openSaveFile({.name = "x", .source = path}, error)) << path;
    EXPECT_TRUE(error) << path;
  }
}

}  // namespace
}  // namespace ombrel
