/*
 * Reads the whole log file back, parses each line as JSON and filters by category, then optionally
 * by event name.
 */
#include "support/logged_events.h"

#include <sstream>
#include <string>

#include "base/log.h"
#include "support/test_support.h"

namespace ombrel::testing {

std::vector<nlohmann::json> loggedEvents(std::string_view category) {
  std::vector<nlohmann::json> entries;
  std::istringstream lines(readFile(Log::fileURL()));
  for (std::string line; std::getline(lines, line);) {
    // A line that isn't valid JSON throws here, and an entry without "cat" throws below, so a
    // damaged log fails the test.
    nlohmann::json entry = nlohmann::json::parse(line);
    if (entry.at("cat") != category) continue;
    entry.erase("t");
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<nlohmann::json> loggedEvents(std::string_view category, std::string_view event) {
  std::vector<nlohmann::json> found;
  for (nlohmann::json& entry : loggedEvents(category)) {
    if (entry.value("event", "") == event) found.push_back(std::move(entry));
  }
  return found;
}

}  // namespace ombrel::testing
