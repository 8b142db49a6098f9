// Finding a game's save folders in its bottle: the standard folders of every Windows user and
// Steam's userdata, told apart from generic folders by name keys. Never writes, never follows
// a link out of the data root; what it can't read it leaves out.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "saves/save_values.h"

namespace ombrel {

namespace SaveNameRules {
const std::set<std::string>& genericPrograms();
const std::set<std::string>& genericNames();
const std::set<std::string>& pathWords();
const std::set<std::string>& storeNames();
const std::vector<std::string>& programSuffixes();
const std::vector<std::string>& companySuffixes();
const std::set<std::string>& romanNumerals();

std::optional<std::string> programStem(std::string_view program);
std::string droppingCompanySuffix(const std::string& key);
std::optional<std::string> initials(std::string_view title);
SaveNames names(const SaveTarget& target);
}  // namespace SaveNameRules

namespace SaveDiscovery {

const std::set<std::string>& appDataNoise();
const std::set<std::string>& documentsNoise();

struct Root {
  SaveLocation::Kind kind;
  std::vector<std::string> components;
};
// The roots of one user folder, in the order they are searched.
std::vector<Root> roots(std::string_view user);
// Steam's userdata folder as path pieces under drive_c.
std::vector<std::string> steamUserdataPath();

std::vector<SaveLocation> match(const std::filesystem::path& root,
                                const std::vector<std::string>& path, SaveLocation::Kind kind,
                                const SaveNames& names, const std::set<std::string>& skipping);

SaveScan scan(const SaveTarget& target, const std::filesystem::path& dataRoot);
std::vector<SaveScan> scan(const std::vector<SaveTarget>& targets,
                           const std::filesystem::path& dataRoot);
SaveScan markShared(const SaveScan& scan, std::size_t index, const std::vector<SaveScan>& among);
SaveScan environmentScan(const std::filesystem::path& prefix, const BottleID& bottle,
                         const std::string& title, const std::vector<std::string>& covered,
                         const std::filesystem::path& dataRoot);
std::vector<SaveLocation> droppingNested(std::vector<SaveLocation> locations);

}  // namespace SaveDiscovery

}  // namespace ombrel
