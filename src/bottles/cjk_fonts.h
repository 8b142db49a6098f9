// Font replacements for Chinese, Japanese and Korean Windows fonts: the engine's replacement
// table maps each common Windows font name to the Debian font families of the same script
// (Noto Sans and Serif CJK, WenQuanYi Zen Hei), and the generic "Noto Sans CJK JP" to those of
// the script chosen from the bottle's store and the player's preferred languages.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/enum_text.h"
#include "bottles/registry_file.h"

namespace ombrel {

enum class Store;

namespace CJKFonts {

enum class Script { simplifiedChinese, traditionalChinese, japanese, korean };

inline constexpr std::string_view key = "HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements";

// The identifier cut at every "-" and "_", empty parts dropped, letter case kept.
std::vector<std::string> languageParts(std::string_view identifier);

// zh (Hant, then Hans, then a TW, HK or MO region deciding), ja or ko; nothing otherwise.
std::optional<Script> script(std::string_view language);
// Simplified Chinese in the mainland-China Battle.net bottle; else the first language with a
// script; else Japanese.
Script script(std::optional<Store> store, const std::vector<std::string>& languages);

// The user's preferred languages, most preferred first.
std::vector<std::string> preferredLanguages();

// Every replacement group, then "Noto Sans CJK JP" for the script; empty without a script.
RegistryFile registryFile(std::optional<Script> script);

}  // namespace CJKFonts

template <>
struct EnumText<CJKFonts::Script> {
  static constexpr std::array cases{
      std::pair{CJKFonts::Script::simplifiedChinese, "simplifiedChinese"},
      std::pair{CJKFonts::Script::traditionalChinese, "traditionalChinese"},
      std::pair{CJKFonts::Script::japanese, "japanese"},
      std::pair{CJKFonts::Script::korean, "korean"},
  };
};

}  // namespace ombrel
