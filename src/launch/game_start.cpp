/*
 * Builds the argument list that starts a Windows program and splits typed text into arguments. The
 * two functions share no state; the split result has the form the start command takes as its
 * arguments.
 */
#include "launch/game_start.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <optional>

#include "base/paths.h"

namespace ombrel::GameStart {

std::vector<std::string> startArguments(const std::filesystem::path& exe,
                                        const std::filesystem::path& directory,
                                        const std::vector<std::string>& arguments,
                                        const std::filesystem::path& prefix) {
  // Only the working folder is converted to its Windows form; the program stays a host path, which
  // is what /unix announces.
  std::vector<std::string> result = {"start.exe", "/d", windowsPath(directory, prefix), "/unix",
                                     Paths::standardised(exe).string()};
  result.insert(result.end(), arguments.begin(), arguments.end());
  return result;
}

std::vector<std::string> splitArguments(std::string_view text) {
  std::vector<std::string> result;
  std::string current;
  // Tells an empty argument from none: in a '' b the quotes set it, so an empty string is pushed
  // between a and b, while a run of spaces pushes nothing.
  bool pending = false;
  std::optional<char> quote;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t index = 0;
  while (index < length) {
    const int32_t start = index;
    UChar32 scalar = 0;
    U8_NEXT(bytes, index, length, scalar);
    std::string_view character =
        text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(index - start));
    if (quote) {
      if (character.size() == 1 && character[0] == *quote) {
        quote.reset();
      } else {
        current += character;
      }
      continue;
    }
    if (character == "\"" || character == "'") {
      quote = character[0];
      pending = true;
    } else if (scalar >= 0 && u_isUWhiteSpace(scalar)) {
      if (pending) result.push_back(std::move(current));
      current.clear();
      pending = false;
    } else {
      current += character;
      pending = true;
    }
  }
  // Also ends a quote left open, which takes the rest of the text, spaces included.
  if (pending) result.push_back(std::move(current));
  return result;
}

}  // namespace ombrel::GameStart
