// The data root, its plain folders (logs, tmp) and the checked joins of names under it.
// Folder paths carry no trailing separator; every getter is path arithmetic only.
#pragma once

#include <filesystem>
#include <string_view>

namespace ombrel::Paths {

// The data root: OMBREL_DATA_ROOT when set and not empty, otherwise the product's folder
// in the user's data home. Worked out once per process, on first use.
std::filesystem::path dataRoot();

// Works the data root out from the environment. Stops the process with a message on
// standard error when OMBREL_DATA_ROOT is set to a path that does not begin with "/", or
// to one that comes down to the file system's root itself ("/", "/tmp/..").
std::filesystem::path resolveDataRoot();

// For tests only: forgets the worked-out data root, so the next dataRoot() reads the
// environment again.
void resetDataRootForTesting();

// One path component that stays where it is joined: refuses, with an OmbrelError, a name
// that is empty, ".", "..", or holds "/" or a NUL.
std::string_view component(std::string_view name);

// Lexically standardised, without a trailing separator (except for "/" itself).
std::filesystem::path standardised(const std::filesystem::path& path);

// The data root followed by one folder or file name. Names come from callers and may
// come from outside data, so a name that is empty, ".", "..", or holds "/" or a NUL
// is refused with an OmbrelError rather than allowed to point elsewhere.
std::filesystem::path folder(std::string_view name);
std::filesystem::path file(std::string_view name);
// The data root, then `folder`, then `name`.
std::filesystem::path item(std::string_view name, std::string_view folder);

std::filesystem::path logs();
std::filesystem::path sessionLogs();
std::filesystem::path tmp();

}  // namespace ombrel::Paths
