// Thrown when a stored JSON value cannot be read as the record it should hold. Readers that
// are lenient item by item catch it for the one item and go on.
#pragma once

#include <string>

#include "base/error.h"

namespace ombrel {

class DecodingError : public OmbrelError {
 public:
  explicit DecodingError(const std::string& what) : OmbrelError(what) {}
};

}  // namespace ombrel
