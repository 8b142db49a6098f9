/*
 * Turns firmware files, or failing those the kernel's machine word, into a one-line label, and
 * builds the version text from a two-entry map. Text read from the machine goes through cleaned(),
 * whose nullopt sends the caller on to the next source. No state is kept between calls.
 */
#include "service/device_label.h"

#include <sys/utsname.h>

#include "base/brand.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "base/whole_file.h"
#include "service/service_config.h"

namespace ombrel {

namespace {

// Firmware names are a few dozen bytes; a larger file is not one.
constexpr std::uint64_t maxNameBytes = 4'096;

std::optional<std::string> cleanedFile(const std::filesystem::path& file) {
  std::optional<std::vector<std::uint8_t>> bytes = readWholeFile(file, maxNameBytes);
  if (!bytes) return std::nullopt;
  return DeviceLabel::cleaned(*bytes);
}

// Joining an absolute path would discard `root`, so the leading slash is dropped first: "/sys/a"
// under "/tmp/t" gives "/tmp/t/sys/a".
std::filesystem::path under(const std::filesystem::path& root, const char* path) {
  return root / std::filesystem::path(path).relative_path();
}

std::optional<std::string> unameMachine() {
  struct utsname names {};
  if (::uname(&names) != 0) return std::nullopt;
  return std::string(names.machine);
}

}  // namespace

std::string DeviceLabel::fallback() { return OMBREL_DEVICE_LABEL_FALLBACK; }

std::optional<std::string> DeviceLabel::productName(const Sources& sources) {
  if (auto name = cleanedFile(under(sources.root, "/sys/class/dmi/id/product_name"))) return name;
  if (auto model = cleanedFile(under(sources.root, "/proc/device-tree/model"))) return model;
  return cleanedFile(under(sources.root, "/sys/firmware/devicetree/base/model"));
}

std::optional<std::string> DeviceLabel::hardwareModel(const Sources& sources) {
  if (auto family = cleanedFile(under(sources.root, "/sys/class/dmi/id/product_family"))) {
    return family;
  }
  // `machine` is empty by default, and calling an empty std::function throws.
  if (!sources.machine) return std::nullopt;
  std::optional<std::string> machine = sources.machine();
  if (!machine) return std::nullopt;
  return cleaned(
      std::span(reinterpret_cast<const std::uint8_t*>(machine->data()), machine->size()));
}

std::string DeviceLabel::current(const Sources& sources) {
  if (auto name = productName(sources)) return *name;
  if (auto model = hardwareModel(sources)) return *model;
  std::string word = fallback();
  // The build setting may be empty; this last word keeps the label from being blank.
  return word.empty() ? std::string("Linux") : word;
}

std::string DeviceLabel::current() { return current({.root = "/", .machine = &unameMachine}); }

std::optional<std::string> DeviceLabel::cleaned(std::span<const std::uint8_t> bytes) {
  std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // Without a zero byte, find gives npos and substr keeps everything.
  raw = raw.substr(0, raw.find('\0'));
  const std::string text = lossyUTF8(raw);
  std::string joined;
  for (std::size_t at = 0; at < text.size();) {
    // Zero means no break starts here, so a longer character is copied byte by byte over several
    // turns.
    if (const std::size_t breakLength = utf8LineBreakLength(text, at)) {
      joined.push_back(' ');
      at += breakLength;
    } else {
      joined.push_back(text[at]);
      ++at;
    }
  }
  // Trimming comes after joining, so a final newline, by now a space, goes too: "X1\n" becomes "X1
  // ", then "X1", and "\n" alone gives nullopt.
  std::string trimmed = Unicode::trimmedHorizontal(joined);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

std::optional<InfoDictionary> mainBundleInfo() {
  return InfoDictionary{{"CFBundleShortVersionString", Brand::version},
                        {"CFBundleVersion", Brand::build}};
}

std::string appVersionText(const std::optional<InfoDictionary>& info) {
  auto value = [&](const char* key) -> std::string {
    if (!info) return {};
    auto found = info->find(key);
    return found == info->end() ? std::string() : found->second;
  };
  // "1.2" and "34" give "1.2 (34)"; with no info the result is " ()".
  return value("CFBundleShortVersionString") + " (" + value("CFBundleVersion") + ")";
}

}  // namespace ombrel
