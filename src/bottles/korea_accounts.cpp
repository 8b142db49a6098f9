/*
 * Checks one root certificate property by property and encodes it as a registry entry, and
 * separately searches folders for module names. certificate() gets the DER bytes through load()
 * and problems(), and registryFile() turns them into a key and a value. The search has two steps:
 * searchFolders() lists candidates and containsModules() walks them; neither touches the
 * certificate.
 */
#include "bottles/korea_accounts.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <set>

#include "base/log.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "core/app_bundle.h"
#include "core/game.h"

namespace ombrel::KoreaAccounts {

namespace fs = std::filesystem;

namespace {

using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;
using Name = std::unique_ptr<X509_NAME, decltype(&X509_NAME_free)>;

// The order C, O, OU, CN matters, because X509_NAME_cmp compares the names as encoded sequences.
// The two -1 arguments mean "measure the string" and "append at the end".
Name digiCertName(const char* commonName) {
  Name name(X509_NAME_new(), X509_NAME_free);
  for (const auto& [field, value] :
       {std::pair{"C", "US"}, std::pair{"O", "DigiCert Inc"}, std::pair{"OU", "www.digicert.com"},
        std::pair{"CN", commonName}}) {
    X509_NAME_add_entry_by_txt(name.get(), field, MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(value), -1, -1, 0);
  }
  return name;
}

// The calendar day (UTC) of a certificate time, as year * 10000 + month * 100 + day.
std::optional<int> day(const ASN1_TIME* time) {
  std::tm parts{};
  // The null check comes first because ASN1_TIME_to_tm takes a null time to mean the current time.
  if (time == nullptr || ASN1_TIME_to_tm(time, &parts) != 1) return std::nullopt;
  // tm_year counts from 1900 and tm_mon from 0: 122, 7 and 1 give 20220000 + 800 + 1 = 20220801.
  return (parts.tm_year + 1900) * 10000 + (parts.tm_mon + 1) * 100 + parts.tm_mday;
}

std::string hex(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text;
  for (std::uint8_t byte : bytes) {
    text += digits[byte >> 4];
    text += digits[byte & 0x0F];
  }
  return text;
}

// Shifting gives the same bytes on any host: 1425 (0x591) becomes 91 05 00 00.
void appendLittleEndian(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Looks at the names in a folder before entering its subfolders, with `depth` counting from 0 for
// the starting folder; a limit of 0 therefore checks only that folder's own entries.
bool search(const fs::path& folder, int depth, int limit) {
  std::error_code error;
  fs::directory_iterator entries(folder, error);  // by-path: Wine's tree inside a bottle
  if (error) return false;
  std::vector<fs::directory_entry> listed;
  for (const auto& entry : entries) {
    listed.push_back(entry);
    const std::string name = Unicode::lowercased(entry.path().filename().string());
    const auto& modules = moduleNames();
    // Only the name counts here, so files, folders, links and hidden entries can all match; the
    // exclusions below concern only what is entered.
    if (std::find(modules.begin(), modules.end(), name) != modules.end()) return true;
  }
  if (depth >= limit) return false;
  for (const auto& entry : listed) {
    if (entry.path().filename().string().starts_with(".")) continue;
    std::error_code statError;
    // symlink_status describes the link itself, so a link to a folder is not a directory here.
    // Following links could lead out of the bottle or round in circles.
    const fs::file_status status = entry.symlink_status(statError);
    if (statError || !fs::is_directory(status)) continue;
    if (search(entry.path(), depth + 1, limit)) return true;
  }
  return false;
}

}  // namespace

// Entries must be in lower case, since search() lowers the name it finds before comparing. Whole
// names are compared: "grap" doesn't cover "grap64.dll", which has its own entry.
const std::vector<std::string>& moduleNames() {
  static const std::vector<std::string> names = {"grap64.dll", "grap", "gamescale64.dll",
                                                 "blackcipher"};
  return names;
}

// Gathers every mismatch instead of stopping at the first, so that load() can log them together.
// Only bytes that don't parse end the check early, as there is nothing further to inspect.
std::vector<std::string> problems(std::span<const std::uint8_t> der,
                                  const std::optional<Authenticode::Anchors>& issuers) {
  std::vector<std::string> found;
  if (der.size() != certificateLength) found.push_back("not 1,425 bytes long");
  const unsigned char* cursor = der.data();
  Certificate certificate(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())), X509_free);
  // d2i_X509 moves the cursor past what it consumed, so a cursor short of the end means extra
  // bytes after the certificate.
  if (!certificate || cursor != der.data() + der.size()) {
    found.emplace_back("not one DER certificate");
    return found;
  }
  X509* made = certificate.get();
  if (X509_NAME_cmp(X509_get_subject_name(made), digiCertName("DigiCert Trusted Root G4").get()) !=
      0) {
    found.emplace_back("not DigiCert Trusted Root G4");
  }
  const Name issuerName = digiCertName("DigiCert Assured ID Root CA");
  if (X509_NAME_cmp(X509_get_issuer_name(made), issuerName.get()) != 0) {
    found.emplace_back("not issued by DigiCert Assured ID Root CA");
  }
  // An unreadable date is nullopt, which differs from any number and so counts as a mismatch.
  if (day(X509_get0_notBefore(made)) != 20220801 || day(X509_get0_notAfter(made)) != 20311109) {
    found.emplace_back("not valid from 2022-08-01 to 2031-11-09");
  }
  EVP_PKEY* key = X509_get0_pubkey(made);
  if (key == nullptr || EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA ||
      EVP_PKEY_get_bits(key) != 4096) {
    found.emplace_back("not an RSA 4096 key");
  }
  // A matching name is not enough: the issuer's key must also verify the signature. Several
  // issuers may carry the name, and one that verifies suffices; without issuers this stays false.
  bool verified = false;
  if (issuers) {
    for (const auto& issuer : *issuers) {
      if (X509_NAME_cmp(X509_get_subject_name(issuer.get()), issuerName.get()) != 0) continue;
      EVP_PKEY* issuerKey = X509_get0_pubkey(issuer.get());
      // X509_verify can return a negative value on errors, hence the comparison with 1.
      if (issuerKey != nullptr && X509_verify(made, issuerKey) == 1) verified = true;
    }
  }
  if (!verified) found.emplace_back("not signed by the distribution's DigiCert Assured ID Root CA");
  return found;
}

// A file that can't be opened or parsed gives nullopt silently; a certificate that fails the check
// is logged with its problems joined by "; ".
std::optional<std::vector<std::uint8_t>> load(const fs::path& pem,
                                              const std::optional<Authenticode::Anchors>& issuers) {
  std::unique_ptr<BIO, decltype(&BIO_free)> input(BIO_new_file(pem.c_str(), "r"), BIO_free);
  if (!input) return std::nullopt;
  Certificate read(PEM_read_bio_X509(input.get(), nullptr, nullptr, nullptr), X509_free);
  if (!read) return std::nullopt;
  unsigned char* encoded = nullptr;
  // Given a null pointer, i2d_X509 allocates the buffer and leaves it to the caller, so the bytes
  // are copied and the buffer freed. The length check in problems() applies to this DER form, not
  // to the PEM text.
  const int length = i2d_X509(read.get(), &encoded);
  if (length <= 0) return std::nullopt;
  std::vector<std::uint8_t> der(encoded, encoded + length);
  OPENSSL_free(encoded);
  std::vector<std::string> wrong = problems(der, issuers);
  if (!wrong.empty()) {
    std::string joined;
    for (const std::string& problem : wrong) joined += (joined.empty() ? "" : "; ") + problem;
    Log::error("engine", "sign-in-root.refused",
               {{"file", pem.filename().string()}, {"problems", joined}});
    return std::nullopt;
  }
  return der;
}

const std::optional<std::vector<std::uint8_t>>& certificate() {
  // The static keeps a failure as well: a file that appears after the first call isn't noticed
  // until the next start.
  static const std::optional<std::vector<std::uint8_t>> carried =
      []() -> std::optional<std::vector<std::uint8_t>> {
    std::optional<fs::path> folder = AppBundle::resourcesFolder();
    if (!folder) return std::nullopt;
    const fs::path file = *folder / resourceName;
    std::error_code error;
    if (!fs::is_regular_file(file, error)) return std::nullopt;
    return load(file, Authenticode::systemAnchors());
  }();
  return carried;
}

// EVP_Digest reports how much of the buffer it filled, 20 bytes for SHA-1. The digest only names
// the registry key; problems() decides on acceptance.
std::string thumbprint(std::span<const std::uint8_t> der) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(der.data(), der.size(), digest, &length, EVP_sha1(), nullptr);
  return hex(std::span<const std::uint8_t>(digest, length));
}

std::string key(std::span<const std::uint8_t> der) {
  return std::string(rootCertificatesKey) + thumbprint(der);
}

std::vector<std::uint8_t> blob(std::span<const std::uint8_t> der) {
  std::vector<std::uint8_t> bytes;
  // Three 4-byte numbers precede the certificate, so 1,425 bytes of DER make a blob of 1,437.
  bytes.reserve(12 + der.size());
  appendLittleEndian(bytes, encodedCertificateProperty);
  appendLittleEndian(bytes, 1);
  appendLittleEndian(bytes, static_cast<std::uint32_t>(der.size()));
  bytes.insert(bytes.end(), der.begin(), der.end());
  return bytes;
}

RegistryFile registryFile(bool needed, const std::optional<std::vector<std::uint8_t>>& der) {
  RegistryFile file;
  if (needed && der) file.set(key(*der), "Blob", RegistryFile::Value::binary(blob(*der)));
  return file;
}

// certificate() is evaluated even when `needed` is false, so the first call may read the file
// either way.
RegistryFile registryFile(bool needed) { return registryFile(needed, certificate()); }

std::vector<fs::path> searchFolders(const std::vector<Game>& games, const fs::path& bottle) {
  std::vector<fs::path> folders;
  std::set<fs::path> seen;
  auto add = [&](const fs::path& folder) {
    // The standardised path serves only to spot repeats; the folder is returned as it was given.
    if (seen.insert(Paths::standardised(folder)).second) folders.push_back(folder);
  };
  for (const Game& game : games) {
    if (game.installDir) add(*game.installDir);
    if (game.profile && game.profile->match.installHint) {
      // The hint is appended to the bottle's folder, never put in its place.
      const fs::path hinted = bottle / fs::path(*game.profile->match.installHint).relative_path();
      // For the hint "drive_c/Games/X/x.exe" these add the bottle's "drive_c/Games/X" and
      // "drive_c/Games".
      add(hinted.parent_path());
      add(hinted.parent_path().parent_path());
    }
  }
  return folders;
}

// Stops at the first folder with a match; an empty list gives false.
bool containsModules(const std::vector<fs::path>& folders, int depth) {
  return std::any_of(folders.begin(), folders.end(),
                     [depth](const fs::path& folder) { return search(folder, 0, depth); });
}

}  // namespace ombrel::KoreaAccounts
