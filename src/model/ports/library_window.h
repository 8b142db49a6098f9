// The library window's request entry: what it should show next.
#pragma once

namespace ombrel {

enum class LibraryCommand { home, vote };

class LibraryWindow {
 public:
  virtual ~LibraryWindow() = default;
  // Keeps the command (replacing an older one) and brings the window up.
  virtual void request(LibraryCommand command) = 0;
};

// Stand-in until the app shell exists: there is no window to show.
class LibraryWindowStandIn : public LibraryWindow {
 public:
  void request(LibraryCommand) override {}
};

}  // namespace ombrel
