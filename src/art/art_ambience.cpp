/*
 * Reduces a hero picture to a tint and a small blurred image, and keeps the pair in a PNG that can
 * stand in for the work. ambience shrinks the picture once and takes both results from that small
 * copy. fileKey and fileURL choose the file's name, store writes what pngData encodes, and stored
 * gives a result back after the size, the opacity and the description have passed.
 * ArtAmbienceCache is separate from the files: a map whose entries carry the counter value of
 * their last use.
 */
#include "art/art_ambience.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <span>
#include <system_error>
#include <vector>

#include "core/paths.h"
#include "base/data_folders.h"
#include "platform/own_file.h"
#include "service/request_proof.h"

namespace ombrel {

namespace ArtAmbienceMaker {

QImage smallImage(const QImage& picture) {
  const auto [width, height] = ArtTint::fittedSize(picture.width(), picture.height(), smallSide);
  QImage small(width, height, QImage::Format_RGBX8888);
  // A transparent hero shows this colour through. Without the fill the new image's pixels would be
  // uninitialised.
  small.fill(QColor(13, 10, 11));
  QPainter painter(&small);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRectF(0, 0, width, height), picture);
  return small;
}

// Blurs along the rows into a buffer, then down the columns of that buffer. Two passes of 13
// samples give the same result as one 13 by 13 window at far less work.
QImage blur(const QImage& small) {
  // Three times sigma: the weight at the edge is exp(-36 / 8), about 0.011 of the centre's, so
  // little is lost by stopping there.
  constexpr int radius = 6;
  std::array<double, 2 * radius + 1> kernel{};
  double total = 0;
  for (int i = -radius; i <= radius; ++i) {
    kernel[static_cast<std::size_t>(i + radius)] = std::exp(-(i * i) / (2 * sigma * sigma));
    total += kernel[static_cast<std::size_t>(i + radius)];
  }
  // The weights must add up to 1, or the blur would brighten or darken the picture.
  for (double& weight : kernel) weight /= total;
  // Both passes index four bytes a pixel with red, green and blue first, so any other layout has
  // to be converted.
  const QImage source = small.convertToFormat(QImage::Format_RGBX8888);
  const int width = source.width();
  const int height = source.height();
  // Doubles hold the first pass unrounded, so rounding happens once, at the end. There are three
  // channels here against four in the image.
  std::vector<double> across(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    const uchar* row = source.constScanLine(y);
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (int i = -radius; i <= radius; ++i) {
          // Past an edge the edge pixel is repeated: at x = 0 the samples for i = -6 to 0 all read
          // column 0.
          const int at = std::clamp(x + i, 0, width - 1);
          sum += kernel[static_cast<std::size_t>(i + radius)] * row[at * 4 + c];
        }
        across[(static_cast<std::size_t>(y) * width + x) * 3 + c] = sum;
      }
    }
  }
  QImage out(width, height, QImage::Format_RGBX8888);
  for (int y = 0; y < height; ++y) {
    uchar* row = out.scanLine(y);
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (int i = -radius; i <= radius; ++i) {
          const int at = std::clamp(y + i, 0, height - 1);
          sum += kernel[static_cast<std::size_t>(i + radius)] *
                 across[(static_cast<std::size_t>(at) * width + x) * 3 + c];
        }
        row[x * 4 + c] = static_cast<uchar>(std::clamp(std::lround(sum), 0L, 255L));
      }
      // Format_RGBX8888 expects its unused fourth byte to be 255.
      row[x * 4 + 3] = 255;
    }
  }
  return out;
}

std::optional<ArtAmbience> ambience(const QImage& picture) {
  if (picture.isNull()) return std::nullopt;
  const QImage small = smallImage(picture);
  return ArtAmbience{.tint = ArtTint::extract(small),
                     .blurred = std::make_shared<const QImage>(blur(small))};
}

namespace {

constexpr std::string_view mark = "ombrel-ambience";
// A 64 by 64 PNG is a few KiB; anything far larger is no file of ours.
constexpr std::uint64_t fileCap = 1 << 20;

// Shortest text that reads back as the same double, with a digit after the point.
std::string decimal(double value) {
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (error != std::errc()) return "0.0";
  std::string text(buffer, end);
  // A whole number such as 5 comes out as "5" and becomes "5.0".
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

}  // namespace

// A 2048-byte file modified at 100.5 seconds gives "<url>|2048|100.5". A new size or time changes
// the key, so a replaced picture does not find the ambience of the old one.
std::string fileKey(const std::string& url, const std::filesystem::path& local) {
  // An address without "://" is itself a path, and `local` is then ignored.
  const bool fileAddress = url.find("://") == std::string::npos;
  const std::filesystem::path file = fileAddress ? std::filesystem::path(url) : local;
  struct stat facts {};
  if (!file.empty() && ::stat(file.c_str(), &facts) == 0) {
    const double seconds =
        static_cast<double>(facts.st_mtim.tv_sec) + static_cast<double>(facts.st_mtim.tv_nsec) / 1e9;
    return url + "|" + std::to_string(facts.st_size) + "|" + decimal(seconds);
  }
  return fileAddress ? url + "|0|0" : url;
}

std::filesystem::path fileURL(const std::string& url, const std::filesystem::path& local) {
  const std::string key = fileKey(url, local);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(key.data());
  // The version is part of the name, so raising it leaves files of the earlier version unmatched.
  return Paths::art() / (SHA256Digest::hex(SHA256Digest::of(std::span(bytes, key.size()))) +
                         ".ambience" + std::to_string(version) + ".png");
}

std::string description(const ArtTint& tint) {
  return std::string(mark) + " " + std::to_string(version) + " " + tint.hex() + " " +
         (tint.isFallback ? "fallback" : "art");
}

// Empty words are dropped, so repeated spaces do no harm, but exactly four words must remain.
// "ombrel-ambience 1 #FF8000 art" gives 255, 128 and 0, each divided by 255: red 1, green about
// 0.502, blue 0.
std::optional<ArtTint> parseDescription(std::string_view text) {
  std::vector<std::string_view> words;
  while (!text.empty()) {
    const auto space = text.find(' ');
    const std::string_view word = text.substr(0, space);
    if (!word.empty()) words.push_back(word);
    if (space == std::string_view::npos) break;
    text.remove_prefix(space + 1);
  }
  if (words.size() != 4 || words[0] != mark || words[1] != std::to_string(version)) return std::nullopt;
  const std::string_view colour = words[2];
  if (colour.size() != 7 || colour[0] != '#') return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(colour.data() + 1, colour.data() + 7, value, 16);
  // from_chars stops at the first character that is no hex digit, so "#12G456" parses without an
  // error but ends early; the end check catches it.
  if (error != std::errc() || end != colour.data() + 7) return std::nullopt;
  // The colour must be well formed here too, though the fallback tint replaces it.
  if (words[3] == "fallback") return ArtTint::fallback();
  if (words[3] != "art") return std::nullopt;
  return ArtTint{((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0,
                 false};
}

bool isValidStored(const QImage& picture) {
  if (picture.width() < 1 || picture.height() < 1 || picture.width() > smallSide ||
      picture.height() > smallSide)
    return false;
  const auto pixels = ArtTint::pixels(picture, smallSide);
  if (!pixels) return false;
  // Index 3 is the first pixel's alpha and every fourth byte after it the next one's.
  for (std::size_t at = 3; at < pixels->size(); at += 4)
    if ((*pixels)[at] != 255) return false;
  return true;
}

std::optional<std::string> pngData(const ArtAmbience& ambience) {
  if (!ambience.blurred || ambience.blurred->isNull()) return std::nullopt;
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  writer.setText("Description", QString::fromStdString(description(ambience.tint)));
  // RGB32 carries no alpha, so the file passes the opacity check when it is read back.
  if (!writer.write(ambience.blurred->convertToFormat(QImage::Format_RGB32))) return std::nullopt;
  return bytes.toStdString();
}

std::optional<ArtAmbience> stored(const std::filesystem::path& file) {
  std::error_code error;
  const std::optional<std::string> bytes = OwnFile::readText(file, fileCap, error);
  if (!bytes) return std::nullopt;
  // The data, the buffer and the reader point at one another in this order, so each must outlive
  // the next.
  QByteArray data = QByteArray::fromStdString(*bytes);
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "png");
  // The size is checked before anything is decoded.
  const QSize declared = reader.size();
  if (!declared.isValid() || declared.width() > smallSide || declared.height() > smallSide)
    return std::nullopt;
  QString text = reader.text("Description");
  QImage picture = reader.read();
  // Opacity is checked on the picture as read, because the RGBX8888 copy made below has no alpha
  // left to check.
  if (picture.isNull() || !isValidStored(picture)) return std::nullopt;
  // The reader may give no text before decoding; the decoded picture is then asked.
  if (text.isEmpty()) text = picture.text("Description");
  const auto tint = parseDescription(text.toStdString());
  if (!tint) return std::nullopt;
  return ArtAmbience{.tint = *tint,
                     .blurred = std::make_shared<const QImage>(
                         picture.convertToFormat(QImage::Format_RGBX8888))};
}

void store(const ArtAmbience& ambience, const std::filesystem::path& file) {
  const std::optional<std::string> bytes = pngData(ambience);
  if (!bytes) return;
  try {
    // Through the held art folder: a link in its place is refused, never written through.
    DataFolders::writeOwnerOnly(file.parent_path(), file.filename().string(), *bytes);
  } catch (const std::exception&) {
    // The ambience is shown all the same.
  }
}

}  // namespace ArtAmbienceMaker

std::optional<ArtAmbience> ArtAmbienceCache::ambience(const std::string& url) {
  const auto found = entries_.find(url);
  if (found == entries_.end()) return std::nullopt;
  // A lookup counts as a use and moves the entry away from eviction.
  found->second.order = ++clock_;
  return found->second.ambience;
}

void ArtAmbienceCache::insert(const ArtAmbience& ambience, const std::string& url) {
  // The new entry takes the highest order, so the loop below cannot pick it. A 257th address
  // pushes out the one with the lowest order.
  entries_[url] = Entry{ambience, ++clock_};
  while (entries_.size() > limit) {
    auto oldest = std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
      return a.second.order < b.second.order;
    });
    entries_.erase(oldest);
  }
}

}  // namespace ombrel
