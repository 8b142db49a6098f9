#include "engine/engine_signature.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <system_error>

#include "engine/feed_failure.h"
#include "platform/code_signature.h"

namespace ombrel::EngineCodeCheck {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void refuse() { throw FeedFailureError(FeedFailure::invalid); }

// Up to the first four bytes, as lower-case hexadecimal; empty when the item can't be
// read. Non-blocking, so a pipe in the folder can't hold the walk up.
std::string firstBytes(const fs::path& item) {
  int fd = ::open(item.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return {};
  std::uint8_t bytes[4];
  ssize_t got = 0;
  while (got < 4) {
    ssize_t count = ::read(fd, bytes + got, static_cast<std::size_t>(4 - got));
    if (count <= 0) break;
    got += count;
  }
  ::close(fd);
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  for (ssize_t i = 0; i < got; ++i) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 0x0F];
  }
  return text;
}

bool isMachO(std::string_view magic) {
  return std::find(machOSignatures.begin(), machOSignatures.end(), magic) != machOSignatures.end();
}

}  // namespace

std::string requirement(std::string_view team) {
  return "anchor apple generic and certificate leaf[subject.OU] = \"" + std::string(team) + "\"";
}

void verify(const fs::path& engine) { verify(engine, *CodeSignature::shared(), teamIdentifier); }

void verify(const fs::path& engine, CodeSignature& signatures, std::string_view team) {
  if (team.empty()) refuse();
  std::string compiled = requirement(team);
  if (!signatures.compiles(compiled)) refuse();

  std::error_code error;
  fs::recursive_directory_iterator walk(engine, error);  // by-path: an engine's tree
  if (error) refuse();
  for (auto it = walk; it != fs::recursive_directory_iterator(); it.increment(error)) {
    // A part of the engine that can't be walked could hide anything: refuse it rather
    // than pass it unchecked.
    if (error) refuse();
    std::error_code linkError;
    if (it->is_symlink(linkError) && !linkError) continue;
    const fs::path& item = it->path();
    bool check = isMachO(firstBytes(item)) || item.extension() == ".app";
    if (check && !signatures.validates(item, compiled)) refuse();
  }
  if (error) refuse();
}

Check defaultCheck() {
  return [](const fs::path& engine) { verify(engine); };
}

}  // namespace ombrel::EngineCodeCheck
