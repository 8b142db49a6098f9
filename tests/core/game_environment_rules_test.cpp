/*
 * Tests which environment variables a game may be given, by key and by value, through two tables
 * of accepted and refused strings.
 */
#include "core/game_environment_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace ombrel {
namespace {

TEST(GameEnvironment, AllowedKeys) {
  // Some names pass by prefix and some only whole: MTL_HUD_ENABLED passes but the bare prefix
  // MTL_HUD_ doesn't, and WINENCPU passes but WINENCPU2 doesn't. Lower case is refused throughout.
  const std::pair<std::string, bool> cases[] = {
      {"MTL_HUD_ENABLED", true},
      {"DXMT_CANVAS_MODESET", true},
      {"DXMT_PIPELINE_CACHE_SIZE", true},
      {"WINEMAC_MOUSELOOK_SPEED", true},
      {"OMBREL_PIPELINE_CACHE_DIR", true},
      {"WINENCPU", true},
      {"DXMT_DISPLAY_LOG", true},
      {"WINE_LARGE_ADDRESS_AWARE", true},
      {"ROSETTA_ADVERTISE_AVX", true},
      {"MTL_DEBUG_LAYER", true},
      {"MTL_HUD_", false},
      {"mtl_hud_enabled", false},
      {"MTL_HUD_enabled", false},
      {"MTL_HUD_A-B", false},
      {"PATH", false},
      {"WINEDLLOVERRIDES", false},
      {"WINEPREFIX", false},
      {"WINENCPU2", false},
      {"", false},
  };
  for (const auto& [key, allowed] : cases) {
    EXPECT_EQ(GameEnvironment::isAllowedKey(key), allowed) << key;
  }
}

TEST(GameEnvironment, AllowedValues) {
  // Values are nearly free text, and an empty one is allowed; line breaks, carriage returns and
  // zero bytes are refused. The explicit length keeps the zero byte in the last string.
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"1", true},
      {"a=b # c", true},
      {"a b", true},
      {"a\nb", false},
      {"a\r", false},
      {std::string("a\0", 2), false},
  };
  for (const auto& [value, allowed] : cases) {
    EXPECT_EQ(GameEnvironment::isAllowedValue(value), allowed) << value;
  }
}

}  // namespace
}  // namespace ombrel
