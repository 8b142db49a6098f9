/*
 * Builds the texts that derive from the brand constants: the identifier prefix, the web addresses
 * and the report mail. Page links join the site address and a path, with variable names encoded on
 * the way in. Report fields first pass through clip(), which flattens each to one line, so a break
 * inside a field can't add a line to the mail.
 */
#include "base/brand.h"

#include <string_view>
#include <vector>

#include "base/issue_code.h"
#include "base/unicode.h"
#include "base/uri_component.h"

namespace ombrel::Brand {

namespace {

std::string siteWith(std::string_view path) { return std::string(site) + std::string(path); }

// The line terminators of Unicode: LF, VT, FF, CR, NEL, LS and PS.
bool isNewline(char32_t c) {
  return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

std::string joinedLines(std::string_view text) {
  std::string out;
  for (const std::string& grapheme : Unicode::graphemes(text)) {
    // A CR LF pair is one grapheme and one break.
    const std::u32string points = Unicode::scalars(grapheme);
    const bool newline = !points.empty() && isNewline(points.front());
    out += newline ? std::string(" ") : grapheme;
  }
  return out;
}

// A mailto body spells its line breaks as CR LF. The input must hold bare LFs, since one that
// already follows a CR would get a second CR.
std::string crlf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace

// "org.example.app" gives "org.example."; empty parts are skipped, so "org..app" gives "org.", and
// a single part leaves just ".".
std::string idPrefix() {
  std::vector<std::string_view> parts;
  std::string_view rest = bundleID;
  while (!rest.empty()) {
    const std::size_t dot = rest.find('.');
    const std::string_view part = rest.substr(0, dot);
    if (!part.empty()) parts.push_back(part);
    // Without this break, npos + 1 would wrap to 0, nothing would be removed and the loop would
    // never end.
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  // Calling pop_back() on an empty vector is undefined, hence the check for an identifier without
  // parts.
  if (!parts.empty()) parts.pop_back();
  std::string prefix;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) prefix += '.';
    prefix += parts[i];
  }
  return prefix + ".";
}

std::string supportPage() { return siteWith("/support/"); }
std::string gamesPage() { return siteWith("/games/"); }
std::string legalPage() { return siteWith("/legal/"); }
std::string uninstallPage() { return siteWith("/support/uninstall/"); }
std::string sourcePage() { return siteWith("/source/"); }

std::string helpURL(IssueCode code) {
  // Issue codes are fixed identifiers, so they go in unencoded.
  return siteWith("/help/") + std::string(rawValue(code)) + "/";
}

std::string legalURL(std::string_view page) {
  while (!page.empty() && page.front() == '/') page.remove_prefix(1);
  while (!page.empty() && page.back() == '/') page.remove_suffix(1);
  return legalPage() + uriComponent(page) + "/";
}

std::string engineSourceURL(std::string_view engineVersion) {
  // A build without a download host has no source archive to point at.
  if (std::string_view(downloads).empty()) return "";
  return std::string(downloads) + "/source/" + uriComponent(engineVersion) + "-source.tar";
}

std::string clip(std::string_view text, std::size_t limit) {
  // Breaks turn into spaces before the trim, so those at either end disappear too.
  const std::string line = Unicode::trimmedWhitespace(joinedLines(text));
  if (line.empty()) return "";
  std::string kept;
  for (const std::string& grapheme : Unicode::graphemes(line)) {
    // The limit counts the kept bytes, and the "…" adds three more. At a limit of 4, "ééé" with
    // two bytes per letter becomes "éé…"; a first character longer than the limit leaves only "…".
    if (kept.size() + grapheme.size() > limit) return kept + "…";
    kept += grapheme;
  }
  return kept;
}

std::string reportMailURL(std::string_view game, std::string_view label, std::string_view engine,
                          std::string_view system, std::string_view machine) {
  const std::string clippedGame = clip(game, 80);
  const std::string subject = "Game report: " + clippedGame;
  std::string body;
  body += "Game: " + clippedGame + "\n";
  body += "Label in " + std::string(name) + ": " + clip(label, 60) + "\n";
  body += "Engine: " + clip(engine, 60) + "\n";
  body += "Linux: " + clip(system, 40) + "\n";
  body += "Computer: " + clip(machine, 80) + "\n";
  body += "\n";
  body += "What happened (does it start, how does it run, anything odd):\n";
  body += "\n";
  // Each value is encoded on its own, after its CRs are added, so the "&" written here remains the
  // separator between subject and body.
  return "mailto:" + std::string(supportAddress) + "?subject=" + uriComponent(crlf(subject)) +
         "&body=" + uriComponent(crlf(body));
}

}  // namespace ombrel::Brand
