#include "engine/authenticode_installer.h"

#include <system_error>

#include "base/brand.h"
#include "base/own_folders.h"
#include "core/store_description.h"
#include "formats/authenticode.h"

namespace ombrel {

OmbrelError signerNotConfirmed(Store store) {
  const std::string title = store::title(store);
  return OmbrelError(title + " can’t be set up yet. " + Brand::name +
                         " checks who signed every installer before it runs one, and the signer "
                         "of the " +
                         title + " installer isn’t confirmed yet. Nothing was installed.",
                     IssueCode::installerSignerUnknown);
}

namespace store {

namespace {
// A refused installer must not stay behind to be run later; a failed deletion is ignored. It
// is removed through its held folder, never through a link in the folder's place.
void removeQuietly(const std::filesystem::path& file) {
  std::error_code ignored;
  Paths::removeOwnEntry(file, ignored);
}
}  // namespace

Authenticode::Verdict verifyInstaller(Store store, const std::filesystem::path& file,
                                      const Date& now,
                                      const std::optional<Authenticode::Anchors>& anchors) {
  const bool verifiable = installerCanBeVerified(store);
  if (verifiable) {
    const StoreDescription* description = descriptor(store);
    std::optional<Authenticode::Slot> slot;
    if (description != nullptr) slot = description->installer.slot;
    try {
      return Authenticode::verify(file, installerSigner(store), installerDigests(store), slot, now,
                                  anchors);
    } catch (const Authenticode::Error&) {
      // The log line names the failure; the player hears only that the check failed.
    } catch (...) {
      removeQuietly(file);
      throw;
    }
  }
  removeQuietly(file);
  if (!verifiable) throw signerNotConfirmed(store);
  throw OmbrelError("The " + title(store) + " installer couldn’t be verified, so " + Brand::name +
                        " didn’t run it. Try again later.",
                    IssueCode::installerUnverified);
}

}  // namespace store

}  // namespace ombrel
