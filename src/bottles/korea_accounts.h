// The public root certificate that the Battle.net bottle adds to its per-user root store when
// its games carry certain security modules (found by file name). The certificate is a data
// file the app carries ("trust/sign-in-root.pem" in its resources); it is used only when it is
// exactly the expected certificate: DigiCert Trusted Root G4 in its edition cross-signed by
// DigiCert Assured ID Root CA (1,425 bytes, RSA 4096, valid 2022-08-01 to 2031-11-09), signed
// by the distribution's DigiCert Assured ID Root CA. Without such a file the bottle gets none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bottles/registry_file.h"
#include "formats/authenticode_trust.h"

namespace ombrel {

struct Game;

namespace KoreaAccounts {

inline constexpr std::string_view resourceName = "trust/sign-in-root.pem";
inline constexpr std::string_view rootCertificatesKey =
    "HKEY_CURRENT_USER\\Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\";
inline constexpr std::size_t certificateLength = 1425;
// The property id of an encoded certificate in Windows' serialised layout.
inline constexpr std::uint32_t encodedCertificateProperty = 32;

// File and folder names of the security modules, compared in lower case.
const std::vector<std::string>& moduleNames();

// What keeps DER bytes from being the expected certificate; empty when they are it. The
// issuer must be among `issuers` by name, and its key must verify the signature.
std::vector<std::string> problems(std::span<const std::uint8_t> der,
                                  const std::optional<Authenticode::Anchors>& issuers);

// The certificate of a PEM file when it passes the check; nullopt otherwise.
std::optional<std::vector<std::uint8_t>> load(const std::filesystem::path& pem,
                                              const std::optional<Authenticode::Anchors>& issuers);

// The carried certificate, checked against the distribution's bundle; read once.
const std::optional<std::vector<std::uint8_t>>& certificate();

// The SHA-1 of the bytes in upper-case hexadecimal, 40 characters.
std::string thumbprint(std::span<const std::uint8_t> der);
// The root store's key for the certificate.
std::string key(std::span<const std::uint8_t> der);
// 32, 1 and the length as 32-bit little-endian numbers, then the bytes.
std::vector<std::uint8_t> blob(std::span<const std::uint8_t> der);

// Off, or without a certificate: empty; on: "Blob" under the certificate's key.
RegistryFile registryFile(bool needed, const std::optional<std::vector<std::uint8_t>>& der);
RegistryFile registryFile(bool needed);

// Where the bottle's games may keep the modules: each install folder, and the parent and
// grandparent of a profile's install hint in the bottle; without repeats, in order.
std::vector<std::filesystem::path> searchFolders(const std::vector<Game>& games,
                                                 const std::filesystem::path& bottle);
// Whether a module name appears in a folder or its subfolders down to `depth` levels;
// symbolic links and hidden folders are not entered, unreadable folders hold nothing.
bool containsModules(const std::vector<std::filesystem::path>& folders, int depth);

}  // namespace KoreaAccounts

}  // namespace ombrel
