// The copy at the heart of bringing a game over: the game folder is copied into its staging
// folder by the app's own copier with a stop switch (reading an opened source folder, or a
// folder the player chose by path) or by the copy program, while a second thread estimates
// progress from the free space the copy uses up on the destination volume, since neither
// copier reports any.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/progress.h"
#include "platform/clock.h"
#include "platform/disk_space.h"
#include "platform/folder_copy.h"

namespace ombrel::ImportSources {

// What one copy run is given.
struct CopyRun {
  std::filesystem::path source;
  // Does not exist yet.
  std::filesystem::path staging;
  // The copy program's arguments.
  std::vector<std::string> arguments;
  // The copy program's log.
  std::string logName;
  bool clone = false;
  // The game lies in a folder the player chose.
  bool chosenFolder = false;
  // The source folder opened through the fence, or -1. When set, the app's own copier reads
  // through it (within the copy program's time limits) and nothing opens the source by path
  // again; a link swapped in since can't lead the copy elsewhere.
  int sourceFolder = -1;
  std::string copyText;
  // Empty: nobody listens.
  ProgressCallback reporter;
  std::optional<std::int64_t> size;
  // Free bytes of the parent's volume before the copy.
  std::optional<std::int64_t> freeBefore;
  DiskSpace disk;
  // The folder that holds the staging folder.
  std::filesystem::path parent;
};

// The copy program's time limits: a clone is quick, a real copy of a large game is not.
inline constexpr std::chrono::seconds cloneLimit{1'800};
inline constexpr std::chrono::seconds copyLimit{21'600};
// How often the progress estimate looks at the free space.
inline constexpr std::chrono::seconds progressInterval{2};
// The estimate stays below this: the last step belongs to the caller once the folder is in
// place.
inline constexpr double progressCap = 0.99;

// What tests replace.
struct CopyRunSeams {
  std::filesystem::path program = FolderCopy::copyProgram;
  // Waits between two progress estimates, returning early when stop is requested; empty:
  // progressInterval on the clock that goes on counting while the machine sleeps.
  std::function<void(std::stop_token)> pause;
  // Handed to the app's own copier.
  FolderCopy::EntryObserver beforeEntry;
  // Measures the copy program's time limit; the system clock when null.
  Clock* clock = nullptr;
  // Copies from the opened source folder; FolderCopy::copyOpenFolder when empty.
  std::function<std::int32_t(int sourceFolder, const std::filesystem::path& staging,
                             const FolderCopy::Stop& stop,
                             const FolderCopy::EntryObserver& beforeEntry)>
      openedCopier;
};

// Copies and returns the copier's status (0 for success; a failure is no error here). Throws
// CancellationError when stop is requested, the copy program's time-limit error, and the
// error of a copy program that can't be started. The progress estimate has stopped (and
// reported its last) by the time this returns or throws. What a failed or stopped copy left
// in the staging folder is the caller's to remove.
std::int32_t copyRun(const CopyRun& run, std::stop_token stop = {}, const CopyRunSeams& seams = {});

// The copier alone: openedFolderCopyChild() for an opened source, else the copy program, or
// folderCopyChild() for a chosen folder.
std::int32_t copyChild(const CopyRun& run, std::stop_token stop, const CopyRunSeams& seams);
// The app's own copier, stopped through its switch when stop is requested; throws
// CancellationError when it was stopped.
std::int32_t folderCopyChild(const CopyRun& run, std::stop_token stop, const CopyRunSeams& seams);
// The app's own copier reading through run.sourceFolder, stopped when stop is requested
// (CancellationError) or when the copy program's time limit passes (its time-limit error).
std::int32_t openedFolderCopyChild(const CopyRun& run, std::stop_token stop,
                                   const CopyRunSeams& seams);
// Reports the estimate every interval until stop is requested.
void progressChild(const CopyRun& run, std::stop_token stop, const CopyRunSeams& seams);

// Whether copyRun() runs the progress estimate beside the copier: someone listens, the copy
// is no clone, and both the size and the free space before are known.
bool estimatesProgress(const CopyRun& run);

// The share of `size` that the drop of free space stands for, from 0 to progressCap: free
// space that grew gives 0.
double progressFraction(std::int64_t freeBefore, std::int64_t freeNow, std::int64_t size);

}  // namespace ombrel::ImportSources
