// What the app knows of each add-on store (Epic Games, GOG Galaxy, EA app, Amazon Games):
// its client program and its installer download; and the record that names a game inside
// such a store's client.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/enum_text.h"
#include "core/identifiers.h"
#include "core/store.h"
#include "formats/authenticode_slot.h"
#include "platform/shared.h"

namespace ombrel {

enum class InstallerFormat { exe, msi };

template <>
struct EnumText<InstallerFormat> {
  static constexpr std::array cases{std::pair{InstallerFormat::exe, "exe"},
                                    std::pair{InstallerFormat::msi, "msi"}};
};

namespace installer_format {
constexpr std::optional<InstallerFormat> fromRaw(std::string_view text) {
  return enumFromRaw<InstallerFormat>(text);
}
}  // namespace installer_format

struct StoreApp;
struct DiscoveredGame;

struct StoreDescription {
  using InstallerFormat = ombrel::InstallerFormat;
  // The extra client arguments that start (or, with `install`, install) one game; none
  // means the client is only opened.
  using Request =
      std::function<std::optional<std::vector<std::string>>(const StoreApp& app, bool install)>;
  // The store's installed games in a bottle folder; total, never throws.
  using Discover = std::function<std::vector<DiscoveredGame>(const std::filesystem::path& bottle,
                                                             const BottleID& bottleID)>;
  // The files and folders whose stamps decide whether discovery must run again.
  using DiscoveryInputs =
      std::function<std::vector<std::filesystem::path>(const std::filesystem::path& bottle)>;

  struct Installer {
    std::string url;  // HTTPS
    std::string fileName;
    InstallerFormat format = InstallerFormat::exe;
    // The common name of the installer's code-signing certificate; absent while the signer
    // is not confirmed.
    std::optional<std::string> signer;
    // Lower-case hexadecimal SHA-256 digests of installer files accepted as they are.
    std::set<std::string> sha256;
    // The command line run in the bottle for the downloaded file, program first.
    std::function<std::vector<std::string>(const std::filesystem::path& downloaded)> arguments;
    std::chrono::seconds timeout{1200};
    std::optional<Authenticode::Slot> slot;
  };

  std::string title;
  // Relative to the bottle's folder.
  std::string clientPath;
  Installer installer;
  // Windows program names of the running client.
  std::vector<std::string> clientPrograms = {};
  // The programs whose windows stand for the client on screen, its installer included.
  std::vector<std::string> windowPrograms = {};
  // Put after the client program on every start.
  std::vector<std::string> clientSwitches = {};
  Request request = {};
  Discover discover = {};
  DiscoveryInputs discoveryInputs = {};
  // The store's topic in the help catalogue.
  std::string helpTopic = {};
  // The sentence shown under the store in the choice of game sources.
  std::function<std::string()> sourcesLine = {};
  // Offered to players before it is set up.
  bool offered = false;
  // Background services of the client.
  std::vector<std::string> servicePrograms = {};
  // Pressing Play only brings the client up; the player presses Play there.
  bool playOpensStore = false;

  // The stores that have a description, in the order of the stores: epic, gog, ea, amazon.
  static const std::vector<Store>& all();

  // "Press Play in " + store title + " to start " + game title, without a full stop.
  static std::string pressPlayHint(std::string_view storeTitle, std::string_view game);
  // game title + " hasn’t started. Press Play in " + store title + " to start it."
  static std::string notStartedHint(std::string_view storeTitle, std::string_view game);

  // Each is built on first use and shared.
  static const StoreDescription& epic();
  static const StoreDescription& gog();
  static const StoreDescription& ea();
  static const StoreDescription& amazon();
};

// The bytes a downloaded installer of the format begins with: "MZ" for exe, the Compound
// File signature for msi.
std::span<const std::uint8_t> installerMagic(InstallerFormat format);
// The file begins with the format's magic (a shorter file fails).
bool isInstallerFile(const std::filesystem::path& file, InstallerFormat format);

// The texts for a store where Play only opens the client.
namespace OpensStoreCopy {
// store + " opens. Press Play there to start " + game + "."
std::string launchStep(std::string_view store, std::string_view game);
// "Press Play in " + store + " to start " + game, without a full stop.
std::string waiting(std::string_view store, std::string_view game);
// game + " hasn’t started. Press Play in " + store + " to start it."
std::string notStarted(std::string_view store, std::string_view game);
}  // namespace OpensStoreCopy

// Where the add-on stores' discovery lives (the stores folder); the descriptions call it
// through this interface. Without one set in, discovery finds nothing.
class AddOnDiscovery {
 public:
  virtual ~AddOnDiscovery() = default;
  virtual std::vector<DiscoveredGame> games(Store store, const std::filesystem::path& bottle,
                                            const BottleID& bottleID) const = 0;
  virtual std::vector<std::filesystem::path> inputs(Store store,
                                                    const std::filesystem::path& bottle) const = 0;

  static std::shared_ptr<AddOnDiscovery> shared();
  static Shared<AddOnDiscovery>& sharedHolder();
};

// A game inside the client of a store other than Steam and Battle.net.
struct StoreApp {
  Store store = Store::epic;
  std::string id;
  std::optional<std::string> namespace_;  // "namespace" in JSON
  std::optional<std::string> item;

  bool operator==(const StoreApp&) const = default;
};

// Writes "store" and "id" always, "namespace" and "item" when present. Reading throws
// DecodingError when the value is no object or "store" or "id" is missing or unreadable;
// an unreadable "namespace" or "item" reads as absent.
void to_json(nlohmann::json& json, const StoreApp& app);
void from_json(const nlohmann::json& json, StoreApp& app);

}  // namespace ombrel

template <>
struct std::hash<ombrel::StoreApp> {
  std::size_t operator()(const ombrel::StoreApp& app) const noexcept;
};
