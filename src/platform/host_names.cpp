/*
 * Reads the names of the computer and its user, the home folder and the locale's number style from
 * files, C library calls and environment variables. LinuxHostNames stores just its two file paths
 * and looks facts up on each call, trying sources in order and turning an empty name into nullopt.
 * NumberFormat stands apart: user() copies the locale's separators and group sizes, and format()
 * applies them without consulting the locale again.
 */
#include "platform/host_names.h"

#include <langinfo.h>
#include <locale.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace ombrel {

namespace {

constexpr std::string_view blanks = " \t\r\n\v\f";

std::string trimmed(std::string_view text) {
  auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(blanks);
  return std::string(text.substr(first, last - first + 1));
}

std::optional<std::string> nonEmpty(std::string text) {
  if (text.empty()) return std::nullopt;
  return text;
}

// An empty file gives an empty string; nullopt means that it couldn't be opened or read.
std::optional<std::string> readSmallFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream contents;
  contents << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return contents.str();
}

// The value of one assignment, read as systemd reads its environment files: quoted pieces
// ('…' literal, "…" with \\ escapes) and bare text run together; in bare text quotes are
// literal and a backslash takes the next character as it is.
std::string unquotedValue(std::string_view raw) {
  std::string value;
  std::size_t i = 0;
  // Never cleared once set: quotes count only before the first bare character. So "My "PC's gives
  // My PC's, with the apostrophe kept.
  bool bare = false;
  while (i < raw.size()) {
    char c = raw[i];
    // Blanks between quoted pieces are dropped: 'My' 'PC' gives MyPC.
    if (!bare && (c == ' ' || c == '\t')) {
      ++i;
    } else if (!bare && c == '\'') {
      auto close = raw.find('\'', i + 1);
      // An unclosed quote takes the rest of the text; `i` then ends up past the end, which the
      // loop condition allows for.
      if (close == std::string_view::npos) close = raw.size();
      value.append(raw.substr(i + 1, close - i - 1));
      i = close + 1;
    } else if (!bare && c == '"') {
      ++i;
      while (i < raw.size() && raw[i] != '"') {
        // Only a backslash, double quote, dollar sign or backtick can be escaped here; before any
        // other character the backslash itself is kept.
        if (raw[i] == '\\' && i + 1 < raw.size() &&
            std::string_view("\\\"$`").find(raw[i + 1]) != std::string_view::npos) {
          ++i;
        }
        value += raw[i];
        ++i;
      }
      ++i;
    } else if (c == '\\' && i + 1 < raw.size()) {
      bare = true;
      value += raw[i + 1];
      i += 2;
    } else {
      // A backslash that ends the text has nothing to escape and is kept too.
      bare = true;
      value += c;
      ++i;
    }
  }
  return value;
}

// Owns copies of the strings, because the fields of `passwd` point into a buffer that is gone once
// the look-up returns.
struct PasswdEntry {
  std::string name;
  std::string gecos;
  std::string home;
};

std::optional<PasswdEntry> currentPasswdEntry() {
  long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
  passwd entry{};
  passwd* result = nullptr;
  int error = 0;
  // getpwuid_r returns its error instead of setting errno. ERANGE means the buffer was too small,
  // so it doubles until it reaches 1 MiB: from 16384 bytes that takes six doublings.
  while ((error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result)) == ERANGE &&
         buffer.size() < (1u << 20)) {
    buffer.resize(buffer.size() * 2);
  }
  // No error with a null result means that the user id has no entry.
  if (error != 0 || result == nullptr) return std::nullopt;
  return PasswdEntry{entry.pw_name ? entry.pw_name : "", entry.pw_gecos ? entry.pw_gecos : "",
                     entry.pw_dir ? entry.pw_dir : ""};
}

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

}  // namespace

std::optional<std::string> prettyHostName(std::string_view machineInfo) {
  std::optional<std::string> found;
  std::size_t lineStart = 0;
  // Text without a final newline ends the loop too: for three characters lineEnd is 3 and
  // lineStart becomes 4.
  while (lineStart <= machineInfo.size()) {
    auto lineEnd = machineInfo.find('\n', lineStart);
    if (lineEnd == std::string_view::npos) lineEnd = machineInfo.size();
    std::string_view line = machineInfo.substr(lineStart, lineEnd - lineStart);
    // Moved on before the checks below, since each `continue` would otherwise read the same line
    // forever.
    lineStart = lineEnd + 1;

    auto first = line.find_first_not_of(blanks);
    if (first == std::string_view::npos) continue;
    line.remove_prefix(first);
    if (line.front() == '#' || line.front() == ';') continue;
    auto equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    if (trimmed(line.substr(0, equals)) != "PRETTY_HOSTNAME") continue;
    // A later assignment wins, as when the file is sourced.
    std::string_view raw = line.substr(equals + 1);
    auto valueStart = raw.find_first_not_of(blanks);
    raw = valueStart == std::string_view::npos ? std::string_view() : raw.substr(valueStart);
    found = unquotedValue(raw);
  }
  // Trimming comes after unquoting, so blanks inside the quotes go as well. An empty later
  // assignment hides an earlier name, and the result is nullopt.
  if (found) found = trimmed(*found);
  if (found && found->empty()) return std::nullopt;
  return found;
}

LinuxHostNames::LinuxHostNames(std::filesystem::path machineInfo,
                               std::filesystem::path staticHostName)
    : machineInfo_(std::move(machineInfo)), staticHostName_(std::move(staticHostName)) {}

std::optional<std::string> LinuxHostNames::computerName() const {
  if (auto info = readSmallFile(machineInfo_)) {
    if (auto pretty = prettyHostName(*info)) return pretty;
  }
  if (auto hostname = readSmallFile(staticHostName_)) {
    std::string_view text = *hostname;
    // Only the first line counts; without a newline, find() gives npos and substr() takes the
    // whole text.
    return nonEmpty(trimmed(text.substr(0, text.find('\n'))));
  }
  return std::nullopt;
}

std::optional<std::string> LinuxHostNames::localHostName() const {
  auto host = hostName();
  if (!host) return std::nullopt;
  // The local network knows the machine by its first label under the .local domain.
  std::string label = host->substr(0, host->find('.'));
  // The host name desk.home gives the label desk and so desk.local; a name that starts with a dot
  // has no label.
  if (label.empty()) return std::nullopt;
  return label + ".local";
}

std::optional<std::string> LinuxHostNames::hostName() const {
  char buffer[256] = {};
  // The last byte is held back and stays zero, so the name is terminated even if gethostname cuts
  // it short.
  if (gethostname(buffer, sizeof buffer - 1) != 0) return std::nullopt;
  return nonEmpty(std::string(buffer));
}

std::optional<std::string> LinuxHostNames::userName() const {
  // The account database comes before the environment, which any parent process can set
  // differently.
  if (auto entry = currentPasswdEntry(); entry && !entry->name.empty()) return entry->name;
  if (auto user = environment("USER")) return user;
  return environment("LOGNAME");
}

std::optional<std::string> LinuxHostNames::fullName() const {
  auto entry = currentPasswdEntry();
  if (!entry) return std::nullopt;
  std::string_view gecos = entry->gecos;
  // GECOS fields are separated by commas, with the full name first: "Full Name,Room 4" gives "Full
  // Name".
  return nonEmpty(trimmed(gecos.substr(0, gecos.find(','))));
}

std::filesystem::path LinuxHostNames::homeFolder() const {
  // A relative HOME is passed over. environment() never returns an empty string, so front() is
  // valid.
  if (auto home = environment("HOME"); home && home->front() == '/') return *home;
  if (auto entry = currentPasswdEntry()) return entry->home;
  return {};
}

const HostNames& HostNames::live() {
  static const LinuxHostNames instance;
  return instance;
}

// With sizes {3, 2} and repetition, 1234567 is cut into 567, 34 and 12 and comes out as 12,34,567.
// With {3} and no repetition it becomes 1234,567.
std::string NumberFormat::format(std::uint64_t value) const {
  std::string digits = std::to_string(value);
  if (groupingSeparator.empty() || groupSizes.empty()) return digits;

  // Cut groups off the right end, then put them back together in reading order.
  std::vector<std::string_view> groups;
  std::string_view rest = digits;
  std::size_t index = 0;
  while (!rest.empty()) {
    // Stays 0 once the sizes run out without repetition, which makes the rest one group.
    int size = 0;
    if (index < groupSizes.size()) {
      size = groupSizes[index];
    } else if (repeatLastGroup) {
      size = groupSizes.back();
    }
    // Equality belongs here: 123 with size 3 is the last group, and cutting it off would leave
    // nothing to the left.
    if (size <= 0 || static_cast<std::size_t>(size) >= rest.size()) {
      groups.push_back(rest);
      break;
    }
    groups.push_back(rest.substr(rest.size() - static_cast<std::size_t>(size)));
    rest.remove_suffix(static_cast<std::size_t>(size));
    ++index;
  }
  std::string out;
  for (auto group = groups.rbegin(); group != groups.rend(); ++group) {
    if (!out.empty()) out += groupingSeparator;
    out.append(*group);
  }
  return out;
}

NumberFormat NumberFormat::user() {
  locale_t locale = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) {
    // The first call fails when the environment names a locale that isn't installed.
    locale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
  }
  NumberFormat format;
  if (locale == static_cast<locale_t>(nullptr)) return format;

  if (const char* decimal = nl_langinfo_l(RADIXCHAR, locale); decimal && *decimal) {
    format.decimalSeparator = decimal;
  }
  if (const char* separator = nl_langinfo_l(THOUSEP, locale)) format.groupingSeparator = separator;
  if (const char* grouping = nl_langinfo_l(GROUPING, locale)) {
    // Each byte is a group size; a zero byte repeats the last size, CHAR_MAX stops grouping.
    for (const char* size = grouping; *size != '\0'; ++size) {
      // The sizes read so far are kept. A negative byte, possible where char is signed, ends
      // grouping as well.
      if (*size == CHAR_MAX || *size < 0) {
        format.repeatLastGroup = false;
        break;
      }
      format.groupSizes.push_back(*size);
    }
  }
  // Freed only now, because the strings from nl_langinfo_l belong to the locale; `format` holds
  // copies.
  freelocale(locale);
  return format;
}

}  // namespace ombrel
