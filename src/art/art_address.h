// What names a game's pictures without loading any: the kinds of picture, the Steam image
// server's address of each, the address of an art source's kind, the disk cache file of an
// address, the size a kind loads at by default, and the offline switch. No state; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "art/art_size.h"
#include "core/game_item.h"

namespace ombrel {

enum class ArtKind { hero, cover, logo, header };

namespace ArtAddress {

inline constexpr std::string_view imageHost = "cdn.akamai.steamstatic.com";


std::string_view rawValue(ArtKind kind);
std::optional<ArtKind> kindFromRaw(std::string_view text);
// The Steam image server's file name of a kind ("library_600x900_2x.jpg").
std::string_view steamFileName(ArtKind kind);
// Steam's store asset names of a kind, in the order tried.
std::vector<std::string> assetNames(ArtKind kind);

// OMBREL_OFFLINE is exactly "1"; read once.
bool isOffline();
// https://<image host>/steam/apps/<id>/<file name>
std::string steamImageURL(std::int64_t appID, ArtKind kind);
// Steam art: its image address; a file: the file's path for every kind but the logo; a label:
// none.
std::optional<std::string> url(const GameItem::Art& art, ArtKind kind);
// <art folder>/<SHA-256 of the address, hex>.<the extension of the address's path>; only a
// name, nothing is made or looked for.
std::filesystem::path diskFile(const std::string& url);
// The cover: 124 × 186 points at the screen's scale, fill; every other kind: full.
ArtSize defaultSize(ArtKind kind, double screenScale);

}  // namespace ArtAddress
}  // namespace ombrel
