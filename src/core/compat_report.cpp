/*
 * Holds the table of known anti-cheat names and turns reports and their parts into JSON and back.
 * There are two ways of reading: a bare enum value or anti-cheat name is read strictly and throws,
 * while a whole report replaces each unreadable field with its default. The report reader
 * therefore calls the fromRaw functions itself instead of going through the strict from_json
 * overloads. Equality and hashing cover the same report fields.
 */
#include "core/compat_report.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "base/decoding_error.h"
#include "base/hashing.h"
#include "base/json_read.h"
#include "base/json_store.h"

namespace ombrel {

namespace {

using nlohmann::json;

// Shared by the three enum readers; a value that is no text and a text that names no case end in
// the same DecodingError.
template <class Enum>
Enum readStrict(const json& value, std::optional<Enum> (*fromRaw)(std::string_view),
                const char* what) {
  // Tested first because get_ref on another JSON type would throw the library's own exception
  // instead of DecodingError.
  if (value.is_string()) {
    if (std::optional<Enum> found = fromRaw(value.get_ref<const std::string&>())) return *found;
  }
  throw DecodingError(std::string("The ") + what + " can’t be read.");
}

}  // namespace

// ---- AntiCheat ----------------------------------------------------------------------------

namespace {

// One row of the table: a name and how that system behaves under Wine.
struct KnownAntiCheat {
  AntiCheat antiCheat;
  AntiCheatKind kind;
};

const std::vector<KnownAntiCheat>& knownAntiCheats() {
  using K = AntiCheatKind;
  // The named accessors below fetch rows by position, so a new row belongs at the end; one put in
  // the middle would shift every accessor after it. Being static and const, the table also keeps
  // the references they hand out valid.
  static const std::vector<KnownAntiCheat> table = {
      {{"Easy Anti-Cheat"}, K::linuxOptIn},
      {{"BattlEye"}, K::linuxOptIn},
      {{"Riot Vanguard"}, K::blocksWine},
      {{"Ricochet"}, K::blocksWine},
      {{"Anti-Cheat Expert"}, K::blocksWine},
      {{"FACEIT"}, K::blocksWine},
      {{"EA Javelin"}, K::blocksWine},
      {{"Hyperion"}, K::blocksWine},
      {{"mhyprot"}, K::blocksWine},
      {{"nProtect GameGuard"}, K::linuxOptIn},
      {{"XIGNCODE3"}, K::unknownOnMac},
      {{"NetEase Anti-Cheat"}, K::unknownOnMac},
      {{"Nexon Game Security"}, K::unknownOnMac},
      {{"EQU8"}, K::unknownOnMac},
      {{"VAC"}, K::harmless},
      {{"Warden"}, K::harmless},
      {{"PunkBuster"}, K::harmless},
  };
  return table;
}

// An index past the table throws std::out_of_range rather than reading beyond it.
const AntiCheat& known(std::size_t index) { return knownAntiCheats().at(index).antiCheat; }

}  // namespace

AntiCheatKind AntiCheat::kind() const {
  for (const KnownAntiCheat& entry : knownAntiCheats()) {
    if (entry.antiCheat.rawValue == rawValue) return entry.kind;
  }
  // A name outside the table is no error, since names also arrive from stored JSON.
  return AntiCheatKind::unknownOnMac;
}

const AntiCheat& AntiCheat::easyAntiCheat() { return known(0); }
const AntiCheat& AntiCheat::battlEye() { return known(1); }
const AntiCheat& AntiCheat::riotVanguard() { return known(2); }
const AntiCheat& AntiCheat::ricochet() { return known(3); }
const AntiCheat& AntiCheat::antiCheatExpert() { return known(4); }
const AntiCheat& AntiCheat::faceit() { return known(5); }
const AntiCheat& AntiCheat::eaJavelin() { return known(6); }
const AntiCheat& AntiCheat::hyperion() { return known(7); }
const AntiCheat& AntiCheat::mhyprot() { return known(8); }
const AntiCheat& AntiCheat::nProtectGameGuard() { return known(9); }
const AntiCheat& AntiCheat::xigncode3() { return known(10); }
const AntiCheat& AntiCheat::neteaseAntiCheat() { return known(11); }
const AntiCheat& AntiCheat::nexonGameSecurity() { return known(12); }
const AntiCheat& AntiCheat::equ8() { return known(13); }
const AntiCheat& AntiCheat::vac() { return known(14); }
const AntiCheat& AntiCheat::warden() { return known(15); }
const AntiCheat& AntiCheat::punkBuster() { return known(16); }

// ---- JSON ---------------------------------------------------------------------------------

void to_json(json& out, CompatVerdict verdict) { out = std::string(rawValue(verdict)); }
void from_json(const json& in, CompatVerdict& verdict) {
  verdict = readStrict(in, &compat_verdict::fromRaw, "compatibility verdict");
}
void to_json(json& out, CompatConfidence confidence) { out = std::string(rawValue(confidence)); }
void from_json(const json& in, CompatConfidence& confidence) {
  confidence = readStrict(in, &compat_confidence::fromRaw, "compatibility confidence");
}
void to_json(json& out, GraphicsAPI api) { out = std::string(rawValue(api)); }
void from_json(const json& in, GraphicsAPI& api) {
  api = readStrict(in, &graphics_api::fromRaw, "graphics interface");
}

void to_json(json& out, const AntiCheat& antiCheat) { out = antiCheat.rawValue; }
void from_json(const json& in, AntiCheat& antiCheat) {
  // Only the JSON type is checked; an unknown name is kept as it is and gets its kind from the
  // fallback in kind().
  if (!in.is_string()) throw DecodingError("An anti-cheat system must be named by a JSON text.");
  antiCheat = AntiCheat{in.get<std::string>()};
}

void to_json(json& out, const CompatReport& report) {
  json apis = json::array();
  // The set yields interfaces without duplicates in the enum's declaration order, so equal reports
  // write equal lists.
  for (GraphicsAPI api : report.apis) apis.push_back(rawValue(api));
  json antiCheats = json::array();
  for (const AntiCheat& antiCheat : report.antiCheats) antiCheats.push_back(antiCheat.rawValue);
  out = json{{"verdict", rawValue(report.verdict)},
             {"confidence", rawValue(report.confidence)},
             {"apis", std::move(apis)},
             {"is32Bit", report.is32Bit},
             {"dx12Only", report.dx12Only},
             {"antiCheats", std::move(antiCheats)},
             {"dlss", report.dlss},
             {"hasMacVersion", report.hasMacVersion},
             {"evidence", report.evidence},
             {"scannerVersion", report.scannerVersion},
             {"scannedAt", JSONStore::encodeDate(report.scannedAt)}};
  // Left out rather than written as null; the reader turns a missing key back into an empty
  // optional.
  if (report.programKey) out["programKey"] = *report.programKey;
}

void from_json(const json& in, CompatReport& report) {
  JSONRead::requireObject(in, "A compatibility report");
  // A missing key reads as null, which no rule below accepts.
  auto at = [&in](const char* key) -> const json& { return JSONRead::member(in, key); };
  // A value that doesn't read as a flag counts as false.
  auto flag = [&at](const char* key) { return JSONRead::flag(at(key)).value_or(false); };

  // Filled apart from the caller's report and moved over at the end, so an exception leaves that
  // report untouched and no old field survives a successful read.
  CompatReport read;
  if (const json& value = at("verdict"); value.is_string()) {
    // A text that names no verdict becomes unknown here, where the strict reader would throw and
    // lose the whole report.
    read.verdict = compat_verdict::fromRaw(value.get_ref<const std::string&>())
                       .value_or(CompatVerdict::unknown);
  }
  if (const json& value = at("confidence"); value.is_string()) {
    read.confidence = compat_confidence::fromRaw(value.get_ref<const std::string&>())
                          .value_or(CompatConfidence::low);
  }
  // Names of interfaces this build doesn't know are passed over; anything but a text spoils
  // the whole list.
  if (std::optional<std::vector<std::string>> names = JSONRead::texts(at("apis"))) {
    for (const std::string& name : *names) {
      if (std::optional<GraphicsAPI> api = graphics_api::fromRaw(name)) read.apis.insert(*api);
    }
  }
  read.is32Bit = flag("is32Bit");
  read.dx12Only = flag("dx12Only");
  if (std::optional<std::vector<std::string>> names = JSONRead::texts(at("antiCheats"))) {
    // Order and duplicates are kept, and so are names the table lacks, unlike the interfaces
    // above.
    for (std::string& name : *names) read.antiCheats.push_back(AntiCheat{std::move(name)});
  }
  read.dlss = flag("dlss");
  read.hasMacVersion = flag("hasMacVersion");
  read.evidence = JSONRead::texts(at("evidence")).value_or(std::vector<std::string>());
  // The fallback 0 divides to generation 0, below the 4 that triesDirectX12ByDefault asks for, so
  // a report with an unreadable version can't turn DirectX 12 on.
  read.scannerVersion = JSONRead::lenientInteger(at("scannerVersion")).value_or(0);
  // The date decoder reports failure by throwing, so it is caught here to keep one bad date from
  // discarding the other fields.
  try {
    if (const json& value = at("scannedAt"); !value.is_null()) {
      read.scannedAt = JSONStore::decodeDate(value);
    }
  } catch (const DecodingError&) {
    // The blank report's time stays.
  }
  if (const json& value = at("programKey"); value.is_string()) {
    read.programKey = value.get<std::string>();
  }
  report = std::move(read);
}

}  // namespace ombrel

std::size_t std::hash<ombrel::CompatReport>::operator()(
    const ombrel::CompatReport& report) const noexcept {
  // Lists every field that equality compares. A field that equality ignored must not be added, or
  // equal reports could hash differently.
  return ombrel::hashing::all(report.verdict, report.confidence, report.apis, report.is32Bit,
                              report.dx12Only, report.antiCheats, report.dlss, report.hasMacVersion,
                              report.evidence, report.scannerVersion, report.scannedAt,
                              report.programKey);
}
