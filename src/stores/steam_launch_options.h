// The launch options a player typed for a Steam game, kept by Steam in the account's
// "localconfig.vdf": found for the account that used Steam last, read, checked for switches
// that make a game pick a renderer other than DirectX 11, rewritten to pick DirectX 11, and
// written back. A write changes only the bytes of that one entry, reads the result back
// before it replaces the file atomically, and leaves a copy of the old file beside it.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/error.h"

namespace ombrel {

class KV;

namespace SteamLaunchOptions {

// The renderers other than DirectX 11 that a switch can pick.
enum class Graphics { vulkan, directX12, openGL };

enum class Problem {
  // No localconfig.vdf was found for any Steam account of the bottle.
  noAccount,
  // The file can't be parsed, has no place for the entry, or doesn't read back changed.
  unreadable,
};

class Error : public OmbrelError {
 public:
  explicit Error(Problem problem);
  Problem problem() const { return problem_; }

 private:
  Problem problem_;
};

// What the game settings sheet offers for a Steam game's launch options.
struct Field {
  struct Editable {
    std::string text;
    bool operator==(const Editable&) const = default;
  };
  // Steam's client runs and keeps its own copy of the options; canQuit tells whether it can
  // be quit now.
  struct SteamOpen {
    std::string text;
    bool canQuit = false;
    bool operator==(const SteamOpen&) const = default;
  };
  struct Unavailable {
    bool operator==(const Unavailable&) const = default;
  };
  std::variant<Editable, SteamOpen, Unavailable> value;
  bool operator==(const Field&) const = default;
};

// Each switch that picks another renderer, in lower case, with the DirectX 11 switch that
// takes its place. A token beginning "-force-glcore" counts as "-force-glcore".
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 7> directX11Switches = {
    {{"-vulkan", "-dx11"},
     {"-dx12", "-dx11"},
     {"-d3d12", "-d3d11"},
     {"-force-vulkan", "-force-d3d11"},
     {"-force-d3d12", "-force-d3d11"},
     {"-force-opengl", "-force-d3d11"},
     {"-force-glcore", "-force-d3d11"}}};

// The backup's name: the file's name followed by this.
inline constexpr std::string_view backupSuffix = ".ombrel-backup";

// The game's options; the empty text when the file holds none for it; none when no account's
// file was found or it can't be read. Never throws.
std::optional<std::string> read(std::int64_t appID, const std::filesystem::path& bottle);

// What read() answers when that takes no parse of the account's file: none was found, or it
// is unchanged since it was parsed last. None when it must be parsed first (a large account's
// file is tens of megabytes). Never throws.
struct Known {
  std::optional<std::string> options;
};
std::optional<Known> readWithoutParsing(std::int64_t appID, const std::filesystem::path& bottle);

// Writes the options into the account's file. Throws Error, or the error of reading or
// writing the file; the file and its backup then stay as they were.
void write(std::string_view options, std::int64_t appID, const std::filesystem::path& bottle);

// The tokens that pick another renderer, in order and spelled as in the text; with
// `directX12` set, those that pick DirectX 12 are left out.
std::vector<std::string> graphics(std::string_view options, bool directX12);

std::optional<Graphics> isRendererOption(std::string_view token);

// "Vulkan", "DirectX 12", "OpenGL".
std::string_view rendererName(Graphics graphics);

// The options with every renderer switch replaced by its DirectX 11 switch (with `directX12`
// set, DirectX 12 switches stay), DirectX 11 switches said once, tokens joined by single
// spaces.
std::string applying(bool directX12, std::string_view options);

// The most recent account's localconfig.vdf, else the newest one under "userdata".
std::optional<std::filesystem::path> localConfigURL(const std::filesystem::path& bottle);

// The account id (the low 32 bits of its Steam ID, in decimal) of the account loginusers.vdf
// marks as the most recent, else of the one with the latest timestamp.
std::optional<std::string> mostRecentAccount(const std::filesystem::path& loginUsers);

// Split at white space outside double quotes; the quotes stay in their tokens.
std::vector<std::string> tokens(std::string_view options);

// The options in the bytes of a localconfig.vdf, parsed without the cache.
std::optional<std::string> readFrom(std::int64_t appID, std::string_view data);

// The bytes with the entry set to `options` (line breaks made spaces, trimmed), only that
// entry's bytes changed or its line or block added; none when that can't be done or the
// result doesn't read back with the value.
std::optional<std::string> edited(std::string_view options, std::int64_t appID,
                                  std::string_view data);

namespace Cache {
// The parsed tree of the file, read again only when its path, size or modification date
// differ from the last file parsed; none when it can't be read.
std::shared_ptr<const KV> root(const std::filesystem::path& file);
// The tree when the file is unchanged since it was parsed last; none otherwise. Never parses.
std::shared_ptr<const KV> parsed(const std::filesystem::path& file);
}  // namespace Cache

}  // namespace SteamLaunchOptions

}  // namespace ombrel
