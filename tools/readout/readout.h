// ombrel-inspect: prints as JSON what the format readers read from a file. Each reader adds
// one Format in its own readout_<format>.cpp, registered at start-up.
#pragma once

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace ombrel::readout {

struct Options {
  std::vector<std::string> flags;  // extra command-line words after the file path
};

struct Format {
  std::string name;  // shown in "format" of the output
  int priority = 0;  // higher is asked first
  // nullopt when this format does not recognise the file; an object otherwise.
  std::function<std::optional<nlohmann::json>(const std::filesystem::path&, const Options&)> read;
};

// Adds a format; call it from a static initialiser: `static const bool added = ...;`.
bool registerFormat(Format format);

// A readout of something other than one file, chosen by its flag ("--scan FOLDER"). `run`
// gets the words after the flag and gives the exit status.
struct Command {
  std::string flag;
  std::string usage;
  std::function<int(const std::vector<std::string>& arguments)> run;
};

bool registerCommand(Command command);

}  // namespace ombrel::readout
