// A program's environment variables by name: what the bottle's layers and the services
// they call on hand each other.
#pragma once

#include <map>
#include <string>

namespace ombrel {

using EnvironmentMap = std::map<std::string, std::string>;

}  // namespace ombrel
