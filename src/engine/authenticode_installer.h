// The gate every downloaded store installer passes before it runs: the store's signer,
// accepted digests and certificate-table slot decide; a refused installer is deleted.
#pragma once

#include <filesystem>
#include <optional>

#include "base/date.h"
#include "base/error.h"
#include "core/code_signing_roots.h"
#include "core/store.h"
#include "formats/authenticode_trust.h"
#include "formats/authenticode_types.h"

namespace ombrel {

// The store's title + " can’t be set up yet. …", code installerSignerUnknown: for a store
// whose installer's signer isn't confirmed.
OmbrelError signerNotConfirmed(Store store);

namespace store {

// Checks the installer at `file` as the store's installer. On refusal the file is deleted
// and an OmbrelError with code installerUnverified is thrown (signerNotConfirmed when the
// store's installers cannot be verified at all, in which case the file is not read).
Authenticode::Verdict verifyInstaller(
    Store store, const std::filesystem::path& file, const Date& now,
    const std::optional<Authenticode::Anchors>& anchors = CodeSigningRoots::anchors());

}  // namespace store

}  // namespace ombrel
