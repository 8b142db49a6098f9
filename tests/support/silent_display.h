// An X server that takes the connection and never answers it: Xlib's connect waits as long as
// it lets itself, which is for good.
#pragma once

#include <string>

#include "platform/file_handle.h"

namespace ombrel::testing {

class SilentDisplay {
 public:
  // Listens on the first free abstract display name; display() is empty where none was free.
  SilentDisplay();

  // As DISPLAY names it, ":N".
  const std::string& display() const { return display_; }

 private:
  FileHandle listener_;
  std::string display_;
};

}  // namespace ombrel::testing
