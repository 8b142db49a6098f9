// The system's own log, which every event-log entry is mirrored to.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shared.h"

namespace ombrel {

class SystemLog {
 public:
  // The system log's message types.
  enum class Type { debug, standard, error };

  struct Entry {
    std::string subsystem;
    std::string category;
    Type type = Type::standard;
    // Shown to anyone who reads the system log.
    std::string publicText;
    // Withheld unless the system log is set up to show private data.
    std::string privateText;

    bool operator==(const Entry&) const = default;
  };

  virtual ~SystemLog() = default;

  // Whether the system log records messages of this type for the subsystem and category.
  virtual bool isEnabled(std::string_view subsystem, std::string_view category,
                         Type type) const = 0;
  // Emits one message; never fails.
  virtual void emit(const Entry& entry) = 0;

  // The instance callers use unless they are handed another; SyslogSystemLog by default.
  static std::shared_ptr<SystemLog> shared();
  // Where shared() comes from: set where the app is assembled, overridden in tests.
  static Shared<SystemLog>& sharedHolder();
};

// syslog(3): the subsystem is the ident, the category leads the message.
class SyslogSystemLog final : public SystemLog {
 public:
  ~SyslogSystemLog() override;

  bool isEnabled(std::string_view subsystem, std::string_view category, Type type) const override;
  // syslog has no private arguments, so only the category and the public text are sent.
  void emit(const Entry& entry) override;

 private:
  // Guards ident_, which openlog(3) keeps a pointer to, and the syslog calls using it.
  std::mutex lock_;
  std::string ident_;
};

// Records every entry, for tests.
class RecordingSystemLog final : public SystemLog {
 public:
  explicit RecordingSystemLog(bool enabled = true) : enabled_(enabled) {}

  bool isEnabled(std::string_view, std::string_view, Type) const override { return enabled_; }
  void emit(const Entry& entry) override;

  std::vector<Entry> entries() const;

 private:
  bool enabled_;
  // Guards entries_.
  mutable std::mutex lock_;
  std::vector<Entry> entries_;
};

}  // namespace ombrel
