/*
 * Decodes picture bytes into an image ready to draw, after checks that look at the format, the end
 * of the data and the declared size. Each entry point builds a Reader over the bytes, and refusal
 * judges it before pixels are read. isImage stops there; picture goes on to scale, turn and
 * convert. The file overloads fetch the bytes through fileBytes first, and load adds a way for
 * formats that declare no size.
 */
#include "art/art_decoder.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "base/log.h"
#include "bottles/bottle_file.h"

namespace ombrel::ArtDecoder {

namespace {

// Raster formats only: the SVG reader would take text for a picture and run its renderer.
constexpr std::array allowedFormats{"png", "jpeg", "jpg", "gif", "bmp", "webp", "ico"};

// An unrecognised format arrives empty and matches no name.
bool allowed(const QByteArray& format) {
  return std::any_of(allowedFormats.begin(), allowedFormats.end(),
                     [&](const char* name) { return format == name; });
}

// The array shares the caller's memory without copying, so the bytes must stay alive and unchanged
// while a Reader uses them.
QByteArray bytesOf(std::span<const std::uint8_t> bytes) {
  return QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                 static_cast<qsizetype>(bytes.size()));
}

void refused(std::string_view origin, std::string_view reason) {
  Log::Fields fields{{"reason", std::string(reason)}};
  if (!origin.empty()) fields.emplace("source", std::string(origin));
  Log::info("art", "art.decode-refused", fields);
}

// The order of the members matters: buffer points at data and reader at buffer, so they are built
// in this order and destroyed in reverse.
struct Reader {
  QByteArray data;
  QBuffer buffer;
  QImageReader reader;
  QByteArray format;

  explicit Reader(std::span<const std::uint8_t> bytes) : data(bytesOf(bytes)), buffer(&data) {
    buffer.open(QIODevice::ReadOnly);
    format = QImageReader::imageFormat(&buffer);
    // Returns to the start so that the reader sees the data from its first byte.
    buffer.seek(0);
    reader.setDevice(&buffer);
    if (!format.isEmpty()) reader.setFormat(format);
    // The format found above is final: the reader may not choose another handler from the content,
    // which would get round the list of allowed formats.
    reader.setDecideFormatFromContent(false);
    // A picture that needs more memory than this fails to read and comes back null.
    reader.setAllocationLimit(allocationLimitMegabytes);
  }
};

// A file cut short still decodes, the missing rest grey: the end marker must be there.
bool whole(std::span<const std::uint8_t> bytes, const QByteArray& format) {
  // The marker may sit anywhere in the last 64 bytes, which leaves room for what follows it: a PNG
  // has a four-byte checksum after "IEND", and some files carry a little padding.
  const std::size_t tail = std::min<std::size_t>(bytes.size(), 64);
  const std::span<const std::uint8_t> end = bytes.last(tail);
  const auto holds = [&](std::initializer_list<std::uint8_t> marker) {
    return std::search(end.begin(), end.end(), marker.begin(), marker.end()) != end.end();
  };
  if (format == "jpeg") return holds({0xFF, 0xD9});
  if (format == "png") return holds({'I', 'E', 'N', 'D'});
  return true;
}

// Why the bytes are refused before any pixel is decoded; none when they may be decoded.
std::optional<std::string_view> refusal(std::span<const std::uint8_t> bytes, Reader& source) {
  // The first failing check gives the reason, so the order decides what is logged. Empty bytes
  // must be caught first.
  if (bytes.empty()) return "empty";
  if (!allowed(source.format)) return "not a picture";
  if (!whole(bytes, source.format)) return "cut short";
  const QSize stored = source.reader.size();
  if (!stored.isValid() || stored.width() <= 0 || stored.height() <= 0) return "no size";
  // The sides are checked before the area, and the product is taken in 64 bits so that it cannot
  // overflow an int.
  if (stored.width() > maxSide || stored.height() > maxSide ||
      std::int64_t{stored.width()} * stored.height() >
          (source.format == "jpeg" ? maxPixels : maxWholePixels))
    return "too large";
  return std::nullopt;
}

// Qt builds the 270 degree turn and the mirrored quarter turns on the same 90 degree bit, so this
// one test covers all of them.
bool quarterTurned(QImageIOHandler::Transformations transformation) {
  return transformation.testFlag(QImageIOHandler::TransformationRotate90);
}

}  // namespace

// No pixels are decoded, so a true answer does not promise that picture succeeds. Refusals are not
// logged here.
bool isImage(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return false;
  Reader source(bytes);
  return !refusal(bytes, source);
}

std::optional<Picture> picture(std::span<const std::uint8_t> bytes, const ArtSize& size,
                               std::string_view origin) {
  if (bytes.empty()) {
    refused(origin, "empty");
    return std::nullopt;
  }
  Reader source(bytes);
  if (const auto reason = refusal(bytes, source)) {
    refused(origin, *reason);
    return std::nullopt;
  }
  QImageReader& reader = source.reader;
  const QSize stored = reader.size();
  const QImageIOHandler::Transformations turn = reader.transformation();
  const bool turned = quarterTurned(turn);
  // A quarter turn swaps the sides: 4000 × 3000 as stored is 3000 × 4000 as seen, and callers are
  // told the latter.
  const int nativeWidth = turned ? stored.height() : stored.width();
  const int nativeHeight = turned ? stored.width() : stored.height();
  reader.setAutoTransform(true);
  // With a longest side of 1000, a stored 4000 × 3000 has a factor of 0.25 and is read at 1000 ×
  // 750; a quarter turn then makes it 750 × 1000. The minimum of 1 keeps a thin strip from
  // rounding to no height. Without a value the picture is read at its stored size.
  if (const auto longest = size.maxPixelSize(nativeWidth, nativeHeight)) {
    // The reader scales before it turns, so the size is given in the stored orientation.
    const double factor = static_cast<double>(*longest) / std::max(stored.width(), stored.height());
    const int width = std::max(1, static_cast<int>(std::floor(stored.width() * factor + 0.5)));
    const int height = std::max(1, static_cast<int>(std::floor(stored.height() * factor + 0.5)));
    reader.setScaledSize(QSize(width, height));
  }
  // Damage that the checks on header and ending cannot see shows up here as a null image.
  QImage image = reader.read();
  if (image.isNull()) {
    refused(origin, reader.errorString().isEmpty() ? std::string("unreadable")
                                                   : reader.errorString().toStdString());
    return std::nullopt;
  }
  // Detached from the buffer the reader decoded from, and drawn fast.
  if (image.format() != QImage::Format_ARGB32_Premultiplied &&
      image.format() != QImage::Format_RGB32)
    image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                          : QImage::Format_RGB32);
  // One image pixel counts as one unit when drawn, whatever ratio the reader set.
  image.setDevicePixelRatio(1);
  return Picture{.image = std::move(image), .nativeWidth = nativeWidth, .nativeHeight = nativeHeight};
}

std::optional<std::vector<std::uint8_t>> fileBytes(const std::filesystem::path& file,
                                                   const std::filesystem::path& within) {
  return BottleFile::data(file, maxFileBytes, within);
}

std::optional<Picture> picture(const std::filesystem::path& file, const ArtSize& size,
                               const std::filesystem::path& within) {
  const auto bytes = fileBytes(file, within);
  if (!bytes) return std::nullopt;
  // The log gets the file's name without its folders.
  return picture(*bytes, size, file.filename().string());
}

std::optional<Loaded> load(const std::filesystem::path& file, const ArtSize& size) {
  const auto bytes = fileBytes(file);
  if (!bytes || bytes->empty()) return std::nullopt;
  Reader probe(*bytes);
  // The refusal check would turn such a picture away for having no size, so it is handled before
  // picture is called.
  if (allowed(probe.format) && !probe.reader.size().isValid()) {
    // A format that tells no size before decoding: read whole, still under the allocation
    // limit.
    QImage image = probe.reader.read();
    // The side limit can be tested only now, after decoding. The result is a Whole, which has no
    // native size, and `size` plays no part in it.
    if (image.isNull() || image.width() > maxSide || image.height() > maxSide) {
      refused(file.filename().string(), "unreadable");
      return std::nullopt;
    }
    return Loaded{Whole{std::move(image)}};
  }
  // Builds a second Reader over the same bytes; the probe has served its purpose.
  if (auto decoded = picture(*bytes, size, file.filename().string()))
    return Loaded{std::move(*decoded)};
  return std::nullopt;
}

}  // namespace ombrel::ArtDecoder
