/*
 * Sends entries to syslog(3) or records them in memory, and holds the shared instance. The syslog
 * connection is opened by the first emit and reopened only when the subsystem changes, so
 * consecutive entries of one subsystem share it.
 */
#include "platform/system_log.h"

#include <syslog.h>

namespace ombrel {

namespace {

int priority(SystemLog::Type type) {
  switch (type) {
    case SystemLog::Type::debug:
      return LOG_DEBUG;
    case SystemLog::Type::standard:
      return LOG_NOTICE;
    case SystemLog::Type::error:
      return LOG_ERR;
  }
  return LOG_NOTICE;
}

}  // namespace

SyslogSystemLog::~SyslogSystemLog() {
  std::scoped_lock lock(lock_);
  if (!ident_.empty()) closelog();
}

bool SyslogSystemLog::isEnabled(std::string_view, std::string_view, Type type) const {
  // setlogmask(0) reads the mask without changing it.
  return (setlogmask(0) & LOG_MASK(priority(type))) != 0;
}

void SyslogSystemLog::emit(const Entry& entry) {
  std::scoped_lock lock(lock_);
  // The dash keeps ident_ non-empty once a connection is open, so an empty ident_ means there is
  // nothing to close.
  std::string_view wanted = entry.subsystem.empty() ? "-" : std::string_view(entry.subsystem);
  if (ident_ != wanted) {
    // Closed before ident_ changes, since the assignment may free the text openlog still points
    // to.
    if (!ident_.empty()) closelog();
    ident_ = std::string(wanted);
    openlog(ident_.c_str(), LOG_PID, LOG_USER);
  }
  // Passed as arguments, so a % in the text is printed as it stands.
  syslog(priority(entry.type), "%s %s", entry.category.c_str(), entry.publicText.c_str());
}

void RecordingSystemLog::emit(const Entry& entry) {
  std::scoped_lock lock(lock_);
  entries_.push_back(entry);
}

std::vector<SystemLog::Entry> RecordingSystemLog::entries() const {
  std::scoped_lock lock(lock_);
  return entries_;
}

Shared<SystemLog>& SystemLog::sharedHolder() {
  // Never destroyed, so that work done while the process ends still finds it.
  static auto* holder = new Shared<SystemLog>([] { return std::make_shared<SyslogSystemLog>(); });
  return *holder;
}

std::shared_ptr<SystemLog> SystemLog::shared() { return sharedHolder().get(); }

}  // namespace ombrel
