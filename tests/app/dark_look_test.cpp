/*
 * Checks the look the app paints with, from two sides. The first test asks the palette directly
 * for a table of group, role and colour triples; the second builds the two placeholder pages and
 * reads the font off their one label. Neither shows a window, so the results don't hang on a
 * desktop theme.
 */
#include "app/dark_look.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <initializer_list>
#include <memory>

#include "app/scene_windows.h"
#include "support/qt/qt_testing.h"

namespace ombrel {
namespace {

struct RoleCase {
  QPalette::ColorGroup group;
  QPalette::ColorRole role;
  // Written as 0xAARRGGBB and compared whole with rgba(), so a role that turned translucent would
  // fail too.
  QRgb colour;
};

TEST(DarkLook, PaletteIsMadeOfTheBrandColours) {
  const QPalette look = DarkLook::palette();
  for (const RoleCase& c : {
           RoleCase{QPalette::Active, QPalette::Window, 0xFF0D0A0B},
           RoleCase{QPalette::Inactive, QPalette::Base, 0xFF161113},
           RoleCase{QPalette::Active, QPalette::Button, 0xFF1F181A},
           RoleCase{QPalette::Active, QPalette::Text, 0xFFEFE8DC},
           RoleCase{QPalette::Active, QPalette::PlaceholderText, 0xFFA39A90},
           RoleCase{QPalette::Active, QPalette::Highlight, 0xFFD4405A},
           RoleCase{QPalette::Inactive, QPalette::Link, 0xFFD4405A},
           // Disabled text and selections step back to smoke.
           RoleCase{QPalette::Disabled, QPalette::Text, 0xFF6F6760},
           RoleCase{QPalette::Disabled, QPalette::ButtonText, 0xFF6F6760},
           RoleCase{QPalette::Disabled, QPalette::Highlight, 0xFF6F6760},
           RoleCase{QPalette::Disabled, QPalette::Window, 0xFF0D0A0B},
       }) {
    // Names the failing row by its enum numbers: Active with Window reads "0/10".
    SCOPED_TRACE(::testing::PrintToString(static_cast<int>(c.group)) + "/" +
                 ::testing::PrintToString(static_cast<int>(c.role)));
    EXPECT_EQ(look.color(c.group, c.role).rgba(), c.colour);
  }
}

// The placeholder pages title themselves in the headline font: Noto Serif, 22 px, semibold.
TEST(DarkLook, PlaceholderHeadingsUseTheHeadlineFont) {
  // Widgets need the application object to exist first.
  testing::qtApp();
  for (QWidget* page :
       std::initializer_list<QWidget*>{new PlaceholderPage("Settings"), new LibraryPlaceholder}) {
    std::unique_ptr<QWidget> owned(page);
    const auto labels = page->findChildren<QLabel*>();
    // The search goes through all descendants, and front() below relies on there being a label.
    ASSERT_EQ(labels.size(), 1);
    const QFont font = labels.front()->font();
    EXPECT_EQ(font.family(), "Noto Serif");
    EXPECT_EQ(font.pixelSize(), 22);
    EXPECT_EQ(font.weight(), QFont::DemiBold);
  }
}

}  // namespace
}  // namespace ombrel
