#include "platform/code_signature.h"

#include "platform/atomic_write.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

namespace ombrel {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view sealFolder = "Contents/_CodeSignature";
constexpr std::string_view infoPlistPath = "Contents/Info.plist";

// What the seal records of one item of the bundle: "file <size> <digest>" or
// "link <destination>".
using Seal = std::map<std::string, std::string>;

struct Sealed {
  std::string identifier;
  Seal items;
};

// FNV-1a over the file's bytes. The seal has to notice a changed bundle, as a signature
// would; it can't stop anyone from sealing it again, and neither can an ad-hoc signature.
std::optional<std::string> fileDigest(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  std::array<char, 65536> buffer{};
  std::uint64_t size = 0;
  while (in) {
    in.read(buffer.data(), buffer.size());
    std::streamsize got = in.gcount();
    for (std::streamsize i = 0; i < got; ++i) {
      hash ^= static_cast<unsigned char>(buffer[static_cast<std::size_t>(i)]);
      hash *= 0x100000001b3ULL;
    }
    size += static_cast<std::uint64_t>(got);
  }
  if (in.bad()) return std::nullopt;
  char text[64];
  std::snprintf(text, sizeof text, "file %llu %016llx", static_cast<unsigned long long>(size),
                static_cast<unsigned long long>(hash));
  return std::string(text);
}

// Every item of the bundle but the seal itself; nullopt when an item can't be read or
// can't be written into a seal.
std::optional<Seal> currentItems(const fs::path& bundle) {
  Seal items;
  std::error_code error;
  // by-path: the app's own install
  fs::recursive_directory_iterator walk(bundle, error);
  if (error) return std::nullopt;
  for (auto it = walk; it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (error) return std::nullopt;
    std::string relative = it->path().lexically_relative(bundle).generic_string();
    if (relative == sealFolder || relative.starts_with(std::string(sealFolder) + "/")) {
      if (it->is_directory(error)) it.disable_recursion_pending();
      continue;
    }
    if (relative.find('\n') != std::string::npos) return std::nullopt;
    fs::file_status status = it->symlink_status(error);
    if (error) return std::nullopt;
    if (fs::is_directory(status)) continue;
    if (fs::is_symlink(status)) {
      fs::path destination = fs::read_symlink(it->path(), error);
      if (error) return std::nullopt;
      items[relative] = "link " + destination.string();
    } else if (fs::is_regular_file(status)) {
      std::optional<std::string> digest = fileDigest(it->path());
      if (!digest) return std::nullopt;
      items[relative] = *digest;
    } else {
      return std::nullopt;
    }
  }
  return items;
}

std::optional<Sealed> readSeal(const fs::path& bundle) {
  std::ifstream in(bundle / StandInCodeSignature::sealPath);
  if (!in) return std::nullopt;
  Sealed sealed;
  std::string line;
  if (!std::getline(in, line) || !line.starts_with("identifier ")) return std::nullopt;
  sealed.identifier = line.substr(11);
  while (std::getline(in, line)) {
    // "<path>\t<item>"
    std::size_t tab = line.find('\t');
    if (tab == std::string::npos) return std::nullopt;
    sealed.items[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return sealed;
}

bool writeSeal(const fs::path& bundle, const Sealed& sealed) {
  std::error_code error;
  // by-path: the app's own install
  fs::create_directories(bundle / sealFolder, error);
  if (error) return false;
  std::string text = "identifier " + sealed.identifier + "\n";
  for (const auto& [path, item] : sealed.items) text += path + "\t" + item + "\n";
  try {
    // by-path: the app's own install
    AtomicWrite::write(bundle / StandInCodeSignature::sealPath, text);
  } catch (const fs::filesystem_error&) {
    return false;
  }
  return true;
}

struct ToolRequest {
  std::optional<std::string> identity;
  std::optional<std::string> identifier;
  std::optional<std::string> entitlements;
  bool verify = false;
  bool force = false;
  std::optional<std::string> target;
};

std::optional<ToolRequest> parse(const std::vector<std::string>& arguments) {
  ToolRequest request;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= arguments.size()) return std::nullopt;
      return arguments[++i];
    };
    if (argument == "--sign" || argument == "-s") {
      request.identity = value();
      if (!request.identity) return std::nullopt;
    } else if (argument == "--identifier" || argument == "-i") {
      request.identifier = value();
      if (!request.identifier) return std::nullopt;
    } else if (argument == "--entitlements") {
      request.entitlements = value();
      if (!request.entitlements) return std::nullopt;
    } else if (argument == "--options" || argument == "-o") {
      if (!value()) return std::nullopt;
    } else if (argument == "--verify" || argument == "-v") {
      request.verify = true;
    } else if (argument == "--force" || argument == "-f") {
      request.force = true;
    } else if (argument == "--timestamp" || argument == "--strict" || argument == "--deep") {
      // Nothing to do without a real signature.
    } else if (argument.starts_with("-")) {
      return std::nullopt;
    } else if (!request.target) {
      request.target = argument;
    } else {
      return std::nullopt;
    }
  }
  if (!request.target || request.verify == request.identity.has_value()) return std::nullopt;
  return request;
}

std::int32_t sign(const ToolRequest& request) {
  fs::path bundle = *request.target;
  std::error_code error;
  if (!fs::is_directory(bundle, error) || !fs::is_regular_file(bundle / infoPlistPath, error)) {
    return 1;
  }
  // The stand-in names its seals only by the identifier it is given.
  if (!request.identifier || request.identifier->empty() ||
      request.identifier->find('\n') != std::string::npos) {
    return 1;
  }
  if (request.entitlements && ::access(request.entitlements->c_str(), R_OK) != 0) return 1;
  if (!request.force && readSeal(bundle)) return 1;
  std::optional<Seal> items = currentItems(bundle);
  if (!items) return 1;
  return writeSeal(bundle, {*request.identifier, std::move(*items)}) ? 0 : 1;
}

std::int32_t verify(const ToolRequest& request) {
  fs::path bundle = *request.target;
  std::optional<Sealed> sealed = readSeal(bundle);
  if (!sealed) return 1;
  std::optional<Seal> items = currentItems(bundle);
  return items && *items == sealed->items ? 0 : 1;
}

}  // namespace

std::int32_t StandInCodeSignature::runTool(const std::vector<std::string>& arguments) {
  std::optional<ToolRequest> request = parse(arguments);
  if (!request) return 2;
  return request->verify ? verify(*request) : sign(*request);
}

std::optional<CodeSignature::Information> StandInCodeSignature::information(const fs::path& code) {
  std::optional<Sealed> sealed = readSeal(code);
  if (!sealed) return std::nullopt;
  Information result{sealed->identifier, std::nullopt};
  auto entry = sealed->items.find(std::string(infoPlistPath));
  if (entry != sealed->items.end() && fileDigest(code / infoPlistPath) == entry->second) {
    std::ifstream in(code / infoPlistPath, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::string text = bytes.str();
    result.infoPlist = std::vector<std::uint8_t>(text.begin(), text.end());
  }
  return result;
}

bool StandInCodeSignature::compiles(std::string_view requirement) { return !requirement.empty(); }

bool StandInCodeSignature::validates(const fs::path&, std::string_view) { return true; }

Shared<CodeSignature>& CodeSignature::sharedHolder() {
  // Never destroyed, so that work done while the process ends still finds it.
  static auto* holder =
      new Shared<CodeSignature>([] { return std::make_shared<StandInCodeSignature>(); });
  return *holder;
}

std::shared_ptr<CodeSignature> CodeSignature::shared() { return sharedHolder().get(); }

}  // namespace ombrel
