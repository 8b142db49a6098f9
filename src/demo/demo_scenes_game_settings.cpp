#include "demo/demo_fixtures.h"
#include "demo/demo_game_settings_views.h"
#include "demo/demo_scenes.h"

namespace ombrel {

// The game settings sheet section by section, its MetalFX and remove dialogs and the performance
// result. The scenes without a view of their own yet show the base fixtures.
std::vector<DemoScene> DemoScenes::gameSettings() {
  static const std::vector<DemoScene> scenes = [] {
    using DemoGameSettings::Dialog;
    using DemoGameSettings::sheet;
    using Section = GameSettingsSection;
    const ViewState base = DemoFixtures::baseState();
    return std::vector<DemoScene>{
        planned("gamesettings-general", {680, 600}, sheet(base, Section::general, Dialog::none), base),
        planned("gamesettings-general-added", {680, 600}, DemoRootKind::content({}), base),
        planned("gamesettings-graphics", {680, 600}, sheet(base, Section::graphics, Dialog::none), base),
        planned("gamesettings-graphics-caps", {680, 600}, DemoRootKind::content({}), base),
        planned("gamesettings-input", {680, 600}, sheet(base, Section::input, Dialog::none), base),
        planned("gamesettings-input-clicks", {680, 600}, DemoRootKind::content({}), base),
        planned("gamesettings-voice", {680, 600}, DemoRootKind::content({}), base),
        planned("gamesettings-voice-off", {680, 600}, DemoRootKind::content({}), base),
        planned("gamesettings-fixit-voice", {680, 600}, DemoRootKind::content({}), base),
        planned("gamesettings-graphics-dlss", {680, 600},
                sheet(base, Section::graphics, Dialog::metalfx), base),
        planned("gamesettings-graphics-dlss-off", {680, 600}, DemoRootKind::content({}), base),
        planned("gamesettings-graphics-dlss-blocked", {680, 600}, DemoRootKind::content({}), base),
        planned("gamesettings-dlss-confirm", {460, 446}, DemoRootKind::content({}), base),
        planned("gamesettings-dlss-confirm-untested", {460, 412}, DemoRootKind::content({}), base),
        planned("gamesettings-dlss-confirm-anticheat", {460, 450}, DemoRootKind::content({}), base),
        planned("gamesettings-dlss-confirm-anticheat-ticked", {460, 450}, DemoRootKind::content({}),
                base),
        planned("gamesettings-graphics-upscaling", {680, 600}, DemoRootKind::content({}), base),
        planned("gamesettings-graphics-dx12", {680, 600}, DemoRootKind::content({}), base),
        planned("gamesettings-graphics-dx12-only", {680, 600}, DemoRootKind::content({}), base),
        planned("gamesettings-graphics-dx12-only-off", {680, 600}, DemoRootKind::content({}), base),
        planned("gamesettings-presets", {680, 600}, DemoRootKind::content({}), base),
        planned("gamesettings-presets-battery", {680, 600}, DemoRootKind::content({}), base),
        planned("gamesettings-presets-custom", {680, 600}, DemoRootKind::content({}), base),
        planned("gamesettings-graphics-upscaling-canvas", {680, 600}, DemoRootKind::content({}),
                base),
        planned("gamesettings-advanced", {680, 600}, sheet(base, Section::advanced, Dialog::none), base),
        planned("gamesettings-remove", {440, 214}, DemoRootKind::content({}), base),
        planned("gamesettings-graphics-players", {680, 600}, DemoRootKind::content({}), base),
        planned("gamesettings-graphics-players-applied", {680, 600}, DemoRootKind::content({}),
                base),
        planned("gamesettings-general-store-not-installed", {680, 600}, DemoRootKind::content({}),
                base),
        planned("gamesettings-remove-not-installed", {440, 196}, DemoRootKind::content({}), base),
        planned("performance-result", {640, 486}, DemoRootKind::content({}), base),
        planned("performance-result-compare", {640, 520}, DemoRootKind::content({}), base),
    };
  }();
  return scenes;
}

}  // namespace ombrel
