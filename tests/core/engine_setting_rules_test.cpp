/*
 * Tests the two text filters for engine settings, one for config keys and one for plain names,
 * each through a table of accepted and refused strings.
 */
#include "core/engine_setting_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace ombrel {
namespace {

TEST(EngineSettingsCompiler, ConfigKeys) {
  // A key needs a known lower-case prefix, one dot and a non-empty rest of ASCII letters and
  // digits. A second dot, an underscore or a line break refuses it.
  const std::pair<std::string, bool> cases[] = {
      {"d3d11.asyncPipelines", true},
      {"d3d10.x", true},
      {"dxgi.maxFrameLatency", true},
      {"dxmt.ngxD3D12", true},
      {"d3d11.", false},
      {"dxgi.", false},
      {"d3d11.a.b", false},
      {"D3D11.async", false},
      {"DXGI.x", false},
      {"d3d12.x", false},
      {"d3d11.a_b", false},
      {"d3d11.a-b", false},
      {"d3d11.é", false},
      {"", false},
      {"d3d11.a]\n[b", false},
  };
  for (const auto& [key, allowed] : cases) {
    EXPECT_EQ(EngineSettingsCompiler::isConfigKey(key), allowed) << key;
  }
}

TEST(EngineSettingsCompiler, PlainNames) {
  // The length limit is inclusive: 64 characters pass and 65 don't. The last case states its
  // length, 3, because a plain literal would stop at the zero byte and test only "a".
  const std::pair<std::string, bool> cases[] = {
      {"True", true},
      {"1.5", true},
      {"a_b-c.d", true},
      {std::string(64, 'x'), true},
      {"", false},
      {std::string(65, 'x'), false},
      {"a b", false},
      {"a=b", false},
      {"ä", false},
      {"a\n", false},
      {std::string("a\0b", 3), false},
  };
  for (const auto& [text, allowed] : cases) {
    EXPECT_EQ(EngineSettingsCompiler::isPlainName(text), allowed) << text;
  }
}

}  // namespace
}  // namespace ombrel
