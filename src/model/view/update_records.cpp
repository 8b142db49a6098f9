/*
 * Reads the build's release file into the notes the interface shows, and answers what an update
 * badge offers. Raw JSON is checked shape by shape, with malformed notes or dates giving an empty
 * result instead of an exception. The notes for the running build are worked out on first request
 * and kept for the rest of the run, so the reader for the recorded release has to be set before
 * then.
 */
#include "model/view/update_records.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <ctime>
#include <fstream>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>

#include "base/brand.h"
#include "base/unicode.h"
#include "core/app_bundle.h"

namespace ombrel {

namespace {

// A piece written in decimal digits (a plus sign may lead) that fits 64 bits.
std::optional<std::int64_t> decimalNumber(std::string_view text) {
  // from_chars accepts no leading plus, so it is taken off here; a lone "+" is then empty and
  // refused.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  std::int64_t value = 0;
  // The digits are already checked, so what can still fail here is a number too large for 64 bits.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

ReleaseNotes ReleaseNotes::of(std::vector<Section> sections) {
  ReleaseNotes notes;
  for (Section& section : sections)
    if (!section.items.empty()) notes.sections.push_back(std::move(section));
  return notes;
}

ReleaseNotes::Section::Kind ReleaseNotes::kindOf(const std::string& heading) {
  // Case, outer whitespace and trailing colons do not matter: " New: " folds to "new" and counts
  // as fresh.
  std::string folded = Unicode::lowercased(Unicode::trimmedWhitespace(heading));
  while (!folded.empty() && folded.back() == ':') folded.pop_back();
  if (folded == "new") return Section::Kind::fresh;
  if (folded == "what to test") return Section::Kind::whatToTest;
  return Section::Kind::other;
}

std::optional<ReleaseNotes> ReleaseNotes::fromValue(const nlohmann::json& value) {
  if (!value.is_array()) return std::nullopt;
  std::vector<Section> sections;
  for (const nlohmann::json& entry : value) {
    // One malformed section or item refuses the whole list, which lets workOut fall back to the
    // plain list.
    if (!entry.is_object()) return std::nullopt;
    const auto heading = entry.find("heading");
    const auto items = entry.find("items");
    if (heading == entry.end() || !heading->is_string() || items == entry.end() ||
        !items->is_array())
      return std::nullopt;
    Section section{.kind = kindOf(heading->get<std::string>()),
                    .heading = heading->get<std::string>(),
                    .items = {}};
    for (const nlohmann::json& item : *items) {
      if (!item.is_string()) return std::nullopt;
      section.items.push_back(item.get<std::string>());
    }
    sections.push_back(std::move(section));
  }
  // Sections without items are dropped after the checks, so a well-formed list can still give
  // notes with no sections.
  return of(std::move(sections));
}

std::optional<Date> ReleaseNotes::releaseDate(const nlohmann::json& value) {
  if (!value.is_string()) return std::nullopt;
  const std::string& text = value.get_ref<const std::string&>();
  // Empty pieces and pieces that aren't numbers are passed over, not refused.
  std::vector<std::int64_t> numbers;
  std::size_t start = 0;
  // For "2024-05-17" the pieces start at 0, 5 and 8; the last one ends at the text's size, 10, so
  // start becomes 11 and the loop stops.
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('-', start), text.size());
    if (const auto number = decimalNumber(std::string_view(text).substr(start, end - start)))
      numbers.push_back(*number);
    start = end + 1;
  }
  if (numbers.size() != 3) return std::nullopt;
  const std::int64_t year = numbers[0], month = numbers[1], day = numbers[2];
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  constexpr std::int64_t tmYearBase = 1900;
  // The year came from digits alone and cannot be negative, so the upper bound is the one to check
  // before the cast to int.
  if (year - tmYearBase > std::numeric_limits<int>::max()) return std::nullopt;
  // mktime runs a day past the month's end on into the next month, as a calendar's day count
  // does, and picks summer or winter time for the day itself.
  std::tm noon{};
  // tm counts years from 1900 and months from 0, so 2024-05-17 is stored as 124, 4 and 17.
  noon.tm_year = static_cast<int>(year - tmYearBase);
  noon.tm_mon = static_cast<int>(month - 1);
  noon.tm_mday = static_cast<int>(day);
  noon.tm_hour = 12;
  noon.tm_isdst = -1;
  const std::time_t at = std::mktime(&noon);
  // mktime reports a time it cannot represent as -1.
  if (at == static_cast<std::time_t>(-1)) return std::nullopt;
  return Date::fromUnixSeconds(static_cast<double>(at));
}

bool ReleaseNotes::hasWhatToTest() const {
  for (const Section& section : sections)
    if (section.kind == Section::Kind::whatToTest) return true;
  return false;
}

std::optional<UpdateOffer> UpdateBadge::offer() const {
  // The kind decides, not the field: an offer stored beside another kind is not returned.
  if (kind == Kind::ready || kind == Kind::later) return offered;
  return std::nullopt;
}

std::optional<std::string> UpdateBadge::version() const {
  if (kind == Kind::ready && offered) return offered->version;
  return std::nullopt;
}

std::optional<WhatsNew> WhatsNew::workOut(const nlohmann::json& release,
                                          const std::optional<std::string>& version,
                                          const std::optional<Recorded>& recorded) {
  using Section = ReleaseNotes::Section;
  // Without a version there is nothing to label the notes with or to compare the recorded release
  // against.
  if (!release.is_object() || release.empty() || !version) return std::nullopt;
  std::optional<ReleaseNotes> plain;
  if (const auto list = release.find("OmbrelWhatsNew"); list != release.end() && list->is_array()) {
    Section section{.kind = Section::Kind::fresh, .heading = "New", .items = {}};
    bool texts = true;
    for (const nlohmann::json& item : *list) {
      // A single item that is not text discards the plain list as a whole, so no partial list is
      // shown.
      if (!item.is_string()) {
        texts = false;
        break;
      }
      section.items.push_back(item.get<std::string>());
    }
    if (texts) plain = ReleaseNotes::of({section});
  }
  std::optional<ReleaseNotes> notes;
  if (const auto sections = release.find("OmbrelReleaseNotes"); sections != release.end())
    notes = ReleaseNotes::fromValue(*sections);
  // The plain list steps in just when the sectioned notes are absent or malformed. A well-formed
  // but empty sectioned list still takes precedence, and the next check then returns none.
  if (!notes) notes = plain;
  if (!notes || notes->sections.empty()) return std::nullopt;

  WhatsNew whatsNew{.version = *version, .notes = *notes, .date = std::nullopt, .testGame = {}};
  // The recorded date counts only for the running version: a record for 1.4 is ignored when 1.5
  // runs, and the file's own date is used if it has one.
  if (recorded && recorded->version == *version) {
    whatsNew.date = recorded->date;
  } else if (const auto date = release.find("OmbrelReleaseDate"); date != release.end()) {
    whatsNew.date = ReleaseNotes::releaseDate(*date);
  }
  // The type test must come before get, which throws on a value such as text. The id is kept only
  // if the chosen notes have a section on what to test.
  if (const auto game = release.find("OmbrelTestGame");
      game != release.end() && game->is_number_integer() && game->get<std::int64_t>() >= 1 &&
      notes->hasWhatToTest())
    whatsNew.testGame = game->get<std::int64_t>();
  return whatsNew;
}

namespace {

// Shared by readRecordedWith and current. As a function-local static it is built on first use, so
// it is ready even for a call made during static initialization; it stays empty until a reader is
// set.
std::function<std::optional<WhatsNew::Recorded>()>& recordedReader() {
  static std::function<std::optional<WhatsNew::Recorded>()> read;
  return read;
}

}  // namespace

void WhatsNew::readRecordedWith(std::function<std::optional<Recorded>()> read) {
  recordedReader() = std::move(read);
}

const std::optional<WhatsNew>& WhatsNew::current() {
  // The initializer runs once, and an empty result is kept too: a file that could not be read is
  // not tried again, and a reader set later has no effect.
  static const std::optional<WhatsNew> running = [] () -> std::optional<WhatsNew> {
    const std::optional<std::filesystem::path> resources = AppBundle::resourcesFolder();
    if (!resources) return std::nullopt;
    std::ifstream file(*resources / "release-notes.json");
    if (!file) return std::nullopt;
    // The false argument turns off parse exceptions, so malformed JSON arrives as a discarded
    // value and is caught below.
    const nlohmann::json release = nlohmann::json::parse(file, nullptr, false);
    if (release.is_discarded()) return std::nullopt;
    const std::string version = Brand::version;
    const std::function<std::optional<Recorded>()>& read = recordedReader();
    // An empty version is passed as none, which makes workOut return none; an unset reader must
    // not be called, as an empty std::function throws.
    return workOut(release, version.empty() ? std::nullopt : std::optional(version),
                   read ? read() : std::nullopt);
  }();
  return running;
}

}  // namespace ombrel
