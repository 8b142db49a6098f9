// The fixed texts of tuning sessions: the settings sheet's switch and the game page's line
// after a session was saved.
#pragma once

#include <optional>
#include <string>

#include "core/tuning_switch.h"

namespace ombrel::TuningCopy {

std::string title();
std::string footnote();
// "Recording this session." while recording; the store's restart when armed for a store;
// otherwise none.
std::optional<std::string> status(const TuningSwitch& state);
std::string saved();
std::string failed();
std::string sendHint();
// The file manager, in place of the source platform's.
std::string showInFinder();
std::string hide();
std::string hideLabel();

}  // namespace ombrel::TuningCopy
