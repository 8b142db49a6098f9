/*
 * Reads an X root window into 0xRRGGBB pixels over a connection opened and closed within the call,
 * then answers colour questions by scanning them row by row. The PNG is built whole in memory
 * before the file is opened: filtered rows go into a zlib stream of stored blocks, and that stream
 * into length-prefixed, checksummed chunks. No compression or image library is involved, so the
 * checksums PNG readers verify are computed here.
 */
#include "support/x_screenshot.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <array>
#include <fstream>

namespace ombrel::testing {

namespace {

// Bitwise CRC-32 folded into a table built on the first call. The register is inverted on entry
// and exit, so passing an earlier result as `crc` continues that checksum over further bytes.
std::uint32_t crc32(const std::string& bytes, std::uint32_t crc = 0) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> made{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      made[n] = c;
    }
    return made;
  }();
  crc = ~crc;
  for (unsigned char byte : bytes) crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// Most significant byte first, as PNG and the zlib trailer need: 0x01020304 is appended as 01 02
// 03 04.
void putBig(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// The length counts the data alone, while the CRC covers the type and the data.
void chunk(std::string& out, const char* type, const std::string& data) {
  putBig(out, static_cast<std::uint32_t>(data.size()));
  const std::string typed = std::string(type) + data;
  out += typed;
  putBig(out, crc32(typed));
}

}  // namespace

std::optional<PixelBox> Screenshot::boxOf(std::uint32_t colour) const {
  std::optional<PixelBox> box;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      if (at(x, y) != colour) continue;
      // The exclusive edges lie one past the pixel: a lone match at (3, 5) gives {3, 5, 4, 6}, so
      // width and height are 1.
      if (!box) box = PixelBox{x, y, x + 1, y + 1};
      box->left = std::min(box->left, x);
      box->top = std::min(box->top, y);
      box->right = std::max(box->right, x + 1);
      box->bottom = std::max(box->bottom, y + 1);
    }
  return box;
}

std::int64_t Screenshot::otherThan(std::uint32_t colour, const PixelBox& box) const {
  std::int64_t count = 0;
  for (int y = box.top; y < box.bottom; ++y)
    for (int x = box.left; x < box.right; ++x)
      if (at(x, y) != colour) ++count;
  return count;
}

bool Screenshot::writePNG(const std::filesystem::path& path) const {
  // Raw rows, each behind filter byte 0, in stored deflate blocks of at most 65,535 bytes.
  std::string raw;
  raw.reserve(static_cast<std::size_t>(height) * (static_cast<std::size_t>(width) * 3 + 1));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);
    for (int x = 0; x < width; ++x) {
      const std::uint32_t p = at(x, y);
      raw.push_back(static_cast<char>((p >> 16) & 0xFF));
      raw.push_back(static_cast<char>((p >> 8) & 0xFF));
      raw.push_back(static_cast<char>(p & 0xFF));
    }
  }
  std::string deflated = "\x78\x01";
  // Adler-32 of the uncompressed rows, filter bytes included; both sums stay below 65521, so each
  // fits its half of the trailer.
  std::uint32_t a = 1, b = 0;
  for (unsigned char byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  // `at == 0` lets empty input still produce one final block. 70,000 bytes make blocks of 65,535
  // and 4,465, only the second marked last.
  for (std::size_t at = 0; at < raw.size() || at == 0;) {
    const std::size_t length = std::min<std::size_t>(65535, raw.size() - at);
    const bool last = at + length >= raw.size();
    deflated.push_back(last ? 1 : 0);
    deflated.push_back(static_cast<char>(length & 0xFF));
    deflated.push_back(static_cast<char>(length >> 8));
    // A stored block repeats its length as a one's complement, low byte first.
    deflated.push_back(static_cast<char>(~length & 0xFF));
    deflated.push_back(static_cast<char>((~length >> 8) & 0xFF));
    deflated.append(raw, at, length);
    at += length;
    if (last) break;
  }
  putBig(deflated, (b << 16) | a);

  std::string header;
  putBig(header, static_cast<std::uint32_t>(width));
  putBig(header, static_cast<std::uint32_t>(height));
  // The explicit size keeps the zero bytes, at which a plain literal would end.
  header += std::string("\x08\x02\x00\x00\x00", 5);
  std::string png = "\x89PNG\r\n\x1a\n";
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", deflated);
  chunk(png, "IEND", "");
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  std::ofstream out(path, std::ios::binary);
  out.write(png.data(), static_cast<std::streamsize>(png.size()));
  return static_cast<bool>(out);
}

std::optional<Screenshot> takeScreenshot(const std::string& display) {
  Display* connection = XOpenDisplay(display.c_str());
  if (!connection) return std::nullopt;
  const Window root = DefaultRootWindow(connection);
  XWindowAttributes facts{};
  std::optional<Screenshot> shot;
  if (XGetWindowAttributes(connection, root, &facts)) {
    XImage* image =
        XGetImage(connection, root, 0, 0, static_cast<unsigned>(facts.width),
                  static_cast<unsigned>(facts.height), AllPlanes, ZPixmap);
    if (image) {
      shot = Screenshot{facts.width, facts.height, {}};
      shot->pixels.reserve(static_cast<std::size_t>(facts.width) *
                           static_cast<std::size_t>(facts.height));
      // XGetPixel hides the image's byte order and row padding; the mask keeps the low 24 bits.
      for (int y = 0; y < facts.height; ++y)
        for (int x = 0; x < facts.width; ++x)
          shot->pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF);
      XDestroyImage(image);
    }
  }
  XCloseDisplay(connection);
  return shot;
}

}  // namespace ombrel::testing
