/*
 * Builds the folder and file names of clips and works out the picture size they are encoded at. A
 * game title passes through sanitize() and title() before it becomes a folder name, and
 * uniqueURL() joins it with a time stamp and tests candidates until one is free. Nothing is
 * reserved on disk, so a name is free only as of that test. The geometry functions work apart from
 * the naming and share no state with it.
 */
#include "clips/clip_naming.h"

#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>
#include <unicode/uchar.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "base/brand.h"
#include "base/unicode.h"
#include "core/localizer.h"
#include "platform/user_folders.h"

namespace ombrel::ClipNaming {

namespace {

// Unicode white space, so a no-break space splits words in sanitize() as a plain one does.
bool isWhite(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

std::string utf8(const std::u32string& scalars) { return Unicode::fromScalars(scalars); }

// title() drops characters from the end while this holds, so "Inc. ." ends as "Inc". A grapheme
// can hold several scalars; the last one decides.
bool endsBadly(const std::string& character) {
  if (character == ".") return true;
  const std::u32string s = Unicode::scalars(character);
  return !s.empty() && isWhite(s.back());
}

}  // namespace

// title() returns this without cleaning it, so a translation has to be a usable folder name as it
// stands.
std::string fallbackTitle() { return localized("Game", "The clip folder of a game without a title"); }

std::filesystem::path defaultFolder(const UserFolders& folders) {
  std::filesystem::path videos = folders.videos();
  if (videos.empty()) videos = folders.home() / "Videos";
  return videos / Brand::name;
}

std::filesystem::path defaultFolder() { return defaultFolder(*UserFolders::shared()); }

// Replaces first and collapses second, so spaces put in for forbidden characters merge with their
// neighbours: "A/B:  C?" becomes "A-B- C". The result can be empty.
std::string sanitize(std::string_view text) {
  std::u32string cleaned;
  for (const char32_t c : Unicode::scalars(text)) {
    switch (c) {
      case U'"': case U'*': case U'<': case U'>': case U'?': case U'|':
        cleaned += U' ';
        continue;
      case U'/': case U':': case U'\\':
        cleaned += U'-';
        continue;
      default: break;
    }
    // Tabs and line breaks are control characters. Format characters include invisible ones such
    // as the zero-width joiner, so an emoji sequence built with it comes apart.
    const auto category = u_charType(static_cast<UChar32>(c));
    if (category == U_LINE_SEPARATOR || category == U_PARAGRAPH_SEPARATOR ||
        category == U_CONTROL_CHAR || category == U_FORMAT_CHAR) {
      cleaned += U' ';
    } else {
      cleaned += c;
    }
  }
  std::u32string joined;
  std::u32string piece;
  // The space goes in only between two pieces, which is why leading and trailing white space
  // vanishes.
  auto flush = [&] {
    if (piece.empty()) return;
    if (!joined.empty()) joined += U' ';
    joined += piece;
    piece.clear();
  };
  for (const char32_t c : cleaned) {
    if (isWhite(c)) {
      flush();
    } else {
      piece += c;
    }
  }
  flush();
  return utf8(joined);
}

// An "é" stored as one scalar takes 2 bytes but counts 3 here, as "e" plus a combining accent.
std::size_t decomposedByteCount(std::string_view character) {
  return Unicode::normalized(character, Unicode::NormalForm::nfd).size();
}

std::string title(std::string_view gameTitle) {
  std::string cleaned = sanitize(gameTitle);
  // A leading dot would make the folder hidden. A title of nothing but dots is emptied here and
  // ends as the fallback.
  const std::size_t dots = cleaned.find_first_not_of('.');
  cleaned.erase(0, dots == std::string::npos ? cleaned.size() : dots);
  std::vector<std::string> kept;
  std::size_t total = 0;
  for (std::string& character : Unicode::graphemes(cleaned)) {
    total += decomposedByteCount(character);
    // Stops at the first character that doesn't fit, so the result is an unbroken beginning and no
    // grapheme is cut: after 149 bytes an "é" would make 152 and ends the title.
    if (total > maxTitleBytes) break;
    kept.push_back(std::move(character));
  }
  while (!kept.empty() && endsBadly(kept.back())) kept.pop_back();
  std::string result;
  for (const std::string& character : kept) result += character;
  return result.empty() ? fallbackTitle() : result;
}

std::string stamp(Date date, std::string_view timeZone) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::TimeZone> zone(
      timeZone.empty() ? icu::TimeZone::createDefault()
                       : icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(
                             icu::StringPiece(timeZone.data(), static_cast<int32_t>(timeZone.size())))));
  // The calendar adopts the zone, hence release(). ICU gives GMT for a zone name it doesn't know.
  icu::GregorianCalendar calendar(zone.release(), status);
  calendar.setTime(date.unixSeconds() * 1000.0, status);
  const int year = calendar.get(UCAL_YEAR, status);
  // ICU counts months from 0.
  const int month = calendar.get(UCAL_MONTH, status) + 1;
  const int day = calendar.get(UCAL_DATE, status);
  const int hour = calendar.get(UCAL_HOUR_OF_DAY, status);
  const int minute = calendar.get(UCAL_MINUTE, status);
  const int second = calendar.get(UCAL_SECOND, status);
  char datePart[32];
  char timePart[32];
  std::snprintf(datePart, sizeof datePart, "%04d-%02d-%02d", year, month, day);
  std::snprintf(timePart, sizeof timePart, "%02d.%02d.%02d", hour, minute, second);
  // Cleaned again because a translation may bring in characters a file name can't hold, such as a
  // colon.
  return sanitize(localized("%@ at %@", "A clip's file name: 2026-12-07 at 20.31.05",
                            {datePart, timePart}));
}

std::filesystem::path folder(std::string_view gameTitle, const std::filesystem::path& clipsFolder) {
  return clipsFolder / title(gameTitle);
}

std::filesystem::path uniqueURL(const std::filesystem::path& clipsFolder,
                                std::string_view gameTitle, Date date, std::string_view timeZone,
                                const Exists& exists) {
  const std::string t = title(gameTitle);
  const std::filesystem::path dir = clipsFolder / t;
  const std::string name = t + " " + stamp(date, timeZone);
  // Appended as text: the stamp has dots of its own, and replace_extension() would take ".05" of
  // "20.31.05" for the extension.
  const std::string extension = "." + std::string(fileExtension);
  // symlink_status() doesn't follow links, so a dangling link also counts as taken.
  const Exists test = exists ? exists : [](const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() !=
           std::filesystem::file_type::not_found;
  };
  std::filesystem::path candidate = dir / (name + extension);
  for (int number = 2; test(candidate); ++number) {
    candidate = dir / (name + " " + std::to_string(number) + extension);
  }
  return candidate;
}

std::filesystem::path partialURL(const std::filesystem::path& clip) {
  return clip.parent_path() / ("." + clip.filename().string() + ".partial");
}

std::string displayPath(const std::filesystem::path& path, const std::string& home) {
  std::string p = path.lexically_normal().string();
  if (p.size() > 1 && p.back() == '/') p.pop_back();
  std::string h = home;
  while (h.size() > 1 && h.back() == '/') h.pop_back();
  // The character after the home folder has to be a slash: with home "/home/ann", "/home/anna/x"
  // stays whole, while "/home/ann/x" becomes "~/x".
  if (!h.empty() && (p == h || (p.size() > h.size() && p.compare(0, h.size(), h) == 0 &&
                                p[h.size()] == '/'))) {
    return "~" + p.substr(h.size());
  }
  return p;
}

std::string displayPath(const std::filesystem::path& path) {
  return displayPath(path, UserFolders::shared()->home().string());
}

}  // namespace ombrel::ClipNaming

namespace ombrel::ClipGeometry {

// For a target height of 1080, 2560 by 1440 scales by 0.75 to 1920 by 1080. A side that isn't
// finite counts as 128.
ClipSize outputSize(int targetHeight, double width, double height) {
  double w = std::isfinite(width) ? width : minimumSide;
  double h = std::isfinite(height) ? height : minimumSide;
  w = std::max(w, static_cast<double>(minimumSide));
  h = std::max(h, static_cast<double>(minimumSide));
  double scale = std::min(static_cast<double>(targetHeight) / h, 1.0);
  // The width cap can shrink further than the height asks: 5120 by 1440 at target 1440 gives 4096
  // by 1152.
  scale = std::min(scale, static_cast<double>(maximumWidth) / w);
  // Halving, flooring and doubling gives an even side; the small addend keeps a product just under
  // a whole number from losing two pixels.
  int outWidth = 2 * static_cast<int>(std::floor(w * scale / 2 + 0.000001));
  int outHeight = 2 * static_cast<int>(std::floor(h * scale / 2 + 0.000001));
  // The minimum wins over the aspect ratio for very flat or narrow pictures.
  return {std::max(outWidth, minimumSide), std::max(outHeight, minimumSide)};
}

bool changed(ClipSize size, ClipSize from) {
  const auto moved = [](int now, int current) {
    // From a height of 1080, 1166 is no change (8600 against 8640) but 1167 is. The base of 1
    // makes a move away from 0 count.
    const long long base = std::max(current, 1);
    return std::llabs(static_cast<long long>(now) - current) * 100 > 8 * base;
  };
  return moved(size.width, from.width) || moved(size.height, from.height);
}

}  // namespace ombrel::ClipGeometry
