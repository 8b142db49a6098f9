// Opening addresses in the desktop's programs: web pages in the browser and mail drafts in
// the mail program, both through xdg-open, judged by its answer. Only https and mailto
// addresses are opened, so a link can never make the app run a file or another handler.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

namespace ombrel {
class AppModel;
class Clock;
}  // namespace ombrel

namespace ombrel::Workspace {

// Whether the address is https or mailto.
bool isOpenable(const std::string& url);

// Opens the address with xdg-open and waits up to `within` for its answer: false when it
// is refused, could not be started or ended in failure, as it does where the desktop has no
// program for the address (many have none for mailto), and false too when it is still running
// once `within` has passed: it is left running, but nothing is known to have opened. Off the
// main thread. `clock` times the wait (the system's by default).
bool openURLAndWait(const std::string& url, std::chrono::milliseconds within,
                    std::stop_token stop = {}, Clock* clock = nullptr);
// openURLAndWait with the desktop opener's patience, the one the file manager waits with too:
// the model's address opener as the app sets it in.
std::function<bool(const std::string& url)> desktopOpener(Clock* clock = nullptr);
// What the app's views call to open an address: the model's openAddress, which asks off the
// main thread and tells the player where nothing opened. Nothing once the model is gone.
std::function<void(const std::string& url)> through(const std::shared_ptr<AppModel>& model);

// Tests put a recorder in place of xdg-open; empty restores it. Called from the model's
// workers.
void setOpener(std::function<bool(const std::string& url)> opener);

}  // namespace ombrel::Workspace
