/*
 * Walks a held engine folder and throws at the first app bundle or Mach-O file whose signature
 * doesn't meet the team's requirement. The verify overloads lead to the one that takes a handle, a
 * signature service and a team, which builds and compiles the requirement before checkFolder
 * recurses through the tree. Files and subfolders are opened from their parent's handle, while the
 * signature service is given paths within the engine.
 */
#include "engine/engine_signature.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <system_error>
#include <vector>

#include "engine/feed_failure.h"
#include "platform/code_signature.h"
#include "platform/own_folder.h"

namespace ombrel::EngineCodeCheck {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void refuse() { throw FeedFailureError(FeedFailure::invalid); }

// Up to the first four bytes, as lower-case hexadecimal; empty when the item can't be
// read. Non-blocking, so a pipe in the folder can't hold the walk up.
std::string firstBytes(const FileHandle& folder, const std::string& name) {
  const FileHandle file(::openat(folder.fd(), name.c_str(),
                                 O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW));
  if (!file) return {};
  std::uint8_t bytes[4];
  ssize_t got = 0;
  // A read may return fewer bytes than asked for, so it repeats until four are in or the file
  // ends. A two-byte file gives four characters, which match none of the eight-character
  // signatures.
  while (got < 4) {
    ssize_t count = ::read(file.fd(), bytes + got, static_cast<std::size_t>(4 - got));
    if (count <= 0) break;
    got += count;
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  for (ssize_t i = 0; i < got; ++i) {
    // The high half comes first, in file order: the byte 0xCF becomes "cf".
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 0x0F];
  }
  return text;
}

bool isMachO(std::string_view magic) {
  return std::find(machOSignatures.begin(), machOSignatures.end(), magic) != machOSignatures.end();
}

// Far deeper than any engine's tree.
constexpr int deepestFolder = 256;

void checkFolder(const FileHandle& folder, const fs::path& within, CodeSignature& signatures,
                 const std::string& compiled, int depth) {
  // A part of the engine that can't be walked could hide anything: refuse it rather than
  // pass it unchecked.
  if (depth > deepestFolder) refuse();
  std::error_code error;
  const std::optional<std::vector<OwnFile::FolderEntry>> entries = OwnFile::list(folder, error);
  if (!entries) refuse();
  for (const OwnFile::FolderEntry& entry : *entries) {
    if (entry.kind == OwnFile::FolderEntry::Kind::link) continue;
    const fs::path item = within / entry.name;
    const bool isFolder = entry.kind == OwnFile::FolderEntry::Kind::folder;
    // A name ending in .app is checked whatever its kind, without reading it. Anything else is
    // checked only when it is no folder and starts with Mach-O bytes.
    const bool check =
        item.extension() == ".app" || (!isFolder && isMachO(firstBytes(folder, entry.name)));
    if (check && !signatures.validates(item, compiled)) refuse();
    // A bundle that validated is still walked, so the programs inside it are checked one by one as
    // well.
    if (!isFolder) continue;
    const std::optional<FileHandle> inner = OwnFile::openFolderAt(folder, entry.name, error);
    if (!inner) refuse();
    checkFolder(*inner, item, signatures, compiled, depth + 1);
  }
}

}  // namespace

std::string requirement(std::string_view team) {
  return "anchor apple generic and certificate leaf[subject.OU] = \"" + std::string(team) + "\"";
}

void verify(const FileHandle& engine) { verify(engine, *CodeSignature::shared(), teamIdentifier); }

void verify(const FileHandle& engine, CodeSignature& signatures, std::string_view team) {
  if (team.empty()) refuse();
  std::string compiled = requirement(team);
  if (!signatures.compiles(compiled)) refuse();
  if (!engine) refuse();
  // The empty starting path makes each item's path relative to the engine folder.
  checkFolder(engine, {}, signatures, compiled, 0);
}

void verify(const fs::path& engine, CodeSignature& signatures, std::string_view team) {
  verify(FileHandle(::open(engine.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), signatures, team);
}

Check defaultCheck() {
  return [](const FileHandle& engine) { verify(engine); };
}

}  // namespace ombrel::EngineCodeCheck
