// Opening addresses in the desktop's programs: web pages in the browser and mail drafts in
// the mail program, both through xdg-open. Only https and mailto addresses are opened, so a
// link can never make the app run a file or another handler.
#pragma once

#include <chrono>
#include <functional>
#include <stop_token>
#include <string>

namespace ombrel::Workspace {

// Whether the address is https or mailto.
bool isOpenable(const std::string& url);
// False when the address is refused or xdg-open could not be started.
bool openURL(const std::string& url);

// Opens the address as openURL does and waits up to `patience` for xdg-open's answer: false
// when it could not be started or ended in failure, as it does where the desktop has no
// program for the address (many have none for mailto). Still running once `patience` has
// passed, it is running that program, and is left to it. Off the main thread.
bool openURLAndWait(const std::string& url, std::chrono::milliseconds patience,
                    std::stop_token stop = {});

// Tests put a recorder in place of xdg-open; empty restores it.
void setOpener(std::function<bool(const std::string& url)> opener);

}  // namespace ombrel::Workspace
