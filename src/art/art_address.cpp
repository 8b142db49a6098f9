/*
 * Turns picture kinds, app ids and addresses into names: raw words, Steam file and asset names,
 * image addresses and cache paths. kindFromRaw searches the words rawValue gives, so the two
 * directions agree. url builds Steam addresses through steamImageURL, which takes the last part
 * from steamFileName. The return after each switch serves a value outside the enum.
 */
#include "art/art_address.h"

#include <cstdlib>
#include <span>

#include "core/paths.h"
#include "service/request_proof.h"

namespace ombrel::ArtAddress {

std::string_view rawValue(ArtKind kind) {
  switch (kind) {
    case ArtKind::hero: return "hero";
    case ArtKind::cover: return "cover";
    case ArtKind::logo: return "logo";
    case ArtKind::header: return "header";
  }
  return "cover";
}

std::optional<ArtKind> kindFromRaw(std::string_view text) {
  // A new kind has to join this list as well as rawValue, or its word is not recognised here.
  for (ArtKind kind : {ArtKind::hero, ArtKind::cover, ArtKind::logo, ArtKind::header})
    if (rawValue(kind) == text) return kind;
  return std::nullopt;
}

std::string_view steamFileName(ArtKind kind) {
  switch (kind) {
    case ArtKind::hero: return "library_hero.jpg";
    case ArtKind::cover: return "library_600x900_2x.jpg";
    case ArtKind::logo: return "logo.png";
    case ArtKind::header: return "header.jpg";
  }
  return "header.jpg";
}

std::vector<std::string> assetNames(ArtKind kind) {
  switch (kind) {
    case ArtKind::hero: return {"library_hero_2x", "library_hero"};
    case ArtKind::cover: return {"library_capsule_2x", "library_capsule"};
    case ArtKind::logo: return {"library_logo_2x", "library_logo"};
    case ArtKind::header: return {"header"};
  }
  return {};
}

bool isOffline() {
  // The static is initialised once even when several threads arrive together.
  static const bool offline = [] {
    const char* value = std::getenv("OMBREL_OFFLINE");
    return value && std::string_view(value) == "1";
  }();
  return offline;
}

std::string steamImageURL(std::int64_t appID, ArtKind kind) {
  return "https://" + std::string(imageHost) + "/steam/apps/" + std::to_string(appID) + "/" +
         std::string(steamFileName(kind));
}

std::optional<std::string> url(const GameItem::Art& art, ArtKind kind) {
  if (const auto* steam = std::get_if<GameItem::Art::Steam>(&art.value))
    return steamImageURL(steam->appID, kind);
  if (const auto* file = std::get_if<GameItem::Art::File>(&art.value)) {
    if (kind == ArtKind::logo || file->url.empty()) return std::nullopt;
    return file->url.string();
  }
  return std::nullopt;
}

std::filesystem::path diskFile(const std::string& url) {
  std::string_view path = url;
  if (const auto scheme = path.find("://"); scheme != std::string_view::npos) {
    path.remove_prefix(scheme + 3);
    const auto slash = path.find('/');
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash);
  }
  path = path.substr(0, path.find_first_of("?#"));
  std::string_view last = path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
  std::string extension;
  // A leading dot starts a hidden name, not an extension: ".png" yields none, and the file name
  // then ends in a bare dot.
  if (const auto dot = last.rfind('.'); dot != std::string_view::npos && dot > 0)
    extension = std::string(last.substr(dot + 1));
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(url.data());
  const std::string name =
      SHA256Digest::hex(SHA256Digest::of(std::span(bytes, url.size()))) + "." + extension;
  return Paths::art() / name;
}

ArtSize defaultSize(ArtKind kind, double screenScale) {
  if (kind != ArtKind::cover) return ArtSize::full();
  // A scale of zero or less counts as 2.
  return ArtSize::of(124, 186, screenScale > 0 ? screenScale : 2, true);
}

}  // namespace ombrel::ArtAddress
