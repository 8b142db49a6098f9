// The mainland-China Battle.net client finishes its sign-in only in Chrome or Firefox, so
// Wine's browser launcher in that bottle is told to open web links with the host's Chrome,
// Chromium or Firefox, whichever is installed. The host's browsers are found through their
// desktop entries in the XDG data folders, then on PATH.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bottles/registry_file.h"
#include "platform/shared.h"

namespace ombrel {

// In order of preference.
enum class ChinaSignInBrowser { chrome, chromium, firefox };

// How the host starts each browser: the program's absolute path and its arguments, before
// the address of the page.
class HostBrowsers {
 public:
  virtual ~HostBrowsers() = default;

  // None when the browser isn't installed.
  virtual std::optional<std::vector<std::string>> command(ChinaSignInBrowser browser) const = 0;

  // NoHostBrowsers until the store clients set the host's lookup in.
  static std::shared_ptr<const HostBrowsers> shared();
  static Shared<const HostBrowsers>& sharedHolder();
};

class NoHostBrowsers final : public HostBrowsers {
 public:
  std::optional<std::vector<std::string>> command(ChinaSignInBrowser) const override {
    return std::nullopt;
  }
};

// The desktop entries of the application folders, in order of precedence, then the programs
// on PATH.
class XdgHostBrowsers final : public HostBrowsers {
 public:
  struct Places {
    // The "applications" folders of the XDG data home and then of each XDG data folder.
    std::vector<std::filesystem::path> applications;
    // The absolute folders of PATH.
    std::vector<std::filesystem::path> path;

    // Read from XDG_DATA_HOME, XDG_DATA_DIRS, HOME and PATH now, with the XDG defaults.
    static Places fromEnvironment();
  };

  // Reads the environment at every look.
  XdgHostBrowsers() = default;
  explicit XdgHostBrowsers(Places places) : places_(std::move(places)) {}

  std::optional<std::vector<std::string>> command(ChinaSignInBrowser browser) const override;

  // The desktop-entry ids and program names each browser is known by.
  static const std::vector<std::string_view>& desktopIDs(ChinaSignInBrowser browser);
  static const std::vector<std::string_view>& programNames(ChinaSignInBrowser browser);

  // An entry's Exec as a program and arguments, field codes dropped; none when it can't be
  // read as one.
  static std::optional<std::vector<std::string>> execArguments(std::string_view exec);

 private:
  std::optional<Places> places_;
};

namespace BattlenetChina {

inline constexpr std::string_view locale = "zh_CN.UTF-8";
inline constexpr std::string_view browserKey = "HKEY_CURRENT_USER\\Software\\Wine\\WineBrowser";
inline constexpr std::string_view browsersValue = "Browsers";

// The first browser of the preference order that the host has.
std::optional<ChinaSignInBrowser> signInBrowser(const HostBrowsers& host);
std::optional<ChinaSignInBrowser> signInBrowser();

// The browser's command as Wine's browser launcher reads its list: one Windows command line,
// arguments quoted where needed. None when the host lacks the browser or its command can't be
// written without a comma, which would split the list.
std::optional<std::string> browserCommand(ChinaSignInBrowser browser, const HostBrowsers& host);

// The "Browsers" value naming the browser's command; empty without a browser, or when its
// command can't be given.
RegistryFile registryFile(const std::optional<ChinaSignInBrowser>& browser,
                          const HostBrowsers& host);
RegistryFile registryFile(const std::optional<ChinaSignInBrowser>& browser);

// The command line that CommandLineToArgvW splits back into these arguments.
std::string windowsCommandLine(const std::vector<std::string>& arguments);

}  // namespace BattlenetChina

}  // namespace ombrel
