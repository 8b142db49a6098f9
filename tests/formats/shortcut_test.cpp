/*
 * Builds Windows shortcut files byte by byte, damages or varies one part at a time, and checks
 * what the readers make of them. One builder lays out the LinkInfo block with its offsets, the
 * other places that block and the strings behind a fixed header whose flags say which parts
 * follow. Because each part is found by the size of the one before, many tests check whether a
 * wrong size refuses the whole link or costs just one field. The later tests cover the size limit
 * on files, real samples, and the text format of .url files with its keys, sections and encodings.
 */
#include "formats/shortcut.h"

#include <gtest/gtest.h>

#include "formats/pe_builder.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

using testing::Bytes;
using testing::putU16;
using testing::putU32;

// Bytes pass through unchanged, so a test picks the code page itself by writing escapes such as
// \xC9.
Bytes ansi(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes utf16(const std::u16string& text) {
  Bytes out;
  // Writing at the current end extends the buffer by one unit of two bytes.
  for (char16_t unit : text) putU16(out, out.size(), unit);
  return out;
}

// A LinkInfo structure with a local path as bytes and, with `unicode`, as UTF-16 too.
struct LinkInfoBuilder {
  // Bit 0x01 says that a local path is present, bit 0x02 a network one.
  std::uint32_t flags = 0x01;
  Bytes base = ansi("C:\\Games\\");
  std::optional<Bytes> suffix = ansi("Shadow\\game.exe");
  std::optional<std::u16string> unicodeBase;
  std::optional<std::u16string> unicodeSuffix;
  std::optional<std::uint32_t> unicodeBaseOffset;  // overrides where the UTF-16 base is said to be

  // Offsets in the block count from its own start. The strings are appended one after another and
  // the header fields are filled in as their places become known.
  Bytes build() const {
    bool hasUnicode = unicodeBase.has_value();
    // The longer header has room for two more offsets, at 28 and 32, for the UTF-16 base and
    // suffix.
    std::uint32_t headerSize = hasUnicode ? 36 : 28;
    Bytes out(headerSize, 0);
    putU32(out, 4, headerSize);
    putU32(out, 8, flags);
    // A minimal VolumeID.
    std::uint32_t volume = headerSize;
    // Seventeen bytes are four 32-bit fields and, at offset 16, a single NUL as the empty volume
    // label.
    putU32(out, volume, 17);
    putU32(out, volume + 4, 3);
    putU32(out, volume + 12, 16);
    out.resize(volume + 17);
    // Returns where the string begins, which is the value its offset field needs. The terminator
    // is one zero byte for ANSI text and two for UTF-16.
    auto append = [&](const Bytes& bytes, std::size_t terminator) {
      auto at = static_cast<std::uint32_t>(out.size());
      out.insert(out.end(), bytes.begin(), bytes.end());
      out.resize(out.size() + terminator, 0);
      return at;
    };
    putU32(out, 12, volume);
    putU32(out, 16, append(base, 1));
    // Offset 0 stands for a suffix that is not there.
    putU32(out, 24, suffix ? append(*suffix, 1) : 0);
    if (hasUnicode) {
      // The argument of value_or is evaluated in any case, so the UTF-16 base is written even when
      // its offset is overridden; only the header then points elsewhere.
      putU32(out, 28, unicodeBaseOffset.value_or(append(utf16(*unicodeBase), 2)));
      putU32(out, 32, unicodeSuffix ? append(utf16(*unicodeSuffix), 2) : 0);
    }
    // The total size comes last because it covers every string appended above.
    putU32(out, 0, static_cast<std::uint32_t>(out.size()));
    return out;
  }
};

// The defaults give a valid link made of a header alone. The overriding members change what the
// file claims about itself without changing the bytes that follow.
struct LinkBuilder {
  std::uint32_t headerSize = 76;
  std::uint8_t classIDLastByte = 0x46;
  bool unicode = true;
  std::int32_t iconIndex = 0;
  std::optional<Bytes> idList;
  std::optional<std::uint16_t> idListSize;  // overrides the list's own size
  std::optional<Bytes> linkInfo;
  // StringData in order: name, relative path, working folder, arguments, icon location.
  std::array<std::optional<std::u16string>, 5> strings;
  std::array<std::optional<std::uint16_t>, 5> counts;  // override CountCharacters

  // The order of the parts is fixed by the format: header, ID list, LinkInfo, then the strings.
  Bytes build() const {
    // The header always takes 76 bytes here; the member of that name changes only the size it
    // states.
    Bytes out(76, 0);
    putU32(out, 0, headerSize);
    const std::uint8_t classID[16] = {0x01, 0x14, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0};
    std::copy(std::begin(classID), std::end(classID), out.begin() + 4);
    // The class ID fills bytes 4 to 19, so this replaces its last byte.
    out[19] = classIDLastByte;
    std::uint32_t flags = unicode ? 0x80 : 0;
    if (idList) flags |= 0x01;
    if (linkInfo) flags |= 0x02;
    for (std::size_t i = 0; i < strings.size(); ++i) {
      // The five strings use consecutive bits, from 0x04 for the name to 0x40 for the icon
      // location.
      if (strings[i]) flags |= 0x04u << i;
    }
    putU32(out, 20, flags);
    putU32(out, 56, static_cast<std::uint32_t>(iconIndex));
    if (idList) {
      putU16(out, out.size(), idListSize.value_or(static_cast<std::uint16_t>(idList->size())));
      out.insert(out.end(), idList->begin(), idList->end());
    }
    if (linkInfo) out.insert(out.end(), linkInfo->begin(), linkInfo->end());
    for (std::size_t i = 0; i < strings.size(); ++i) {
      if (!strings[i]) continue;
      Bytes bytes;
      if (unicode) {
        bytes = utf16(*strings[i]);
      } else {
        // Keeps the low byte of each unit, so U+00E9 becomes 0xE9, the same letter in
        // Windows-1252. This works only for characters whose code is the same in both.
        for (char16_t unit : *strings[i]) bytes.push_back(static_cast<std::uint8_t>(unit));
      }
      auto count = static_cast<std::uint16_t>(strings[i]->size());
      // The count is in characters, not bytes: a UTF-16 string of 6 units states 6 and takes 12
      // bytes.
      putU16(out, out.size(), counts[i].value_or(count));
      out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
  }
};

std::optional<ShellLink> parse(const LinkBuilder& builder) {
  return ShellLink::fromData(builder.build());
}

TEST(ShellLink, HeaderMustBeALink) {
  LinkBuilder good;
  EXPECT_TRUE(parse(good));
  LinkBuilder wrongSize;
  wrongSize.headerSize = 77;
  EXPECT_EQ(parse(wrongSize), std::nullopt);
  LinkBuilder wrongClass;
  wrongClass.classIDLastByte = 0x47;
  EXPECT_EQ(parse(wrongClass), std::nullopt);
  Bytes cut = good.build();
  // IconIndex occupies bytes 56 to 59, so one of its four bytes is missing.
  cut.resize(59);  // IconIndex cut short
  EXPECT_EQ(ShellLink::fromData(cut), std::nullopt);
  EXPECT_EQ(ShellLink::fromData(Bytes{}), std::nullopt);
}

TEST(ShellLink, LinkInfoPaths) {
  struct Case {
    const char* what;
    LinkInfoBuilder info;
    std::optional<std::string> target;
  };
  std::vector<Case> cases;
  cases.push_back({"ANSI base and suffix", {}, "C:\\Games\\Shadow\\game.exe"});
  LinkInfoBuilder info;
  info.suffix.reset();
  info.base = ansi("C:\\Games\\game.exe");
  cases.push_back({"no suffix", info, "C:\\Games\\game.exe"});
  // Starting again from the defaults keeps one case's changes out of the next.
  info = {};
  // 0xC9 and 0xE9 are É and é in Windows-1252 and come out as the UTF-8 pairs C3 89 and C3 A9.
  info.base = ansi("C:\\Jeux\\\xC9t\xE9\\");
  cases.push_back({"Windows-1252 letters", info, "C:\\Jeux\\\xC3\x89t\xC3\xA9\\Shadow\\game.exe"});
  info = {};
  // Windows-1252 assigns no character to 0x81. In a link it becomes U+FFFD, EF BF BD in UTF-8, and
  // the rest of the path is kept.
  info.base = ansi("C:\\\x81\\");
  cases.push_back({"not Windows-1252", info, "C:\\\xEF\xBF\xBD\\Shadow\\game.exe"});
  info = {};
  info.unicodeBase = u"D:\\Spiele\\Ü\\";
  info.unicodeSuffix = u"spiel.exe";
  cases.push_back({"Unicode paths win", info, "D:\\Spiele\\\xC3\x9C\\spiel.exe"});
  // The ANSI suffix is still in the block but is not joined to a UTF-16 base.
  info.unicodeSuffix.reset();
  cases.push_back({"Unicode base alone", info, "D:\\Spiele\\\xC3\x9C\\"});
  // The UTF-16 base is still set from the cases above. An offset that is zero, or past the end as
  // in the next case, makes the reader fall back to the ANSI pair.
  info.unicodeBaseOffset = 0;
  cases.push_back({"Unicode offset 0", info, "C:\\Games\\Shadow\\game.exe"});
  info.unicodeBaseOffset = 5000;
  cases.push_back({"Unicode offset past the end", info, "C:\\Games\\Shadow\\game.exe"});
  info = {};
  // The base path is still written, but without bit 0x01 it must not be reported as a target.
  info.flags = 0x02;
  cases.push_back({"network only", info, std::nullopt});

  for (const Case& c : cases) {
    LinkBuilder builder;
    builder.linkInfo = c.info.build();
    // The arguments stand behind LinkInfo, so reading them correctly shows that the block was
    // stepped over by its full size, even where it gave no target.
    builder.strings[3] = u"-windowed";
    auto link = parse(builder);
    ASSERT_TRUE(link) << c.what;
    EXPECT_EQ(link->target, c.target) << c.what;
    EXPECT_EQ(link->arguments, "-windowed") << c.what;
  }
}

TEST(ShellLink, LinkInfoBounds) {
  auto withInfo = [](Bytes info) {
    LinkBuilder builder;
    builder.linkInfo = std::move(info);
    builder.strings[0] = u"Shadow Game";
    return parse(builder);
  };
  // A bare header of 28 zero bytes with its size filled in is the smallest block accepted; with no
  // flags set it names no target.
  Bytes info(28, 0);
  putU32(info, 0, 28);
  auto accepted = withInfo(info);
  ASSERT_TRUE(accepted);
  EXPECT_EQ(accepted->target, std::nullopt);
  EXPECT_EQ(accepted->name, "Shadow Game");

  // A size smaller than the header, or one past the end of the file, refuses the whole link, since
  // the strings behind the block could not be found.
  putU32(info, 0, 27);
  EXPECT_EQ(withInfo(info), std::nullopt);
  putU32(info, 0, 4000);
  EXPECT_EQ(withInfo(info), std::nullopt);

  // A local base path below the header is refused; the rest still reads.
  info = LinkInfoBuilder().build();
  // Offset 20 lies inside the 28-byte header, where no string can start.
  putU32(info, 16, 20);
  auto low = withInfo(info);
  ASSERT_TRUE(low);
  EXPECT_EQ(low->target, std::nullopt);
  // A base path without its terminator inside LinkInfo gives no target.
  LinkInfoBuilder noSuffix;
  noSuffix.suffix.reset();
  info = noSuffix.build();
  // Without a suffix the base path is the last thing written, so the final byte is its terminator.
  info.back() = 'x';
  auto unterminated = withInfo(info);
  ASSERT_TRUE(unterminated);
  EXPECT_EQ(unterminated->target, std::nullopt);
}

TEST(ShellLink, IDListIsSkipped) {
  LinkBuilder builder;
  // The list's content is filler: the reader only has to pass over it by its size to reach
  // LinkInfo and the strings.
  builder.idList = Bytes(20, 0xAB);
  builder.linkInfo = LinkInfoBuilder().build();
  builder.strings[2] = u"C:\\Games";
  auto link = parse(builder);
  ASSERT_TRUE(link);
  EXPECT_EQ(link->target, "C:\\Games\\Shadow\\game.exe");
  EXPECT_EQ(link->workingDirectory, "C:\\Games");

  // An ID list that claims to run past the end.
  builder.idListSize = 0xFFFF;
  // LinkInfo and a string should follow the list, and a false size leaves no way to find them.
  EXPECT_EQ(parse(builder), std::nullopt);
  LinkBuilder onlyList;
  onlyList.idList = Bytes(4, 0);
  // The same false size is tolerated when the flags announce nothing behind the list. The icon
  // index comes from the header and is still read.
  onlyList.idListSize = 0xFFFF;
  onlyList.iconIndex = 2;
  auto bare = parse(onlyList);
  ASSERT_TRUE(bare);
  EXPECT_EQ(*bare, (ShellLink{std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                              std::nullopt, 2}));
}

TEST(ShellLink, StringData) {
  LinkBuilder builder;
  builder.iconIndex = -3;
  // The explicit length of 12 keeps the NUL and the three letters after it in the string; the
  // reader must stop at the NUL and give "C:\\Games".
  builder.strings = {u"Shadow Game", u"..\\Shadow\\game.exe", std::u16string(u"C:\\Games\0old", 12),
                     u"-fullscreen -lang=de", u"C:\\Games\\Shadow\\game.ico"};
  auto link = parse(builder);
  ASSERT_TRUE(link);
  // The members stand in the order target, name, relative path, working folder, arguments, icon
  // location, icon index.
  EXPECT_EQ(*link, (ShellLink{std::nullopt, "Shadow Game", "..\\Shadow\\game.exe", "C:\\Games",
                              "-fullscreen -lang=de", "C:\\Games\\Shadow\\game.ico", -3}));

  // The same strings as bytes of the ANSI code page.
  builder.unicode = false;
  // The one letter outside ASCII shows that the bytes are decoded from the code page and not
  // passed through.
  builder.strings[0] = u"Caf\u00E9";
  link = parse(builder);
  ASSERT_TRUE(link);
  EXPECT_EQ(link->name, "Caf\xC3\xA9");
  EXPECT_EQ(link->relativePath, "..\\Shadow\\game.exe");
  EXPECT_EQ(link->workingDirectory, "C:\\Games");

  // CountCharacters counts units: 3 in a Unicode link reads 6 bytes, and the next
  // string starts right after them.
  LinkBuilder counted;
  counted.strings[3] = u"abcdef";
  counted.counts[3] = 3;
  Bytes bytes = counted.build();
  // Adds the icon string by hand: a count of 2, then its two units.
  putU16(bytes, bytes.size(), 2);
  for (char c : std::string("C:")) putU16(bytes, bytes.size(), static_cast<std::uint8_t>(c));
  // The flags must be rewritten because the builder knew of the arguments only: UTF-16 strings,
  // arguments and icon location.
  putU32(bytes, 20, 0x80 | 0x20 | 0x40);
  // The icon string takes the place of "def" and the rest.
  bytes.erase(bytes.begin() + 76 + 2 + 6, bytes.begin() + 76 + 2 + 12);
  // The count takes bytes 76 and 77 and "abc" the six up to 83, so erasing 84 to 89 removes "def"
  // and brings the icon string's count to where the reader looks next.
  link = ShellLink::fromData(bytes);
  ASSERT_TRUE(link);
  EXPECT_EQ(link->arguments, "abc");
  EXPECT_EQ(link->iconLocation, "C:");

  // Only NUL characters leave the field absent.
  LinkBuilder nuls;
  nuls.strings[2] = std::u16string(3, u'\0');
  link = parse(nuls);
  ASSERT_TRUE(link);
  EXPECT_EQ(link->workingDirectory, std::nullopt);

  // A string that runs past the end makes the whole link absent.
  LinkBuilder overlong;
  overlong.strings[0] = u"Shadow";
  // Claims 200 bytes of text where 12 are present.
  overlong.counts[0] = 100;
  EXPECT_EQ(parse(overlong), std::nullopt);
  LinkBuilder missingCount;
  missingCount.strings[4] = u"x";
  bytes = missingCount.build();
  // Leaves one byte of the two-byte count behind the header.
  bytes.resize(77);
  EXPECT_EQ(ShellLink::fromData(bytes), std::nullopt);
}

TEST(ShellLink, FilesUpToOneMiBAreRead) {
  testing::TempDir dir;
  LinkBuilder builder;
  builder.strings[3] = u"-safe";
  Bytes bytes = builder.build();
  // Padding to exactly the limit checks both that the limit itself is allowed and that bytes after
  // the last string do no harm.
  bytes.resize(ShellLink::maximumFileSize, 0);
  testing::writeFile(dir / "exact.lnk", std::string(bytes.begin(), bytes.end()));
  // A single byte more must refuse the file.
  bytes.push_back(0);
  testing::writeFile(dir / "over.lnk", std::string(bytes.begin(), bytes.end()));
  auto exact = ShellLink::read(dir / "exact.lnk");
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact->arguments, "-safe");
  EXPECT_EQ(ShellLink::read(dir / "over.lnk"), std::nullopt);
  EXPECT_EQ(ShellLink::read(dir / "missing.lnk"), std::nullopt);
  EXPECT_EQ(ShellLink::read(dir.path()), std::nullopt);

  std::string url = "[InternetShortcut]\r\nURL=file:///C:/Games/game.exe\r\n";
  testing::writeFile(dir / "game.url", url);
  // The content is valid apart from its length, so only the size limit can refuse it.
  testing::writeFile(dir / "big.url", url + std::string(ShellLink::maximumFileSize, ' '));
  EXPECT_EQ(ShellLink::InternetShortcut::read(dir / "game.url")->url, "file:///C:/Games/game.exe");
  EXPECT_EQ(ShellLink::InternetShortcut::read(dir / "big.url"), std::nullopt);
}

TEST(ShellLink, SharedSamples) {
  // The samples are optional, so a checkout without them skips this test instead of failing it.
  auto shared = testing::sharedFixturesDir();
  if (!shared) GTEST_SKIP() << "The shared sample files are not beside this checkout.";
  auto dir = *shared / "lnk";
  auto none = std::nullopt;
  struct Case {
    const char* file;
    ShellLink expected;
  };
  // A sample with no local target must still read as a link: the network and mounted-folder ones
  // keep their working folder, and one has every text absent.
  const Case cases[] = {
      {"lnkparse3_microsoft_example.lnk",
       {"C:\\test\\a.txt", none, ".\\a.txt", "C:\\test", none, none, 0}},
      {"lnkparse3_console_properties_block.lnk",
       {"C:\\Windows\\SysWOW64\\WindowsPowerShell\\v1.0\\powershell.exe",
        "Performs object-based (command-line) functions", none, "%HOMEDRIVE%%HOMEPATH%", none,
        "%SystemRoot%\\syswow64\\WindowsPowerShell\\v1.0\\powershell.exe", 0}},
      {"lnkparse3_network_info.lnk",
       {none, none, none,
        "Z:\\A - LM METAL LIFT\\01.OBCHOD - BRO\xC5\xBDURY - Prodejn\xC3\xAD a technick\xC3\xA9 "
        "informace o produktech\\ETN\\ETN-Katalog-ENG\\Katalog ETN 10_2017\\Lift-programme",
        none, none, 0}},
      {"playnite_shortcut.lnk",
       {"D:\\Downloads\\PlayniteInstaller.exe", none, none, "D:\\Downloads", "test test2", none,
        0}},
      {"pylnk_local_file.lnk",
       {"C:\\Windows\\explorer.exe", none, "..\\..\\..\\..\\Windows\\explorer.exe", "C:\\Windows",
        none, none, 0}},
      {"pylnk_mounted_folder1_file1.lnk",
       {none, none, none, "Z:\\Downloads\\folder1", none, none, 0}},
      {"pylnk_uwp_calc.lnk", {none, none, none, none, none, none, 0}},
  };
  for (const Case& c : cases) {
    auto link = ShellLink::read(dir / c.file);
    ASSERT_TRUE(link) << c.file;
    EXPECT_EQ(*link, c.expected) << c.file;
  }
}

TEST(InternetShortcut, Keys) {
  using Shortcut = ShellLink::InternetShortcut;
  struct Case {
    const char* what;
    std::string text;
    std::optional<Shortcut> expected;
  };
  // Section and key names ignore case, and spaces or tabs around keys and values are dropped, but
  // not those inside the section brackets. A line splits at its first equals sign. The first URL
  // counts even when it is empty, so a later one cannot rescue the file. Lines may end in CR, LF,
  // U+0085 or U+2028, written here as the UTF-8 bytes C2 85 and E2 80 A8.
  const Case cases[] = {
      {"every key",
       "[InternetShortcut]\r\nURL=file:///C:/Games/game.exe\r\nIconFile=C:\\Games\\game.ico\r\n"
       "IconIndex=5\r\nWorkingDirectory=C:\\Games\r\n",
       Shortcut{"file:///C:/Games/game.exe", "C:\\Games\\game.ico", 5, "C:\\Games"}},
      {"key and section case", "[internetSHORTCUT]\nuRl = steam://rungameid/10 \n",
       Shortcut{"steam://rungameid/10", std::nullopt, std::nullopt, std::nullopt}},
      {"url before the section is ignored", "URL=file:///early\n[InternetShortcut]\nURL=x:late\n",
       Shortcut{"x:late", std::nullopt, std::nullopt, std::nullopt}},
      {"first url wins", "[InternetShortcut]\nURL=first:\nURL=second:\n",
       Shortcut{"first:", std::nullopt, std::nullopt, std::nullopt}},
      {"values keep later equals signs", "[InternetShortcut]\n\tURL\t=\thttp://x/?a=b&c=d\t\n",
       Shortcut{"http://x/?a=b&c=d", std::nullopt, std::nullopt, std::nullopt}},
      {"other sections",
       "[DEFAULT]\nBASEURL=http://a/\n[InternetShortcut]\nURL=http://b/\n[Other]\nIconIndex=3\n",
       Shortcut{"http://b/", std::nullopt, std::nullopt, std::nullopt}},
      {"section name with spaces", "[ InternetShortcut ]\nURL=http://b/\n", std::nullopt},
      {"no url", "[InternetShortcut]\nIconIndex=1\n", std::nullopt},
      {"empty url", "[InternetShortcut]\nURL=\nURL=http://late/\n", std::nullopt},
      {"nothing", "", std::nullopt},
      {"empty values are absent", "[InternetShortcut]\nURL=a:\nIconFile=\nWorkingDirectory= \n",
       Shortcut{"a:", std::nullopt, std::nullopt, std::nullopt}},
      {"old Mac line breaks", "[InternetShortcut]\rURL=a:\rIconIndex=-2\r",
       Shortcut{"a:", std::nullopt, -2, std::nullopt}},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBF[InternetShortcut]\r\nURL=a:\r\n",
       Shortcut{"a:", std::nullopt, std::nullopt, std::nullopt}},
      {"Unicode line separator", "[InternetShortcut]\xE2\x80\xA8URL=a:\xC2\x85IconIndex=+7",
       Shortcut{"a:", std::nullopt, 7, std::nullopt}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Shortcut::fromData(testing::Bytes(c.text.begin(), c.text.end())), c.expected)
        << c.what;
  }
}

TEST(InternetShortcut, IconIndexAndCodePages) {
  using Shortcut = ShellLink::InternetShortcut;
  auto indexOf = [](const std::string& text) {
    // The URL is there because a file without one is refused as a whole, which would hide the
    // result for the index.
    std::string file = "[InternetShortcut]\nURL=a:\nIconIndex=" + text + "\n";
    return Shortcut::fromData(Bytes(file.begin(), file.end()))->iconIndex;
  };
  EXPECT_EQ(indexOf("5"), 5);
  // A bad number leaves just the index absent; the shortcut itself is still read.
  EXPECT_EQ(indexOf("abc"), std::nullopt);
  // The smallest 64-bit number is accepted, while one above the largest is refused and neither
  // wraps nor clamps.
  EXPECT_EQ(indexOf("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(indexOf("9223372036854775808"), std::nullopt);
  // One sign is allowed, it needs digits behind it, and the whole value has to be the number.
  EXPECT_EQ(indexOf("+-1"), std::nullopt);
  EXPECT_EQ(indexOf("1.5"), std::nullopt);
  EXPECT_EQ(indexOf("+"), std::nullopt);
  EXPECT_EQ(indexOf(""), std::nullopt);

  // Saved in Windows-1252: the letters of the path decode as such.
  std::string windows = "[InternetShortcut]\r\nURL=file:///C:/Jeux/\xC9t\xE9/jeu.exe\r\n";
  // 0xC9 followed by "t" is not valid UTF-8, so the file is read as Windows-1252.
  EXPECT_EQ(Shortcut::fromData(Bytes(windows.begin(), windows.end()))->url,
            "file:///C:/Jeux/\xC3\x89t\xC3\xA9/jeu.exe");
  std::string utf8 = "[InternetShortcut]\r\nURL=file:///C:/Jeux/\xC3\x89t\xC3\xA9/jeu.exe\r\n";
  // C3 89 would also decode in Windows-1252, as two other characters, so UTF-8 has to be tried
  // first.
  EXPECT_EQ(Shortcut::fromData(Bytes(utf8.begin(), utf8.end()))->url,
            "file:///C:/Jeux/\xC3\x89t\xC3\xA9/jeu.exe");
  // Neither UTF-8 nor Windows-1252: read as nothing.
  std::string neither = "[InternetShortcut]\r\nURL=file:///\x81\r\n";
  // 0x81 cannot start a UTF-8 sequence and has no character in Windows-1252. Here the whole file
  // is refused, whereas a link's path gets a replacement character.
  EXPECT_EQ(Shortcut::fromData(Bytes(neither.begin(), neither.end())), std::nullopt);
}

}  // namespace
}  // namespace ombrel
