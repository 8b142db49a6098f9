// Where the Help menu and the palette send the player: the product's pages, the changelog,
// the engine's source, and the support and game report mail drafts.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "model/diagnostics_export.h"

namespace ombrel {

struct ViewState;
struct GameItem;
class AppModel;

enum class HelpLink { help, games, reportGame, contactSupport, whatsNew, engineSource };

namespace HelpLinks {

// The address for the current state; none when it can't be made.
std::optional<std::string> url(HelpLink link, const ViewState& state);

// "mailto:" support with the subject and the body, their line breaks as CR LF, each
// percent-encoded.
std::string supportMailURL(const std::string& subject, const std::string& body);
// The plain support draft: the subject "<name> support" and a body that leaves two empty lines
// for the player, then the name, the app's version line and the system line.
std::optional<std::string> supportMailURL();
// A game report draft with the game's title and label, the engine, the system and machine.
std::string reportMailURL(const GameItem* game, const ViewState& state);

// Hands a support mail to this desktop, which has no mail composer that takes an attachment:
// the archive is shown in the file manager and a draft with the mail's subject and body opens
// with `open`, so the player attaches the shown file. Nothing is sent without the player.
// Tells whether a mail program took the draft and whether a file manager shows the archive.
DiagnosticsServices::Handover sendSupportMail(
    const DiagnosticsMail& mail, const std::filesystem::path& zip,
    const std::function<bool(const std::string& url)>& open);
// The model's mail sender as the app sets it in: sendSupportMail through xdg-open, waiting
// for its answer. Off the main thread.
std::function<DiagnosticsServices::Handover(const DiagnosticsMail&,
                                            const std::filesystem::path& zip)>
supportMailSender();

// Every UTF-8 byte outside A–Z a–z 0–9 - . _ ~ as "%" and two upper-case hex digits.
std::string percentEncode(const std::string& text);
// "<version> (<build>)".
std::string versionLine();
// The system line: the distribution's name, else "Linux " and the kernel release.
std::string systemLine();
// The machine's model name from the firmware tables; "PC" when none can be read.
std::string machineModel();
// The bytes before the first zero byte (or all of them), as UTF-8 with bad sequences
// replaced by U+FFFD.
std::string stringFromCBuffer(std::span<const char> buffer);

}  // namespace HelpLinks

}  // namespace ombrel
