/*
 * Answers the backup-exclusion interface with fixed results, without touching the file system.
 */
#include "platform/backup_exclusion.h"

namespace ombrel {

bool ResourceValuesMarker::isExcluded(const std::filesystem::path&) { return false; }

void ResourceValuesMarker::setExcluded(const std::filesystem::path&, bool) {}

}  // namespace ombrel
