/*
 * Joins the system's certificates with those read from the carried roots file and keeps the result
 * for the life of the process. Given a bundle path, the lookup skips that cache and reads the
 * named file on each call.
 */
#include "core/code_signing_roots.h"

#include "core/app_bundle.h"

namespace ombrel::CodeSigningRoots {

namespace fs = std::filesystem;

std::optional<fs::path> file() {
  std::optional<fs::path> folder = AppBundle::resourcesFolder();
  if (!folder) return std::nullopt;
  return *folder / resourceName;
}

std::optional<Authenticode::Anchors> combined(const std::optional<Authenticode::Anchors>& system,
                                              const std::optional<fs::path>& roots) {
  Authenticode::Anchors all = system.value_or(Authenticode::Anchors{});
  if (roots) {
    // A roots file that yields no anchors is passed over, so the system's still count alone.
    if (std::optional<Authenticode::Anchors> carried = Authenticode::readAnchors(*roots)) {
      all.insert(all.end(), carried->begin(), carried->end());
    }
  }
  if (all.empty()) return std::nullopt;
  return all;
}

const std::optional<Authenticode::Anchors>& anchors() {
  // Initialised once, even with several threads calling; a later change to either source isn't
  // seen until restart.
  static const std::optional<Authenticode::Anchors> read =
      combined(Authenticode::systemAnchors(), file());
  return read;
}

std::optional<Authenticode::Anchors> anchors(const std::optional<fs::path>& bundle) {
  if (bundle) return Authenticode::readAnchors(*bundle);
  return anchors();
}

}  // namespace ombrel::CodeSigningRoots
