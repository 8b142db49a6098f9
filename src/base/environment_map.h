// The environment of a program: variable names to their values, ordered so that what is
// written out or compared is stable.
#pragma once

#include <map>
#include <string>

namespace ombrel {

using EnvironmentMap = std::map<std::string, std::string>;

}  // namespace ombrel
