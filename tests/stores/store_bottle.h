// A bottle folder for add-on store discovery tests: drive_c, a dosdevices folder whose c:
// leads to it, and helpers to put files and programs in it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "support/test_support.h"

namespace ombrel::testing {

class StoreBottle {
 public:
  StoreBottle() {
    std::filesystem::create_directories(path() / "drive_c");
    std::filesystem::create_directories(path() / "dosdevices");
    std::filesystem::create_directory_symlink("../drive_c", path() / "dosdevices/c:");
  }
  const std::filesystem::path& path() const { return bottle_; }
  std::filesystem::path operator/(const std::filesystem::path& child) const {
    return bottle_ / child;
  }
  // A file at a path relative to the bottle folder.
  void file(const std::filesystem::path& relative, std::string_view contents = "MZ program") const {
    writeFile(bottle_ / relative, contents);
  }
  // A folder holding one program below drive_c, given its Windows path below C:\.
  void program(const std::filesystem::path& relative) const {
    file(std::filesystem::path("drive_c") / relative, std::string("MZ") + std::string(4096, 'x'));
  }
  // The registry text of the machine hive.
  void systemReg(std::string_view body) const {
    file("system.reg",
         "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n" + std::string(body));
  }
  const TempDir& temp() const { return dir_; }

 private:
  TempDir dir_;
  std::filesystem::path bottle_ = dir_ / "bottle";
};

// A registry key line and its string values, escaped as Wine writes them.
inline std::string regKey(std::string_view path,
                          std::initializer_list<std::pair<std::string, std::string>> values) {
  std::string out = "[";
  for (char c : path) {
    if (c == '\\')
      out += "\\\\";
    else
      out += c;
  }
  out += "] 1477412318\n#time=1d22edb718069bc\n";
  for (const auto& [name, value] : values) {
    std::string escaped;
    for (char c : value) {
      if (c == '\\' || c == '"') escaped += '\\';
      escaped += c;
    }
    out += "\"" + name + "\"=\"" + escaped + "\"\n";
  }
  return out + "\n";
}

}  // namespace ombrel::testing
