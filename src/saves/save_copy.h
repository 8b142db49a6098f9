// The sentences of save backups that more than one screen shows, with their sizes, places and
// dates, so the same fact is always worded the same way.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "saves/save_archive.h"

namespace ombrel::SaveCopy {

// A file-style size: "0 bytes", "12.3 MB".
std::string size(std::int64_t bytes);
// A folder as sentences name it: below the home folder without it (and without the folder
// applications keep their data in), each folder after the next with " › ".
std::string place(const std::filesystem::path& folder, const std::filesystem::path& home);
// "Today at 18:04", "yesterday at 09:30", "3 Mar at 18:04": calendar days of the time zone
// (the system's when empty), in the app's locale or en_GB.
std::string dayText(Date date, Date now, bool capitalized, std::string_view timeZone = {});

std::string folders(std::int64_t count, std::int64_t bytes);
// "6 files, 2.4 MB"
std::string files(std::int64_t count, std::int64_t bytes);
std::string reason(const SaveManifest& manifest);
std::string environmentNote(const std::optional<SaveManifest>& manifest);
std::string steamCloud();
std::string outside(const std::vector<std::string>& names);
std::string leftOut(const SaveLocation& location);
std::string otherSaves(const std::string& title);
std::string leftOut(const std::string& title, const std::vector<SaveLocation>& locations);
std::string coverage();
std::string backupFailed(SaveBackupReason reason);
std::string stillBackingUp(SaveBackupReason reason);
std::string insideAppFolder(const std::string& place, const std::string& size);
std::string beforeAppRemoval(const std::string& place, const std::string& size);
std::string ownFolderNote();
// After a game's removal backed up its saves.
std::string backedUpBeforeRemoval(const std::string& title);
std::string bigBackup();
std::string removeWithoutBackup();
std::string trashRefused(const std::filesystem::path& folder, const std::filesystem::path& home);
std::string noRoom(std::int64_t needed, std::int64_t free);

}  // namespace ombrel::SaveCopy
