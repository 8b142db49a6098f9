#include "model/view/update_records.h"

#include <chrono>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "base/brand.h"
#include "base/unicode.h"
#include "core/app_bundle.h"

namespace ombrel {

namespace {

std::optional<int> wholeNumber(const std::string& text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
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
  return of(std::move(sections));
}

std::optional<Date> ReleaseNotes::releaseDate(const nlohmann::json& value) {
  if (!value.is_string()) return std::nullopt;
  const std::string text = value.get<std::string>();
  const std::size_t first = text.find('-');
  const std::size_t second = first == std::string::npos ? first : text.find('-', first + 1);
  if (second == std::string::npos || text.find('-', second + 1) != std::string::npos)
    return std::nullopt;
  const auto year = wholeNumber(text.substr(0, first));
  const auto month = wholeNumber(text.substr(first + 1, second - first - 1));
  const auto day = wholeNumber(text.substr(second + 1));
  if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1 || *day > 31)
    return std::nullopt;
  using namespace std::chrono;
  // A day past the month's end runs on into the next month, as a calendar's day count does.
  const sys_days start = sys_days(::std::chrono::year(*year) / *month / 1) + days(*day - 1);
  return Date::fromTimePoint(system_clock::time_point(start));
}

bool ReleaseNotes::hasWhatToTest() const {
  for (const Section& section : sections)
    if (section.kind == Section::Kind::whatToTest) return true;
  return false;
}

std::optional<UpdateOffer> UpdateBadge::offer() const {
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
  if (!release.is_object() || release.empty() || !version) return std::nullopt;
  std::optional<ReleaseNotes> plain;
  if (const auto list = release.find("OmbrelWhatsNew"); list != release.end() && list->is_array()) {
    Section section{.kind = Section::Kind::fresh, .heading = "New", .items = {}};
    bool texts = true;
    for (const nlohmann::json& item : *list) {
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
  if (!notes) notes = plain;
  if (!notes || notes->sections.empty()) return std::nullopt;

  WhatsNew whatsNew{.version = *version, .notes = *notes, .date = std::nullopt, .testGame = {}};
  if (recorded && recorded->version == *version) {
    whatsNew.date = recorded->date;
  } else if (const auto date = release.find("OmbrelReleaseDate"); date != release.end()) {
    whatsNew.date = ReleaseNotes::releaseDate(*date);
  }
  if (const auto game = release.find("OmbrelTestGame");
      game != release.end() && game->is_number_integer() && game->get<std::int64_t>() >= 1 &&
      notes->hasWhatToTest())
    whatsNew.testGame = game->get<std::int64_t>();
  return whatsNew;
}

namespace {

std::function<std::optional<WhatsNew::Recorded>()>& recordedReader() {
  static std::function<std::optional<WhatsNew::Recorded>()> read;
  return read;
}

}  // namespace

void WhatsNew::readRecordedWith(std::function<std::optional<Recorded>()> read) {
  recordedReader() = std::move(read);
}

const std::optional<WhatsNew>& WhatsNew::current() {
  static const std::optional<WhatsNew> running = [] () -> std::optional<WhatsNew> {
    const std::optional<std::filesystem::path> resources = AppBundle::resourcesFolder();
    if (!resources) return std::nullopt;
    std::ifstream file(*resources / "release-notes.json");
    if (!file) return std::nullopt;
    const nlohmann::json release = nlohmann::json::parse(file, nullptr, false);
    if (release.is_discarded()) return std::nullopt;
    const std::string version = Brand::version;
    const std::function<std::optional<Recorded>()>& read = recordedReader();
    return workOut(release, version.empty() ? std::nullopt : std::optional(version),
                   read ? read() : std::nullopt);
  }();
  return running;
}

}  // namespace ombrel
