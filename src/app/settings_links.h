// Follows the model's requests to show a place in the settings: a row of the settings window
// opens that window on the row's pane with the row marked; a game's setting opens that game's
// settings sheet in the library window. Each request is then marked handled.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "model/view/setting_link.h"

namespace ombrel {

class AppModel;

namespace SettingsLinks {

// `showRow` opens the settings window on the row's pane with the row marked; a game's
// setting goes to the model's library window mailbox.
void follow(const std::shared_ptr<AppModel>& model, std::function<void(SettingsRow)> showRow);

// Follows the model's help requests: each opens the offline Help window on its topic, or on
// its start page with the query searched, and is then marked handled.
void followHelp(const std::shared_ptr<AppModel>& model,
                std::function<void(const std::optional<std::string>& topic,
                                   const std::optional<std::string>& query)>
                    showHelp);

}  // namespace SettingsLinks

}  // namespace ombrel
