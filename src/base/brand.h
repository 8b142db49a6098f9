// The product's constants: names, identifiers, web links and their builders, the palette
// and the type sizes. They come from build settings so that a rebranded build changes them
// in one place. Plain data, safe from any thread; the interface adapts colours and fonts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/brand_config.h"

namespace ombrel {

enum class IssueCode;

// An sRGB colour from 8-bit components.
struct BrandColor {
  // 0xRRGGBB; bits above 23 are ignored.
  std::uint32_t hex = 0;
  double opacity = 1;

  static constexpr BrandColor fromHex(std::uint32_t hex, double opacity = 1) {
    return BrandColor{hex & 0xFFFFFFu, opacity};
  }
  constexpr int red() const { return static_cast<int>((hex >> 16) & 0xFF); }
  constexpr int green() const { return static_cast<int>((hex >> 8) & 0xFF); }
  constexpr int blue() const { return static_cast<int>(hex & 0xFF); }
  constexpr bool operator==(const BrandColor&) const = default;
};

// The system font at a size, weight and design.
struct FontSpec {
  enum class Weight { regular, medium, semibold, bold };
  enum class Design { standard, serif };
  double points = 13;
  Weight weight = Weight::regular;
  Design design = Design::standard;
  constexpr bool operator==(const FontSpec&) const = default;
};

namespace Brand {

// Display name, used inside user-facing sentences.
inline constexpr const char* name = OMBREL_BRAND_NAME;
// The product's name in folder and file names (the data root's folder, the saves folder).
inline constexpr const char* folderName = OMBREL_BRAND_FOLDER_NAME;
// Reverse-DNS identifier; the subsystem of every system-log entry.
inline constexpr const char* bundleID = OMBREL_BRAND_BUNDLE_ID;
// Prefix of the per-game shortcut identifiers, ending in ".game.".
inline constexpr const char* gameAppIDPrefix = OMBREL_BRAND_GAME_APP_ID_PREFIX;
inline constexpr const char* supportAddress = OMBREL_BRAND_SUPPORT_ADDRESS;
// Empty in a build without one.
inline constexpr const char* discordApplicationID = OMBREL_BRAND_DISCORD_APPLICATION_ID;
// Base address of the product's download host: an https address without a path, or empty
// in a build that has none. The feed's files are fetched from it.
inline constexpr const char* downloads = OMBREL_BRAND_DOWNLOADS;
// Base address of the product's web service, the same form; empty means no service, and
// every call to it answers "unreachable".
inline constexpr const char* service = OMBREL_BRAND_SERVICE;
// The app's short version ("0.1.0") and its build number as text, as the build set them.
inline constexpr const char* version = OMBREL_BRAND_VERSION;
inline constexpr const char* build = OMBREL_BRAND_BUILD;
// The product's web site, an https address without a trailing "/".
inline constexpr const char* site = OMBREL_BRAND_SITE;
// Invite link of the community chat; empty in a build without one.
inline constexpr const char* communityChat = OMBREL_BRAND_COMMUNITY_CHAT;

// The bundle identifier without its last part, ending in ".".
std::string idPrefix();

std::string supportPage();
std::string gamesPage();
std::string legalPage();
std::string uninstallPage();
std::string sourcePage();

// The web help page of an issue.
std::string helpURL(IssueCode code);
// A legal page by name ("privacy", "terms"); slashes around the name are dropped.
std::string legalURL(std::string_view page);
// The source archive of an engine version, on the download host; empty without one.
std::string engineSourceURL(std::string_view engineVersion);
// A "mailto:" link that opens a game report to support, every field clipped and encoded.
std::string reportMailURL(std::string_view game, std::string_view label, std::string_view engine,
                          std::string_view system, std::string_view machine);
// One line no longer than `limit` UTF-8 bytes, whole characters only, plus "…" when cut.
std::string clip(std::string_view text, std::size_t limit);

// The palette: a warm, very dark ground of three layers, a cream for text, warm greys, two
// garnets and a green.
inline constexpr BrandColor canvasColor = BrandColor::fromHex(0x0D0A0B);
inline constexpr BrandColor panelColor = BrandColor::fromHex(0x161113);
inline constexpr BrandColor raisedColor = BrandColor::fromHex(0x1F181A);
inline constexpr BrandColor creamColor = BrandColor::fromHex(0xEFE8DC);
inline constexpr BrandColor stoneColor = BrandColor::fromHex(0xA39A90);
// Decorative only, never for text that must be read.
inline constexpr BrandColor smokeColor = BrandColor::fromHex(0x6F6760);
// Marks and fills, never text.
inline constexpr BrandColor garnetColor = BrandColor::fromHex(0x9F1D35);
// The accent; text only when at least 14 points and bold.
inline constexpr BrandColor garnetLitColor = BrandColor::fromHex(0xD4405A);
// Playing and success.
inline constexpr BrandColor vineColor = BrandColor::fromHex(0x8DB58F);

inline constexpr FontSpec wordmarkFont{19, FontSpec::Weight::semibold, FontSpec::Design::serif};
inline constexpr FontSpec displayFont{54, FontSpec::Weight::bold, FontSpec::Design::serif};
inline constexpr FontSpec headlineFont{22, FontSpec::Weight::semibold, FontSpec::Design::serif};
inline constexpr FontSpec labelFont{11.5, FontSpec::Weight::medium, FontSpec::Design::standard};
inline constexpr FontSpec bodyFont{13, FontSpec::Weight::regular, FontSpec::Design::standard};
inline constexpr FontSpec bodyMediumFont{13, FontSpec::Weight::medium, FontSpec::Design::standard};
inline constexpr FontSpec smallFont{12, FontSpec::Weight::regular, FontSpec::Design::standard};

}  // namespace Brand

}  // namespace ombrel
