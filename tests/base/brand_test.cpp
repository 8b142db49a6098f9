/*
 * Pins the fixed values of Brand and the texts it builds: colours, fonts, identifiers, web links,
 * clipped titles and the mail link for a game report. Most tests walk a table of inputs and
 * expected results. The link tests build on the site and download host found in Brand, so those
 * may change without touching the tables, while the mail tests check the percent-encoded text,
 * because that is the form in which a stray line break would matter.
 */
#include "base/brand.h"

#include <gtest/gtest.h>

#include <string>

#include "base/issue_code.h"

namespace ombrel {
namespace {

struct ColorCase {
  const char* name;
  BrandColor color;
  int red, green, blue;
};

TEST(BrandColors, EachIsItsHexInEightBitComponents) {
  const ColorCase cases[] = {
      {"canvas", Brand::canvasColor, 13, 10, 11},     {"panel", Brand::panelColor, 22, 17, 19},
      {"raised", Brand::raisedColor, 31, 24, 26},     {"cream", Brand::creamColor, 239, 232, 220},
      {"stone", Brand::stoneColor, 163, 154, 144},    {"smoke", Brand::smokeColor, 111, 103, 96},
      {"garnet", Brand::garnetColor, 159, 29, 53},    {"garnetLit", Brand::garnetLitColor, 212, 64, 90},
      {"vine", Brand::vineColor, 141, 181, 143},
  };
  for (const ColorCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.color.red(), c.red);
    EXPECT_EQ(c.color.green(), c.green);
    EXPECT_EQ(c.color.blue(), c.blue);
    EXPECT_EQ(c.color.opacity, 1);
  }
  // 0xEF, 0xE8 and 0xDC are 239, 232 and 220, the cream row of the table above.
  EXPECT_EQ(BrandColor::fromHex(0xEFE8DC), Brand::creamColor);
  // Bits above the three components are ignored.
  EXPECT_EQ(BrandColor::fromHex(0xFF0D0A0B), Brand::canvasColor);
  EXPECT_EQ(BrandColor::fromHex(0x0D0A0B, 0.5).opacity, 0.5);
}

TEST(BrandFonts, SizesWeightsAndDesigns) {
  using W = FontSpec::Weight;
  using D = FontSpec::Design;
  const struct {
    const char* name;
    FontSpec font;
    FontSpec expected;
  } cases[] = {
      {"wordmark", Brand::wordmarkFont, {19, W::semibold, D::serif}},
      {"display", Brand::displayFont, {54, W::bold, D::serif}},
      {"headline", Brand::headlineFont, {22, W::semibold, D::serif}},
      {"label", Brand::labelFont, {11.5, W::medium, D::standard}},
      {"body", Brand::bodyFont, {13, W::regular, D::standard}},
      {"bodyMedium", Brand::bodyMediumFont, {13, W::medium, D::standard}},
      {"small", Brand::smallFont, {12, W::regular, D::standard}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.font, c.expected);
  }
}

TEST(BrandNames, IdentifiersFromTheBuildSettings) {
  EXPECT_STREQ(Brand::name, "Ombrel");
  EXPECT_STREQ(Brand::folderName, "Ombrel");
  // "app.ombrel.Ombrel" without its last part.
  EXPECT_EQ(Brand::idPrefix(), "app.ombrel.");
  EXPECT_TRUE(std::string(Brand::gameAppIDPrefix).ends_with(".game."));
}

TEST(BrandLinks, PagesBelowTheSite) {
  const std::string site = Brand::site;
  // Every path below starts with a slash, so a site ending in one would give links with two.
  ASSERT_FALSE(site.ends_with("/"));
  // legalURL drops slashes at the ends, so "privacy" and "/privacy/" give one link. A slash inside
  // is encoded as %2F, which keeps "../terms" a single path component that cannot climb to another
  // page.
  const struct {
    std::string link;
    std::string path;
  } cases[] = {
      {Brand::supportPage(), "/support/"},     {Brand::gamesPage(), "/games/"},
      {Brand::legalPage(), "/legal/"},         {Brand::uninstallPage(), "/support/uninstall/"},
      {Brand::sourcePage(), "/source/"},       {Brand::helpURL(IssueCode::rosettaMissing), "/help/rosettaMissing/"},
      {Brand::legalURL("privacy"), "/legal/privacy/"},
      {Brand::legalURL("/privacy/"), "/legal/privacy/"},
      {Brand::legalURL("a b+c"), "/legal/a%20b%2Bc/"},
      {Brand::legalURL("../terms"), "/legal/..%2Fterms/"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.link, site + c.path);
}

TEST(BrandLinks, EngineSourceIsOnTheDownloadHostEncoded) {
  // Without a download host the result is an empty text, not a link that starts at "/source/".
  if (std::string(Brand::downloads).empty()) {
    EXPECT_EQ(Brand::engineSourceURL("ombrel-10.0"), "");
    return;
  }
  // The space and the plus are encoded, while "-", ".", "_" and "~" are unreserved in URLs and
  // stay as they are.
  EXPECT_EQ(Brand::engineSourceURL("ombrel 10+1-._~"),
            std::string(Brand::downloads) + "/source/ombrel%2010%2B1-._~-source.tar");
}

// The limit counts bytes of the text, and the ellipsis comes on top: 81 letters at a limit of 80
// give 80 letters plus "…". In the last row the accent takes bytes three and four, so a limit of 3
// would split it; the "e" goes with it and only "a" remains.
TEST(BrandClip, OneLineWithinTheLimit) {
  const struct {
    const char* name;
    std::string text;
    std::size_t limit;
    std::string expected;
  } cases[] = {
      {"two lines join", "Half\nLife", 80, "Half Life"},
      {"CR LF is one break", "Half\r\nLife", 80, "Half Life"},
      {"trimmed", "  Portal \n", 80, "Portal"},
      {"only spaces", "   ", 80, ""},
      {"81 letters", std::string(81, 'a'), 80, std::string(80, 'a') + "…"},
      {"exactly the limit", std::string(80, 'a'), 80, std::string(80, 'a')},
      // "é" is two bytes; at a limit of 2 after "a" it no longer fits, whole.
      {"multi-byte dropped whole", "aé", 2, "a…"},
      {"combining mark stays with its letter", "ae\xCC\x81z", 3, "a…"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Brand::clip(c.text, c.limit), c.expected);
  }
}

TEST(BrandReportMail, FieldsClippedAndEncodedSoNoHeaderCanBeAdded) {
  // A raw CR LF in a mail header ends it and starts the next, so this title would add a Bcc line
  // if it got through unencoded.
  const std::string url = Brand::reportMailURL("Portal\r\nBcc: someone@example.com", "Tuned",
                                               "ombrel-10.0", "Debian 12", "Desktop");
  const std::string prefix = std::string("mailto:") + Brand::supportAddress + "?subject=";
  ASSERT_TRUE(url.starts_with(prefix));
  EXPECT_EQ(url.find('\n'), std::string::npos);
  EXPECT_EQ(url.find('\r'), std::string::npos);
  EXPECT_EQ(url.find(' '), std::string::npos);
  const std::size_t body = url.find("&body=");
  // The subject's length and the start of the searches below are taken from this position, so the
  // test cannot go on without it.
  ASSERT_NE(body, std::string::npos);
  // The game's own line break became a space, so the subject carries no CR LF.
  EXPECT_EQ(url.substr(prefix.size(), body - prefix.size()),
            "Game%20report%3A%20Portal%20Bcc%3A%20someone%40example.com");
  // Every body line ends in CR LF.
  EXPECT_NE(url.find("Game%3A%20Portal%20Bcc%3A%20someone%40example.com%0D%0A", body),
            std::string::npos);
  EXPECT_NE(url.find("Label%20in%20Ombrel%3A%20Tuned%0D%0A", body), std::string::npos);
  // Decoded, the mail ends in "anything odd):" and two line breaks, which leaves an empty line
  // below the prompt.
  EXPECT_TRUE(url.ends_with("anything%20odd%29%3A%0D%0A%0D%0A"));
}

TEST(BrandReportMail, TheSystemLinesSpeakOfLinuxAndKeepTheFactsAsRead) {
  const std::string url =
      Brand::reportMailURL("Portal", "Tuned", "ombrel-10.0", "Debian 12", "Mac mini");
  // The line breaks on both sides pin the whole line, so nothing may be added before "Linux:" or
  // after the system's name.
  EXPECT_NE(url.find("%0D%0ALinux%3A%20Debian%2012%0D%0A"), std::string::npos) << url;
  EXPECT_NE(url.find("%0D%0AComputer%3A%20Mac%20mini%0D%0A"), std::string::npos) << url;
}

}  // namespace
}  // namespace ombrel
