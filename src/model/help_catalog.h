// The offline help: topic pages in groups, one page for every issue code this system raises,
// read from the app's "help" resource folder (help.json and issues.json) and joined with the
// app's own issue texts, so that Help has a page for every issue even without the files.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/issue_code.h"
#include "model/navigation.h"
#include "model/view/issue.h"
#include "model/view/setting_link.h"

namespace ombrel {

// One action string of help.json ("diagnostics", "settings:<row>", "game:<key>",
// "recovery:<name>"); none when it names no action.
std::optional<HelpAction> helpActionFromSpec(std::string_view spec);

struct HelpTopic {
  std::string id;
  std::optional<IssueCode> code;
  std::string group;
  std::string title;
  std::string summary;
  std::optional<std::string> what;
  std::optional<std::string> fix;
  std::optional<std::string> write;
  std::vector<std::string> keywords;
  std::vector<HelpAction> actions;
  std::string webURL;

  // Title, summary, sections, code and keywords, plain and folded: every query word must be
  // in it.
  std::string searchText() const;
  bool operator==(const HelpTopic&) const = default;
};

class HelpCatalog {
 public:
  struct Group {
    std::string id;
    std::string title;
    std::vector<HelpTopic> topics;
    bool operator==(const Group&) const = default;
  };
  // The values filled into help texts.
  struct Values {
    std::string minMacOS = "26.5";
    std::string apply(std::string text) const;
  };
  // One record of issues.json.
  struct IssueEntry {
    std::string code;
    std::string title;
    std::string message;
    std::optional<std::string> recovery;
    std::optional<std::string> helpURL;
  };
  struct Note {
    std::optional<std::string> what, fix, write, pageTitle, title, message;
    std::vector<std::string> keywords;
  };
  struct GroupEntry {
    std::string id;
    std::string title;
    std::vector<std::string> codes;
  };
  struct Topic {
    std::string id;
    std::string title;
    std::optional<std::string> group, summary, what, fix, write;
    std::vector<std::string> keywords;
    std::vector<std::string> actions;
  };
  // An issue code's card title and message in an empty context.
  using IssueCopy = std::function<std::pair<std::string, std::string>(IssueCode)>;

  std::vector<Group> groups;

  // Reads help.json and issues.json in the folder; either missing or of the wrong shape gives
  // the fallback. Never fails.
  static HelpCatalog load(const std::optional<std::filesystem::path>& folder, const Values& values,
                          const IssueCopy& copy);
  // The files' texts already read; either none or of the wrong shape gives the fallback.
  static HelpCatalog parse(std::optional<std::string_view> issuesJSON,
                           std::optional<std::string_view> helpJSON, const Values& values,
                           const IssueCopy& copy);
  // One page per issue code, from the issue texts alone.
  static HelpCatalog fallback(const Values& values, const IssueCopy& copy);
  static HelpCatalog build(const std::vector<IssueEntry>& entries,
                           const std::vector<GroupEntry>& groupEntries,
                           const std::map<std::string, Note>& notes,
                           const std::vector<Topic>& topics, const Values& values,
                           const IssueCopy& copy);

  // The resources' "help" folder; none when the app has no resources.
  static std::optional<std::filesystem::path> resourceFolder();

  std::vector<HelpTopic> topics() const;
  std::optional<HelpTopic> topic(std::string_view id) const;
  // The topics holding every word of the query (a plural or its singular), best first; equal
  // scores in catalogue order.
  std::vector<HelpTopic> search(std::string_view query) const;
  HelpCatalog removingTopics(const std::set<std::string>& ids) const;
  HelpCatalog filteringActions(const std::function<bool(const HelpAction&)>& keep) const;

  static std::vector<std::string> extraKeywords(IssueCode code);
  static std::vector<HelpAction> standardActions(IssueCode code);
  static std::string folded(std::string_view text);
  static std::vector<std::string> searchWords(std::string_view query);
  // A folded query word and the forms that count as it: the word, and for an English plural
  // its singular.
  static std::vector<std::string> wordForms(const std::string& word);

  bool operator==(const HelpCatalog&) const = default;
};

}  // namespace ombrel

namespace ombrel {

class AppModel;

namespace HelpCatalogs {
// The app's catalogue, built from the resources at first use with the model's issue texts and
// kept for the process's life.
const HelpCatalog& of(AppModel& model);
// What the Help window shows of it: without the topics of stores the app doesn't offer, and
// with only the game-setting links the selected game can use.
HelpCatalog shown(AppModel& model);
// The web page of a topic (by id), else the product's support page.
std::string address(AppModel& model, const std::optional<std::string>& topic);
}  // namespace HelpCatalogs

}  // namespace ombrel
