/*
 * Turns release-note text, HTML or Markdown, into headed sections and checks which headings
 * survive, in what order, and which sentence becomes the headline. The first test runs whole texts
 * through parse and flattens each result with shown, so a case compares as plain strings. The
 * others call single steps: reading one heading, picking the headline from normalised notes, and
 * squeezing white space.
 */
#include "services/release_notes.h"

#include <gtest/gtest.h>

namespace ombrel {
namespace {

using Kind = ReleaseNotes::Section::Kind;

// Each section as "Heading: item | item".
std::vector<std::string> shown(const ReleaseNotes& notes) {
  std::vector<std::string> out;
  for (const auto& section : notes.sections) {
    // An empty heading still gets its colon, so items that stood under no heading read as ":
    // Saves" in the expected values.
    std::string line = section.heading + ":";
    for (std::size_t i = 0; i < section.items.size(); ++i) {
      line += (i == 0 ? " " : " | ") + section.items[i];
    }
    out.push_back(line);
  }
  return out;
}

TEST(ReleaseNotesText, ReadsDescriptionsByTheirFormatWord) {
  struct Case {
    const char* name;
    std::optional<std::string> text;
    std::optional<std::string> format;
    std::vector<std::string> sections;
  };
  // The format word is matched exactly: "html" reads tags only, while "HTML" falls to Markdown and
  // keeps just the dash line. Without a word, one list element is enough for the Markdown lines to
  // be ignored.
  const std::vector<Case> cases{
      {"none", std::nullopt, std::nullopt, {}},
      {"empty", "", std::nullopt, {}},
      {"neither reading", "<p>Thanks!</p>", std::nullopt, {}},
      {"html only", "- Saves", "html", {}},
      {"capital HTML is Markdown", "<li>Not read</li>\n- Saves", "HTML", {": Saves"}},
      {"one element is HTML only", "- Saves\n<li>Element</li>", std::nullopt, {": Element"}},
      {"entities", "<h2>What’s New:</h2><ul><li>Faster &amp; smoother</li></ul>", std::nullopt,
       {"New: Faster & smoother"}},
      {"known issues dropped",
       "<h3>Known issues</h3><ul><li>Crash</li></ul><h3>Fixed</h3><ul><li>Stutter</li></ul>",
       std::nullopt, {"Fixed: Stutter"}},
      {"escaped entity stays text", "<li>&amp;lt;b&amp;gt;</li>", "html", {": &lt;b&gt;"}},
      {"nested list", "<ul><li>Outer<ul><li>Inner one</li><li>Inner two</li></ul></li></ul>",
       "html", {": OuterInner one | Inner two"}},
      {"what to test first", "<li>Early</li><h2>New</h2><li>A</li><h2>What to test</h2><li>B</li>",
       "html", {"What to test: B", ": Early", "New: A"}},
      {"capital tag, space before >", "<H2 class=x>Fixed</h2 ><li>It</li>", "html", {"Fixed: It"}},
      {"other and fixes", "## Performance\n- Quicker\n#### fixes\n- Crash", "markdown",
       {"Performance: Quicker", "Fixed: Crash"}},
      {"title ignored, bare ## is plain", "# Release 2.0\n##\n- One", "markdown", {": One"}},
      {"continuation", "- First line\n  continues here", "markdown",
       {": First line continues here"}},
      {"carriage returns", "- First line\r\n  continues here", "markdown", {": First line"}},
      {"links and emphasis", "* See [the guide](link) for **details**", "markdown",
       {": See the guide for details"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shown(ReleaseNotesText::parse(c.text, c.format)), c.sections);
  }
}

TEST(ReleaseNotesText, HeadingsNameTheirKind) {
  struct Case {
    const char* heading;
    std::optional<std::pair<Kind, std::string>> section;
  };
  // White space and colons are trimmed from both ends before matching, and an empty result means
  // the section is dropped. "Improvements" is renamed to Better yet stays of kind other.
  for (const Case& c :
       {Case{" New: ", std::pair{Kind::fresh, "New"}},
        Case{"WHAT\u2019S NEW", std::pair{Kind::fresh, "New"}},
        Case{"Improvements", std::pair{Kind::other, "Better"}},
        Case{"What to test", std::pair{Kind::whatToTest, "What to test"}},
        Case{"Known Issue", std::nullopt}, Case{"\t:Extras:", std::pair{Kind::other, "Extras"}}}) {
    SCOPED_TRACE(c.heading);
    const auto got = ReleaseNotesText::sectionFor(c.heading);
    // ASSERT leaves the test on a mismatch, so c.section is not read below while it is empty.
    ASSERT_EQ(got.has_value(), c.section.has_value());
    if (got) {
      EXPECT_EQ(got->kind, c.section->first);
      EXPECT_EQ(got->heading, c.section->second);
    }
  }
}

TEST(ReleaseNotesText, TheHeadlineIsTheFirstSentenceOfTheNewSection) {
  struct Case {
    const char* item;
    const char* headline;
  };
  // A full stop inside an item ends the sentence only when a space follows: "2.0" runs on, but
  // "e.g. Steam" is cut after "e.g.".
  for (const Case& c : {Case{"Fixed a crash. Games start faster.", "Fixed a crash."},
                        Case{"Works with e.g. Steam", "Works with e.g."},
                        Case{"Version 2.0 adds saves", "Version 2.0 adds saves"}}) {
    const ReleaseNotes notes =
        ReleaseNotesText::normalised({{Kind::other, "Fixed", {"Other first"}},
                                      {Kind::fresh, "New", {c.item, "Second"}}});
    EXPECT_EQ(ReleaseNotesText::headline(notes), c.headline);
  }
  EXPECT_EQ(ReleaseNotesText::headline({}), std::nullopt);
  EXPECT_EQ(ReleaseNotesText::collapseWhitespace("\u00a0 a \n\t b\u2028c "), "a b c");
}

}  // namespace
}  // namespace ombrel
