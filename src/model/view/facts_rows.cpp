/*
 * Builds the label-and-value rows of a game's facts table, and the day and play-time words used in
 * them. factsRows sets the order and leaves out rows that have nothing to say, with the smaller
 * functions supplying one value each. Fixed words and calendars are cached per thread, so the
 * caches need no lock. Day words and day keys go through the same cached calendar, which works in
 * one named time zone at a time.
 */
#include "model/view/facts_rows.h"
#include "model/view/played_text.h"

#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>

#include "base/brand.h"
#include "base/byte_count.h"
#include "base/day_formatters.h"
#include "core/app_phrase.h"
#include "core/localizer.h"
#include "core/profile_facts.h"

namespace ombrel::FactsRows {

namespace {

// Compared exactly with the tag of a label's note, so it must stay untranslated here.
constexpr std::string_view macVersionTag = "Has a Mac version";
// In seconds: 59 shows no Played row, while 60 shows "1 min".
constexpr double minimumPlayed = 60;

// The words every row repeats, translated once per translation table and thread:
// a build of thousands of rows asks for each thousands of times.
std::string fixedText(std::string_view english, const std::vector<std::string>& values) {
  // Holding the table, and not just its address, keeps it alive, so a new table cannot turn up at
  // the old address and pass for the same one.
  thread_local std::shared_ptr<const Localizer> words;
  thread_local std::unordered_map<std::string, std::string> made;
  std::shared_ptr<const Localizer> current = Localizer::shared();
  if (current != words) {
    made.clear();
    words = std::move(current);
  }
  std::string key(english);
  // A zero byte goes before each value, so the values "ab", "c" and "a", "bc" do not end up under
  // one key.
  for (const std::string& value : values) key.append(1, '\0').append(value);
  auto [at, fresh] = made.try_emplace(std::move(key));
  if (fresh) at->second = localized(english, {}, values);
  return at->second;
}

// A text of the app, translated.
std::string text(std::string_view english, const std::vector<std::string>& values = {},
                 std::string_view note = {}) {
  // Texts with values or a note skip the cache, which would otherwise grow with each new value.
  // The note is not part of the cache key either.
  if (values.empty() && note.empty()) return fixedText(english, values);
  return localized(english, note, values);
}

// The locale of dates: the app's own, British English while it speaks English.
std::string formatLocale() { return Phrase::formatLocale(); }

// The caller owns the returned zone. ICU answers an unrecognised id with its unknown zone and not
// with null, so that case is detected here and replaced by UTC.
icu::TimeZone* zoneNamed(std::string_view id) {
  icu::TimeZone* zone = icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(
      icu::StringPiece(id.data(), static_cast<std::int32_t>(id.size()))));
  if (*zone == icu::TimeZone::getUnknown()) {
    delete zone;
    return icu::TimeZone::createTimeZone("UTC");
  }
  return zone;
}

// Making a calendar costs more than the rest of a day word, so each thread keeps the one of
// the zone it used last; none when the calendar fails.
icu::Calendar* calendarIn(std::string_view zone) {
  // The pointer handed out belongs to this thread and is good only until the thread asks for
  // another zone.
  thread_local std::string zoneID;
  thread_local std::unique_ptr<icu::Calendar> calendar;
  if (!calendar || zoneID != zone) {
    UErrorCode status = U_ZERO_ERROR;
    // The calendar adopts the zone, so nothing here deletes it.
    auto made =
        std::make_unique<icu::GregorianCalendar>(zoneNamed(zone), icu::Locale("en_GB"), status);
    if (U_FAILURE(status)) return nullptr;
    // Calendar and zone name change together, and only after success. A failed attempt leaves the
    // earlier pair usable and is tried again on the next call.
    calendar = std::move(made);
    zoneID = zone;
  }
  return calendar.get();
}

// Whole calendar days from `from` to `to` in the zone; none when the calendar fails.
std::optional<std::int64_t> calendarDays(Date from, Date to, std::string_view zone) {
  const auto first = calendarDay(from, zone);
  const auto second = calendarDay(to, zone);
  if (!first || !second) return std::nullopt;
  // Day numbers are subtracted, not hours, so 23:30 to 00:30 the next morning counts as one day,
  // and a 23-hour day at a clock change still counts as one.
  return *second - *first;
}

std::string missingCopyLabel(bool driveNotConnected, bool programMissing) {
  if (driveNotConnected) return text("Drive not connected");
  return programMissing ? text("Program missing") : text("Folder missing");
}

// Returns a pointer into the given list, or null when nothing matches, so the list must outlive
// its use.
const DiskUsage::Item* firstItem(const std::vector<DiskUsage::Item>& items, const auto& matches) {
  const auto found = std::find_if(items.begin(), items.end(), matches);
  return found == items.end() ? nullptr : &*found;
}

}  // namespace

std::vector<LabelRow> factsRows(const Game& game, const Row& row, const Context& context) {
  std::vector<LabelRow> rows;
  if (auto renderer = rendererLine(game, context.features)) {
    rows.push_back({text("Renderer"), *renderer, std::nullopt});
  }
  // Only an engine that reads raw mouse input has anything to say about the mouse.
  if (context.features.contains(EngineFeature::rawMouse))
    rows.push_back({text("Mouse"), mouseLine(game.settings.rawMouse), std::nullopt});
  rows.push_back({text("Store"), sourceLine(row), std::nullopt});
  if (game.profile) {
    if (auto online = onlineFact(*game.profile)) {
      rows.push_back({text("Online"), online->first, online->second});
    }
  }
  rows.push_back({text("Status"), statusWord(row), std::nullopt});
  // Written so that a play time that is not a number shows neither row.
  if (row.playtime >= minimumPlayed) {
    rows.push_back(
        {text("Played"), PlaytimeWords::localizedDurationText(row.playtime), std::nullopt});
    // Nested on purpose of the threshold: a game played for less than a minute shows no
    // last-played day even when one is recorded.
    if (row.lastPlayed) {
      rows.push_back({text("Last played"), dayWord(*row.lastPlayed, context.now, context.timeZone),
                      std::nullopt});
    }
  }
  if (auto size = sizeRow(game, context.diskUsage)) rows.push_back(std::move(*size));
  if (auto shaders = shadersRow(game, context.diskUsage)) rows.push_back(std::move(*shaders));
  return rows;
}

std::optional<std::string> supportNote(const Game& game, const std::optional<CompatLabel>& label) {
  // A profile settles the matter with its own note, and neither the label nor the origin is looked
  // at.
  if (game.profile) return game.profile->note;
  if (label) {
    for (const CompatLabel::Note& note : label->notes) {
      if (note.tag == macVersionTag) return note.line;
    }
  }
  if (game.origin == Origin::added) {
    // The only value is the app's own name, which does not vary, so this text can go through the
    // cache directly.
    return fixedText(
        "Added by you. %@ runs it with its standard settings; we haven’t tested it yet.",
        {Brand::name});
  }
  return std::nullopt;
}

std::optional<std::string> rendererLine(const Game& game, const EngineFeatures& features) {
  if (game.compat) {
    // A compatibility entry may yield no line, and a game with a profile then still gets the
    // default one below.
    if (auto line = CompatLabels::rendererLine(*game.compat, features)) return line;
  }
  if (game.profile) return text("DirectX 11 → Wine’s OpenGL renderer");
  return std::nullopt;
}

// Narrows the features to those the rows depend on: the ones CompatLabels reads for the renderer,
// plus raw mouse, which decides whether the Mouse row appears. A row that starts to read another
// feature needs it added here.
EngineFeatures featuresRead(const EngineFeatures& features) {
  const EngineFeatures renderer = CompatLabels::featuresRead(features);
  std::vector<std::string> read(renderer.names().begin(), renderer.names().end());
  if (features.contains(EngineFeature::rawMouse)) read.emplace_back(EngineFeature::rawMouse);
  return EngineFeatures(read);
}

std::string mouseLine(bool rawMouse) {
  return rawMouse ? text("Raw input, full rate") : text("Desktop pointer");
}

std::string sourceLine(const Row& row) {
  // The store comes before the origin, so an imported game that has a store is named by its store.
  if (row.store) return store::title(*row.store);
  if (row.origin == Origin::imported) {
    return text("From %@", {row.crossOverApp.value_or("CrossOver")});
  }
  return text("Added by you");
}

std::optional<std::pair<std::string, std::string>> onlineFact(const TuningProfile& profile) {
  if (auto fact = ProfileFacts::online(profile)) return std::pair(fact->tag, fact->line);
  return std::nullopt;
}

std::string statusWord(const Row& row) {
  switch (row.state) {
    case State::storeNotSetUp:
    case State::notInstalled:
      return text("Not installed");
    case State::downloading:
      return progressWord(text("Downloading"), row.fraction);
    case State::importing:
      return progressWord(text("Copying"), row.fraction);
    case State::waitingForStore:
    case State::installed:
      return text("Installed");
    case State::starting:
      return text("Starting");
    case State::playing:
      return text("Playing");
    case State::needsAttention:
      return text("Needs attention");
    case State::inCrossOver:
      return text("In %@", {row.crossOverApp.value_or("CrossOver")});
    case State::missing:
      // A disconnected drive is reported ahead of a missing program or folder.
      return missingCopyLabel(row.driveNotConnected, row.programMissing);
  }
  return {};
}

std::string progressWord(std::string_view word, std::optional<double> fraction) {
  // Work of unknown length shows the bare word, without a percentage.
  if (!fraction) return std::string(word);
  return std::string(word) + " " + percentText(*fraction);
}

std::string percentText(double fraction) { return Percent::text(fraction); }

std::optional<LabelRow> sizeRow(const Game& game, const DiskUsage::Report* usage) {
  // Without a disk report the row is left out, so an unmeasured game does not read as empty.
  if (!usage) return std::nullopt;
  const DiskUsage::Item* item = firstItem(usage->games, [&](const DiskUsage::Item& candidate) {
    const auto* folder = std::get_if<DiskUsage::Item::GameFolder>(&candidate.kind);
    return folder && folder->game == game.id;
  });
  // Only the first entry of the game counts, even when a later one has a size.
  if (!item || !item->bytes || *item->bytes < 1) return std::nullopt;
  return LabelRow{text("Size"), ByteCount::fileText(*item->bytes), std::nullopt};
}

std::string savedText(std::int64_t bytes) { return text("%@ saved", {ByteCount::fileText(bytes)}); }

std::string sharedShadersHelp(Store store) {
  return text("Shared by your %@ games. They load instead of compiling mid-match.",
              {store::title(store)});
}

// Prefers the game's own shader cache and falls back to the one its store's games share. An own
// entry that is missing, unmeasured or empty moves on to the shared one, so at most one Shaders
// row appears.
std::optional<LabelRow> shadersRow(const Game& game, const DiskUsage::Report* usage) {
  if (!usage) return std::nullopt;
  const DiskUsage::Item* own =
      firstItem(usage->shaderCaches, [&](const DiskUsage::Item& candidate) {
        const auto* shaders = std::get_if<DiskUsage::Item::GameShaders>(&candidate.kind);
        return shaders && shaders->game == game.id;
      });
  if (own && own->bytes && *own->bytes >= 1) {
    return LabelRow{text("Shaders"), savedText(*own->bytes),
                    text("This game’s own. They load instead of compiling mid-match.")};
  }
  // The shared row's help text names the store, so a game without one stops here.
  if (!game.store) return std::nullopt;
  const DiskUsage::Item* shared =
      firstItem(usage->shaderCaches, [&](const DiskUsage::Item& candidate) {
        const auto* shaders = std::get_if<DiskUsage::Item::StoreShaders>(&candidate.kind);
        // Shared caches are matched by bottle and not by store.
        return shaders && shaders->bottle == game.bottle;
      });
  if (shared && shared->bytes && *shared->bytes >= 1) {
    return LabelRow{text("Shaders"), savedText(*shared->bytes), sharedShadersHelp(*game.store)};
  }
  return std::nullopt;
}

std::string dayWord(Date date, Date now, std::string_view timeZone) {
  // Resolved before the days are counted, so the count and the formatted date use the same zone.
  const std::string zone = timeZone.empty() ? systemTimeZone() : std::string(timeZone);
  const std::optional<std::int64_t> days = calendarDays(date, now, zone);
  // A date in the future, as after a clock was set back, reads "Today", and so does a day count
  // that could not be made.
  if (!days || *days <= 0) return text("Today");
  if (*days == 1) return text("Yesterday");
  // Weekday names stop at six days, because seven days ago has the same weekday as today. Six days
  // back gives a weekday name, and seven gives a day and month.
  const std::string pattern = *days <= 6 ? "EEEE" : "d MMM";
  return DayFormatters::format(date, {formatLocale(), zone, pattern});
}

// Gives a date as year, month and day with zero padding, so comparing two keys as text also
// compares their dates. An unusable date or a failed calendar gives an empty string.
std::string dayKey(Date date, std::string_view timeZone) {
  const double millis = date.unixSeconds() * 1000.0;
  if (!std::isfinite(millis)) return {};
  const std::string zone = timeZone.empty() ? systemTimeZone() : std::string(timeZone);
  icu::Calendar* calendar = calendarIn(zone);
  if (!calendar) return {};
  // ICU calls do nothing once the status holds an error, so the single check after the last field
  // covers them all.
  UErrorCode status = U_ZERO_ERROR;
  calendar->setTime(millis, status);
  const std::int32_t year = calendar->get(UCAL_YEAR, status);
  // ICU counts months from zero: March comes back as 2 and is written as 03.
  const std::int32_t month = calendar->get(UCAL_MONTH, status) + 1;
  const std::int32_t day = calendar->get(UCAL_DATE, status);
  // The year bounds keep the key at four year digits, and with them its fixed width.
  if (U_FAILURE(status) || year < 0 || year > 9999) return {};
  // Room for any three ints, so no field is ever cut.
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", static_cast<int>(year),
                static_cast<int>(month), static_cast<int>(day));
  return text;
}

// Numbers the calendar day a moment falls on, for subtracting one day from another. The zone is
// used as given: an empty one is not replaced by the system's here, so dayWord fills it in before
// calling.
std::optional<std::int64_t> calendarDay(Date date, std::string_view timeZone) {
  const double millis = date.unixSeconds() * 1000.0;
  if (!std::isfinite(millis)) return std::nullopt;
  icu::Calendar* calendar = calendarIn(timeZone);
  if (!calendar) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  calendar->setTime(millis, status);
  // ICU's Julian day changes at local midnight in the calendar's zone, not at noon, which is what
  // makes it usable as a calendar day number.
  const std::int32_t day = calendar->get(UCAL_JULIAN_DAY, status);
  if (U_FAILURE(status)) return std::nullopt;
  return day;
}

std::string systemTimeZone() {
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
  icu::UnicodeString id;
  zone->getID(id);
  std::string out;
  id.toUTF8String(out);
  return out.empty() ? std::string("UTC") : out;
}

}  // namespace ombrel::FactsRows

namespace ombrel::PlaytimeWords {

std::string localizedDurationText(double seconds) {
  // Held far below the integer limit, so an absurd total still reads as hours.
  const double played = std::isfinite(seconds) && seconds > 0 ? std::min(seconds, 1e15) : 0;
  // Cut down to whole minutes, never rounded up: 5400 seconds are 90 minutes and read "1 h 30
  // min", and 7259 seconds still read "2 h".
  const auto minutes = static_cast<std::int64_t>(played / 60);
  if (minutes < 1) return localized("Under a minute");
  if (minutes < 60) {
    return localized("%@ min", "Time played, minutes only", {std::to_string(minutes)});
  }
  const std::int64_t hours = minutes / 60;
  const std::int64_t rest = minutes % 60;
  if (rest == 0) return localized("%@ h", "Time played, whole hours", {std::to_string(hours)});
  return localized("%@ h %@ min", "Time played, hours and minutes",
                   {std::to_string(hours), std::to_string(rest)});
}

std::string playedText(double seconds) {
  // Written as a negated comparison so that a play time that is not a number also lands here,
  // together with zero and negative values.
  if (!(seconds > 0)) return localized("Not played yet");
  // The cap also catches infinity, which would not fit the integer.
  const auto minutes = static_cast<std::int64_t>(std::min(seconds, 1e15) / 60);
  if (minutes < 1) return localized("Under a minute");
  if (minutes == 1) return localized("1 minute");
  if (minutes < 60) return localized("%@ minutes", "", {std::to_string(minutes)});
  // Hours are cut down and their minutes dropped: 119 minutes read "1 hour" and 150 read "2
  // hours".
  if (minutes < 120) return localized("1 hour");
  return localized("%@ hours", "", {std::to_string(minutes / 60)});
}

}  // namespace ombrel::PlaytimeWords
