// Opening addresses in the desktop's programs: web pages in the browser and mail drafts in
// the mail program, both through xdg-open. Only https and mailto addresses are opened, so a
// link can never make the app run a file or another handler.
#pragma once

#include <functional>
#include <string>

namespace ombrel::Workspace {

// Whether the address is https or mailto.
bool isOpenable(const std::string& url);
// False when the address is refused or xdg-open could not be started.
bool openURL(const std::string& url);

// Tests put a recorder in place of xdg-open; empty restores it.
void setOpener(std::function<bool(const std::string& url)> opener);

}  // namespace ombrel::Workspace
