// A desktop's tray on a test's bus: the watcher, which owns org.kde.StatusNotifierWatcher, says
// a host is registered and takes the items' registrations (or, told so, answers the start's one
// question and then holds every call without an answer), and a host that reads an item's menu
// and clicks its rows as a panel does.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "support/child_output.h"

struct sd_bus;
struct sd_bus_message;
struct sd_bus_slot;

namespace ombrel::testing {

class StandInTray {
 public:
  enum class Answers {
    // Every call: each registration is taken.
    always,
    // The first read of whether a host is registered, as the app's start asks it; every call
    // after it is taken and never answered, as a watcher that went silent.
    theStartOnly,
  };

  StandInTray(const std::string& address, Answers answers = Answers::always);
  ~StandInTray();
  StandInTray(const StandInTray&) = delete;
  StandInTray& operator=(const StandInTray&) = delete;

  bool ready() const { return watcher_ != nullptr && host_ != nullptr; }

  // What each registration named, in order, answered or not.
  std::vector<std::string> registrations();
  // When each came to the watcher.
  std::vector<std::chrono::steady_clock::time_point> registrationTimes();
  // Waits, at most a hang guard's 20 s, until `count` registrations have come.
  bool waitForRegistrations(std::size_t count);
  // The members of the calls held without an answer, in order, with who sent each.
  struct Held {
    std::string member;
    std::string sender;
  };
  std::vector<Held> held();
  bool waitForHeld(std::size_t count, std::chrono::milliseconds cap);
  // The watcher ends and a new one takes its name, as a watcher that restarts: the items it
  // held are forgotten.
  bool restart();
  // The tray starts, one left for later or ended; up once it holds the selection.
  bool begin();
  // The tray ends, as a panel that quits: the windows it held go back to the root window.
  void end();
  // The next `count` registrations are refused with UnknownObject, as by a watcher that took its
  // name before it serves its object.
  void refuseRegistrations(std::size_t count);

  // As a host, of the item whose connection is `service`.
  struct Row {
    std::int32_t id = 0;
    std::string label;
    bool enabled = true;
    std::string type;
  };
  struct Layout {
    std::uint32_t revision = 0;
    std::vector<Row> rows;
  };
  std::optional<Layout> layout(const std::string& service);
  // The row's id under the label, in the item's current layout.
  std::optional<std::int32_t> rowLabelled(const std::string& service, const std::string& label);
  // An Event of the kind on the row; the error's name where the item refused it, empty for none.
  std::string event(const std::string& service, std::int32_t id, const std::string& kind);
  // A method of the item's without arguments but the two positions (Activate) or one number
  // (AboutToShow); the error's name, empty for none.
  std::string activate(const std::string& service);
  std::string aboutToShow(const std::string& service);
  // A text, boolean or object path property of the item's; nothing where it can't be read.
  std::optional<std::string> text(const std::string& service, const char* path,
                                  const char* interface, const char* name);
  // The sizes of the item's icon pictures, each with whether its bytes fill it.
  struct Picture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool whole = false;
  };
  std::vector<Picture> pictures(const std::string& service);
  // Whether some connection owns the name now.
  bool owned(const std::string& name);
  // LayoutUpdated signals heard from any item, by revision.
  std::vector<std::uint32_t> layoutUpdates();
  bool waitForLayoutUpdates(std::size_t count);
  // NewIcon signals heard from any item.
  std::size_t newIcons();
  bool waitForNewIcons(std::size_t count);

  // Any call of a host's, and its answer written out: the error's name and message, or the
  // answer's values in order, each as `text` reads: "text" quoted, numbers and object paths as
  // they are, true and false, <a variant>, [an, array], (a, structure), {a: dictionary}, and an
  // array of bytes as "bytes N".
  struct Reply {
    std::string error;
    std::string text;
  };
  using Append = std::function<int(sd_bus_message*)>;
  Reply call(const std::string& service, const char* path, const char* interface,
             const char* member, const Append& append = {});
  // The same call sent without waiting; its number, for answered().
  std::size_t send(const std::string& service, const char* path, const char* interface,
                   const char* member, const Append& append = {});
  // The answer to a call sent, where it came: only what reached the host's connection so far
  // is read. waitFor waits for it, at most a hang guard's 20 s.
  std::optional<Reply> answered(std::size_t call);
  std::optional<Reply> waitForAnswer(std::size_t call);
  // What the host's own connection read of those answers and of the items' LayoutUpdated, in
  // the order it came: "answer 2", "LayoutUpdated 5".
  std::vector<std::string> hostHeard();

 private:
  bool connectWatcher();
  // The bus's callbacks, which need sd-bus's own types.
  friend struct StandInTrayCallbacks;
  void serve(sd_bus* bus, std::stop_token stop);

  std::string address_;
  Answers answers_;
  // Guards everything below but the host's connection, and every step on the watcher's.
  std::mutex lock_;
  std::condition_variable changed_;
  sd_bus* watcher_ = nullptr;
  std::jthread watcherThread_;
  bool startAnswered_ = false;
  std::vector<std::string> registrations_;
  std::vector<std::chrono::steady_clock::time_point> registrationTimes_;
  std::vector<Held> heldCalls_;
  std::vector<sd_bus_message*> heldMessages_;
  std::vector<std::uint32_t> layoutUpdates_;
  std::size_t newIcons_ = 0;
  std::size_t refusals_ = 0;
  // The host's own connection: its calls are the test thread's, its signals the listener's.
  // Guards host_.
  std::mutex hostLock_;
  sd_bus* host_ = nullptr;
  // The answers to the calls sent, by number, as they come; on the host's connection.
  std::map<std::size_t, Reply> replies_;
  std::map<sd_bus_slot*, std::size_t> sentCalls_;
  std::vector<std::string> hostHeard_;
  std::size_t sent_ = 0;
  sd_bus* listener_ = nullptr;
  std::jthread listenerThread_;
};

// The pictures of a bus item's icon (IconPixmap) with their bytes, as a host reads them.
struct ItemPicture {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> bytes;
};
std::vector<ItemPicture> itemPictures(const std::string& address, const std::string& service);

// Debian's trayer, a real XEmbed system tray (the X server's tray), on a test's X display and
// ending with the test: up once it holds the display's tray selection. Not up where trayer isn't
// installed or didn't take the selection.
class XTray {
 public:
  // Whether the tray starts as it is made, or once begun.
  enum class Starts { now, later };
  explicit XTray(std::string display, Starts starts = Starts::now);
  ~XTray();
  XTray(const XTray&) = delete;
  XTray& operator=(const XTray&) = delete;

  bool up() const { return up_; }
  // Why it isn't up, for a skip's or a failure's message.
  std::string why() const { return why_; }
  // The tray ends, as a panel that restarts (the windows it held go back to the root window),
  // and a new one takes the selection.
  bool restart();
  // The tray starts, one left for later or ended; up once it holds the selection.
  bool begin();
  // The tray ends, as a panel that quits: the windows it held go back to the root window.
  void end();
  // The foreground colour (0xRRGGBB) the tray asks its icons to draw in, on its selection
  // window as a tray that follows a theme sets it; none takes it away.
  bool setForeground(std::optional<std::uint32_t> rgb);

  // Where a window stands, read with xwininfo: whether it shows, its box on the screen, and the
  // lines of xwininfo's tree for its ancestors, the root's child first. None when it isn't there.
  struct Placed {
    bool viewable = false;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::vector<std::string> ancestors;
  };
  std::optional<Placed> placed(unsigned long window) const;
  // Whether the window is among the tray's: one of its ancestors is trayer's own.
  bool holds(unsigned long window) const;
  // Whether a window of that name shows among the tray's.
  bool holdsAWindowNamed(const std::string& name) const;

 private:
  bool start();

  std::string display_;
  // The test's own connection to the display, which hears the tray take the selection.
  void* x_ = nullptr;
  std::optional<ChildOutput> errors_;
  std::optional<Process> process_;
  bool up_ = false;
  std::string why_;
};

// The items the watcher of the bus at the address holds, as it says; none where it can't be
// asked.
std::optional<std::vector<std::string>> registeredItems(const std::string& address);

}  // namespace ombrel::testing
