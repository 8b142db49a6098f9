// What the app knows of each add-on store (Epic Games, GOG Galaxy, EA app, Amazon Games):
// its client program and its installer download; and the record that names a game inside
// such a store's client.
#pragma once

#include <cstddef>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/enum_text.h"
#include "core/store.h"
#include "formats/authenticode_slot.h"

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

struct StoreDescription {
  using InstallerFormat = ombrel::InstallerFormat;

  struct Installer {
    std::string url;  // HTTPS
    std::string fileName;
    InstallerFormat format = InstallerFormat::exe;
    // The common name of the installer's code-signing certificate; absent while the signer
    // is not confirmed.
    std::optional<std::string> signer;
    // Lower-case hexadecimal SHA-256 digests of installer files accepted as they are.
    std::set<std::string> sha256;
    std::optional<Authenticode::Slot> slot;

    bool operator==(const Installer&) const = default;
  };

  std::string title;
  // Relative to the bottle's folder.
  std::string clientPath;
  Installer installer;
  // Windows program names of the running client, and of its background services.
  std::vector<std::string> clientPrograms = {};
  std::vector<std::string> servicePrograms = {};
  // The programs whose windows stand for the client on screen, its installer included.
  std::vector<std::string> windowPrograms = {};
  // Pressing Play only brings the client up; the player presses Play there.
  bool playOpensStore = false;
  // The store's topic in the help catalogue.
  std::string helpTopic = {};
  // The sentence shown under the store in the choice of game sources.
  std::string sourcesLine = {};

  bool operator==(const StoreDescription&) const = default;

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
