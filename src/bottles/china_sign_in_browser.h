// The browser the mainland-China Battle.net sign-in opens, and the registry value that makes
// Wine hand its pages to that browser. The store clients know the installed browsers and set
// the live answers in; until then the stand-in knows no browser and writes no value.
#pragma once

#include <memory>
#include <optional>

#include "bottles/registry_file.h"
#include "platform/shared.h"

namespace ombrel {

enum class ChinaSignInBrowser { chrome, firefox };

class ChinaSignInBrowsers {
 public:
  virtual ~ChinaSignInBrowsers() = default;

  // The browser chosen for the sign-in now; nullopt when none is installed.
  virtual std::optional<ChinaSignInBrowser> current() const = 0;
  // The "Browsers" value of Wine's browser key for the browser; empty for none.
  virtual RegistryFile registryFile(const std::optional<ChinaSignInBrowser>& browser) const = 0;

  static std::shared_ptr<const ChinaSignInBrowsers> shared();
  static Shared<const ChinaSignInBrowsers>& sharedHolder();
};

class NoChinaSignInBrowsers final : public ChinaSignInBrowsers {
 public:
  std::optional<ChinaSignInBrowser> current() const override { return std::nullopt; }
  RegistryFile registryFile(const std::optional<ChinaSignInBrowser>&) const override { return {}; }
};

}  // namespace ombrel
