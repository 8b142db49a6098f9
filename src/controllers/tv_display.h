// The decisions behind couch mode's "Play on TV" panel and the window's trip to the TV and
// back: the connected displays, how they are set up, the panel's rows and their focus, its
// texts, and where the library window goes when couch mode ends.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ombrel {

struct TVDisplay {
  std::uint32_t id = 0;
  std::string name;
  bool builtIn = false;
  bool main = false;
  std::optional<std::uint32_t> mirrors;
  int width = 0;
  int height = 0;
  int refreshRate = 0;

  // "Looks like 1920 × 1080, 60 Hz", or less of it as far as it is known.
  std::string detail() const;

  bool operator==(const TVDisplay&) const = default;
};

struct TVRow {
  struct OpenOn {
    std::uint32_t id = 0;
    std::string name;
    bool operator==(const OpenOn&) const = default;
  };
  struct Done {
    bool operator==(const Done&) const = default;
  };
  std::variant<OpenOn, Done> value{Done{}};

  static TVRow openOn(std::uint32_t id, std::string name) { return {OpenOn{id, std::move(name)}}; }
  static TVRow done() { return {}; }

  std::optional<std::uint32_t> displayID() const;
  std::string title() const;

  // The row to focus when the panel opens: the way back to the main display when couch
  // mode is elsewhere, otherwise "Done".
  static int defaultRow(const std::vector<TVRow>& rows, const std::vector<TVDisplay>& displays,
                        std::optional<std::uint32_t> couchDisplay);
  // The focus carried over to new rows by target, else the fallback clamped.
  static int matchingRow(int focused, const std::vector<TVRow>& from,
                         const std::vector<TVRow>& to, int fallback);

  bool operator==(const TVRow&) const = default;
};

namespace TVDisplays {
// "Open Couch Mode on" each display that mirrors none and is not the excepted one, main
// displays first, then "Done"; "Done" alone with fewer than two displays.
std::vector<TVRow> tvChoices(const std::vector<TVDisplay>& displays,
                             std::optional<std::uint32_t> except);
}  // namespace TVDisplays

struct TVSetup {
  struct Single {
    TVDisplay display;
    bool operator==(const Single&) const = default;
  };
  struct Mirrored {
    TVDisplay display;
    bool operator==(const Mirrored&) const = default;
  };
  struct OtherIsMain {
    TVDisplay display;
    bool operator==(const OtherIsMain&) const = default;
  };
  struct Extended {
    TVDisplay other;
    TVDisplay main;
    bool operator==(const Extended&) const = default;
  };
  std::variant<Single, Mirrored, OtherIsMain, Extended> value;

  // None for no displays.
  static std::optional<TVSetup> of(const std::vector<TVDisplay>& displays);

  std::string text() const;
  bool isExtended() const { return std::holds_alternative<Extended>(value); }

  bool operator==(const TVSetup&) const = default;
};

namespace TVCopy {
std::string title();
std::string intro();
std::string cableTitle();
std::string cableBody();
std::string noController();
std::string streaming();
std::string couchOn(const std::string& display, const std::optional<std::string>& gamesOn);
std::string connected(const std::string& display);
}  // namespace TVCopy

struct CouchRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  double maxX() const { return x + width; }
  double maxY() const { return y + height; }
  bool operator==(const CouchRect&) const = default;
};

// Where the library window was before couch mode took it, relative to its display.
struct CouchSavedFrame {
  std::optional<CouchRect> frame;  // none when it was already full screen
  std::uint32_t display = 0;

  static CouchSavedFrame make(std::optional<CouchRect> frame, std::uint32_t display,
                              const CouchRect& screenFrame);

  bool operator==(const CouchSavedFrame&) const = default;
};

struct CouchScreen {
  CouchRect frame;
  CouchRect visible;  // what panels and docks leave free

  // The relative frame placed on this screen and kept inside its free part; none when it
  // does not fit.
  std::optional<CouchRect> place(const CouchRect& relative) const;

  bool operator==(const CouchScreen&) const = default;
};

struct CouchLeave {
  struct Restore {
    std::optional<CouchRect> frame;
    std::uint32_t display = 0;
    bool fullScreen = false;
    bool operator==(const Restore&) const = default;
  };
  struct Nothing {
    bool operator==(const Nothing&) const = default;
  };
  struct ExitFullScreen {
    bool operator==(const ExitFullScreen&) const = default;
  };
  std::variant<Restore, Nothing, ExitFullScreen> value{Nothing{}};

  static CouchLeave decide(bool entered, bool moved, const std::optional<CouchSavedFrame>& saved,
                           const std::map<std::uint32_t, CouchScreen>& screens);

  bool operator==(const CouchLeave&) const = default;
};

}  // namespace ombrel
