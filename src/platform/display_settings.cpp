/*
 * Finds the program that opens the desktop's display settings and starts it. open() asks
 * command(), which splits XDG_CURRENT_DESKTOP and PATH, takes each desktop's candidates in turn
 * and looks for them in the folders; options() then turns the match into what the process runner
 * takes. The command overload with arguments works on the values and the file test it is given,
 * and the one without supplies the real ones.
 */
#include "platform/display_settings.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

namespace ombrel::DisplaySettings {
namespace {

// ASCII only, so the result doesn't change with the locale as tolower's could: "KDE" becomes
// "kde".
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return out;
}

std::vector<std::string> split(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // Each pass moves `start` past a colon or past the end, which stops the loop. Empty entries are
  // dropped: "ubuntu::GNOME" gives "ubuntu" and "GNOME".
  while (start <= text.size()) {
    std::size_t end = text.find(':', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) parts.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

bool executableFile(const std::filesystem::path& file) {
  std::error_code error;
  // Folders usually pass X_OK too, so the regular-file test has to come with it.
  return std::filesystem::is_regular_file(file, error) && ::access(file.c_str(), X_OK) == 0;
}

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

}  // namespace

std::vector<Candidate> candidates(std::string_view desktop) {
  const std::string name = lower(desktop);
  if (name == "gnome" || name == "unity" || name == "gnome-flashback" || name == "gnome-classic")
    return {{"gnome-control-center", {"display"}}};
  if (name == "budgie") return {{"budgie-control-center", {"display"}}, {"gnome-control-center", {"display"}}};
  if (name == "kde" || name == "plasma")
    return {{"kcmshell6", {"kcm_kscreen"}},
            {"kcmshell5", {"kcm_kscreen"}},
            {"systemsettings", {"kcm_kscreen"}},
            {"systemsettings5", {"kcm_kscreen"}}};
  if (name == "xfce") return {{"xfce4-display-settings", {}}};
  if (name == "x-cinnamon" || name == "cinnamon") return {{"cinnamon-settings", {"display"}}};
  if (name == "mate") return {{"mate-display-properties", {}}};
  if (name == "lxqt") return {{"lxqt-config-monitor", {}}};
  if (name == "lxde") return {{"lxrandr", {}}};
  return {};
}

std::optional<Command> command(const std::optional<std::string>& currentDesktop,
                               const std::optional<std::string>& path,
                               const IsExecutable& isExecutable) {
  // An unset or empty variable ends the search; no default PATH is assumed.
  if (!currentDesktop || !path) return std::nullopt;
  std::vector<std::filesystem::path> folders;
  for (const std::string& folder : split(*path)) {
    // A relative entry would run whatever the current folder holds.
    if (std::filesystem::path(folder).is_absolute()) folders.emplace_back(folder);
  }
  // Desktop order outranks program order, which outranks PATH order: for "Budgie:GNOME",
  // budgie-control-center in the last folder wins over gnome-control-center in the first.
  for (const std::string& desktop : split(*currentDesktop)) {
    for (const Candidate& candidate : candidates(desktop)) {
      for (const std::filesystem::path& folder : folders) {
        std::filesystem::path program = folder / candidate.program;
        if (isExecutable(program)) return Command{program, candidate.arguments};
      }
    }
  }
  return std::nullopt;
}

std::optional<Command> command() {
  return command(variable("XDG_CURRENT_DESKTOP"), variable("PATH"), executableFile);
}

Process::Options options(const Command& command) {
  Process::Options made;
  made.executable = command.program;
  made.arguments = command.arguments;
  made.lifetime = ChildLifetime::independent;
  return made;
}

bool open(const Start& start) {
  std::optional<Command> found = command();
  if (!found) return false;
  // Only std::system_error becomes false; another exception from `start` or the runner reaches the
  // caller.
  try {
    if (start) {
      start(options(*found));
    } else {
      Process::start(options(*found));
    }
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace ombrel::DisplaySettings
