/*
 * Checks plain decimal numbers and cuts text into lines in one forward pass over its bytes. The
 * pieces are views into the caller's text, so that text must outlive them. split() asks
 * breakLength() at each position and leaves the break's own bytes out of the pieces.
 */
#include "play/capture_model.h"

namespace ombrel::PerformanceCapture {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the line break at `at`, 0 when none starts there.
std::size_t breakLength(std::string_view text, std::size_t at) {
  const auto byte = static_cast<unsigned char>(text[at]);
  // CR LF counts as one break, or it would leave an empty piece between the two.
  if (byte == '\r') return at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
  if ((byte >= 0x0A && byte <= 0x0C) || (byte >= 0x1C && byte <= 0x1E)) return 1;
  if (byte == 0xC2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x85)
    return 2;
  if (byte == 0xE2 && at + 2 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x80) {
    const auto last = static_cast<unsigned char>(text[at + 2]);
    if (last == 0xA8 || last == 0xA9) return 3;
  }
  return 0;
}

}  // namespace

bool isPlainNumber(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && isDigit(text[at])) ++at;
  if (at == 0) return false;
  if (at == text.size()) return true;
  if (text[at] != '.') return false;
  // Marks where the fraction's digits must begin: "1.5" gets past it, "1." stops on it and fails.
  const std::size_t fraction = ++at;
  while (at < text.size() && isDigit(text[at])) ++at;
  return at > fraction && at == text.size();
}

std::vector<std::string_view> split(std::string_view text, std::size_t maxSplits,
                                    bool omittingEmpty) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  std::size_t cuts = 0;
  const auto add = [&](std::string_view piece) {
    if (!omittingEmpty || !piece.empty()) pieces.push_back(piece);
  };
  for (std::size_t at = 0; at < text.size() && cuts < maxSplits;) {
    const std::size_t length = breakLength(text, at);
    if (length == 0) {
      ++at;
      continue;
    }
    // An empty piece dropped is no cut, as a split that omits them counts only what it keeps.
    if (!(omittingEmpty && at == start)) ++cuts;
    add(text.substr(start, at - start));
    at += length;
    start = at;
  }
  // The rest keeps its breaks once the cuts run out: "a\nb\nc" with maxSplits 1 gives "a" and
  // "b\nc". After a final break it is empty, and dropped only if omittingEmpty is set.
  add(text.substr(start));
  return pieces;
}

std::vector<std::string_view> lines(std::string_view text) {
  return split(text, static_cast<std::size_t>(-1), true);
}

}  // namespace ombrel::PerformanceCapture
