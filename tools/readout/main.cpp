/*
 * Runs one command or reads one file. When the opening word is a registered flag, that command
 * takes the remaining words and its result is the exit status. Otherwise the word is a path, and
 * the formats are asked from the highest priority down until one answers with JSON. Both lists are
 * filled by static initialisers before main() starts.
 */
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>

#include "readout/readout.h"

namespace ombrel::readout {

namespace {
// Built at the first call, so registration works in whatever order the source files are
// initialised.
std::vector<Format>& formats() {
  static std::vector<Format> all;
  return all;
}
}  // namespace

std::vector<Command>& commands() {
  static std::vector<Command> all;
  return all;
}

bool registerFormat(Format format) {
  formats().push_back(std::move(format));
  return true;
}

bool registerCommand(Command command) {
  commands().push_back(std::move(command));
  return true;
}

}  // namespace ombrel::readout

int main(int argc, char** argv) {
  using namespace ombrel::readout;
  if (argc < 2) {
    std::fprintf(stderr, "usage: ombrel-inspect FILE [options]\n");
    for (const Command& command : commands()) {
      std::fprintf(stderr, "       ombrel-inspect %s\n", command.usage.c_str());
    }
    return 2;
  }
  for (const Command& command : commands()) {
    if (command.flag == argv[1])
      return command.run(std::vector<std::string>(argv + 2, argv + argc));
  }
  std::filesystem::path path = argv[1];
  Options options;
  for (int i = 2; i < argc; ++i) options.flags.emplace_back(argv[i]);

  std::ifstream probe(path, std::ios::binary);
  if (!probe) {
    std::fprintf(stderr, "ombrel-inspect: %s can’t be read.\n", path.c_str());
    return 1;
  }
  probe.close();

  auto all = formats();
  std::stable_sort(all.begin(), all.end(),
                   [](const Format& a, const Format& b) { return a.priority > b.priority; });
  for (const Format& format : all) {
    if (auto result = format.read(path, options)) {
      nlohmann::json out = {{"format", format.name}, {"file", path.string()}};
      // update() overwrites equal keys, so a format's own "file" or "format" would replace these.
      out.update(*result);
      std::cout << out.dump(2) << '\n';
      return 0;
    }
  }
  std::fprintf(stderr, "ombrel-inspect: %s is not in a format the readers know.\n", path.c_str());
  return 1;
}
