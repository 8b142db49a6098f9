/*
 * Builds a signed .app around a copy of the engine's Wine loader, with an identifier, name and
 * Info.plist of its own. Loader reads the engine's program and its identity; make() then writes
 * the bundle into a staging folder, signs and verifies it through the caller's Runner, and renames
 * it into place without replacing anything. clearWay() belongs before make(): it reports an app
 * that is already there or removes a leftover. A Failure carries true when the engine's own files
 * are at fault and false when making, signing or placing went wrong.
 */
#include "engine/game_mode_bundle.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <system_error>

#include "base/decoding_error.h"
#include "base/json_read.h"
#include "base/unicode.h"
#include "base/whole_file.h"
#include "engine/runtime_manifest.h"
#include "formats/elf.h"
#include "formats/macho.h"
#include "formats/text_decoding.h"
#include "base/whole_file.h"
#include "platform/code_signature.h"
#include "platform/file_dates.h"

namespace ombrel::GameModeBundle {

namespace fs = std::filesystem;

namespace {

bool endsWithExe(std::string_view bytes) {
  if (bytes.size() < 4) return false;
  std::string_view tail = bytes.substr(bytes.size() - 4);
  // Setting bit 0x20 folds ASCII case: 'E' is 0x45 and becomes 0x65, which is 'e'. The dot is
  // compared as it is.
  return tail[0] == '.' && (tail[1] | 0x20) == 'e' && (tail[2] | 0x20) == 'x' &&
         (tail[3] | 0x20) == 'e';
}

std::string appFolderName(std::string_view name) { return std::string(name) + ".app"; }

[[noreturn]] void throwFileError(const char* what, const fs::path& path, int error) {
  throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

void writeFile(const fs::path& file, std::string_view bytes, fs::perms permissions) {
  {
    // The inner block closes the stream before the permissions are set. Those replace the mode
    // outright, so the umask in force at creation has no say in the result.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);  // by-path: an engine's tree
    if (!out) throwFileError("Could not create the file", file, errno != 0 ? errno : EIO);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) throwFileError("Could not write the file", file, errno != 0 ? errno : EIO);
  }
  fs::permissions(file, permissions, fs::perm_options::replace);  // by-path: an engine's tree
}

std::string upperCased(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// XML property lists.

std::string escaped(std::string_view text) {
  // Working one character at a time in a single pass keeps the ampersands it adds from being
  // escaped again. Quotes can stay, because the text goes between tags and not into attributes.
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string base64(const PropertyList::Data& data) {
  // Base64 takes four characters for every three bytes begun, and EVP_EncodeBlock adds a
  // terminating NUL. Five bytes need 4 * ((5 + 2) / 3) + 1 = 9 characters of room, and the resize
  // below then drops the NUL to leave 8.
  std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
  int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data.data(),
                               static_cast<int>(data.size()));
  out.resize(static_cast<std::size_t>(std::max(length, 0)));
  return out;
}

std::string plistDate(const Date& date) {
  // Rounding down instead of towards zero keeps times before 1970 in the right second: -0.5
  // becomes -1, written as 1969-12-31T23:59:59Z.
  std::time_t seconds = static_cast<std::time_t>(std::floor(date.unixSeconds()));
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

std::string realText(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "+infinity" : "-infinity";
  char text[64];
  // Without a precision, to_chars gives the shortest text that reads back as the same double,
  // whatever the locale. NaN and infinity are handled above because property lists spell them
  // their own way.
  auto result = std::to_chars(std::begin(text), std::end(text), value);
  return std::string(text, result.ptr);
}

// Declared ahead because dictionaries and values write each other recursively.
void appendValue(std::string& out, const PropertyList::Value& value, int depth);

void indent(std::string& out, int depth) { out.append(static_cast<std::size_t>(depth), '\t'); }

void appendDictionary(std::string& out, const PropertyList::Dictionary& dictionary, int depth) {
  if (dictionary.empty()) {
    indent(out, depth);
    out += "<dict/>\n";
    return;
  }
  indent(out, depth);
  out += "<dict>\n";
  for (const auto& [key, value] : dictionary) {
    indent(out, depth + 1);
    out += "<key>" + escaped(key) + "</key>\n";
    appendValue(out, value, depth + 1);
  }
  indent(out, depth);
  out += "</dict>\n";
}

void appendValue(std::string& out, const PropertyList::Value& value, int depth) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        // appendDictionary() writes its own indentation, so this branch must hand over before any
        // is added here. The array branch and the scalars each indent for themselves.
        if constexpr (std::is_same_v<T, PropertyList::Dictionary>) {
          appendDictionary(out, v, depth);
          return;
        } else if constexpr (std::is_same_v<T, PropertyList::Array>) {
          indent(out, depth);
          if (v.empty()) {
            out += "<array/>\n";
            return;
          }
          out += "<array>\n";
          for (const PropertyList::Value& element : v) appendValue(out, element, depth + 1);
          indent(out, depth);
          out += "</array>\n";
        } else {
          indent(out, depth);
          if constexpr (std::is_same_v<T, bool>) {
            out += v ? "<true/>" : "<false/>";
          } else if constexpr (std::is_same_v<T, std::int64_t>) {
            out += "<integer>" + std::to_string(v) + "</integer>";
          } else if constexpr (std::is_same_v<T, double>) {
            out += "<real>" + realText(v) + "</real>";
          } else if constexpr (std::is_same_v<T, std::string>) {
            out += "<string>" + escaped(v) + "</string>";
          } else if constexpr (std::is_same_v<T, Date>) {
            out += "<date>" + plistDate(v) + "</date>";
          } else {
            // The bool, integer, real, string and date cases are taken above, so what arrives here
            // is byte data.
            out += "<data>" + base64(v) + "</data>";
          }
          out += "\n";
        }
      },
      value.value);
}

}  // namespace

// Names.

std::string_view engineGameModeFolder(bool noIndex) {
  return noIndex ? gameModeFolderNoIndex : gameModeFolder;
}

std::string_view engineGameModeFolder(const fs::path& engine) {
  std::vector<std::string> features = RuntimeManifest::features(engine);
  bool noIndex = std::find(features.begin(), features.end(), noIndexFeature) != features.end();
  return engineGameModeFolder(noIndex);
}

bool isGameModeFolder(std::string_view path) {
  return path == gameModeFolder || path == gameModeFolderNoIndex;
}

std::optional<std::string> executableName(std::string_view exeName) {
  if (exeName.empty()) return std::nullopt;
  // The explicit length of 3 makes the NUL part of the set. Built from the literal alone, the view
  // would end at that NUL and search for nothing. Slashes are refused because the name becomes a
  // path component.
  if (exeName.find_first_of(std::string_view("\0/\\", 3)) != std::string_view::npos) {
    return std::nullopt;
  }
  std::string_view name = exeName;
  // The suffix goes only when something stands before it: "Game.EXE" gives "Game", while ".exe"
  // stays whole and is then refused for its leading dot. The length limit applies to the shortened
  // name, in bytes.
  if (name.size() > 4 && endsWithExe(name)) name.remove_suffix(4);
  if (name.empty() || name.front() == '.' || name.size() > maxNameBytes) return std::nullopt;
  return TextDecoding::utf8(name);
}

std::string identifierSuffix(std::string_view exeName) {
  std::u32string scalars = Unicode::scalars(exeName);
  // The ending is four ASCII bytes, hence four scalars to drop; the size check keeps the
  // subtraction from wrapping below zero.
  if (endsWithExe(exeName)) scalars.resize(scalars.size() >= 4 ? scalars.size() - 4 : 0);
  std::string out;
  out.reserve(scalars.size());
  for (char32_t c : scalars) {
    if (c >= U'A' && c <= U'Z') {
      out += static_cast<char>(c - U'A' + 'a');
    } else if ((c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9')) {
      out += static_cast<char>(c);
    } else {
      // Each other scalar becomes one hyphen, so "My Game2.exe" gives "my-game2". The mapping
      // isn't unique: "a b.exe" and "a_b.exe" both give "a-b".
      out += '-';
    }
  }
  return out;
}

std::string bundleIdentifier(std::string_view exeName) {
  return bundlePrefix + identifierSuffix(exeName);
}

std::string displayName(std::string_view title) {
  std::string blanked;
  for (char32_t c : Unicode::scalars(title)) {
    int8_t type = u_charType(static_cast<UChar32>(c));
    // Line breaks and control characters turn into spaces before the trim, so those at either end
    // disappear and those inside still separate words.
    if (type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR || Unicode::isControl(c)) {
      c = U' ';
    }
    TextDecoding::appendUTF8(blanked, c);
  }
  std::string trimmed = Unicode::trimmedWhitespace(blanked);

  // Characters are what the reader sees as one: grapheme clusters.
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(trimmed);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> characters(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  // If ICU can't supply an iterator, the title keeps its full length instead of being lost.
  if (U_SUCCESS(status)) {
    characters->setText(text);
    characters->first();
    std::size_t count = 0;
    int32_t end = 0;
    for (int32_t next = characters->next(); next != icu::BreakIterator::DONE;
         next = characters->next()) {
      // The limit counts whole clusters, and `end` moves only past a counted one, so the cut never
      // splits a letter from its combining accent. A title of exactly maxTitleLength clusters ends
      // at the text's length and isn't rewritten.
      if (count == maxTitleLength) break;
      end = next;
      ++count;
    }
    if (end < text.length()) {
      trimmed.clear();
      text.tempSubString(0, end).toUTF8String(trimmed);
    }
  }
  // Trimmed a second time because the cut can fall just after a space.
  return Unicode::trimmedWhitespace(trimmed);
}

std::string displayName(std::string_view title, std::string_view fallback) {
  std::string name = displayName(title);
  return name.empty() ? std::string(fallback) : name;
}

std::string microphoneUsage(std::string_view name) {
  return "Your microphone is shared with " + std::string(name) +
         " so you can talk to other players.";
}

std::string localNetworkUsage(std::string_view name) {
  return "The Windows networking that " + std::string(name) +
         " uses needs to see the network your computer is on.";
}

// Starts from the base by value, so keys that aren't set here survive from the loader's own
// Info.plist and the caller's copy stays unchanged.
PropertyList::Dictionary infoPlist(PropertyList::Dictionary base, std::string_view identifier,
                                   std::string_view name, bool online) {
  auto text = [](std::string_view value) { return PropertyList::Value{std::string(value)}; };
  base["CFBundleIdentifier"] = text(identifier);
  base["CFBundleName"] = text(name);
  base["CFBundleExecutable"] = text(executable);
  base["LSApplicationCategoryType"] = text(category);
  base["LSSupportsGameMode"] = PropertyList::Value{true};
  base["GCSupportsGameMode"] = PropertyList::Value{true};
  base["LSMinimumSystemVersion"] = text(minimumSystem);
  base["NSMicrophoneUsageDescription"] = text(microphoneUsage(name));
  if (online) {
    base["NSLocalNetworkUsageDescription"] = text(localNetworkUsage(name));
  } else {
    // A base that brings its own local network text must not pass it on to a game that isn't
    // online.
    base.erase("NSLocalNetworkUsageDescription");
  }
  return base;
}

// A name-based UUID, version 5: SHA-1 over the namespace's bytes followed by the name, cut from 20
// bytes to 16. The same pair gives the same UUID each time, so rebuilding an app for one loader
// and identifier keeps its identity.
UUID derivedUUID(const UUID& namespaceUUID, std::string_view name) {
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha1(), nullptr) != 1 ||
      EVP_DigestUpdate(context.get(), namespaceUUID.bytes.data(), namespaceUUID.bytes.size()) !=
          1 ||
      EVP_DigestUpdate(context.get(), name.data(), name.size()) != 1 ||
      EVP_DigestFinal_ex(context.get(), digest, &length) != 1 || length < 16) {
    throw std::runtime_error("SHA-1 is not available.");
  }
  UUID uuid;
  std::copy(digest, digest + 16, uuid.bytes.begin());
  // The upper four bits hold the version and the lower four stay: 0xA7 becomes 0x57. In byte 8 the
  // top two bits hold the variant, so 0xFF becomes 0xBF.
  uuid.bytes[6] = static_cast<std::uint8_t>((uuid.bytes[6] & 0x0F) | 0x50);
  uuid.bytes[8] = static_cast<std::uint8_t>((uuid.bytes[8] & 0x3F) | 0x80);
  return uuid;
}

bool entitlementsUsable(const std::optional<fs::path>& file) {
  if (!file) return false;
  // An entitlements list is a short property list.
  constexpr std::uint64_t maxEntitlementsBytes = 1024 * 1024;
  std::optional<std::string> text = readWholeFileText(*file, maxEntitlementsBytes);
  if (!text) return false;
  std::optional<PropertyList::Value> root = PropertyList::parse(TextDecoding::asBytes(*text));
  if (!root) return false;
  const auto* dictionary = std::get_if<PropertyList::Dictionary>(&root->value);
  // An empty dictionary counts as unusable, just like a file that doesn't parse.
  return dictionary != nullptr && !dictionary->empty();
}

std::string xmlPropertyList(const PropertyList::Dictionary& dictionary) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n";
  appendDictionary(out, dictionary, 0);
  out += "</plist>\n";
  return out;
}

// The loader.

Loader::Loader(const fs::path& engine) {
  auto damaged = [](const char* description) { return Failure(description, true); };
  fs::path file = engine / loaderPath;
  std::error_code error;
  // With the error_code form, a path that can't be examined is also reported as missing instead of
  // throwing a filesystem error.
  if (!fs::exists(file, error)) throw damaged("The engine's Wine loader is missing.");
  // Far above any Wine loader, Mach-O or ELF.
  constexpr std::uint64_t maxLoaderBytes = 256 * 1024 * 1024;
  std::optional<std::vector<std::uint8_t>> bytes = readWholeFile(file, maxLoaderBytes);
  if (!bytes) throw damaged("The engine's Wine loader can't be read.");
  SharedBytes contents(std::move(*bytes));

  // The literal is split because a hex escape takes as many hex digits as follow, and the E of
  // "ELF" is one.
  constexpr std::string_view elfMagic =
      "\x7f"
      "ELF";
  if (contents.size() >= elfMagic.size() &&
      std::equal(elfMagic.begin(), elfMagic.end(), contents.begin())) {
    std::optional<ElfImage> read = ElfImage::from(contents);
    if (!read) throw damaged("The engine's Wine loader is not a 64-bit ELF file.");
    if (read->machine != ElfImage::machineX86_64) {
      throw damaged("The engine's Wine loader is not an x86_64 program.");
    }
    // Position-independent executables carry the shared-object type, so both types count as
    // programs.
    if (read->type != ElfImage::typeExecutable && read->type != ElfImage::typeShared) {
      throw damaged("The engine's Wine loader is not a program.");
    }
    std::optional<std::vector<std::uint8_t>> buildID = read->buildIDBytes();
    if (!buildID) throw damaged("The engine's Wine loader has no build ID.");
    data = std::move(contents);
    identityOffset = read->buildID->start;
    identityLength = read->buildID->end - read->buildID->start;
    // The UUID takes at most 16 bytes of the build ID: a 20-byte one gives its first 16, a shorter
    // one fills only the front. This branch leaves `embedded` alone, since an Info.plist is read
    // only from Mach-O loaders.
    std::copy_n(buildID->begin(), std::min(buildID->size(), uuid.bytes.size()), uuid.bytes.begin());
    return;
  }

  std::optional<MachOImage> read = MachOImage::from(contents);
  if (!read) throw damaged("The engine's Wine loader is not a 64-bit Mach-O file.");
  if (read->cpuType != MachOImage::cpuTypeX86_64) {
    throw damaged("The engine's Wine loader is not an x86_64 program.");
  }
  std::optional<UUID> own = read->uuid();
  std::optional<std::int64_t> offset = read->uuidOffset();
  if (!own || !offset) throw damaged("The engine's Wine loader has no LC_UUID.");
  std::optional<PropertyList::Dictionary> plist = read->infoPlist();
  if (!plist) throw damaged("The engine's Wine loader has no embedded Info.plist.");
  data = std::move(read->data);
  identityOffset = *offset;
  identityLength = static_cast<std::int64_t>(own->bytes.size());
  uuid = *own;
  embedded = std::move(*plist);
}

std::vector<std::uint8_t> Loader::patched(std::string_view identifier) const {
  // Subtracting the length from the size avoids the overflow that adding offset and length could
  // cause. With 100 bytes of data and an identity of 16, the highest offset accepted is 84.
  if (identityLength < 1 || identityOffset < 0 ||
      identityOffset > static_cast<std::int64_t>(data.size()) - identityLength) {
    throw Failure("The engine's Wine loader has no identity to replace.", true);
  }
  const UUID derived = derivedUUID(uuid, identifier);
  std::vector<std::uint8_t> copy = data.toVector();
  // The identity is overwritten in place, so the file keeps its length and all other offsets hold.
  // A 20-byte build ID gets 16 new bytes and keeps its last four; an 8-byte one takes the first 8
  // derived bytes.
  const auto count =
      std::min<std::size_t>(static_cast<std::size_t>(identityLength), derived.bytes.size());
  std::copy_n(derived.bytes.begin(), count,
              copy.begin() + static_cast<std::ptrdiff_t>(identityOffset));
  return copy;
}

void writeBundle(const fs::path& app, const Loader& loader, std::string_view identifier,
                 std::string_view name, bool online) {
  fs::path contents = app / "Contents";
  fs::path macOS = contents / "MacOS";
  fs::create_directories(macOS);  // by-path: an engine's tree
  constexpr fs::perms folderPermissions = static_cast<fs::perms>(0755);
  // Set explicitly because create_directories() is subject to the umask and leaves existing
  // folders as they are.
  for (const fs::path& folder : {app, contents, macOS}) {
    // by-path: an engine's tree
    fs::permissions(folder, folderPermissions, fs::perm_options::replace);
  }
  writeFile(contents / "Info.plist",
            xmlPropertyList(infoPlist(loader.embedded, identifier, name, online)),
            static_cast<fs::perms>(0644));
  std::vector<std::uint8_t> program = loader.patched(identifier);
  // The file name must be the same constant that infoPlist() stores as CFBundleExecutable, or the
  // system won't find the program to start.
  writeFile(macOS / executable,
            std::string_view(reinterpret_cast<const char*>(program.data()), program.size()),
            static_cast<fs::perms>(0755));
}

// Signing and placing.

fs::path makeStaging(const fs::path& folder, Date now) {
  fs::create_directories(folder);  // by-path: an engine's tree
  std::error_code error;
  // by-path: an engine's tree
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::string entry = it->path().filename().string();
    // Only entries with the staging prefix are candidates for removal; finished apps in the same
    // folder are passed over.
    if (!entry.starts_with(stagingPrefix)) continue;
    // An age of zero stands when neither date can be read, and such an entry is kept. The
    // modification time serves only where no creation time is available.
    double age = 0;
    if (auto created = creationTime(it->path())) {
      age = now.secondsSince(Date::fromTimePoint(*created));
    } else if (struct stat info{}; ::lstat(it->path().c_str(), &info) == 0) {
      age = now.unixSeconds() - (static_cast<double>(info.st_mtim.tv_sec) +
                                 static_cast<double>(info.st_mtim.tv_nsec) / 1e9);
    }
    // Younger staging folders stay, as another run may still be working in them. A date in the
    // future gives a negative age and is kept too.
    if (age > static_cast<double>(stagingMaxAge.count())) {
      std::error_code ignored;
      fs::remove_all(it->path(), ignored);  // by-path: an engine's tree
    }
  }
  // Staging lives inside the destination folder so that the final step can be a plain rename
  // within one file system.
  fs::path staging =
      folder / (std::string(stagingPrefix) + upperCased(UUID::random().lowercasedText()));
  // create_directory() returns false without an error when the folder exists; that is thrown, so
  // two runs never share one staging folder.
  if (!fs::create_directory(staging)) {  // by-path: an engine's tree
    throwFileError("Could not make the staging folder", staging, EEXIST);
  }
  return staging;
}

std::vector<std::string> signArguments(const fs::path& app, std::string_view identity,
                                       const fs::path& entitlements, std::string_view identifier) {
  // --force replaces a signature that the loader's bytes may already carry.
  std::vector<std::string> arguments = {"--force", "--options", "runtime", "--sign",
                                        std::string(identity)};
  // The identity "-" asks codesign for an ad-hoc signature, which has no certificate for a
  // timestamp to back.
  if (identity != "-") arguments.emplace_back("--timestamp");
  arguments.insert(arguments.end(), {"--entitlements", entitlements.string(), "--identifier",
                                     std::string(identifier), app.string()});
  return arguments;
}

std::vector<std::string> verifyArguments(const fs::path& app) {
  return {"--verify", "--strict", "--deep", app.string()};
}

bool signatureMatches(const fs::path& app, std::string_view identifier) {
  return signatureMatches(app, identifier, *CodeSignature::shared());
}

bool signatureMatches(const fs::path& app, std::string_view identifier, CodeSignature& signatures) {
  std::optional<CodeSignature::Information> information = signatures.information(app);
  // The identifier has to agree in two places: in the signature's own information here, and in the
  // Info.plist that comes with it below.
  if (!information || information->identifier != identifier || !information->infoPlist) {
    return false;
  }
  std::optional<PropertyList::Value> root = PropertyList::parse(*information->infoPlist);
  if (!root) return false;
  const auto* dictionary = std::get_if<PropertyList::Dictionary>(&root->value);
  if (dictionary == nullptr) return false;
  auto found = dictionary->find("CFBundleIdentifier");
  if (found == dictionary->end()) return false;
  const auto* text = std::get_if<std::string>(&found->second.value);
  return text != nullptr && *text == identifier;
}

// RENAME_NOREPLACE makes the check and the move one atomic step, so an app that another process
// placed first is never overwritten. False means the name is taken, and the caller decides what
// that means.
bool moveIntoPlace(const fs::path& staged, const fs::path& final) {
  // by-path: an engine's tree
  if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, final.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  // Saved at once, because building the message below can change errno.
  int error = errno;
  if (error == EEXIST || error == ENOTEMPTY) return false;
  throw Failure(
      "Couldn't move the Game Mode app into place (" + std::string(std::strerror(error)) + ").",
      false);
}

bool isWorkingApp(const fs::path& app) {
  fs::path program = app / "Contents" / "MacOS" / executable;
  struct stat info {};
  // lstat() doesn't follow a link in the last component, so a symlink in the program's place
  // doesn't count as a working app.
  if (::lstat(program.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  return ::access(program.c_str(), X_OK) == 0;
}

bool engineOwnsApp(const fs::path& engine, std::string_view folder, std::string_view name) {
  std::optional<std::string> text =
      readWholeFileText(RuntimeManifest::file(engine), RuntimeManifest::maxFileBytes);
  // In doubt the engine is taken as the owner. clearWay() deletes only what this method disowns,
  // so an unreadable or malformed manifest must not answer false.
  if (!text) return true;
  nlohmann::json manifest;
  try {
    manifest = JSONRead::parse(*text);
  } catch (const DecodingError&) {
    return true;
  }
  if (!manifest.is_object()) return true;
  auto files = manifest.find("files");
  if (files == manifest.end() || !files->is_object()) return true;
  // The closing slash keeps "Game.app" from matching files of "Game.app2". Both sides are
  // lowercased, so a difference in case alone still counts as the engine's app.
  std::string prefix = Unicode::lowercased(std::string(folder) + "/" + appFolderName(name) + "/");
  for (const auto& [path, entry] : files->items()) {
    if (Unicode::lowercased(path).starts_with(prefix)) return true;
  }
  return false;
}

// True means a working app is there and nothing needs making; false means the place is free, if
// need be after removing a leftover.
bool clearWay(const fs::path& engine, std::string_view folder, std::string_view name) {
  fs::path app = engine / fs::path(std::string(folder)) / appFolderName(name);
  if (isWorkingApp(app)) return true;
  std::error_code error;
  // exists() follows links, so a dangling symlink looks absent to it; the second test catches one
  // that would still block the rename.
  if (!fs::exists(app, error) && !fs::is_symlink(app, error)) return false;
  if (engineOwnsApp(engine, folder, name)) {
    throw Failure("The engine's Game Mode app " + appFolderName(name) + " is damaged.", true);
  }
  // This form throws when the removal fails, so false is returned only once the way is clear. A
  // symlink is removed itself, not its target.
  fs::remove_all(app);  // by-path: an engine's tree
  return false;
}

Placed make(const MakeRequest& request, const Loader& loader, const Runner& run) {
  return make(request, loader, run, *CodeSignature::shared());
}

Placed make(const MakeRequest& request, const Loader& loader, const Runner& run,
            CodeSignature& signatures) {
  fs::path folder = request.engine / fs::path(request.folder);
  fs::path staging = makeStaging(folder, Date::now());
  // Cleans up on each way out, exceptions included. After a successful move only the emptied
  // staging folder is left to remove. Errors are swallowed because a destructor that throws during
  // unwinding ends the process.
  struct RemoveStaging {
    fs::path path;
    ~RemoveStaging() {
      std::error_code ignored;
      fs::remove_all(path, ignored);  // by-path: an engine's tree
    }
  } removeStaging{staging};

  fs::path app = staging / appFolderName(request.name);
  writeBundle(app, loader, request.identifier, request.title, request.online);

  // Signing has to follow the last write to the bundle, since the signature covers the program and
  // the Info.plist.
  std::int32_t signed_ =
      run(signArguments(app, request.identity, request.entitlements, request.identifier));
  if (signed_ != 0) {
    throw Failure("codesign couldn't sign the Game Mode app for " + request.title + " (exit " +
                      std::to_string(signed_) + ").",
                  false);
  }
  std::int32_t verified = run(verifyArguments(app));
  // A zero exit from the verify command isn't enough; the identifiers are also read back and
  // compared with the request.
  if (verified == 0 && signatureMatches(app, request.identifier, signatures)) {
    fs::path destination = folder / appFolderName(request.name);
    if (moveIntoPlace(app, destination)) return Placed::made;
    // Another run may have placed the same app in the meantime. If that one works it is used, and
    // the staged copy goes with its folder.
    if (isWorkingApp(destination)) return Placed::found;
    throw Failure(
        "Something that isn't a working app is in the way of " + appFolderName(request.name) + ".",
        false);
  }
  throw Failure("The Game Mode app for " + request.title + " didn't pass its signature check.",
                false);
}

}  // namespace ombrel::GameModeBundle
