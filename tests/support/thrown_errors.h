// Errors as the code under test catches them, for tests of how errors are classified.
#pragma once

#include <exception>
#include <filesystem>
#include <system_error>

namespace ombrel::testing {

// What a failed file step throws, for the path it worked on.
inline std::exception_ptr fileError(int number, const std::filesystem::path& path) {
  return std::make_exception_ptr(std::filesystem::filesystem_error(
      "file work", path, std::error_code(number, std::generic_category())));
}

// An error that carries another as its underlying error.
template <class Outer>
std::exception_ptr wrapping(const Outer& outer, std::exception_ptr inner) {
  try {
    std::rethrow_exception(inner);
  } catch (...) {
    try {
      std::throw_with_nested(outer);
    } catch (...) {
      return std::current_exception();
    }
  }
}

}  // namespace ombrel::testing
