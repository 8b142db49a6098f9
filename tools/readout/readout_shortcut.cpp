// ombrel-inspect for Windows shortcuts: the fields of a .lnk or a .url file.
#include "formats/shortcut.h"
#include "readout/readout.h"

namespace ombrel::readout {

namespace {

// An absent field becomes null, while a field that is present but empty stays "", so the output
// tells the two apart.
nlohmann::json optionalText(const std::optional<std::string>& text) {
  return text ? nlohmann::json(*text) : nlohmann::json();
}

// Has no check on the file's extension: whether the file is a shortcut is left to ShellLink::read,
// and its refusal passes the file on to the next reader.
std::optional<nlohmann::json> readLink(const std::filesystem::path& path, const Options&) {
  auto link = ShellLink::read(path);
  if (!link) return std::nullopt;
  return nlohmann::json{{"target", optionalText(link->target)},
                        {"name", optionalText(link->name)},
                        {"relativePath", optionalText(link->relativePath)},
                        {"workingDirectory", optionalText(link->workingDirectory)},
                        {"arguments", optionalText(link->arguments)},
                        {"iconLocation", optionalText(link->iconLocation)},
                        {"iconIndex", link->iconIndex}};
}

std::optional<nlohmann::json> readInternetShortcut(const std::filesystem::path& path,
                                                   const Options&) {
  // Any text file with a [InternetShortcut] url reads as one, so only .url files are asked.
  auto extension = path.extension().string();
  // Lowers ASCII letters only, whatever the locale, so "GAME.URL" is accepted like "game.url": 'U'
  // is 85 and 85 + 32 is 117, 'u'. Other bytes are left as they are.
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  if (extension != ".url") return std::nullopt;
  auto shortcut = ShellLink::InternetShortcut::read(path);
  if (!shortcut) return std::nullopt;
  return nlohmann::json{
      {"url", shortcut->url},
      {"iconFile", optionalText(shortcut->iconFile)},
      {"iconIndex", shortcut->iconIndex ? nlohmann::json(*shortcut->iconIndex) : nlohmann::json()},
      {"workingDirectory", optionalText(shortcut->workingDirectory)}};
}

// Each reader needs its own registration. The higher number has .lnk tried before .url.
const bool registeredLink = registerFormat({"lnk", 10, readLink});
const bool registeredURL = registerFormat({"url", 5, readInternetShortcut});

}  // namespace

}  // namespace ombrel::readout
