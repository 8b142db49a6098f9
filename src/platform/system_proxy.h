// The computer's proxy settings as the bottles' proxy rule reads them: a map with the
// automatic-discovery and automatic-configuration switches (numbers, 1 for on). On Linux the
// desktop's proxy mode is read where it can be: GNOME's org.gnome.system.proxy through
// gsettings, whose mode "auto" means an automatic configuration file when it names one and
// automatic discovery otherwise; "manual" and "none" turn both off. http_proxy-style variables
// are manual settings and count for nothing here. Without a desktop that answers, nothing is
// discovered.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/shared.h"

namespace ombrel {

// A number or a text, as the system hands the value over.
using ProxySettingValue = std::variant<std::int64_t, double, std::string>;
using ProxySettings = std::map<std::string, ProxySettingValue>;

class SystemProxy {
 public:
  static constexpr std::string_view autoDiscoveryEnable = "ProxyAutoDiscoveryEnable";
  static constexpr std::string_view autoConfigEnable = "ProxyAutoConfigEnable";
  static constexpr std::string_view autoConfigURL = "ProxyAutoConfigURLString";

  virtual ~SystemProxy() = default;
  // The current settings; nullopt when the system has none to give.
  virtual std::optional<ProxySettings> current() const = 0;

  // The desktop's settings (GnomeSystemProxy) unless replaced.
  static std::shared_ptr<SystemProxy> shared();
  static Shared<SystemProxy>& sharedHolder();
};

class GnomeSystemProxy final : public SystemProxy {
 public:
  // Runs gsettings with the arguments and returns what it printed, or nullopt when it can't be
  // run, fails or takes too long.
  using Reader = std::function<std::optional<std::string>(const std::vector<std::string>&)>;

  static constexpr std::chrono::seconds readLimit{2};

  explicit GnomeSystemProxy(Reader reader = gsettings());
  std::optional<ProxySettings> current() const override;

  // /usr/bin/gsettings, or another program in its place, under readLimit. It is a client of the
  // session bus too (dconf watches what it reads there); a bus the app left out is kept from it
  // as from every program it starts.
  static Reader gsettings();
  static Reader gsettings(std::filesystem::path program);
  // The text of a printed GVariant string ("'auto'\n" gives "auto"); nullopt for anything else.
  static std::optional<std::string> printedString(std::string_view output);

 private:
  Reader reader_;
};

// Fixed settings, for tests.
class FixedSystemProxy final : public SystemProxy {
 public:
  explicit FixedSystemProxy(std::optional<ProxySettings> settings)
      : settings_(std::move(settings)) {}
  std::optional<ProxySettings> current() const override { return settings_; }

 private:
  std::optional<ProxySettings> settings_;
};

}  // namespace ombrel
