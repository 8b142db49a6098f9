/*
 * Builds the in-app help pages from two JSON texts and the app's own issue codes, and searches
 * them. Loading flows one way: load reads the files, parse turns them into plain entries while
 * skipping malformed items, and build merges these with built-in copy, keywords and actions into
 * ordered groups. If either text is missing or has the wrong outer shape, the same build runs on
 * empty lists, so pages for the known issues remain. Searching folds the query and the page text
 * in the same way, then ranks pages by where the words occur. The functions at the end keep one
 * catalog for the whole process and derive from it the view that fits the player's stores and
 * engine.
 */
#include "model/help_catalog.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/brand.h"
#include "base/unicode.h"
#include "base/uri_component.h"
#include "base/whole_file.h"
#include "core/app_bundle.h"
#include "core/store_description.h"
#include "model/app_model.h"
#include "model/issue_texts.h"
#include "model/ports/issue_catalog.h"
#include "model/view/game_settings_snapshot.h"
#include "stores/rockstar_discovery.h"
#include "stores/ubisoft_discovery.h"
#include <mutex>

namespace ombrel {

namespace {

using json = nlohmann::json;
using K = Recovery::Kind;

constexpr std::uint64_t fileCap = 4 * 1024 * 1024;

// Gives nullopt both for a missing key and for a value of another type. Callers that must tell
// these two apart check the type themselves.
std::optional<std::string> text(const json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// Only ever sets `failed`, never clears it, so one flag can gather several checks. A missing key
// is no failure and gives an empty list; one item that isn't a string discards the whole list.
std::vector<std::string> texts(const json& object, const char* key, bool& failed) {
  std::vector<std::string> out;
  const auto found = object.find(key);
  if (found == object.end()) return out;
  if (!found->is_array()) {
    failed = true;
    return out;
  }
  for (const json& item : *found) {
    if (!item.is_string()) {
      failed = true;
      return {};
    }
    out.push_back(item.get<std::string>());
  }
  return out;
}

HelpAction row(SettingsRow place) {
  return HelpAction{HelpAction::Setting{SettingLink::settings(place)}};
}
HelpAction recovery(K kind) { return HelpAction{HelpAction::RecoveryAction{Recovery::of(kind)}}; }
HelpAction recoveryFor(K kind, Store store) {
  return HelpAction{HelpAction::RecoveryAction{Recovery::forStore(kind, store)}};
}
const HelpAction exportDiagnostics{HelpAction::ExportDiagnostics{}};

// The id is escaped because it can come straight from the help file, where it may hold characters
// that would break the path.
std::string pageURL(std::string_view id) {
  return std::string(Brand::site) + "/help/" + uriComponent(id) + "/";
}

// Only web addresses are taken from the files.
bool isWebAddress(const std::string& url) {
  return url.starts_with("https://") && url.size() > 8 &&
         url.find_first_of(" \t\r\n\"<>") == std::string::npos;
}

// Drops each backtick and each pair of asterisks, and keeps a lone asterisk: "**Repair** the
// `engine`" becomes "Repair the engine", while "2 * 3" stays as it is.
std::string plain(std::string text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '`') continue;
    if (text[i] == '*' && i + 1 < text.size() && text[i + 1] == '*') {
      ++i;
      continue;
    }
    out += text[i];
  }
  return out;
}

}  // namespace

// Turns an action written in the help file, such as "diagnostics" or "recovery:repairEngine", into
// a HelpAction. A form or name it doesn't know gives nullopt, which build skips, so the page stays
// and only that action is left out.
std::optional<HelpAction> helpActionFromSpec(std::string_view spec) {
  std::vector<std::string> pieces;
  // Only the first colon splits, so a later one stays in the second piece. Without a colon, substr
  // takes the whole text as the first piece.
  const std::size_t colon = spec.find(':');
  const std::string first(spec.substr(0, colon));
  if (!first.empty()) pieces.push_back(first);
  if (colon != std::string_view::npos && colon + 1 < spec.size())
    pieces.emplace_back(spec.substr(colon + 1));
  if (pieces.size() == 1 && pieces[0] == "diagnostics") return exportDiagnostics;
  if (pieces.size() != 2) return std::nullopt;
  if (pieces[0] == "settings")
    if (auto place = enumFromRaw<SettingsRow>(pieces[1])) return row(*place);
  if (pieces[0] == "game")
    if (auto key = enumFromRaw<GameSettingKey>(pieces[1]))
      return HelpAction{HelpAction::Setting{SettingLink::game(std::nullopt, *key)}};
  if (pieces[0] == "recovery") {
    // The recoveries a help file may ask for are limited to these three; any other name falls
    // through to nullopt, even if Recovery has such a kind.
    static const std::vector<std::pair<std::string, K>> recoveries = {
        {"repairEngine", K::repairEngine},
        {"openStorageSettings", K::openStorageSettings},
        {"moveToApplications", K::moveToApplications}};
    for (const auto& [name, kind] : recoveries)
      if (pieces[1] == name) return recovery(kind);
  }
  return std::nullopt;
}

// Continues after the inserted value instead of at its start, so a value that itself held the
// placeholder could not loop forever. With an empty value the position stays put, but the text
// shrinks at each step, so the loop still ends.
std::string HelpCatalog::Values::apply(std::string in) const {
  static constexpr std::string_view placeholder = "{minMacOS}";
  for (std::size_t at = 0; (at = in.find(placeholder, at)) != std::string::npos;
       at += minMacOS.size())
    in.replace(at, placeholder.size(), minMacOS);
  return in;
}

// Words players may type that the page's own text may not hold. build adds them after the note's
// keywords, and search gives them the weight of a keyword, so they go through the same folding and
// can be written in any case.
std::vector<std::string> HelpCatalog::extraKeywords(IssueCode code) {
  using C = IssueCode;
  switch (code) {
    case C::lowDiskEngine:
    case C::lowDiskInstall:
      return {"space", "storage", "disk"};
    case C::downloadFailed:
    case C::downloadNotInstaller:
      return {"proxy", "network", "internet"};
    case C::installerSignerUnknown:
      return {"China", "NetEase", "signature", "installer"};
    case C::battlenetInstallTimeout:
      return {"proxy", "45%", "stuck", "installer"};
    case C::battlenetUpdateLoop:
      return {"2123", "update", "queued", "initializing", "permissions"};
    case C::gameDidntStart:
    case C::gameClosedAtStart:
      return {"crash", "logs", "debug"};
    case C::steamRendererOption:
      return {"vulkan", "dx11", "dx12", "launch options", "crash", "Deadlock"};
    case C::windowsFileMissing:
      return {"dll",     "mfc",        "vcredist", "redistributable",
              "Visual C++", "DirectX", "runtime",  "c0000135"};
    case C::windowsComponentFailed:
      return {"dll",     "vcredist",  "redistributable", "Visual C++",
              "DirectX", "Microsoft", "network",         "internet"};
    default:
      return {};
  }
}

// The buttons an issue's page gets, in the order they are stored on it. They depend on the code
// alone: notes in the help file can change a page's text but not its actions, and a code that
// isn't listed gets none.
std::vector<HelpAction> HelpCatalog::standardActions(IssueCode code) {
  using C = IssueCode;
  switch (code) {
    // Nothing here installs a way to run x86-64 games on another processor.
    case C::rosettaMissing:
      return {};
    case C::macOSTooOld:
      return {recovery(K::openSoftwareUpdate)};
    case C::engineMissing:
      return {recovery(K::downloadOmbrel)};
    case C::engineDamaged:
      return {recovery(K::repairEngine), row(SettingsRow::engine)};
    case C::engineUpdateFailed:
    case C::engineRolledBack:
      return {row(SettingsRow::engine)};
    case C::lowDiskEngine:
    case C::lowDiskInstall:
      return {recovery(K::openStorageSettings), row(SettingsRow::storage)};
    case C::environmentFailed:
    case C::stepTimedOut:
    case C::installerUnverified:
    case C::storeInstallIncomplete:
    case C::windowsFileMissing:
    case C::windowsComponentFailed:
    case C::diagnosticsFailed:
    case C::unexpected:
      return {exportDiagnostics};
    case C::downloadFailed:
    case C::downloadNotInstaller:
      return {row(SettingsRow::proxyAutoDetect)};
    case C::steamInstallIncomplete:
      return {recoveryFor(K::setUpStore, Store::steam), exportDiagnostics};
    case C::battlenetInstallTimeout:
      return {row(SettingsRow::proxyAutoDetect), exportDiagnostics};
    case C::battlenetInstallerClosed:
      return {recoveryFor(K::setUpStore, Store::battlenet)};
    case C::quitBeforeShaders:
      return {row(SettingsRow::shaders)};
    case C::battlenetUpdateLoop:
      return {recoveryFor(K::restartStore, Store::battlenet), exportDiagnostics};
    case C::gameDidntStart:
    case C::gameClosedAtStart:
      return {row(SettingsRow::debugLogging), exportDiagnostics};
    case C::notInApplications:
      return {recovery(K::moveToApplications)};
    default:
      return {};
  }
}

std::optional<std::filesystem::path> HelpCatalog::resourceFolder() {
  const auto resources = AppBundle::resourcesFolder();
  if (!resources) return std::nullopt;
  return *resources / "help";
}

// Both files are needed. When just one can be read, it is dropped as well and the catalog comes
// from the built-in copy.
HelpCatalog HelpCatalog::load(const std::optional<std::filesystem::path>& folder,
                              const Values& values, const IssueCopy& copy) {
  if (!folder) return fallback(values, copy);
  const auto issues = readWholeFileText(*folder / "issues.json", fileCap);
  const auto help = readWholeFileText(*folder / "help.json", fileCap);
  if (!issues || !help) return fallback(values, copy);
  return parse(*issues, *help, values, copy);
}

// Strict about the outer shape, lenient inside: issues must be an array and help an object, or
// everything falls back. Below that, a bad entry, group, note or topic is skipped alone and the
// rest is kept.
HelpCatalog HelpCatalog::parse(std::optional<std::string_view> issuesJSON,
                               std::optional<std::string_view> helpJSON, const Values& values,
                               const IssueCopy& copy) {
  if (!issuesJSON || !helpJSON) return fallback(values, copy);
  // The last argument turns exceptions off, so broken JSON comes back as a discarded value, which
  // is tested below.
  const json issues = json::parse(*issuesJSON, nullptr, false);
  const json help = json::parse(*helpJSON, nullptr, false);
  if (issues.is_discarded() || !issues.is_array() || help.is_discarded() || !help.is_object())
    return fallback(values, copy);

  std::vector<IssueEntry> entries;
  for (const json& item : issues) {
    if (!item.is_object()) continue;
    auto code = text(item, "code");
    auto title = text(item, "title");
    auto message = text(item, "message");
    if (!code || !title || !message) continue;
    // An explicit null counts as absent for these two keys. The checks on notes and topics further
    // down are stricter, and null there rejects the item.
    const auto wrongType = [&](const char* key) {
      return item.contains(key) && !item.at(key).is_string() && !item.at(key).is_null();
    };
    if (wrongType("recovery") || wrongType("helpURL")) continue;
    entries.push_back(IssueEntry{*code, *title, *message, text(item, "recovery"),
                                 text(item, "helpURL")});
  }

  std::vector<GroupEntry> groupEntries;
  if (const auto found = help.find("groups"); found != help.end() && found->is_array()) {
    for (const json& item : *found) {
      if (!item.is_object()) continue;
      // texts accepts a missing key, but a group without "codes" is malformed, so the flag starts
      // out true in that case. An empty "codes" array is accepted here, and build later drops the
      // group for having no pages.
      bool failed = !item.contains("codes");
      auto id = text(item, "id");
      auto title = text(item, "title");
      std::vector<std::string> codes = texts(item, "codes", failed);
      if (!id || !title || failed) continue;
      groupEntries.push_back(GroupEntry{*id, *title, std::move(codes)});
    }
  }
  std::map<std::string, Note> notes;
  if (const auto found = help.find("notes"); found != help.end() && found->is_object()) {
    for (const auto& [code, item] : found->items()) {
      if (!item.is_object()) continue;
      bool failed = false;
      Note note{text(item, "what"),      text(item, "fix"),   text(item, "write"),
                text(item, "pageTitle"), text(item, "title"), text(item, "message"),
                texts(item, "keywords", failed)};
      // text has already turned a value of the wrong type into nullopt, as if the key were absent.
      // This second look finds such values and rejects the whole note, so a page isn't built from
      // half of one.
      for (const char* key : {"what", "fix", "write", "pageTitle", "title", "message"})
        if (item.contains(key) && !item.at(key).is_string()) failed = true;
      if (!failed) notes.emplace(code, std::move(note));
    }
  }
  std::vector<Topic> topics;
  if (const auto found = help.find("topics"); found != help.end() && found->is_array()) {
    for (const json& item : *found) {
      if (!item.is_object()) continue;
      bool failed = false;
      auto id = text(item, "id");
      auto title = text(item, "title");
      // The empty strings only fill the required fields until the check below, which drops a topic
      // that has no id or title.
      Topic topic{id.value_or(""),          title.value_or(""),      text(item, "group"),
                  text(item, "summary"),    text(item, "what"),      text(item, "fix"),
                  text(item, "write"),      texts(item, "keywords", failed),
                  texts(item, "actions", failed)};
      for (const char* key : {"group", "summary", "what", "fix", "write"})
        if (item.contains(key) && !item.at(key).is_string()) failed = true;
      if (!id || !title || failed) continue;
      topics.push_back(std::move(topic));
    }
  }
  return build(entries, groupEntries, notes, topics, values, copy);
}

// With no entries, notes or topics, build takes title and message for each known code from `copy`
// and puts the pages into a single group titled "Problems and fixes".
HelpCatalog HelpCatalog::fallback(const Values& values, const IssueCopy& copy) {
  return build({}, {}, {}, {}, values, copy);
}

// Merges the parsed parts in a fixed order: issue entries first, then the groups that name them,
// then the leftover issues, then the free topics. `entries` and `used` carry the claimed ids from
// step to step, so the steps can't be swapped without changing which page wins an id.
HelpCatalog HelpCatalog::build(const std::vector<IssueEntry>& fileEntries,
                               const std::vector<GroupEntry>& groupEntries,
                               const std::map<std::string, Note>& notes,
                               const std::vector<Topic>& topics, const Values& values,
                               const IssueCopy& copy) {
  std::map<std::string, IssueEntry> entries;
  // emplace keeps what is already there, so the first of two file entries with the same code wins.
  for (const IssueEntry& entry : fileEntries) entries.emplace(entry.code, entry);
  // Fills in the codes the file doesn't cover. After this loop `entries` holds every known code,
  // which the id check for topics below relies on.
  for (IssueCode code : issue_code::allCases()) {
    const std::string raw(rawValue(code));
    if (entries.contains(raw)) continue;
    auto [title, message] = copy(code);
    entries.emplace(raw, IssueEntry{raw, std::move(title), std::move(message), std::nullopt,
                                    Brand::helpURL(code)});
  }

  // Makes the page for one code, or nullopt when the code has no entry or its problem can't arise
  // here. Callers must expect nullopt even for a known code.
  auto issuePage = [&](const std::string& code, const std::string& group) -> std::optional<HelpTopic> {
    // A page for a problem this system never has would tell the player false facts.
    if (const auto known = issue_code::fromRaw(code); known && !IssueTexts::raisedHere(*known))
      return std::nullopt;
    const auto entry = entries.find(code);
    if (entry == entries.end()) return std::nullopt;
    const auto noteFound = notes.find(code);
    const Note* note = noteFound == notes.end() ? nullptr : &noteFound->second;
    HelpTopic page;
    page.id = code;
    page.code = issue_code::fromRaw(code);
    page.group = group;
    // The note's page title comes first, then the note's title, then the entry's own. The summary
    // below follows the same idea with the note's message.
    page.title = values.apply(note && note->pageTitle ? *note->pageTitle
                              : note && note->title   ? *note->title
                                                      : entry->second.title);
    page.summary = values.apply(note && note->message ? *note->message : entry->second.message);
    if (note) {
      if (note->what) page.what = values.apply(*note->what);
      if (note->fix) page.fix = values.apply(*note->fix);
      if (note->write) page.write = values.apply(*note->write);
      page.keywords = note->keywords;
    }
    if (page.code) {
      for (std::string& word : extraKeywords(*page.code)) page.keywords.push_back(std::move(word));
      page.actions = standardActions(*page.code);
    }
    // When a note has replaced the title, the entry's title becomes a keyword, so a player who
    // types the words of the original title still finds the page.
    const std::string entryTitle = values.apply(entry->second.title);
    if (entryTitle != page.title) page.keywords.push_back(entryTitle);
    page.webURL = entry->second.helpURL && isWebAddress(*entry->second.helpURL)
                      ? *entry->second.helpURL
                      : pageURL(code);
    return page;
  };

  // Ids already claimed by a group or a topic. A code is claimed even if no page came of it, so it
  // isn't tried again under "More".
  std::set<std::string> used;
  std::vector<Group> issueGroups;
  for (const GroupEntry& entry : groupEntries) {
    Group group{entry.id, entry.title, {}};
    for (const std::string& code : entry.codes) {
      // A code listed in two groups, or twice in one, appears only at its first place.
      if (!used.insert(code).second) continue;
      if (auto page = issuePage(code, entry.title)) group.topics.push_back(std::move(*page));
    }
    if (!group.topics.empty()) issueGroups.push_back(std::move(group));
  }
  Group more{"more", groupEntries.empty() ? "Problems and fixes" : "More", {}};
  // Known codes that no group named, in the order of allCases. Thus a code missing from the help
  // file's groups still gets a page.
  for (IssueCode code : issue_code::allCases()) {
    const std::string raw(rawValue(code));
    if (used.contains(raw)) continue;
    if (auto page = issuePage(raw, "More")) more.topics.push_back(std::move(*page));
  }
  // Entries whose code the app doesn't know come last, sorted by code because `entries` is a map.
  // Known codes are skipped here, as the loop above has handled them.
  for (const auto& [raw, entry] : entries) {
    if (used.contains(raw) || issue_code::fromRaw(raw)) continue;
    if (auto page = issuePage(raw, "More")) more.topics.push_back(std::move(*page));
  }

  std::vector<Group> plainGroups;
  for (const Topic& topic : topics) {
    // An issue's id always wins over a topic's, even when the issue has no page here, and the
    // first of two topics with one id wins. This keeps ids unique, so a lookup by id has one
    // answer.
    if (used.contains(topic.id) || entries.contains(topic.id)) continue;
    used.insert(topic.id);
    const std::string groupName = topic.group.value_or("Using " + std::string(Brand::name));
    HelpTopic page;
    page.id = topic.id;
    page.group = groupName;
    page.title = values.apply(topic.title);
    // Without a summary the topic's "what" text stands in, and without that the summary is empty.
    page.summary = values.apply(topic.summary ? *topic.summary : topic.what.value_or(""));
    if (topic.what) page.what = values.apply(*topic.what);
    if (topic.fix) page.fix = values.apply(*topic.fix);
    if (topic.write) page.write = values.apply(*topic.write);
    page.keywords = topic.keywords;
    for (const std::string& spec : topic.actions)
      if (auto action = helpActionFromSpec(spec)) page.actions.push_back(std::move(*action));
    page.webURL = pageURL(topic.id);
    // Topics are gathered by group title, and groups keep the order in which their titles first
    // appear. The ids count up from "topics-0", so they depend on the order in the file and change
    // when it does.
    auto group = std::find_if(plainGroups.begin(), plainGroups.end(),
                              [&](const Group& g) { return g.title == groupName; });
    if (group == plainGroups.end()) {
      plainGroups.push_back(Group{"topics-" + std::to_string(plainGroups.size()), groupName, {}});
      // push_back may have moved the vector's storage, so the old iterator can't be used and is
      // taken afresh.
      group = plainGroups.end() - 1;
    }
    group->topics.push_back(std::move(page));
  }

  // Topic groups come first, then the issue groups, then the leftovers. topics() and the order of
  // equal search results follow this sequence.
  HelpCatalog catalog;
  for (Group& group : plainGroups) catalog.groups.push_back(std::move(group));
  for (Group& group : issueGroups) catalog.groups.push_back(std::move(group));
  if (!more.topics.empty()) catalog.groups.push_back(std::move(more));
  return catalog;
}

std::vector<HelpTopic> HelpCatalog::topics() const {
  std::vector<HelpTopic> all;
  for (const Group& group : groups)
    for (const HelpTopic& topic : group.topics) all.push_back(topic);
  return all;
}

std::optional<HelpTopic> HelpCatalog::topic(std::string_view id) const {
  for (const Group& group : groups)
    for (const HelpTopic& topic : group.topics)
      if (topic.id == id) return topic;
  return std::nullopt;
}

// Brings text to one comparable form: compatibility letters are split up, accents removed and case
// folded, so "Café" and "cafe" match. If the transliteration fails, the input goes on to the case
// folding unchanged. Query and page text must both pass through here, or the plain substring
// search would miss matches.
std::string HelpCatalog::folded(std::string_view in) {
  const std::string wide =
      Unicode::transliterated(in, "NFKD; [:Nonspacing Mark:] Remove; NFC").value_or(std::string(in));
  std::string out = Unicode::foldedCaseAndDiacritics(wide);
  // Typographic apostrophes become straight ones. The position needn't advance, since the
  // replacement can't match again.
  for (std::size_t at = 0; (at = out.find("’", at)) != std::string::npos;)
    out.replace(at, std::string_view("’").size(), "'");
  return out;
}

// Splits the folded query at whitespace and punctuation. Symbols such as "+" aren't punctuation to
// ICU, so "Visual C++" gives "visual" and "c++", while "45%" gives "45". A query of punctuation
// alone gives no words.
std::vector<std::string> HelpCatalog::searchWords(std::string_view query) {
  std::vector<std::string> words;
  const icu::UnicodeString text = icu::UnicodeString::fromUTF8(folded(query));
  icu::UnicodeString word;
  auto flush = [&] {
    if (word.isEmpty()) return;
    std::string utf8;
    word.toUTF8String(utf8);
    words.push_back(std::move(utf8));
    word.remove();
  };
  // Walks by code point, not by UTF-16 unit: a character outside the basic plane takes two units,
  // and stepping by one would cut it in half.
  for (int32_t i = 0; i < text.length();) {
    const UChar32 c = text.char32At(i);
    if (u_isUWhiteSpace(c) || u_ispunct(c))
      flush();
    else
      word.append(c);
    i += U16_LENGTH(c);
  }
  // The last word has no separator after it and would be lost without this call.
  flush();
  return words;
}

// Everything a query may match, joined by spaces so that words of neighbouring parts don't run
// together. The markup goes first, as asterisks or backticks inside a word would stop it from
// being found.
std::string HelpTopic::searchText() const {
  std::vector<std::string> parts = {title, summary};
  for (const auto* section : {&what, &fix, &write})
    if (*section) parts.push_back(**section);
  if (code) parts.emplace_back(rawValue(*code));
  for (const std::string& keyword : keywords) parts.push_back(keyword);
  std::string joined;
  for (std::size_t i = 0; i < parts.size(); ++i) joined += (i ? " " : "") + plain(parts[i]);
  return HelpCatalog::folded(joined);
}

std::vector<std::string> HelpCatalog::wordForms(const std::string& word) {
  std::vector<std::string> forms = {word};
  // An English plural also finds its singular: "saves" the "save" pages, "proxies" "proxy".
  // A singular shorter than three letters would find too much ("bus" stays whole).
  auto singular = [&](std::string_view end, std::string_view by) {
    // The length is that of the result, counted in bytes. "dies" would become "dy", 4 - 3 + 1 = 2,
    // so the "ies" rule refuses it and the plain "s" rule below makes "die" instead.
    if (!word.ends_with(end) || word.size() - end.size() + by.size() < 3) return false;
    forms.push_back(word.substr(0, word.size() - end.size()) + std::string(by));
    return true;
  };
  if (singular("ies", "y")) return forms;
  // These endings lose "es": "crashes" gives "crash" and "boxes" gives "box". "sizes" gives "siz",
  // which still finds "size" because forms are matched as substrings. The return keeps the plain
  // "s" rule from adding another form.
  for (std::string_view end : {"ches", "shes", "sses", "xes", "zes"})
    if (word.ends_with(end)) {
      singular("es", "");
      return forms;
    }
  // Words in "ss", such as "access", are not plurals and stay whole.
  if (!word.ends_with("ss")) singular("s", "");
  return forms;
}

// A page matches only if each word of the query, in one of its forms, occurs somewhere in its
// text. An empty query gives no results rather than all pages.
std::vector<HelpTopic> HelpCatalog::search(std::string_view query) const {
  const std::vector<std::string> words = searchWords(query);
  if (words.empty()) return {};
  std::vector<std::vector<std::string>> forms;
  for (const std::string& word : words) forms.push_back(wordForms(word));
  auto holds = [](const std::string& text, const std::vector<std::string>& wordForms) {
    for (const std::string& form : wordForms)
      if (text.find(form) != std::string::npos) return true;
    return false;
  };
  struct Scored {
    int score;
    std::size_t position;
    HelpTopic topic;
  };
  std::vector<Scored> matches;
  const std::vector<HelpTopic> all = topics();
  for (std::size_t i = 0; i < all.size(); ++i) {
    const HelpTopic& topic = all[i];
    const std::string haystack = topic.searchText();
    bool every = true;
    for (const auto& word : forms) every = every && holds(haystack, word);
    if (!every) continue;
    // The issue code counts as a keyword, so searching for a code lifts its page above those that
    // merely mention it in their body.
    std::string keywordText = topic.code ? std::string(rawValue(*topic.code)) : std::string();
    for (const std::string& keyword : topic.keywords)
      keywordText += (keywordText.empty() ? "" : " ") + keyword;
    const std::string title = folded(topic.title);
    const std::string keys = folded(keywordText);
    const std::string summary = folded(topic.summary);
    int score = 0;
    // Per word: 1 for matching at all, plus 10 in the title, 6 in the keywords and 3 in the
    // summary. A word in title and summary gives 1 + 10 + 3 = 14; one found only in the longer
    // sections gives 1.
    for (const auto& word : forms) {
      score += 1;
      if (holds(title, word)) score += 10;
      if (holds(keys, word)) score += 6;
      if (holds(summary, word)) score += 3;
    }
    matches.push_back(Scored{score, i, topic});
  }
  // Matches were added in catalog order, and the stable sort keeps that order among equal scores.
  std::stable_sort(matches.begin(), matches.end(),
                   [](const Scored& a, const Scored& b) { return a.score > b.score; });
  std::vector<HelpTopic> out;
  for (Scored& match : matches) out.push_back(std::move(match.topic));
  return out;
}

// Works on a copy and leaves out groups that end up empty, so no heading is shown without pages.
HelpCatalog HelpCatalog::removingTopics(const std::set<std::string>& ids) const {
  HelpCatalog out;
  for (const Group& group : groups) {
    Group kept{group.id, group.title, {}};
    for (const HelpTopic& topic : group.topics)
      if (!ids.contains(topic.id)) kept.topics.push_back(topic);
    if (!kept.topics.empty()) out.groups.push_back(std::move(kept));
  }
  return out;
}

// Removes actions only; a page that loses its last one stays in the copy.
HelpCatalog HelpCatalog::filteringActions(const std::function<bool(const HelpAction&)>& keep) const {
  HelpCatalog out = *this;
  for (Group& group : out.groups)
    for (HelpTopic& topic : group.topics)
      std::erase_if(topic.actions, [&](const HelpAction& action) { return !keep(action); });
  return out;
}

namespace HelpCatalogs {

// Built once, on the first call, with that caller's model; later calls ignore theirs. The catalog
// is never deleted, so the returned reference stays valid for the life of the process. call_once
// makes other threads wait for the build, and lets the next call try again if it throws.
const HelpCatalog& of(AppModel& model) {
  static std::once_flag once;
  static const HelpCatalog* catalog = nullptr;
  std::call_once(once, [&] {
    const std::shared_ptr<IssueCatalog> issues = model.setup().ports.issues;
    const auto copy = [issues](IssueCode code) {
      const Issue issue = issues->issue(code, std::nullopt, IssueContext{});
      return std::pair<std::string, std::string>(issue.title, issue.message);
    };
    catalog = new HelpCatalog(HelpCatalog::load(HelpCatalog::resourceFolder(), {}, copy));
  });
  return *catalog;
}

// Derives a fresh copy at each call, because the offered stores, the engine's features and what
// can be opened belong to the model, while the shared catalog stays unchanged. engineInfo must be
// set before this is called.
HelpCatalog shown(AppModel& model) {
  const std::vector<Store> offered = model.viewStores();
  std::set<std::string> hidden;
  for (const Store store : allCases<Store>()) {
    const StoreDescription* description = store::descriptor(store);
    if (!description || description->helpTopic.empty()) continue;
    if (std::find(offered.begin(), offered.end(), store) == offered.end())
      hidden.insert(description->helpTopic);
  }
  // The two launchers without a store of their own are never offered.
  hidden.insert(RockstarStore::description(Store::epic, {}).helpTopic);
  hidden.insert(UbisoftStore::description(Store::epic, {}).helpTopic);
  // A topic about a game settings row this engine doesn't offer explains what no game shows.
  const EngineFeatures& features = model.engineInfo->features;
  // One action for a missing engine feature hides the whole topic, even if its other actions would
  // work. Actions that don't lead to a game setting have no say here.
  for (const HelpTopic& topic : of(model).topics()) {
    for (const HelpAction& action : topic.actions) {
      const auto* setting = std::get_if<HelpAction::Setting>(&action.value);
      const auto* game = setting ? std::get_if<SettingLink::Game>(&setting->link.value) : nullptr;
      if (!game) continue;
      if (const auto needed = GameSettingsSnapshots::engineFeatureOf(game->key);
          needed && !features.contains(*needed))
        hidden.insert(topic.id);
    }
  }
  // Of the topics that are left, only links to game settings can still be dropped, when the model
  // can't open them. Other actions are kept without asking.
  return of(model).removingTopics(hidden).filteringActions([&model](const HelpAction& action) {
    const auto* setting = std::get_if<HelpAction::Setting>(&action.value);
    if (!setting || !std::holds_alternative<SettingLink::Game>(setting->link.value)) return true;
    return model.canOpen(setting->link);
  });
}

// Looks in the full catalog, not the filtered one, so a topic hidden from the player still has its
// address. No topic, or an unknown id, leads to the support page.
std::string address(AppModel& model, const std::optional<std::string>& topic) {
  if (topic)
    if (const auto page = of(model).topic(*topic)) return page->webURL;
  return Brand::supportPage();
}

}  // namespace HelpCatalogs

}  // namespace ombrel
