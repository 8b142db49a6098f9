// ombrel-inspect FILE --verify [--signer NAME] [--anchors FILE]: the Authenticode verdict
// for a file, checked now against the app's own anchors (the system's CA bundle and the
// carried Microsoft roots, as the installers use them) or the given bundle alone. Runs the
// same checks as the installer gate but writes nothing to the event log.
#include <algorithm>
#include <iterator>
#include <optional>

#include "base/whole_file.h"
#include "core/code_signing_roots.h"
#include "formats/authenticode.h"
#include "readout/readout.h"

namespace ombrel::readout {

namespace {

std::optional<std::string> valueAfter(const std::vector<std::string>& flags,
                                      std::string_view flag) {
  auto found = std::find(flags.begin(), flags.end(), flag);
  if (found == flags.end() || std::next(found) == flags.end()) return std::nullopt;
  return *std::next(found);
}

nlohmann::json describe(const Authenticode::Via& via) {
  nlohmann::json out = {{"verified", true}, {"via", Authenticode::summary(via)}};
  if (const auto* timestamp = std::get_if<Authenticode::ViaTimestamp>(&via)) {
    out["timestampKind"] = Authenticode::rawValue(timestamp->kind);
    out["time"] = timestamp->time.iso8601();
  }
  return out;
}

std::optional<nlohmann::json> verify(const std::filesystem::path& path, const Options& options) {
  const auto& flags = options.flags;
  if (std::find(flags.begin(), flags.end(), "--verify") == flags.end()) return std::nullopt;

  auto signer = valueAfter(flags, "--signer");
  auto bundle = valueAfter(flags, "--anchors");
  std::optional<Authenticode::Anchors> anchors = CodeSigningRoots::anchors(
      bundle ? std::optional<std::filesystem::path>(*bundle) : std::nullopt);
  nlohmann::json anchorFiles = nlohmann::json::array();
  if (bundle) {
    anchorFiles.push_back(*bundle);
  } else {
    anchorFiles.push_back(std::string(Authenticode::systemAnchorBundle));
    if (auto carried = CodeSigningRoots::file()) anchorFiles.push_back(carried->string());
  }
  nlohmann::json out = {{"signer", signer ? nlohmann::json(*signer) : nlohmann::json()},
                        {"anchors", anchorFiles},
                        {"anchorsRead", anchors ? anchors->size() : 0}};

  try {
    // Mapped as the installer gate maps it: never copied, however large.
    std::optional<SharedBytes> data = SharedBytes::mapped(path);
    if (!data) throw Authenticode::Error(Authenticode::Failure::notPE);
    if (!signer) throw Authenticode::Error(Authenticode::Failure::signerNotPinned);
    auto image = Authenticode::Image::from(*data, std::nullopt);
    out.update(describe(Authenticode::verifySignature(image.signature, image, *signer, std::nullopt,
                                                      Date::now(), anchors)));
  } catch (const Authenticode::Error& error) {
    out["verified"] = false;
    out["failure"] = Authenticode::rawValue(error.failure());
  }
  return out;
}

// Above every format reader: with --verify the file is judged, not described.
const bool registered = registerFormat({"authenticode", 1000, verify});

}  // namespace

}  // namespace ombrel::readout
