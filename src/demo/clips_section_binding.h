// The clips settings section bound to a clips controller: its values read from the
// controller and its preferences, its actions calling the controller. The app binds its live
// controller, the scenes their demo ones.
#pragma once

#include <QWidget>
#include <memory>

#include "clips/clips.h"
#include "ui/settings/clips_settings_section.h"

namespace ombrel::ClipsSectionBinding {

ClipsSectionState state(const Clips& clips, bool demo);
ClipsSectionActions actions(const std::shared_ptr<Clips>& clips, QWidget* over);
// The section over the controller; it follows the controller's changes while it lives.
ClipsSettingsSection* section(const std::shared_ptr<Clips>& clips, bool demo, QWidget* parent);

}  // namespace ombrel::ClipsSectionBinding
