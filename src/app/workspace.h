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

// How long xdg-open's answer is waited for: long enough for the desktop to look its mail
// program or browser up and start it.
inline constexpr std::chrono::milliseconds patience{10'000};

// Whether the address is https or mailto.
bool isOpenable(const std::string& url);

// Opens the address with xdg-open and waits up to `within` for its answer: false when it
// is refused, could not be started or ended in failure, as it does where the desktop has no
// program for the address (many have none for mailto). Still running once `within` has
// passed, it is running that program, and is left to it. Off the main thread. `clock` times
// the wait (the system's by default).
bool openURLAndWait(const std::string& url, std::chrono::milliseconds within,
                    std::stop_token stop = {}, Clock* clock = nullptr);
// openURLAndWait with the app's patience: the model's address opener as the app sets it in.
std::function<bool(const std::string& url)> desktopOpener(Clock* clock = nullptr);
// What the app's views call to open an address: the model's openAddress, which asks off the
// main thread and tells the player where nothing opened. Nothing once the model is gone.
std::function<void(const std::string& url)> through(const std::shared_ptr<AppModel>& model);

// Tests put a recorder in place of xdg-open; empty restores it. Called from the model's
// workers.
void setOpener(std::function<bool(const std::string& url)> opener);

}  // namespace ombrel::Workspace
