/*
 * Builds the registry values that replace Windows CJK fonts with installed Linux ones, and picks
 * the script they are for. A language identifier is cut into parts, the parts give a script, and
 * the store or the first language that has a script settles the choice. The script changes only
 * the list for the generic name; the other groups are written the same for every script.
 */
#include "bottles/cjk_fonts.h"

#include <algorithm>

#include "base/unicode.h"
#include "core/store.h"
#include "platform/languages.h"

namespace ombrel::CJKFonts {

namespace {

using Names = std::vector<std::string>;

// One set of Windows font names that share a replacement list; each name becomes a registry value
// of its own holding the whole list.
struct Group {
  Names windowsNames;
  Names replacements;
};

// The families Debian's fonts-noto-cjk and fonts-wqy-zenhei install, which Wine finds through
// fontconfig. Wine takes the first of a list that is there, and replaces nothing that is there
// itself, so a name may stand in its own list.
const std::string notoSans = "Noto Sans CJK ";
// The trailing space matters: the region code is appended directly, so "SC" gives "Noto Serif CJK
// SC".
const std::string notoSerif = "Noto Serif CJK ";
const std::string wenQuanYi = "WenQuanYi Zen Hei";

Names sans(std::string_view region) { return {notoSans + std::string(region), wenQuanYi}; }
// Falls back from serif to sans of the same region before the last resort, so the regional glyph
// shapes are kept even when the serif family is absent.
Names serif(std::string_view region) {
  return {notoSerif + std::string(region), notoSans + std::string(region), wenQuanYi};
}

// These lists are built from the name constants above, so they must stay below them: globals in
// one source file are initialised in order of definition.
const Names simplifiedSans = sans("SC");
const Names traditional = sans("TC");
const Names japaneseSans = sans("JP");

// The Windows names' "ＭＳ" is full-width (U+FF2D U+FF33), as is the "Ｐ" (U+FF30); the space
// after it is an ordinary one.
const std::vector<Group>& groups() {
  static const std::vector<Group> table = {
      {{"Microsoft YaHei", "Microsoft YaHei UI", "微软雅黑", "DengXian", "等线", "SimHei", "黑体",
        "Noto Sans CJK SC"},
       simplifiedSans},
      {{"SimSun", "NSimSun", "宋体", "新宋体"}, serif("SC")},
      {{"KaiTi", "楷体", "FangSong", "仿宋"}, serif("SC")},
      {{"Microsoft JhengHei", "Microsoft JhengHei UI", "微軟正黑體", "PMingLiU", "新細明體",
        "MingLiU", "細明體", "Noto Sans CJK TC"},
       traditional},
      {{"MS Gothic", "MS PGothic", "MS UI Gothic", "\uFF2D\uFF33 ゴシック",
        "\uFF2D\uFF33 \uFF30ゴシック", "Meiryo", "Meiryo UI", "メイリオ", "Yu Gothic",
        "Yu Gothic UI", "游ゴシック"},
       japaneseSans},
      {{"MS Mincho", "MS PMincho", "\uFF2D\uFF33 明朝", "\uFF2D\uFF33 \uFF30明朝", "Yu Mincho",
        "游明朝"},
       serif("JP")},
      {{"Malgun Gothic", "맑은 고딕", "Gulim", "GulimChe", "굴림", "굴림체", "Dotum", "DotumChe",
        "돋움", "돋움체", "Noto Sans CJK KR"},
       sans("KR")},
      {{"Batang", "BatangChe", "바탕", "바탕체", "Gungsuh", "궁서"}, serif("KR")},
  };
  return table;
}

// The list for the generic name "Noto Sans CJK JP", which is left out of the groups above because
// its replacement depends on the script.
const Names& genericList(Script script) {
  switch (script) {
    case Script::simplifiedChinese:
      return simplifiedSans;
    case Script::traditionalChinese:
      return traditional;
    case Script::japanese:
    case Script::korean:
      // Korean players get the Japanese list for the generic name too: it is a Japanese font.
      return japaneseSans;
  }
  // Reached only by a value outside the enumeration.
  return japaneseSans;
}

}  // namespace

std::vector<std::string> languageParts(std::string_view identifier) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // Runs one step past the last character so that the end closes the final part like a separator:
  // "zh-Hant_TW" gives "zh", "Hant" and "TW".
  for (std::size_t i = 0; i <= identifier.size(); ++i) {
    if (i == identifier.size() || identifier[i] == '-' || identifier[i] == '_') {
      if (i > start) parts.emplace_back(identifier.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

std::optional<Script> script(std::string_view language) {
  const std::vector<std::string> parts = languageParts(Unicode::lowercased(language));
  // An empty identifier, or one made only of separators, has no parts, and the reads of the first
  // part below need one.
  if (parts.empty()) return std::nullopt;
  auto has = [&](std::string_view part) {
    return std::find(parts.begin(), parts.end(), part) != parts.end();
  };
  if (parts[0] == "zh") {
    // A written script outranks the region, so "zh-Hans-HK" is simplified although "zh-HK" is
    // traditional. Plain "zh" falls through to simplified.
    if (has("hant")) return Script::traditionalChinese;
    if (has("hans")) return Script::simplifiedChinese;
    if (has("tw") || has("hk") || has("mo")) return Script::traditionalChinese;
    return Script::simplifiedChinese;
  }
  if (parts[0] == "ja") return Script::japanese;
  if (parts[0] == "ko") return Script::korean;
  return std::nullopt;
}

Script script(std::optional<Store> store, const std::vector<std::string>& languages) {
  // The store is asked before the languages, so the mainland bottle stays simplified even for a
  // player whose first language is Japanese.
  if (store && store::battlenetRegion(*store) == BattlenetRegion::china) {
    return Script::simplifiedChinese;
  }
  for (const std::string& language : languages) {
    // Languages without a script are passed over: "en-US" followed by "ko-KR" gives Korean.
    if (std::optional<Script> found = script(language)) return *found;
  }
  return Script::japanese;
}

std::vector<std::string> preferredLanguages() { return PreferredLanguages::system().languages(); }

RegistryFile registryFile(std::optional<Script> script) {
  RegistryFile file;
  if (!script) return file;
  for (const Group& group : groups()) {
    for (const std::string& name : group.windowsNames) {
      file.set(std::string(key), name, RegistryFile::Value::multiString(group.replacements));
    }
  }
  // For traditional Chinese this value lists "Noto Sans CJK TC", then "WenQuanYi Zen Hei".
  file.set(std::string(key), "Noto Sans CJK JP",
           RegistryFile::Value::multiString(genericList(*script)));
  return file;
}

}  // namespace ombrel::CJKFonts
