// Thrown when a stored JSON value cannot be read as the record it should hold. Readers that
// are lenient item by item catch it for the one item and go on.
#pragma once

#include <stdexcept>
#include <string>

namespace ombrel {

class DecodingError : public std::runtime_error {
 public:
  explicit DecodingError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace ombrel
