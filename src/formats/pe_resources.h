// The version resource's block tree: string tables collected from the bytes of a
// VS_VERSION_INFO resource. `PEFile::versionStrings` reads the resource and picks a table.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "formats/shared_bytes.h"

namespace ombrel::PEResources {

struct StringTable {
  std::string key;  // language and code page in hexadecimal, such as 040904B0
  std::map<std::string, std::string> strings;
  bool operator==(const StringTable&) const = default;
};

// Every StringFileInfo table of the resource, in file order.
std::vector<StringTable> stringTables(const SharedBytes& versionResource);

// The first table whose key begins with 0409 (U.S. English), else the first table; empty
// when there is none.
std::map<std::string, std::string> preferredStrings(const std::vector<StringTable>& tables);

}  // namespace ombrel::PEResources
