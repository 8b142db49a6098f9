// The Battle.net titles the app knows: a product code or install id turned into the title's
// canonical code and name, the relative paths of its Windows programs and a few facts. A fixed
// table, built once and only read after that.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/compat_report.h"

namespace ombrel {

struct BattlenetTitle {
  // With its capitals ("Pro").
  std::string code;
  std::string title;
  // Install ids, in lower case.
  std::vector<std::string> uids;
  // Below the install folder, "/" between parts, most wanted first.
  std::vector<std::string> exes;
  std::optional<CompatVerdict> verdict;
  bool dx12Only = false;
  std::vector<AntiCheat> antiCheats;
  bool hasMacVersion = false;
  bool codeVerified = false;

  bool operator==(const BattlenetTitle&) const = default;
};

namespace BattlenetTitles {

// In table order, which decides what a lookup finds first.
const std::vector<BattlenetTitle>& all();

// The first row whose code (without regard to case) or one of whose install ids equals the
// code or the install id given, each lower-cased; empty texts are left out.
std::optional<BattlenetTitle> title(std::optional<std::string_view> code,
                                    std::optional<std::string_view> uid = std::nullopt);

// The program of the code's row whose file name is `name` without regard to case, as the
// table writes its path ("_retail_/Wow.exe" for "wow.exe").
std::optional<std::string> program(std::string_view code, std::optional<std::string_view> name);

// Whether the code's row lists a program of the file name that ends `program` (a file name,
// or a path with either slash), without regard to case.
bool listsProgram(std::string_view code, std::string_view program);

}  // namespace BattlenetTitles

}  // namespace ombrel

template <>
struct std::hash<ombrel::BattlenetTitle> {
  std::size_t operator()(const ombrel::BattlenetTitle& title) const noexcept;
};
