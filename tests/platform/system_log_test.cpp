/*
 * Checks that an override of the shared system log receives emitted entries until its scope ends.
 */
#include "platform/system_log.h"

#include <gtest/gtest.h>

#include <memory>

namespace ombrel {
namespace {

TEST(SystemLogShared, CanBeOverriddenAndRestored) {
  {
    auto recording = std::make_shared<RecordingSystemLog>();
    auto scope = SystemLog::sharedHolder().override(recording);
    SystemLog::Entry entry{"org.example", "launch", SystemLog::Type::error, "a.b", "{}"};
    SystemLog::shared()->emit(entry);
    EXPECT_EQ(recording->entries(), std::vector<SystemLog::Entry>{entry});
  }
  // The scope object died with the block above, which put the syslog-backed log back.
  EXPECT_NE(dynamic_cast<SyslogSystemLog*>(SystemLog::shared().get()), nullptr);
}

}  // namespace
}  // namespace ombrel
