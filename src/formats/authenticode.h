// The check every downloaded Windows installer passes before anything runs it: its whole
// file is one of the accepted digests, or it carries an Authenticode signature by a
// code-signing certificate of the expected signer that chains to a trusted root, now or
// at the instant of one trusted time stamp.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "base/date.h"
#include "formats/authenticode_signature.h"
#include "formats/authenticode_slot.h"
#include "formats/authenticode_trust.h"
#include "formats/authenticode_types.h"

namespace ombrel::Authenticode {

// Checks the file at `file`, accepting it by `sha256` (lower-case hexadecimal digests of the
// whole file) or by a signature of `signer` (the certificate's common name). Writes one
// "installer" line to the event log either way. Throws Error.
Verdict verify(const std::filesystem::path& file, const std::optional<std::string>& signer,
               const std::set<std::string>& sha256, const std::optional<Slot>& slot,
               const Date& now, const std::optional<Anchors>& anchors = systemAnchors());

// The signature policy over one signature blob of `image`; throws Error at the first check
// that fails.
Via verifySignature(std::span<const std::uint8_t> blob, const Image& image, std::string_view signer,
                    const std::optional<Subject>& subject, const Date& now,
                    const std::optional<Anchors>& anchors = systemAnchors());

// How far a time stamp may lie after the instant of the check, for clocks that differ.
inline constexpr double timestampLeeway = 300;

}  // namespace ombrel::Authenticode
