/*
 * Gathers what a shareable picture of a run says, and handles the files around it. Raw numbers and
 * names go through one builder, which drops or replaces text that holds a private word or looks
 * like a path, and shortens what is too long. The resulting content then feeds the spoken
 * description and the file name. The image part works on finished PNG bytes: it removes text, time
 * and Exif chunks, and writes the picture into a new temporary folder. That folder's path is state
 * shared between calls, so writing one card removes the folder of the card before.
 */
#include "ui/game/run_card_content.h"

#include <sys/stat.h>
#include <unicode/locid.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "base/brand.h"
#include "base/day_formatters.h"
#include "base/log.h"
#include "core/app_phrase.h"
#include "core/localizer.h"
#include "model/last_run_card.h"
#include "model/view/facts_rows.h"
#include "platform/atomic_write.h"
#include "ui/game/run_report_copy.h"

namespace ombrel {
namespace {

std::string words(std::string_view english, const std::vector<std::string>& values = {}) {
  return localized(english, "", values);
}

// Covers line feed, vertical tab, form feed, carriage return, next line, and the Unicode line and
// paragraph separators.
bool isLineBreak(UChar32 c) {
  return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Goes by Unicode category, so letters of any script count, and so do number signs such as Roman
// numerals, not just 0 to 9.
bool isLetterOrDigit(UChar32 c) {
  const std::int32_t mask = U_GET_GC_MASK(c);
  return (mask & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

std::string utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// Line breaks become single spaces; white space (not line breaks) trimmed at both ends.
std::string oneLine(const std::string& text) {
  const icu::UnicodeString source = icu::UnicodeString::fromUTF8(text);
  icu::UnicodeString joined;
  // Steps by code point, not by UTF-16 unit, so a surrogate pair is never split. "Foo\r\nBar"
  // becomes "Foo Bar".
  for (int32_t at = 0; at < source.length(); at = source.moveIndex32(at, 1)) {
    const UChar32 c = source.char32At(at);
    if (isLineBreak(c)) {
      // "\r\n" is one break.
      if (c == 0x0D && at + 1 < source.length() && source.charAt(at + 1) == 0x0A) ++at;
      joined.append(UChar(' '));
    } else {
      joined.append(c);
    }
  }
  int32_t start = 0;
  int32_t end = joined.length();
  while (start < end && u_isUWhiteSpace(joined.char32At(start))) start = joined.moveIndex32(start, 1);
  while (end > start && u_isUWhiteSpace(joined.char32At(joined.moveIndex32(end, -1))))
    end = joined.moveIndex32(end, -1);
  // tempSubString only borrows the buffer of `joined`, so it is converted to UTF-8 while `joined`
  // is still alive.
  return utf8(joined.tempSubString(start, end - start));
}

// The ellipsis counts towards the limit: with a limit of 60, a text of 61 characters keeps 59 and
// gains "…". The limit must be at least 1, or the subtraction wraps around.
std::string limited(const std::string& text, std::size_t limit) {
  if (RunReportCopy::characterCount(text) <= limit) return text;
  return RunReportCopy::clipped(text, limit - 1) + "…";
}

// Case and diacritics folded away, so "ÉMILIE" finds "emilie".
icu::UnicodeString folded(const std::string& text) {
  static std::once_flag once;
  static std::unique_ptr<icu::Transliterator> strip;
  // Built once for the whole process. If ICU can't build it, `strip` stays null and folding still
  // evens out case but leaves diacritics in place.
  std::call_once(once, [] {
    UErrorCode status = U_ZERO_ERROR;
    strip.reset(icu::Transliterator::createInstance("NFD; [:Nonspacing Mark:] Remove; NFC",
                                                    UTRANS_FORWARD, status));
    if (U_FAILURE(status)) strip.reset();
  });
  icu::UnicodeString out = icu::UnicodeString::fromUTF8(text);
  if (strip) {
    // The transliterator keeps no state between calls, but ICU does not promise that a
    // shared instance is safe on two threads at once.
    static std::mutex guard;
    std::scoped_lock hold(guard);
    strip->transliterate(out);
  }
  out.foldCase();
  return out;
}

// Expects both arguments folded already. A hit counts when no letter or digit touches it on either
// side: "ann" is found in "ann's game" but not in "annabel". After a rejected hit the search goes
// on one unit further, so a later whole word is still found.
bool containsWholeWord(const icu::UnicodeString& text, const icu::UnicodeString& word) {
  for (int32_t at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + 1)) {
    const int32_t end = at + word.length();
    const bool before = at > 0 && isLetterOrDigit(text.char32At(text.moveIndex32(at, -1)));
    const bool after = end < text.length() && isLetterOrDigit(text.char32At(end));
    if (!before && !after) return true;
  }
  return false;
}

std::string macOSLine(const std::string& value) {
  // The distribution's name follows the system's, unless it names the system itself
  // ("Arch Linux", "Debian GNU/Linux 12 (bookworm)").
  const std::string system = "Linux";
  if (value.empty()) return system;
  // Used here as a plain whole-word search that ignores case; nothing private is involved. "Arch
  // Linux" stays as it is, while "Fedora" becomes "Linux Fedora".
  if (RunCardContent::containsPrivateWord(value, {system})) return value;
  return system + " " + value;
}

std::optional<RunCardContent> build(const RunCardContent::Numbers& in,
                                    const std::vector<std::string>& privateWords) {
  // The average is the one figure a card can't do without. Other missing or unusable values drop
  // their own line or get a general word, and the card is still made.
  if (!in.average || !std::isfinite(*in.average) || *in.average <= 0) return std::nullopt;
  RunCardContent content;
  const std::string zone = in.timeZone.empty() ? FactsRows::systemTimeZone() : in.timeZone;
  content.date = DayFormatters::format(in.date, {Phrase::formatLocale(), zone, "d MMM yyyy"});
  std::string chip = in.mac.chip.empty() ? words("Computer") : in.mac.chip;
  if (in.mac.memoryGB > 0) chip = words("%@, %@ GB", {chip, std::to_string(in.mac.memoryGB)});
  // Width and height appear together or not at all.
  if (in.width && in.height && *in.width >= 1 && *in.height >= 1)
    content.resolution = std::to_string(*in.width) + " × " + std::to_string(*in.height);
  content.game = RunCardContent::cleanTitle(in.game, privateWords, in.userGame);
  content.average = LastRunCard::wholeNumber(*in.average);
  if (in.low && std::isfinite(*in.low) && *in.low > 0) content.low = LastRunCard::wholeNumber(*in.low);
  if (in.macModel) content.macModel = RunCardContent::cleanLine(*in.macModel, privateWords);
  // Processor and memory are cleaned as one text, so a private word in the processor's name takes
  // the memory size away with it and leaves just "Computer".
  content.chip = RunCardContent::cleanLine(chip, privateWords).value_or(words("Computer"));
  content.macOS =
      RunCardContent::cleanLine(macOSLine(in.mac.macOS), privateWords).value_or("Linux");
  if (in.engine) content.engine = RunCardContent::cleanLine(*in.engine, privateWords);
  if (in.settings) content.settings = RunCardContent::cleanSettings(*in.settings, privateWords);
  return content;
}

}  // namespace

// Made from the cleaned and rounded values, with -1 where a figure is absent. Two runs of a game
// on the same day with equal rounded figures therefore share an ID.
std::string RunCardContent::id() const {
  return game + "|" + date + "|" + std::to_string(average.value_or(-1)) + "|" +
         std::to_string(low.value_or(-1));
}

std::string RunCardContent::macText() const {
  std::vector<std::string> parts;
  if (macModel && !macModel->empty()) parts.push_back(*macModel);
  if (!chip.empty()) parts.push_back(chip);
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : words(", ")) + part;
  return text;
}

std::optional<std::string> RunCardContent::settingsText() const {
  if (!settings || settings->empty()) return std::nullopt;
  std::string text;
  for (const std::string& line : *settings) text += (text.empty() ? "" : words(", ")) + line;
  return text;
}

std::optional<RunCardContent> RunCardContent::make(const Numbers& numbers,
                                                   const std::vector<std::string>& words) {
  return build(numbers, words);
}

std::optional<RunCardContent> RunCardContent::make(const Numbers& numbers) {
  return build(numbers, privateWords());
}

std::optional<RunCardContent> RunCardContent::fromRun(
    const LastRun& run, const std::string& game, bool userGame, const MacCheck& mac,
    const std::optional<std::string>& engine,
    const std::optional<std::vector<std::string>>& settings) {
  // A run that recorded no frame rate gives no card.
  if (!run.frames || !run.frames->hasFrameRate()) return std::nullopt;
  Numbers numbers;
  numbers.game = game;
  numbers.userGame = userGame;
  numbers.date = run.ended;
  numbers.average = run.frames->averageFPS;
  numbers.low = run.frames->low1FPS;
  numbers.width = run.frames->drawnWidth;
  numbers.height = run.frames->drawnHeight;
  numbers.mac = mac;
  // The engine recorded with the run wins; the caller's engine fills in when the run has none or
  // an empty name.
  numbers.engine = run.engine && !run.engine->empty() ? run.engine : engine;
  numbers.settings = settings;
  return make(numbers);
}

const std::vector<std::string>& RunCardContent::privateWords() {
  // The names are read once, on first use, and kept until the program ends, so a computer renamed
  // meanwhile keeps its old words here.
  static const std::vector<std::string> words = privateWords(HostNames::live());
  return words;
}

// Collects the whole names first, then their parts, so that a first name alone is caught as well.
// "Jo Example" yields "Jo Example" and "Example", while "Jo" is too short to be kept.
std::vector<std::string> RunCardContent::privateWords(const HostNames& names) {
  const std::string full = names.fullName().value_or("");
  const std::string computer = names.computerName().value_or("");
  std::vector<std::string> candidates{names.userName().value_or(""), full,
                                      names.homeFolder().filename().string(), computer};
  // Splits at plain spaces; the empty pieces that double spaces leave are dropped.
  auto pieces = [](const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at <= text.size()) {
      const std::size_t space = text.find(' ', at);
      const std::string piece = text.substr(at, space == std::string::npos ? space : space - at);
      if (!piece.empty()) out.push_back(piece);
      if (space == std::string::npos) break;
      at = space + 1;
    }
    return out;
  };
  for (const std::string& piece : pieces(full)) candidates.push_back(piece);
  // These common product words would otherwise hide ordinary model names. They are left out only
  // as parts of the computer's name: "Work MacBook Pro" still adds the full phrase and "Work".
  static const std::vector<std::string> modelWords{"MacBook", "Mac", "iMac", "Pro",
                                                   "Air",     "mini", "Studio"};
  for (const std::string& piece : pieces(computer))
    if (std::find(modelWords.begin(), modelWords.end(), piece) == modelWords.end())
      candidates.push_back(piece);
  std::vector<std::string> kept;
  for (const std::string& candidate : candidates) {
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(candidate);
    int32_t start = 0;
    int32_t end = text.length();
    auto blank = [](UChar32 c) { return u_isUWhiteSpace(c) && !isLineBreak(c); };
    while (start < end && blank(text.char32At(start))) start = text.moveIndex32(start, 1);
    while (end > start && blank(text.char32At(text.moveIndex32(end, -1))))
      end = text.moveIndex32(end, -1);
    const icu::UnicodeString trimmed = text.tempSubString(start, end - start);
    // Counted in code points. Words of one or two characters would match too much ordinary text.
    if (trimmed.countChar32() > 2) kept.push_back(utf8(trimmed));
  }
  // std::unique removes only neighbouring duplicates, so the list has to be sorted first.
  std::sort(kept.begin(), kept.end());
  kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
  return kept;
}

bool RunCardContent::containsPrivateWord(const std::string& text,
                                         const std::vector<std::string>& words) {
  const icu::UnicodeString haystack = folded(text);
  for (const std::string& word : words) {
    const icu::UnicodeString needle = folded(word);
    // A word made up of nothing but combining marks folds to nothing and can't be searched for.
    if (needle.isEmpty()) continue;
    // A phrase with a space matches anywhere in the text, even inside longer words; a single word
    // must stand alone.
    if (word.find(' ') != std::string::npos) {
      if (haystack.indexOf(needle) >= 0) return true;
    } else if (containsWholeWord(haystack, needle)) {
      return true;
    }
  }
  return false;
}

bool RunCardContent::looksLikePath(const std::string& text) {
  if (text.find('\\') != std::string::npos || text.find('@') != std::string::npos ||
      text.find("~/") != std::string::npos || text.rfind('~', 0) == 0 ||
      text.find("/Users/") != std::string::npos || text.find("/Volumes/") != std::string::npos)
    return true;
  const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
  // A slash marks a path only at the start or after white space, so "/home/games" is caught while
  // a title such as "This/That" passes.
  for (int32_t at = 0; at < unicode.length(); at = unicode.moveIndex32(at, 1)) {
    if (unicode.charAt(at) != '/') continue;
    if (at == 0 || u_isUWhiteSpace(unicode.char32At(unicode.moveIndex32(at, -1)))) return true;
  }
  icu::UnicodeString lower = unicode;
  lower.toLower(icu::Locale::getRoot());
  for (const char* extension : {".exe", ".bat", ".cmd", ".lnk", ".msi"}) {
    const icu::UnicodeString needle(extension);
    for (int32_t at = lower.indexOf(needle); at >= 0; at = lower.indexOf(needle, at + 1)) {
      // The extension must end there: "setup.exe (2)" counts as a file name, but ".executor" does
      // not, because a letter follows ".exe".
      const int32_t end = at + needle.length();
      if (end >= lower.length() || !isLetterOrDigit(lower.char32At(end))) return true;
    }
  }
  return false;
}

std::string RunCardContent::cleanTitle(const std::string& title,
                                       const std::vector<std::string>& words, bool userGame) {
  // The parameter `words` hides the function of the same name, hence the qualified call.
  const std::string fallback = ombrel::words("A Windows game");
  const std::string line = oneLine(title);
  if (line.empty() || looksLikePath(line)) return fallback;
  // Private words are checked only for a game flagged as the user's own. Any other title stays
  // even if it happens to contain the player's name.
  if (userGame && containsPrivateWord(line, words)) return fallback;
  return limited(line, 60);
}

// Stricter than the check for titles: one slash, backslash, "@" or "~" anywhere drops the line,
// and so does a private word. An empty result tells the caller to leave the line out or to use a
// general word.
std::optional<std::string> RunCardContent::cleanLine(const std::string& line,
                                                     const std::vector<std::string>& words) {
  const std::string text = oneLine(line);
  if (text.empty() || containsPrivateWord(text, words)) return std::nullopt;
  // A path would say where the player keeps things; "GNU/Linux" in a distribution's name
  // is no path.
  std::string unpathed = text;
  // Changes only the copy that is tested; the returned text keeps its slash. The replacement no
  // longer contains the searched text, so the loop ends.
  for (std::size_t at; (at = unpathed.find("GNU/Linux")) != std::string::npos;)
    unpathed.replace(at, 9, "GNU Linux");
  if (unpathed.find_first_of("/\\@~") != std::string::npos) return std::nullopt;
  return limited(text, 80);
}

// Lines that can't be shown are counted, not silently lost. "Sound off", "+3 more" and a line with
// a path give "Sound off" and "+4 more": three carried over and one hidden here.
std::vector<std::string> RunCardContent::cleanSettings(const std::vector<std::string>& lines,
                                                       const std::vector<std::string>& words) {
  if (lines.empty()) return {ombrel::words("Default settings")};
  std::vector<std::string> kept;
  std::int64_t hidden = 0;
  const std::string more = " more";
  for (const std::string& line : lines) {
    // The line must be longer than "+" and " more" together, so at least one character is left
    // between them to read as the count.
    if (line.size() > 1 + more.size() && line.front() == '+' &&
        line.compare(line.size() - more.size(), more.size(), more) == 0) {
      const std::string middle = line.substr(1, line.size() - 1 - more.size());
      std::int64_t count = 0;
      // At most eleven digits are accepted, so stoll can't overflow and throw.
      const bool digits = !middle.empty() && middle.size() < 12 &&
                          std::all_of(middle.begin(), middle.end(),
                                      [](char c) { return c >= '0' && c <= '9'; });
      if (digits) count = std::stoll(middle);
      if (count > 0) {
        hidden += count;
        continue;
      }
    }
    if (auto cleaned = cleanLine(line, words))
      kept.push_back(std::move(*cleaned));
    else
      ++hidden;
  }
  if (hidden == 0) return kept;
  // With no line left to show, a bare "+4 more" would refer to nothing, so a general sentence
  // replaces it.
  if (kept.empty()) return {ombrel::words("Some settings changed")};
  kept.push_back(ombrel::words("+%@ more", {std::to_string(hidden)}));
  return kept;
}

namespace RunCardCopy {

std::string accessibilityText(const RunCardContent& content) {
  std::vector<std::string> parts{words("Run card for %@, %@", {content.game, content.date})};
  // Lines the card lacks are left out of the description too, so no empty phrase is read aloud.
  if (content.average)
    parts.push_back(words("%@ FPS on average", {std::to_string(*content.average)}));
  if (content.low) parts.push_back(words("1% low %@", {std::to_string(*content.low)}));
  if (content.resolution) parts.push_back(words("drawn at %@", {*content.resolution}));
  parts.push_back(content.macText());
  parts.push_back(content.macOS);
  if (content.engine) parts.push_back(words("engine %@", {*content.engine}));
  if (const auto settings = content.settingsText()) parts.push_back(*settings);
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
  return text;
}

std::string fileName(const RunCardContent& content) {
  const icu::UnicodeString game = icu::UnicodeString::fromUTF8(content.game);
  icu::UnicodeString safe;
  for (int32_t at = 0; at < game.length(); at = game.moveIndex32(at, 1)) {
    const UChar32 c = game.char32At(at);
    // The range test comes before the narrowing to char: U+012F would otherwise be cut down to
    // 0x2F and be taken for a slash.
    const bool unsafe = (c < 0x80 && std::string_view("/\\:?%*|\"<>").find(char(c)) !=
                                         std::string_view::npos) ||
                        isLineBreak(c) || u_iscntrl(c);
    // Each such character becomes a space, so "Foo: Bar" gives "Foo  Bar" with two spaces. Without
    // slashes the result stays a single path component.
    safe.append(unsafe ? UChar32(' ') : c);
  }
  int32_t start = 0;
  int32_t end = safe.length();
  while (start < end && u_isUWhiteSpace(safe.char32At(start))) start = safe.moveIndex32(start, 1);
  while (end > start && u_isUWhiteSpace(safe.char32At(safe.moveIndex32(end, -1))))
    end = safe.moveIndex32(end, -1);
  std::string name = utf8(safe.tempSubString(start, end - start));
  if (name.empty()) name = "Run";
  return name + " on " + Brand::name + ".png";
}

std::string privacyNote() {
  return words(
      "Only what you see on the card: your numbers, your computer’s model and processor, and the "
      "settings that differ. No names. %@ uploads nothing; you choose where it goes.",
      {Brand::name});
}

std::string shareHelp() {
  return words("Shows the picture in the file manager, to send from there. Nothing is sent until you do.");
}

std::string title() { return words("Share a Run Card"); }

}  // namespace RunCardCopy

namespace RunCardImage {

// A PNG is an 8-byte signature followed by chunks, each with a 4-byte length, a 4-byte type, its
// data and a 4-byte checksum. Kept chunks are copied whole, so their checksums still hold. Bytes
// that don't divide into complete chunks are returned unchanged.
std::string stripMetadata(const std::string& png) {
  if (png.size() < 9) return png;
  std::string out = png.substr(0, 8);
  std::size_t at = 8;
  while (png.size() - at >= 12) {
    // Going through an unsigned byte matters where char is signed: a value of 0x80 or more would
    // otherwise be sign-extended and spoil the length.
    const auto byte = [&](std::size_t i) { return std::uint32_t(std::uint8_t(png[at + i])); };
    const std::uint32_t length = (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
    // Compared before adding, so a huge length can't wrap around.
    if (length > png.size() - at - 12) return png;
    const std::string type = png.substr(at + 4, 4);
    // The length field counts the data alone, so a chunk with 20 bytes of data takes 32 in the
    // file.
    const std::size_t chunk = std::size_t(length) + 12;
    if (type != "tEXt" && type != "zTXt" && type != "iTXt" && type != "eXIf" && type != "tIME")
      out.append(png, at, chunk);
    at += chunk;
  }
  // One to eleven bytes left over mean a broken last chunk.
  if (at != png.size()) return png;
  return out;
}

// Each call first removes the folder made by the one before, so a path returned earlier stops
// being valid. The lock covers both the removal and the new folder, as calls share `last`. An
// empty `base` selects the runtime folder, or the system's temporary folder when that is not
// usable.
std::optional<std::filesystem::path> temporaryFile(const std::string& png,
                                                   const RunCardContent& content,
                                                   const std::filesystem::path& base) {
  namespace fs = std::filesystem;
  static std::mutex guard;
  static std::optional<fs::path> last;
  std::scoped_lock hold(guard);
  std::error_code ignored;
  if (last) {
    // Only a real folder of ours goes; a link put in its place is left alone.
    struct stat seen {};
    if (::lstat(last->c_str(), &seen) == 0 && S_ISDIR(seen.st_mode) && seen.st_uid == ::geteuid())
      fs::remove_all(*last, ignored);  // by-path: the system's folders
    // Forgotten whether or not the removal worked, so a folder that couldn't be removed is not
    // tried again.
    last.reset();
  }
  fs::path root = base;
  if (root.empty()) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime && fs::is_directory(runtime, ignored))
      root = runtime;
    else
      root = fs::temp_directory_path(ignored);
  }
  try {
    // mkdtemp replaces the six X characters in this string and creates the folder for its owner
    // alone, so the pattern has to be a writable string.
    std::string pattern = (root / (std::string(Brand::name) + " Run Cards-XXXXXX")).string();
    // by-path: the system's folders
    if (!::mkdtemp(pattern.data()))
      throw fs::filesystem_error("mkdtemp", fs::path(pattern),
                                 std::error_code(errno, std::generic_category()));
    // Remembered before the picture is written, so if the write fails, the next call still clears
    // the folder away.
    last = fs::path(pattern);
    const fs::path file = *last / RunCardCopy::fileName(content);
    AtomicWrite::write(file, png);  // by-path: the system's folders
    return file;
  } catch (const std::exception& error) {
    // Failures to create the folder or write the file end here: the caller gets an empty result
    // instead of an exception.
    Log::error("run-card", "temporary-file-failed", {{"error", error.what()}});
    return std::nullopt;
  }
}

}  // namespace RunCardImage

}  // namespace ombrel
