/*
 * Builds the addresses behind the help links and the mail drafts, and hands a diagnostics mail to
 * the desktop. url picks the address for a HelpLink, going through the mail builders for the two
 * drafts. Those draw on the version, system and machine texts, where an empty answer from one
 * source leads to the next and at last to a fixed word. This code keeps nothing between calls, so
 * an address is put together afresh from the state passed in.
 */
#include "app/help_links.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "app/workspace.h"
#include "base/brand.h"
#include "model/app_model.h"
#include "model/diagnostics_export.h"
#include "model/help_catalog.h"
#include "model/view/view_state.h"
#include "platform/system_facts.h"

namespace ombrel {

namespace HelpLinks {

namespace {

// Every line break as CR LF, as a mail address's fields want them; a CR LF already there, or a
// lone CR, is one break.
std::string crlf(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      out += "\r\n";
      // Skips the LF of a CR LF pair, which would otherwise count as a second break: "a\r\nb\n"
      // becomes "a\r\nb\r\n".
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string readFirmwareText(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Device tree strings end in a zero byte, which is cut here; the loop below then drops the
  // newline that sysfs puts after a value.
  std::string text = stringFromCBuffer(bytes);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// Empty stands for both an absent and an empty version, so callers need one test only.
std::string engineVersion(const ViewState& state) {
  if (state.engine.version && !state.engine.version->empty()) return *state.engine.version;
  return {};
}

}  // namespace

std::string percentEncode(const std::string& text) {
  static constexpr const char* hex = "0123456789ABCDEF";
  std::string out;
  // The byte must be unsigned: as a negative char, c >> 4 would index before the start of the hex
  // table. The two bytes of "é", C3 A9, come out as "%C3%A9".
  for (unsigned char c : text) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_' || c == '~';
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0xF];
    }
  }
  return out;
}

std::string stringFromCBuffer(std::span<const char> buffer) {
  const auto end = std::find(buffer.begin(), buffer.end(), '\0');
  const std::string bytes(buffer.begin(), end);
  // Decode as UTF-8, replacing every invalid sequence with U+FFFD.
  std::string out;
  std::size_t i = 0;
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
  while (i < bytes.size()) {
    const unsigned char lead = byte(i);
    // Stays 0 for a byte that can't start a character (80 to C1, F5 to FF), which makes the
    // sequence invalid below.
    std::size_t length = 0;
    unsigned minimum = 0;
    unsigned code = 0;
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, code = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, code = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, code = lead & 0x07, minimum = 0x10000;
    }
    // The length check comes before the loop, so a sequence cut off by the end of the text is
    // never read past it.
    bool valid = length > 0 && i + length <= bytes.size();
    // Each continuation byte adds six bits: E2 82 AC starts as 2, becomes 0x82, then 0x20AC.
    for (std::size_t k = 1; valid && k < length; ++k) {
      if ((byte(i + k) & 0xC0) != 0x80)
        valid = false;
      else
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // The minimum rejects overlong forms: E0 80 80 decodes to 0, below 0x800. Surrogates are
    // rejected too, such as ED A0 80, which gives 0xD800.
    valid = valid && code >= minimum && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
    if (valid) {
      out.append(bytes, i, length);
      i += length;
    } else {
      out += "\xEF\xBF\xBD";
      // Moves on by one byte only, so a good character after a bad lead byte survives: E2 followed
      // by "A" gives U+FFFD and "A".
      ++i;
    }
  }
  return out;
}

std::string versionLine() { return Diagnostics::versionLine(); }

std::string systemLine() {
  const std::string distribution = SystemFacts::distribution();
  if (!distribution.empty()) return distribution;
  const std::string kernel = SystemFacts::kernelRelease();
  return kernel.empty() ? std::string("Linux") : "Linux " + kernel;
}

std::string machineModel() {
  // The DMI name is tried first; the device tree serves machines that have no such table, as many
  // ARM boards.
  for (const char* path :
       {"/sys/class/dmi/id/product_name", "/sys/firmware/devicetree/base/model"}) {
    const std::string model = readFirmwareText(path);
    if (!model.empty()) return model;
  }
  return "PC";
}

std::string supportMailURL(const std::string& subject, const std::string& body) {
  // Breaks are converted before encoding, since afterwards no raw CR or LF is left to find.
  // Encoding also keeps an "&" in the subject from starting a new field.
  return "mailto:" + std::string(Brand::supportAddress) +
         "?subject=" + percentEncode(crlf(subject)) + "&body=" + percentEncode(crlf(body));
}

std::optional<std::string> supportMailURL() {
  const std::string subject = std::string(Brand::name) + " support";
  const std::string body =
      std::string("\n\n") + Brand::name + " " + versionLine() + ", " + systemLine() + "\n";
  return supportMailURL(subject, body);
}

std::string reportMailURL(const GameItem* game, const ViewState& state) {
  // Without a game, the title and the label both stay empty and the draft is still made.
  const std::string gameTitle = game ? game->title : std::string();
  std::string label;
  if (game) {
    if (const auto* level = std::get_if<Support>(&game->support))
      label = support::title(*level);
    else
      label = std::get<GameItem::Compat>(game->support).tag;
  }
  std::string engine = engineVersion(state);
  if (engine.empty()) engine = "none";
  if (state.engine.usingPrevious) engine += " (previous)";
  // Values in the state win; this machine is asked only where they are empty. The memory size is
  // used only along with a chip name.
  const std::string system = state.mac.macOS.empty() ? systemLine() : state.mac.macOS;
  const std::string machine =
      state.mac.chip.empty() ? machineModel()
                             : state.mac.chip + ", " + std::to_string(state.mac.memoryGB) + " GB";
  return Brand::reportMailURL(gameTitle, label, engine, system, machine);
}

std::optional<std::string> url(HelpLink link, const ViewState& state) {
  switch (link) {
    case HelpLink::help:
      return Brand::supportPage();
    case HelpLink::games:
      return Brand::gamesPage();
    case HelpLink::reportGame:
      return reportMailURL(state.selectedGame(), state);
    case HelpLink::contactSupport:
      return supportMailURL();
    case HelpLink::whatsNew:
      return std::string(Brand::site) + "/changelog/";
    // Prefers the source of the engine version in use, and falls back to the general source page
    // when the version is unknown or yields no address.
    case HelpLink::engineSource: {
      const std::string version = engineVersion(state);
      if (!version.empty()) {
        const std::string source = Brand::engineSourceURL(version);
        if (!source.empty()) return source;
      }
      return Brand::sourcePage();
    }
  }
  // Every enumerator returns above, so only a value outside the enum gets here.
  return std::nullopt;
}

DiagnosticsServices::Handover sendSupportMail(
    const DiagnosticsMail& mail, const std::filesystem::path& zip,
    const std::function<bool(const std::string& url)>& open) {
  const bool shown = AppModel::revealNow({zip});
  const std::string draft = supportMailURL(mail.subject, mail.body);
  // An empty `open` counts as not drafted; calling it would throw.
  return {.drafted = open && open(draft), .shown = shown};
}

std::function<DiagnosticsServices::Handover(const DiagnosticsMail&,
                                            const std::filesystem::path& zip)>
supportMailSender() {
  return [](const DiagnosticsMail& mail, const std::filesystem::path& zip) {
    // The opener is fetched when a mail is sent, not when the sender is made.
    return sendSupportMail(mail, zip, Workspace::desktopOpener());
  };
}

}  // namespace HelpLinks

}  // namespace ombrel
