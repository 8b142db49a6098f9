// The maker of resources/gamecontrollerdb.txt. With --sdl-list it writes the GUIDs of the
// mappings this SDL carries by itself; otherwise it reads that list and a database file in
// SDL_GameControllerDB's format, keeps what the list's rules allow and writes the resource.
//
//   ombrel-controller-db --sdl-list OUT
//   ombrel-controller-db --list LIST --database DB --date DATE --sha256 DIGEST --out OUT
#include <SDL.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/brand.h"
#include "controllers/controller_mapping_list.h"

namespace {

namespace List = ombrel::ControllerMappingList;

std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("Can't read " + path.string() + ".");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeAll(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("Can't write " + path.string() + ".");
}

std::string sdlVersion() {
  SDL_version version;
  SDL_GetVersion(&version);
  return std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
         std::to_string(version.patch);
}

std::vector<std::string> sdlMappings() {
  std::vector<std::string> mappings;
  for (int i = 0; i < SDL_GameControllerNumMappings(); ++i) {
    if (char* mapping = SDL_GameControllerMappingForIndex(i)) {
      mappings.emplace_back(mapping);
      SDL_free(mapping);
    }
  }
  return mappings;
}

std::string argument(const std::vector<std::string>& args, const std::string& name) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == name) return args[i + 1];
  }
  throw std::runtime_error("Give " + name + ".");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (!args.empty() && args[0] == "--sdl-list") {
      if (SDL_Init(SDL_INIT_GAMECONTROLLER) != 0) throw std::runtime_error(SDL_GetError());
      std::string text = List::listFile(List::builtInGUIDs(sdlMappings()), sdlVersion(),
                                        ombrel::Brand::name);
      SDL_Quit();
      writeAll(argument(args, "--sdl-list"), text);
      return 0;
    }
    List::BuiltInList list = List::readList(readAll(argument(args, "--list")));
    std::string database = readAll(argument(args, "--database"));
    std::set<std::string> builtIn(list.guids.begin(), list.guids.end());
    std::string text = List::file(List::select(database, builtIn), argument(args, "--date"),
                                  argument(args, "--sha256"),
                                  list.sdlVersion.value_or("unknown"), ombrel::Brand::name);
    writeAll(argument(args, "--out"), text);
    return 0;
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
}
