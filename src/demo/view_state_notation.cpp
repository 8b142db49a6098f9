/*
 * Turns view-state values into the text notation of the dump. The public overloads choose a case
 * name and hand labelled values to one record builder, which joins them in the order given, so the
 * order of each initializer list is the order in the output. Values nested inside records go
 * through the private helpers, which add the type name in front of a case, while the public
 * overloads write the outer case bare. Text, numbers and dates end in three shared leaf
 * formatters. Nothing here keeps state between calls, so equal values give equal text.
 */
#include "demo/view_state_notation.h"

#include <array>
#include <charconv>
#include <cmath>
#include <ctime>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/enum_text.h"

namespace ombrel::DumpNotation {

namespace {

using Field = std::pair<std::string_view, std::string>;

// The separator depends on the text gathered so far, not on the position, so an empty first part
// would leave no comma behind it. The callers in this file pass parts that hold at least a label,
// quotes or a name.
std::string joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) {
    if (!text.empty()) text += ", ";
    text += part;
  }
  return text;
}

// The values must already be in the notation, since nothing is escaped here: a label store with
// the value Store.steam becomes "store: Store.steam".
std::string fields(const std::vector<Field>& list) {
  std::vector<std::string> parts;
  parts.reserve(list.size());
  for (const auto& [label, value] : list) parts.push_back(std::string(label) + ": " + value);
  return joined(parts);
}

// A record, or an enumeration case with a payload: the name with the labelled values.
std::string with(std::string_view name, const std::vector<Field>& list) {
  return std::string(name) + "(" + fields(list) + ")";
}

// Has a single signature, so it can be handed by name to the optional helper below as well as
// called directly.
std::string flag(bool value) { return value ? "true" : "false"; }

// Takes 64 bits so that byte counts and small counters share one formatter.
std::string integer(std::int64_t value) { return std::to_string(value); }

// The describe function runs only when a value is present and has to return a string. A present
// 0.5 described by number gives Optional(0.5), and an absent one gives nil.
template <class T, class Describe>
std::string optional(const std::optional<T>& value, Describe describe) {
  return value ? "Optional(" + describe(*value) + ")" : "nil";
}

std::string optionalText(const std::optional<std::string>& value) {
  return optional(value, quoted);
}

// Keeps the order of the vector, so a reordered list changes the dump. An empty vector gives [].
template <class T, class Describe>
std::string list(const std::vector<T>& values, Describe describe) {
  std::vector<std::string> parts;
  parts.reserve(values.size());
  for (const T& value : values) parts.push_back(describe(value));
  return "[" + joined(parts) + "]";
}

// The set iterates in sorted order, so the text does not depend on the order of insertion. An
// empty set gives Set([]).
std::string textSet(const std::set<std::string>& values) {
  std::vector<std::string> parts;
  for (const std::string& value : values) parts.push_back(quoted(value));
  return "Set([" + joined(parts) + "])";
}

// Case names where they differ from the raw values.
std::string_view caseName(Store value) {
  // One store is spelled out because its raw value is not its case name; the others use the raw
  // value directly.
  return value == Store::battlenetCN ? "battlenetCN" : rawValue(value);
}

// There is no default branch, so a compiler with switch warnings on can point at an enumerator
// that was added without a name. A value outside the enumeration ends in the empty string.
std::string_view caseName(OnboardingState value) {
  switch (value) {
    case OnboardingState::moveApp:
      return "moveApp";
    case OnboardingState::welcome:
      return "welcome";
    case OnboardingState::mac:
      return "mac";
    case OnboardingState::sources:
      return "sources";
    case OnboardingState::setup:
      return "setup";
    case OnboardingState::done:
      return "done";
  }
  return "";
}

// The returned view points at a string literal, so it stays valid after the call; the same holds
// for the other name lookups with literal results.
std::string_view caseName(PrimaryAction::Kind value) {
  using Kind = PrimaryAction::Kind;
  switch (value) {
    case Kind::setUpStore:
      return "setUpStore";
    case Kind::install:
      return "install";
    case Kind::bringOver:
      return "bringOver";
    case Kind::play:
      return "play";
    case Kind::showGame:
      return "showGame";
    case Kind::locate:
      return "locate";
    case Kind::disabled:
      return "disabled";
    case Kind::none:
      return "none";
  }
  return "";
}

// Looks the name up by a linear search through a table. A kind that is absent from the table
// yields an empty name at run time and no compiler warning, so a new kind needs its entry here.
std::string_view caseName(Recovery::Kind value) {
  using Kind = Recovery::Kind;
  // The size is written out and has to grow with the entries: one entry too many does not compile,
  // while a size too large fills the rest with zero-valued kinds and empty names.
  static constexpr std::array<std::pair<Kind, std::string_view>, 22> names{{
      {Kind::setUpStore, "setUpStore"},
      {Kind::openStore, "openStore"},
      {Kind::showStore, "showStore"},
      {Kind::quitStoreAndRetry, "quitStoreAndRetry"},
      {Kind::restartStore, "restartStore"},
      {Kind::chooseProgram, "chooseProgram"},
      {Kind::showInFinder, "showInFinder"},
      {Kind::useDirectX11, "useDirectX11"},
      {Kind::installComponent, "installComponent"},
      {Kind::openSetting, "openSetting"},
      {Kind::tryAgain, "tryAgain"},
      {Kind::repairEngine, "repairEngine"},
      {Kind::installRosetta, "installRosetta"},
      {Kind::openStorageSettings, "openStorageSettings"},
      {Kind::downloadOmbrel, "downloadOmbrel"},
      {Kind::quitAllAndRetry, "quitAllAndRetry"},
      {Kind::moveToApplications, "moveToApplications"},
      {Kind::openSoftwareUpdate, "openSoftwareUpdate"},
      {Kind::copyPath, "copyPath"},
      {Kind::copyDraft, "copyDraft"},
      {Kind::copyLink, "copyLink"},
      {Kind::none, "none"},
  }};
  for (const auto& [kind, name] : names) {
    if (kind == value) return name;
  }
  return "";
}

std::string_view caseName(ReleaseNotes::Section::Kind value) {
  using Kind = ReleaseNotes::Section::Kind;
  switch (value) {
    case Kind::fresh:
      return "fresh";
    case Kind::whatToTest:
      return "whatToTest";
    case Kind::other:
      return "other";
  }
  return "";
}

// The form used inside records and maps, such as Store.battlenetCN, where the public overload for
// the same value writes only battlenetCN.
std::string qualified(Store value) { return "Store." + std::string(caseName(value)); }

// Forwards to the public formatter, so a date inside an offer reads the same as one in any other
// record.
std::string nestedDate(const Date& value) { return date(value); }

// The kind is written with its full nested type name, because it stands inside a record. The items
// keep their order and are quoted one by one.
std::string section(const ReleaseNotes::Section& value) {
  return with("ReleaseNotes.Section",
              {{"kind", "ReleaseNotes.Section.Kind." + std::string(caseName(value.kind))},
               {"heading", quoted(value.heading)},
               {"items", list(value.items, quoted)}});
}

std::string releaseNotes(const ReleaseNotes& value) {
  return with("ReleaseNotes", {{"sections", list(value.sections, section)}});
}

// An offer without a date still writes the field, as "date: nil", so the set of labels is the same
// for each offer.
std::string updateOffer(const UpdateOffer& value) {
  return with("UpdateOffer", {{"version", quoted(value.version)},
                              {"notes", releaseNotes(value.notes)},
                              {"date", optional(value.date, nestedDate)},
                              {"downloaded", flag(value.downloaded)},
                              {"critical", flag(value.critical)}});
}

// Gives the bare case name, which the next function prefixes with the type. The branches are
// chosen at compile time from the alternative's type, with const and the reference stripped first
// so that the comparison can match. The last branch takes whatever is not named above it, so a new
// alternative needs its own branch before that one or it will read as startingGame.
std::string stepCase(const LaunchProgress::Step& value) {
  using Step = LaunchProgress::Step;
  return std::visit(
      [](const auto& step) -> std::string {
        using Case = std::decay_t<decltype(step)>;
        if constexpr (std::is_same_v<Case, Step::RestartingStore>) {
          return with("restartingStore", {{"store", qualified(step.store)}});
        } else if constexpr (std::is_same_v<Case, Step::OpeningStore>) {
          return with("openingStore", {{"store", qualified(step.store)}});
        } else if constexpr (std::is_same_v<Case, Step::InstallingEngine>) {
          return "installingEngine";
        } else if constexpr (std::is_same_v<Case, Step::PreparingShaders>) {
          return "preparingShaders";
        } else {
          return "startingGame";
        }
      },
      value.value);
}

// Both the list of steps and the current step are written through this, so a step looks the same
// in either place and the two can be compared by eye.
std::string step(const LaunchProgress::Step& value) {
  return "LaunchProgress.Step." + stepCase(value);
}

// Absent detail and fraction are written as nil rather than left out. A fraction of 0.34 reads
// "fraction: Optional(0.34)".
std::string launchProgress(const LaunchProgress& value) {
  return with("LaunchProgress", {{"steps", list(value.steps, step)},
                                 {"current", step(value.current)},
                                 {"startedAt", date(value.startedAt)},
                                 {"requestSent", flag(value.requestSent)},
                                 {"storeOpen", flag(value.storeOpen)},
                                 {"storeStarting", flag(value.storeStarting)},
                                 {"detail", optionalText(value.detail)},
                                 {"fraction", optional(value.fraction, number)},
                                 {"waitingForWindow", flag(value.waitingForWindow)}});
}

// A link to a settings row nests two records, giving the shape SettingLink.settings(row:
// SettingsRow(id: "…")), with the raw value of the row as the quoted id.
std::string settingLink(const SettingLink& value) {
  if (const auto* settings = std::get_if<SettingLink::Settings>(&value.value)) {
    return "SettingLink." +
           with("settings", {{"row", with("SettingsRow", {{"id", quoted(std::string(rawValue(settings->row)))}})}});
  }
  // Reached only when the link is not a settings row. The reference form of get throws if the
  // variant holds something else, so a further alternative has to be handled before this line.
  const auto& game = std::get<SettingLink::Game>(value.value);
  return "SettingLink." +
         with("game", {{"gameID", optionalText(game.gameID)},
                       {"key", "GameSettingKey." + std::string(rawValue(game.key))}});
}

// The target is itself the variant, unlike the link above, which wraps one in a value member. The
// setting case passes its link on to settingLink, so the type names pile up from the outside in.
std::string navigationTarget(const NavigationRequest::Target& value) {
  if (const auto* setting = std::get_if<NavigationRequest::Setting>(&value)) {
    return "NavigationRequest.Target." + with("setting", {{"link", settingLink(setting->link)}});
  }
  // Help is the only case expected here, and get throws for another one. Topic and query are
  // independent, and each can be nil.
  const auto& help = std::get<NavigationRequest::Help>(value);
  return "NavigationRequest.Target." +
         with("help", {{"topic", optionalText(help.topic)}, {"query", optionalText(help.query)}});
}

}  // namespace

// Escapes the characters that would end the quoted text early or break the dump line. The
// backslash is escaped too, so that a real line feed, written as \n, stays distinct from a
// backslash followed by the letter n, written as \\n.
std::string quoted(const std::string& text) {
  std::string result = "\"";
  // Works byte by byte. The five escaped characters are ASCII and cannot occur inside a multi-byte
  // UTF-8 sequence, so accented text passes through unbroken, as do the remaining control
  // characters.
  for (const char c : text) {
    switch (c) {
      case '"':
        result += "\\\"";
        break;
      case '\\':
        result += "\\\\";
        break;
      case '\n':
        result += "\\n";
        break;
      case '\r':
        result += "\\r";
        break;
      case '\t':
        result += "\\t";
        break;
      default:
        result += c;
    }
  }
  return result + "\"";
}

// Values that are not finite are settled first. Otherwise the step that appends a fraction would
// find neither a point nor an exponent in "inf" and turn it into "inf.0".
std::string number(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  std::array<char, 64> buffer{};
  // Without a format or precision argument, to_chars writes the shortest text that reads back to
  // the same double, and it ignores the locale, so the decimal separator is a point on every
  // machine. The 64 bytes leave ample room for that form.
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  if (error != std::errc()) return "nan";
  std::string text(buffer.data(), end);
  // Marks whole numbers as floating point: 1 comes out of the conversion as "1" and becomes "1.0".
  // Text with an exponent stays as it is, as with 1e-05, or 100000, whose shortest form is 1e+05.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

// Drops the fraction of a second and writes UTC, so the same moment gives the same text in any
// time zone.
std::string date(const Date& value) {
  const double unix = value.unixSeconds();
  // Rounds down rather than toward zero, so times before 1970 fall into the right second: -0.5
  // becomes -1, which is 23:59:59 on the last day of 1969. Infinity and NaN have no integer value
  // to convert to, so they are written as the epoch.
  const std::time_t seconds =
      std::isfinite(unix) ? static_cast<std::time_t>(std::floor(unix)) : std::time_t{0};
  std::tm parts{};
  // The reentrant call fills the local struct instead of a shared static one, so concurrent dumps
  // cannot overwrite each other's fields.
  gmtime_r(&seconds, &parts);
  std::array<char, 40> buffer{};
  // The offset is literal text and is correct only because the fields above are in UTC. A
  // four-digit year gives 25 characters, well within the buffer; strftime returns 0 if the text
  // does not fit, which would yield an empty string.
  const std::size_t length =
      std::strftime(buffer.data(), buffer.size(), "%Y-%m-%d %H:%M:%S +0000", &parts);
  return std::string(buffer.data(), length);
}

std::string of(OnboardingState value) { return std::string(caseName(value)); }

std::string of(Store value) { return std::string(caseName(value)); }

// Uses the raw value, so a changed raw value changes the dump as well.
std::string of(Origin value) { return std::string(rawValue(value)); }

// A plain support level is written as its raw value alone; only the compat alternative becomes a
// record with labelled fields.
std::string of(const GameItem::Support& value) {
  if (const auto* level = std::get_if<Support>(&value)) return std::string(rawValue(*level));
  const auto& compat = std::get<GameItem::Compat>(value);
  return with("compat", {{"tag", quoted(compat.tag)},
                         {"line", quoted(compat.line)},
                         {"blocksPlay", flag(compat.blocksPlay)}});
}

// Alternatives with data write it as a payload, and those without give a bare name. A download of
// unknown size still shows its field, as downloading(fraction: nil). The last branch takes any
// alternative not named before it, so a new state needs its own branch above it.
std::string of(const GameState& value) {
  using S = GameState;
  return std::visit(
      [](const auto& state) -> std::string {
        using Case = std::decay_t<decltype(state)>;
        if constexpr (std::is_same_v<Case, S::StoreNotSetUp>) {
          return with("storeNotSetUp", {{"store", qualified(state.store)}});
        } else if constexpr (std::is_same_v<Case, S::NotInstalled>) {
          return "notInstalled";
        } else if constexpr (std::is_same_v<Case, S::InCrossOver>) {
          return "inCrossOver";
        } else if constexpr (std::is_same_v<Case, S::Downloading>) {
          return with("downloading", {{"fraction", optional(state.fraction, number)}});
        } else if constexpr (std::is_same_v<Case, S::Importing>) {
          return with("importing", {{"fraction", optional(state.fraction, number)}});
        } else if constexpr (std::is_same_v<Case, S::Installed>) {
          return "installed";
        } else if constexpr (std::is_same_v<Case, S::WaitingForStore>) {
          return with("waitingForStore", {{"store", qualified(state.store)}});
        } else if constexpr (std::is_same_v<Case, S::Starting>) {
          return with("starting", {{"progress", launchProgress(state.progress)}});
        } else if constexpr (std::is_same_v<Case, S::Playing>) {
          return with("playing", {{"since", date(state.since)}});
        } else if constexpr (std::is_same_v<Case, S::NeedsAttention>) {
          return with("needsAttention", {{"issueID", quoted(state.issueID)}});
        } else {
          return "missing";
        }
      },
      value.value);
}

// The payload depends on the kind: a store is written only for setUpStore and a title only for
// disabled. A store or title set on another kind does not show in the dump, and a missing one
// leaves the bare name.
std::string of(const PrimaryAction& value) {
  const std::string_view name = caseName(value.kind);
  if (value.kind == PrimaryAction::Kind::setUpStore && value.store)
    return with(name, {{"store", qualified(*value.store)}});
  if (value.kind == PrimaryAction::Kind::disabled && value.title)
    return with(name, {{"title", quoted(*value.title)}});
  return std::string(name);
}

// The last branch reads issueID, so a new alternative without that member would fail to compile
// here instead of being given a wrong name.
std::string of(const StoreItem::State& value) {
  using S = StoreItem::State;
  return std::visit(
      [](const auto& state) -> std::string {
        using Case = std::decay_t<decltype(state)>;
        if constexpr (std::is_same_v<Case, S::NotSetUp>) {
          return "notSetUp";
        } else if constexpr (std::is_same_v<Case, S::SettingUp>) {
          return with("settingUp", {{"activityID", quoted(state.activityID)}});
        } else if constexpr (std::is_same_v<Case, S::Ready>) {
          return "ready";
        } else if constexpr (std::is_same_v<Case, S::Open>) {
          return "open";
        } else {
          return with("needsAttention", {{"issueID", quoted(state.issueID)}});
        }
      },
      value.value);
}

// Only store and game scopes carry data. The app scope is the fallback branch, so another scope
// type has to be tested before it.
std::string of(const ActivityItem::Scope& value) {
  using S = ActivityItem::Scope;
  return std::visit(
      [](const auto& scope) -> std::string {
        using Case = std::decay_t<decltype(scope)>;
        if constexpr (std::is_same_v<Case, S::StoreScope>) {
          return with("store", {{"store", qualified(scope.store)}});
        } else if constexpr (std::is_same_v<Case, S::GameScope>) {
          return with("game", {{"gameID", quoted(scope.gameID)}});
        } else if constexpr (std::is_same_v<Case, S::EngineScope>) {
          return "engine";
        } else {
          return "app";
        }
      },
      value.value);
}

// Unlike the primary action, the payload does not depend on the kind: each optional that is set is
// written, in the fixed order below. An openStore recovery with only a store set reads
// openStore(store: Store.steam).
std::string of(const Recovery& value) {
  // Only the payload a case carries is written.
  std::vector<Field> payload;
  if (value.store) payload.emplace_back("store", qualified(*value.store));
  if (value.gameID) payload.emplace_back("gameID", quoted(*value.gameID));
  if (value.component) payload.emplace_back("component", quoted(*value.component));
  if (value.setting) payload.emplace_back("setting", settingLink(*value.setting));
  if (value.path) payload.emplace_back("path", quoted(*value.path));
  const std::string_view name = caseName(value.kind);
  // An empty payload gives the bare name, since the record builder would add empty parentheses, as
  // in tryAgain().
  return payload.empty() ? std::string(name) : with(name, payload);
}

// Skipped, ready and later show a payload only when the matching optional is set, and fall back to
// the bare name otherwise.
std::string of(const UpdateBadge& value) {
  using Kind = UpdateBadge::Kind;
  switch (value.kind) {
    case Kind::none:
      return "none";
    case Kind::installing:
      return "installing";
    case Kind::skipped:
      return value.skippedVersion ? with("skipped", {{"version", quoted(*value.skippedVersion)}})
                                  : "skipped";
    case Kind::ready:
    // Both kinds carry the same offer and differ only in the name in front of it.
    case Kind::later: {
      const std::string name = value.kind == Kind::ready ? "ready" : "later";
      return value.offered ? with(name, {{"offer", updateOffer(*value.offered)}}) : name;
    }
  }
  return "";
}

std::string of(const EngineFeatures& value) {
  return with("EngineFeatures", {{"names", textSet(value.names())}});
}

// The Rosetta field has three readings, nil, Optional(false) and Optional(true), which keeps an
// absent answer apart from a negative one.
std::string of(const MacCheck& value) {
  return with("MacCheck", {{"chip", quoted(value.chip)},
                           {"memoryGB", integer(value.memoryGB)},
                           {"macOS", quoted(value.macOS)},
                           {"macOSSupported", flag(value.macOSSupported)},
                           {"macOSBeta", flag(value.macOSBeta)},
                           {"rosetta", optional(value.rosetta, flag)},
                           {"freeBytes", optional(value.freeBytes, integer)}});
}

std::string of(const NavigationRequest& value) {
  return with("NavigationRequest",
              {{"target", navigationTarget(value.target)}, {"serial", integer(value.serial)}});
}

// Entries follow the key order of the map, not the order of insertion. The empty form is [:], so
// an empty map cannot be mistaken for an empty list, which is written [].
std::string of(const std::map<Store, bool>& value) {
  if (value.empty()) return "[:]";
  std::vector<std::string> parts;
  for (const auto& [store, on] : value) parts.push_back(qualified(store) + ": " + flag(on));
  return "[" + joined(parts) + "]";
}

}  // namespace ombrel::DumpNotation
