// A game's ambience: the tint of its hero and a blurred picture of at most 64 by 64 pixels
// that views stretch behind themselves. Built off the main thread; the cache of made ones
// lives on the main thread.
#pragma once

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "art/art_tint.h"

namespace ombrel {

struct ArtAmbience {
  ArtTint tint = ArtTint::fallback();
  // None for the fallback ambience; its identity tells two pictures apart.
  std::shared_ptr<const QImage> blurred;

  static ArtAmbience fallback() { return {}; }
  bool isFallback() const { return tint.isFallback && !blurred; }
};

namespace ArtAmbienceMaker {
inline constexpr int smallSide = 64;
inline constexpr double sigma = 2;
// The picture drawn at most 64 pixels a side over the canvas colour, opaque.
QImage smallImage(const QImage& picture);
// A separable Gaussian of sigma 2, edges clamped; the picture keeps its size.
QImage blur(const QImage& small);
// Tint and blurred picture of a hero; none for a null picture.
std::optional<ArtAmbience> ambience(const QImage& picture);

// Ambience files in the art folder, one per version of the picture, so a later start finds the
// ambience without opening the picture. The file tells its tint in its PNG description.
inline constexpr int version = 1;
// The hero address, then "|size|mtime" of the file the picture is read from (a file address
// is its own file); a file that cannot be read gives "|0|0" for a file address and nothing
// for a remote one.
std::string fileKey(const std::string& url, const std::filesystem::path& local);
// <art folder>/<SHA-256 of the key, hex>.ambience1.png
std::filesystem::path fileURL(const std::string& url, const std::filesystem::path& local);
// "ombrel-ambience 1 #RRGGBB art", "fallback" in place of "art" for the fallback tint.
std::string description(const ArtTint& tint);
std::optional<ArtTint> parseDescription(std::string_view text);
// 1 to 64 pixels a side and opaque everywhere.
bool isValidStored(const QImage& picture);
// The PNG of the blurred picture with its description; none without a blurred picture.
std::optional<std::string> pngData(const ArtAmbience& ambience);
// None for a missing, foreign or unusable file; the caller then builds the ambience again.
std::optional<ArtAmbience> stored(const std::filesystem::path& file);
// Written whole; a failure is ignored, the next start builds the ambience again.
void store(const ArtAmbience& ambience, const std::filesystem::path& file);
}  // namespace ArtAmbienceMaker

// The made ambiences by hero address; the least recently used goes past 256.
class ArtAmbienceCache {
 public:
  static constexpr std::size_t limit = 256;
  std::optional<ArtAmbience> ambience(const std::string& url);
  void insert(const ArtAmbience& ambience, const std::string& url);
  std::size_t count() const { return entries_.size(); }

 private:
  struct Entry {
    ArtAmbience ambience;
    std::uint64_t order = 0;
  };
  std::map<std::string, Entry> entries_;
  std::uint64_t clock_ = 0;
};

}  // namespace ombrel
