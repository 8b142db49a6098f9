#include "base/issue_code.h"

#include <cerrno>
#include <system_error>

#include "base/error.h"

namespace ombrel::issue_code {

IssueCode decode(std::string_view text) { return fromRaw(text).value_or(IssueCode::unexpected); }

std::optional<IssueCode> fromError(const std::exception_ptr& error) {
  if (!error) return std::nullopt;
  try {
    std::rethrow_exception(error);
  } catch (const OmbrelError& e) {
    return e.code();
  } catch (const std::system_error& e) {
    if (e.code() == std::errc::no_space_on_device) return IssueCode::lowDiskInstall;
    return std::nullopt;
  } catch (...) {
    return std::nullopt;
  }
}

bool isCancellation(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const CancellationError&) {
    return true;
  } catch (const std::system_error& e) {
    return e.code() == std::errc::operation_canceled;
  } catch (...) {
    return false;
  }
}

}  // namespace ombrel::issue_code
