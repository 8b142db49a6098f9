// ombrel-inspect: prints as JSON what the format readers read from a file. Each reader adds
// one Inspector in its own inspect_<format>.cpp, registered at start-up.
#pragma once

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace ombrel::inspect {

struct Options {
  std::vector<std::string> flags;  // extra command-line words after the file path
};

struct Inspector {
  std::string name;  // shown in "format" of the output
  int priority = 0;  // higher is asked first
  // nullopt when this inspector does not recognise the file; an object otherwise.
  std::function<std::optional<nlohmann::json>(const std::filesystem::path&, const Options&)> read;
};

// Adds an inspector; call it from a static initialiser: `static const bool added = ...;`.
bool registerInspector(Inspector inspector);

}  // namespace ombrel::inspect
