#include "model/ports/issue_catalog.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "base/brand.h"
#include "core/localizer.h"

namespace ombrel {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kFileLabels{{
    {"library.json", "library"},
    {"settings.json", "settings"},
    {"playtime.json", "play time"},
    {"run-reports.json", "notes on how games ran"},
    {"collections.json", "favorites and collections"},
}};

// The labels of the app's own files among the names, in table order, joined for a sentence.
std::string fileList(const std::vector<std::string>& names) {
  std::vector<std::string> labels;
  for (const auto& [file, label] : kFileLabels) {
    if (std::find(names.begin(), names.end(), file) != names.end())
      labels.push_back(localized(std::string(label), "data files"));
  }
  if (labels.empty()) return localized("data", "data files");
  std::string text = labels.front();
  for (std::size_t i = 1; i < labels.size(); ++i)
    text += (i + 1 == labels.size() ? " and " : ", ") + labels[i];
  return text;
}

}  // namespace

void IssueCatalogStandIn::describeDataFiles(Issue& issue, const IssueContext& context) {
  const std::string app = Brand::name;
  if (context.lostFiles.empty()) {
    const std::size_t count = context.restoredFiles.size();
    issue.title = app + " restored your " + fileList(context.restoredFiles) + " from a backup";
    const std::string start = count == 0   ? "A saved file was damaged, so " + app + " used its backup"
                              : count == 1 ? "The saved file was damaged, so " + app +
                                                 " used its backup"
                                           : "The saved files were damaged, so " + app +
                                                 " used their backups";
    issue.message = start + " from an earlier session. Your latest changes may be missing.";
    return;
  }
  std::vector<std::string> kept;
  std::vector<std::string> unread;
  for (const std::string& name : context.lostFiles)
    (context.lostCopies.contains(name) ? kept : unread).push_back(name);
  issue.title = app + " couldn’t read your " + fileList(context.lostFiles);
  const std::string copy = kept.empty() ? std::string() : context.lostCopies.at(kept.front());
  std::string message;
  if (!kept.empty() && !unread.empty()) {
    message = app + " started your " + fileList(kept) +
              (kept.size() == 1 ? " fresh and kept the damaged file in the data folder as " + copy + "."
                                : std::string(" fresh and kept the damaged files in the data folder.")) +
              " Your " + fileList(unread) + " couldn’t be opened, so " + app +
              (unread.size() == 1
                   ? " left it untouched and won’t save over it. Changes to it won’t be kept."
                   : " left them untouched and won’t save over them. Changes to them won’t be "
                     "kept.");
  } else if (!unread.empty()) {
    message = unread.size() == 1
                  ? "The saved file couldn’t be opened, so " + app +
                        " left it untouched and won’t save over it. Changes you make now won’t be "
                        "kept."
                  : "The saved files couldn’t be opened, so " + app +
                        " left them untouched and won’t save over them. Changes you make now "
                        "won’t be kept.";
  } else {
    message = kept.size() == 1
                  ? "The saved file was damaged and had no backup, so " + app +
                        " started it fresh. The damaged file is kept in the data folder as " +
                        copy + "."
                  : "The saved files were damaged and had no backups, so " + app +
                        " started them fresh. The damaged files are kept in the data folder.";
  }
  // A fresh library holds only what the stores show; the games added by hand were in the
  // damaged file alone.
  if (std::find(kept.begin(), kept.end(), "library.json") != kept.end())
    message += " Games you added yourself couldn’t be read back from it, so add them again.";
  issue.message = message;
}

}  // namespace ombrel
