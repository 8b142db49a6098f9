// The help catalogue: built from the resource files and the issue texts, searched, filtered.
#include "model/help_catalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "base/brand.h"
#include "core/app_bundle.h"
#include "model/help_topics.h"
#include "model/issue_texts.h"
#include "support/other_desktop_words.h"
#include "support/test_support.h"

namespace ombrel::testing {
namespace {

std::pair<std::string, std::string> copy(IssueCode code) {
  return {"Title of " + std::string(rawValue(code)), "Message of " + std::string(rawValue(code))};
}

HelpCatalog parse(std::string_view issues, std::string_view help) {
  return HelpCatalog::parse(issues, help, {}, copy);
}

std::vector<IssueCode> raisedCodes() {
  std::vector<IssueCode> codes;
  for (IssueCode code : issue_code::allCases())
    if (IssueTexts::raisedHere(code)) codes.push_back(code);
  return codes;
}

TEST(HelpCatalogLoading, TheShippedFilesGiveEveryIssueAPageAndTheAppsTopics) {
  const auto resources = AppBundle::resourcesFolder();
  ASSERT_TRUE(resources);
  const HelpCatalog catalog = HelpCatalog::load(*resources / "help", {}, copy);
  EXPECT_NE(catalog, HelpCatalog::fallback({}, copy));
  for (IssueCode code : issue_code::allCases()) {
    const auto page = catalog.topic(rawValue(code));
    if (!IssueTexts::raisedHere(code)) {
      EXPECT_FALSE(page) << rawValue(code) << " is a problem of another system";
      continue;
    }
    ASSERT_TRUE(page) << rawValue(code);
    EXPECT_EQ(page->code, code);
    EXPECT_TRUE(page->webURL.starts_with("https://")) << page->webURL;
  }
  // The topics the app opens by id, with their deep links.
  for (const char* id : {"battlenet-china", "epic-games-store", "gog-galaxy", "ea-app",
                         "amazon-games", "rockstar-games-launcher", "ubisoft-connect",
                         "shaders-after-play", "debug-logging", "diagnostics", "faster-clicks",
                         "voice-chat"}) {
    const auto page = catalog.topic(id);
    ASSERT_TRUE(page) << id;
    EXPECT_EQ(page->webURL, std::string(Brand::site) + "/help/" + id + "/");
    EXPECT_FALSE(page->summary.empty()) << id;
  }
  EXPECT_EQ(catalog.topic("debug-logging")->actions.size(), 2u);
}

// The catalogue Help shows, from the shipped files and the app's own issue texts: no topic
// names another desktop's things or tells another system's facts.
TEST(HelpCatalogLoading, NoShippedTopicTellsAnotherSystemsFacts) {
  const auto resources = AppBundle::resourcesFolder();
  ASSERT_TRUE(resources);
  const auto issueCopy = [](IssueCode code) {
    const Issue issue = IssueTexts().issue(code, std::nullopt, IssueContext{});
    return std::pair<std::string, std::string>(issue.title, issue.message);
  };
  const HelpCatalog catalog = HelpCatalog::load(*resources / "help", {}, issueCopy);
  for (const HelpTopic& topic : catalog.topics()) {
    std::vector<std::string> texts{topic.title, topic.summary};
    for (const auto* section : {&topic.what, &topic.fix, &topic.write})
      if (*section) texts.push_back(**section);
    for (const std::string& text : texts) {
      EXPECT_EQ(otherDesktopWord(text), std::nullopt) << topic.id << ": " << text;
      EXPECT_EQ(otherSystemFact(text), std::nullopt) << topic.id << ": " << text;
    }
  }
}

// Help's list names each group and each topic once, so two entries never read alike.
TEST(HelpCatalogLoading, EveryShippedGroupAndTopicHasATitleOfItsOwn) {
  const auto resources = AppBundle::resourcesFolder();
  ASSERT_TRUE(resources);
  const auto issueCopy = [](IssueCode code) {
    const Issue issue = IssueTexts().issue(code, std::nullopt, IssueContext{});
    return std::pair<std::string, std::string>(issue.title, issue.message);
  };
  const HelpCatalog catalog = HelpCatalog::load(*resources / "help", {}, issueCopy);
  std::map<std::string, std::string> groups;
  for (const HelpCatalog::Group& group : catalog.groups) {
    const auto [seen, fresh] = groups.emplace(group.title, group.id);
    EXPECT_TRUE(fresh) << "groups " << seen->second << " and " << group.id << ": " << group.title;
  }
  std::map<std::string, std::string> topics;
  for (const HelpTopic& topic : catalog.topics()) {
    const auto [seen, fresh] = topics.emplace(topic.title, topic.id);
    EXPECT_TRUE(fresh) << "topics " << seen->second << " and " << topic.id << ": " << topic.title;
  }
}

// Every topic the code opens by id, from the table of ids and from the literals handed to Help
// anywhere in the sources, has a page in the shipped catalogue: an unknown id would open Help's
// start page instead.
TEST(HelpCatalogLoading, EveryHelpIdTheCodeNamesHasAShippedTopic) {
  const auto resources = AppBundle::resourcesFolder();
  ASSERT_TRUE(resources);
  const HelpCatalog catalog = HelpCatalog::load(*resources / "help", {}, copy);
  for (std::string_view id : HelpTopics::all) EXPECT_TRUE(catalog.topic(id)) << id;

  // The places a help id is written as a literal: Help opened on a topic, a topic button, a
  // settings row's help, a store description's topic and the help scenes' roots.
  const std::vector<std::pair<std::string_view, std::regex>> sinks = {
      {"showHelp", std::regex(R"re(showHelp\(\s*(?:std::string\()?"([a-z0-9-]+)")re")},
      {"help(", std::regex(R"re(help\(\s*std::string\("([a-z0-9-]+)")re")},
      {"HelpTopicButton", std::regex(R"re(HelpTopicButton\(\s*(?:std::string\()?"([a-z0-9-]+)")re")},
      {"helped(", std::regex(R"re(helped\([^;]*?"([a-z0-9-]+)"\))re")},
      {"helpTopic", std::regex(R"re(helpTopic\s*=\s*"([a-z0-9-]+)")re")},
      {"helpRoot", std::regex(R"re(helpRoot\(\s*"([a-z0-9-]+)")re")},
  };
  std::set<std::string> named;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(sourceDir() / "src")) {
    const auto extension = entry.path().extension();
    if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    const std::string source = text.str();
    for (const auto& [word, sink] : sinks)
      if (source.find(word) != std::string::npos)
        for (auto it = std::sregex_iterator(source.begin(), source.end(), sink);
             it != std::sregex_iterator(); ++it)
          named.insert((*it)[1].str());
  }
  // The scan must keep finding what it is meant to find.
  for (const char* id : {"voice-chat", "faster-clicks", "epic-games-store", "stream-your-game"})
    EXPECT_TRUE(named.count(id)) << id;
  for (const std::string& id : named) EXPECT_TRUE(catalog.topic(id)) << id;
}

TEST(HelpCatalogLoading, FilesOfTheWrongShapeGiveTheFallback) {
  for (const auto& [issues, help] : std::vector<std::pair<std::string, std::string>>{
           {"{}", "{}"}, {"[]", "[]"}, {"not json", "{}"}}) {
    const HelpCatalog catalog = parse(issues, help);
    ASSERT_EQ(catalog.groups.size(), 1u) << issues << help;
    EXPECT_EQ(catalog.groups[0].id, "more");
    EXPECT_EQ(catalog.groups[0].title, "Problems and fixes");
    EXPECT_EQ(catalog.groups[0].topics.size(), raisedCodes().size());
    EXPECT_EQ(catalog.groups[0].topics[0].title,
              "Title of " + std::string(rawValue(raisedCodes()[0])));
  }
  EXPECT_EQ(HelpCatalog::load(std::nullopt, {}, copy), HelpCatalog::fallback({}, copy));
  TempDir empty;
  EXPECT_EQ(HelpCatalog::load(empty.path(), {}, copy), HelpCatalog::fallback({}, copy));
}

// Neither the app's texts nor a help file that names them give a page to a problem only another
// system has: it would tell the player to update or install what this system never needs.
TEST(HelpCatalogBuilding, NoPageForAProblemOfAnotherSystem) {
  const HelpCatalog catalog = parse(
      R"([{"code":"macOSTooOld","title":"Too old","message":"Update it."},
          {"code":"gameDidntStart","title":"First","message":"One"}])",
      R"({"groups":[{"id":"g","title":"G","codes":["macOSTooOld","gameDidntStart"]}],
          "notes":{"macOSTooOld":{"what":"Update the system."}}})");
  EXPECT_FALSE(catalog.topic("macOSTooOld"));
  ASSERT_FALSE(catalog.groups.empty());
  const auto group = std::find_if(catalog.groups.begin(), catalog.groups.end(),
                                  [](const HelpCatalog::Group& g) { return g.id == "g"; });
  ASSERT_NE(group, catalog.groups.end());
  ASSERT_EQ(group->topics.size(), 1u);
  EXPECT_EQ(group->topics[0].id, "gameDidntStart");
  EXPECT_TRUE(catalog.search("too old").empty());
  EXPECT_TRUE(catalog.search("Update the system").empty());
  EXPECT_FALSE(HelpCatalog::fallback({}, copy).topic("macOSTooOld"));
}

// A computer that isn't x86-64 is a problem this system has: its page says so and offers
// nothing to install, whatever a help file asks for.
TEST(HelpCatalogBuilding, TheX86PageOffersNothingToInstall) {
  const HelpCatalog catalog =
      parse(R"([{"code":"rosettaMissing","title":"Needs x86-64","message":"This one isn't."}])",
            R"({"topics":[{"id":"t","title":"T",
                           "actions":["recovery:installRosetta","recovery:openSoftwareUpdate"]}]})");
  const auto page = catalog.topic("rosettaMissing");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->title, "Needs x86-64");
  EXPECT_TRUE(page->actions.empty());
  ASSERT_TRUE(catalog.topic("t"));
  EXPECT_TRUE(catalog.topic("t")->actions.empty());
}

TEST(HelpCatalogBuilding, RecordsGroupsNotesAndTopics) {
  const HelpCatalog catalog = parse(
      R"([{"code":"gameDidntStart","title":"First","message":"One","helpURL":"https://e.com/a"},
          {"code":"gameDidntStart","title":"Second","message":"Two"},
          {"code":"lowDiskInstall","title":"No message"},
          {"code":"zeta","title":"Z","message":"z"},{"code":"alpha","title":"A","message":"a",
           "helpURL":"file:///etc/passwd"}])",
      R"({"groups":[{"id":"g","title":"G","codes":["gameDidntStart","gameDidntStart","nothing"]},
                    {"id":"h","title":"H","codes":["gameDidntStart"]}],
          "notes":{"gameDidntStart":{"pageTitle":"Page","title":"Ignored","message":"Note {minMacOS}",
                                     "keywords":["k"]}},
          "topics":[{"id":"gameDidntStart","title":"Clash"},{"id":"t1","title":"T1","what":"W"},
                    {"id":"t1","title":"Again"},{"id":"t2","title":"T2","group":"Other",
                     "actions":["diagnostics","recovery:tryAgain","settings:","Diagnostics",
                                "game:rawMouse","recovery:repairEngine",":diagnostics"]}]})");
  std::vector<std::string> ids;
  for (const auto& group : catalog.groups) ids.push_back(group.id + "/" + group.title);
  EXPECT_EQ(ids, (std::vector<std::string>{"topics-0/Using " + std::string(Brand::name),
                                           "topics-1/Other", "g/G", "more/More"}));
  const HelpTopic page = *catalog.topic("gameDidntStart");
  EXPECT_EQ(page.group, "G");
  EXPECT_EQ(page.title, "Page");
  EXPECT_EQ(page.summary, "Note 26.5");
  EXPECT_EQ(page.webURL, "https://e.com/a");
  EXPECT_EQ(page.keywords, (std::vector<std::string>{"k", "crash", "logs", "debug", "First"}));
  EXPECT_EQ(catalog.topic("lowDiskInstall")->title, "Title of lowDiskInstall");
  EXPECT_EQ(catalog.topic("lowDiskInstall")->webURL, Brand::helpURL(IssueCode::lowDiskInstall));
  EXPECT_EQ(catalog.topic("alpha")->webURL, std::string(Brand::site) + "/help/alpha/");
  const auto& more = catalog.groups.back().topics;
  EXPECT_EQ(more[more.size() - 2].id, "alpha");
  EXPECT_EQ(more.back().id, "zeta");
  EXPECT_FALSE(more.back().code);
  EXPECT_TRUE(more.back().actions.empty());
  EXPECT_EQ(catalog.topic("t1")->title, "T1");
  EXPECT_EQ(catalog.topic("t1")->summary, "W");
  EXPECT_EQ(catalog.topic("t2")->actions,
            (std::vector<HelpAction>{
                HelpAction{HelpAction::ExportDiagnostics{}},
                HelpAction{HelpAction::Setting{SettingLink::game(std::nullopt, GameSettingKey::rawMouse)}},
                HelpAction{HelpAction::RecoveryAction{Recovery::of(Recovery::Kind::repairEngine)}},
                HelpAction{HelpAction::ExportDiagnostics{}}}));
}

TEST(HelpCatalogSearch, RanksTitleAboveSummaryAndFoldsTheQuery) {
  const HelpCatalog catalog = parse(
      "[]", R"({"topics":[{"id":"a","title":"Other","summary":"About the café disk"},
                          {"id":"b","title":"Café disk","summary":"x"},
                          {"id":"c","title":"Also other","summary":"the cafe DISK"}]})");
  auto ids = [](const std::vector<HelpTopic>& topics) {
    std::vector<std::string> out;
    for (const auto& topic : topics) out.push_back(topic.id);
    return out;
  };
  EXPECT_EQ(ids(catalog.search("ＣＡＦＥ, disk")), (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_TRUE(catalog.search("  ,. ").empty());
  const auto space = ids(catalog.search("disk space"));
  EXPECT_NE(std::find(space.begin(), space.end(), "lowDiskInstall"), space.end());
  EXPECT_EQ(catalog.removingTopics({"a", "b", "c"}).groups.size(), catalog.groups.size() - 1);
  const HelpCatalog noExport = catalog.filteringActions([](const HelpAction& action) {
    return !std::holds_alternative<HelpAction::ExportDiagnostics>(action.value);
  });
  EXPECT_TRUE(noExport.topic("unexpected")->actions.empty());
  EXPECT_EQ(noExport.topics().size(), catalog.topics().size());
}

// A player types the plural ("saves", "clips") where a page says the singular, and the other
// way round; both find the page, and every word of the query must still be found.
TEST(HelpCatalogSearch, APluralFindsThePagesOfItsSingular) {
  const HelpCatalog catalog = parse(
      "[]", R"({"topics":[
        {"id":"saves","title":"Backing up a save","summary":"A copy of the game's save folder",
         "keywords":["backup"]},
        {"id":"clips","title":"Keeping a clip","summary":"The last moments of play as a video"},
        {"id":"proxy","title":"Behind a proxy","summary":"Stores that can't connect"},
        {"id":"crash","title":"After a crash","summary":"What the app keeps"},
        {"id":"glass","title":"Glass look","summary":"The windows' class of look"},
        {"id":"bug","title":"Reporting a bug","summary":"What to send"}]})");
  struct Case {
    const char* query;
    std::vector<std::string> found;
  };
  const Case cases[] = {
      {"saves", {"saves"}},
      {"save", {"saves"}},
      {"Backups", {"saves"}},
      {"saves backups", {"saves"}},
      {"clips", {"clips"}},
      {"clip", {"clips"}},
      {"proxies", {"proxy"}},
      {"crashes", {"crash"}},
      {"glasses", {"glass"}},
      {"stores", {"proxy"}},
      {"videos", {"clips"}},
      // Every word must be found, plural or not.
      {"saves clips", {}},
      // A singular of fewer than three letters would find far too much.
      {"bus", {}},
      {"class", {"glass"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> found;
    for (const HelpTopic& topic : catalog.search(c.query))
      if (topic.code == std::nullopt) found.push_back(topic.id);
    EXPECT_EQ(found, c.found) << c.query;
  }
  // The singular counts as the word itself in the score: a title that has it ranks first.
  const auto keeps = catalog.search("keeps");
  ASSERT_GE(keeps.size(), 2u);
  EXPECT_EQ(keeps[0].id, "clips");
  EXPECT_EQ(keeps[1].id, "crash");
}

// In the shipped catalogue a plural finds at least the pages of its singular.
TEST(HelpCatalogSearch, TheShippedCatalogueFindsThePagesOfASingularByItsPlural) {
  const auto resources = AppBundle::resourcesFolder();
  ASSERT_TRUE(resources);
  const HelpCatalog catalog = HelpCatalog::load(*resources / "help", {}, copy);
  auto ids = [&](std::string_view query) {
    std::set<std::string> out;
    for (const HelpTopic& topic : catalog.search(query)) out.insert(topic.id);
    return out;
  };
  const std::pair<const char*, const char*> pairs[] = {
      {"saves", "save"}, {"backups", "backup"}, {"crashes", "crash"}, {"proxies", "proxy"}};
  for (const auto& [plural, singular] : pairs) {
    const std::set<std::string> byPlural = ids(plural);
    const std::set<std::string> bySingular = ids(singular);
    EXPECT_FALSE(bySingular.empty()) << singular;
    EXPECT_TRUE(std::includes(byPlural.begin(), byPlural.end(), bySingular.begin(),
                              bySingular.end()))
        << plural;
  }
}

}  // namespace
}  // namespace ombrel::testing
