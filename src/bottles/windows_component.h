// The Microsoft redistributables the app can put into a bottle by itself: the Visual C++
// runtimes and the DirectX end-user runtimes. Each entry names the library files that show it
// is installed and its installers: address, file name, expected signer, accepted digests and
// the silent command lines. An entry is offered only when it is marked verified, passes the
// self-check and every installer has a digest; the hosts and digests are build settings,
// empty until confirmed, so an unconfirmed build offers nothing. Data and pure functions only.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/enum_text.h"

namespace ombrel {

struct Bottle;
struct Game;

struct WindowsComponent {
  // The raw value names the component in cache and work folders, events and the ledger.
  enum class ID { visualC2015to2022, visualC2013, visualC2012, visualC2010, directXJune2010 };
  // The Windows an installer is built for; "both" is one installer that serves both.
  enum class Architecture { x64, x86, both };

  // One program run of an installation.
  struct Step {
    // Absent: the downloaded installer itself; else a file of the work folder (one an earlier
    // step unpacked there).
    std::optional<std::string> program;
    // "{folder}" stands for the Windows path of the work folder.
    std::vector<std::string> arguments;
    bool operator==(const Step&) const = default;
  };

  struct Installer {
    Architecture architecture;
    // The https address on a Microsoft download host.
    std::string address;
    // The name the download is stored under: a plain .exe file name.
    std::string fileName;
    // The common name the file's Authenticode signature must carry.
    std::string signer;
    // Accepted SHA-256 digests of the whole file, 64 lower-case hex digits each.
    std::set<std::string> sha256;
    std::vector<Step> steps;
    bool operator==(const Installer&) const = default;
  };

  ID id;
  // "Microsoft Visual C++ 2013 Redistributable"
  std::string name;
  // "Visual C++ 2013", for buttons and lists.
  std::string shortName;
  // Lower-case library file names whose presence in both system folders shows the install.
  std::vector<std::string> files;
  // At most one per architecture, x86 before x64.
  std::vector<Installer> installers;
  bool verified = false;

  // What is wrong with the entry, in a fixed order; empty for a sound entry. Addresses are
  // judged against `hosts` (Microsoft's, by default).
  std::vector<std::string> problems() const;
  std::vector<std::string> problems(const std::set<std::string>& hosts) const;
  bool isOffered() const;
  bool isOffered(const std::set<std::string>& hosts) const;

  bool operator==(const WindowsComponent&) const = default;
};

template <>
struct EnumText<WindowsComponent::ID> {
  static constexpr std::array cases{
      std::pair{WindowsComponent::ID::visualC2015to2022, "vc2015-2022"},
      std::pair{WindowsComponent::ID::visualC2013, "vc2013"},
      std::pair{WindowsComponent::ID::visualC2012, "vc2012"},
      std::pair{WindowsComponent::ID::visualC2010, "vc2010"},
      std::pair{WindowsComponent::ID::directXJune2010, "directx-june2010"},
  };
};

template <>
struct EnumText<WindowsComponent::Architecture> {
  static constexpr std::array cases{
      std::pair{WindowsComponent::Architecture::x64, "x64"},
      std::pair{WindowsComponent::Architecture::x86, "x86"},
      std::pair{WindowsComponent::Architecture::both, "both"},
  };
};

// The raw value text; reading any other text, or a value that is no text, throws
// DecodingError.
void to_json(nlohmann::json& json, WindowsComponent::ID id);
void from_json(const nlohmann::json& json, WindowsComponent::ID& id);

namespace WindowsComponents {

inline constexpr std::string_view microsoftSigner = "Microsoft Corporation";

// The five entries, made once on first use.
const std::vector<WindowsComponent>& all();

// The hosts installers may come from: Microsoft's general download host, its Visual Studio
// download host and its short-link host (those of them the build names).
const std::set<std::string>& microsoftHosts();

std::optional<WindowsComponent> component(WindowsComponent::ID id,
                                          const std::vector<WindowsComponent>& entries);
// The first entry whose files hold the name in lower case.
std::optional<WindowsComponent> component(std::string_view file,
                                          const std::vector<WindowsComponent>& entries);

// A game launched directly, of no store, in a bottle that is no store's.
bool isEligible(const Game& game);

// drive_c/windows/system32 and drive_c/windows/syswow64 of the bottle.
std::array<std::filesystem::path, 2> systemFolders(const Bottle& bottle);
// A plain library name that exists as a file of that exact name in both system folders.
bool isPresent(std::string_view file, const Bottle& bottle);
// One of the entry's files is present.
bool isInstalled(const WindowsComponent& component, const Bottle& bottle);

// The entry to offer for the libraries reported missing: the entry of the first name that
// belongs to one, when it is offered and one of its reported libraries is not present.
std::optional<WindowsComponent> offer(const std::vector<std::string>& missing,
                                      const std::vector<WindowsComponent>& entries,
                                      const std::function<bool(const std::string&)>& isPresent);
std::optional<WindowsComponent> offer(const std::vector<std::string>& missing,
                                      const std::vector<WindowsComponent>& entries,
                                      const std::function<bool(const std::string&)>& isPresent,
                                      const std::set<std::string>& hosts);

}  // namespace WindowsComponents

}  // namespace ombrel

template <>
struct std::hash<ombrel::WindowsComponent::Step> {
  std::size_t operator()(const ombrel::WindowsComponent::Step& step) const noexcept;
};

template <>
struct std::hash<ombrel::WindowsComponent::Installer> {
  std::size_t operator()(const ombrel::WindowsComponent::Installer& installer) const noexcept;
};

template <>
struct std::hash<ombrel::WindowsComponent> {
  std::size_t operator()(const ombrel::WindowsComponent& component) const noexcept;
};
