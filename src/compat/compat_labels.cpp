/*
 * Turns what is known about a game (its scan report, its database entry and the engine's features)
 * into a label: a short tag, a sentence and whether play is blocked. Control runs from the game
 * overload of label, which counts the request and deals with launchers, to the report overload,
 * which fills in a missing report and adds notes, and on to coreLabel, which picks the wording by
 * verdict. Tags are kept in fixed English, joined by " · ", and are translated part by part when
 * shown, while the sentences are translated at once. The renderer line is worked out separately
 * from the same report and features.
 */
#include "compat/compat_labels.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/brand.h"
#include "base/hashing.h"
#include "compat/compat_scanner.h"
#include "core/localizer.h"

namespace ombrel::CompatLabels {

namespace {

using Verdict = CompatReport::Verdict;
using Kind = AntiCheat::Kind;

// One pointer per thread, so a binding made on one thread doesn't count labels made on another.
// Null means nobody is counting.
thread_local Tally* boundTally = nullptr;

const std::string kName = Brand::name;
constexpr std::string_view kTry = "Try it; if it doesn’t start, send diagnostics.";

// The English sentence is itself the key, so rewording it here changes the key handed to the
// localizer. Values are listed in the order of the sentence's %@ marks.
std::string tr(std::string_view key, const std::vector<std::string>& values = {}) {
  return localized(key, {}, values);
}

// Takes a sentence that is already translated; the advice to try is translated on its own and
// joined on with a space.
std::string withTry(std::string sentence) { return sentence + " " + tr(kTry); }

bool has(const CompatReport& report, GraphicsAPI api) { return report.apis.contains(api); }

// "DirectX 10" needs a report with 10 and without 11. Both together, or neither, give "DirectX
// 11", so a report that lists no graphics at all still gets a name.
std::string directXName(const CompatReport& report) {
  return has(report, GraphicsAPI::d3d10) && !has(report, GraphicsAPI::d3d11) ? "DirectX 10"
                                                                             : "DirectX 11";
}

// DirectX 9, else 8, else DirectDraw when the report has it (`always`: whatever it has).
std::optional<std::string> olderDirectX(const CompatReport& report, bool always) {
  if (has(report, GraphicsAPI::d3d9)) return "DirectX 9";
  if (has(report, GraphicsAPI::d3d8)) return "DirectX 8";
  if (always || has(report, GraphicsAPI::ddraw)) return "DirectDraw";
  return std::nullopt;
}

// When several anti-cheats share a kind, the report's order decides which one is named.
std::optional<AntiCheat> firstOfKind(const CompatReport& report, Kind kind) {
  for (const AntiCheat& antiCheat : report.antiCheats) {
    if (antiCheat.kind() == kind) return antiCheat;
  }
  return std::nullopt;
}

// The tag must come in untranslated, built from the parts in kTagParts and plain names, because it
// is split and looked up again later. The line must come in already translated.
CompatLabel plain(std::string tag, std::string line, bool blocksPlay = false) {
  return CompatLabel{std::move(tag), std::move(line), blocksPlay, {}};
}

CompatLabel slowerLabel(const std::string& older) {
  return plain("Runs · " + older + " · may be slower",
               tr("%@ runs through Wine’s OpenGL renderer, which can be slower for it.", {older}));
}

// The report's verdict chooses the case; the entry mostly chooses the words, by its own verdict
// and its reason. The checks inside a case run from the most specific wording to the most general,
// so their order matters.
CompatLabel coreLabel(const CompatReport& report, const std::optional<CompatDB::Entry>& entry,
                      const EngineFeatures& features, bool dx12OnByDefault) {
  const std::string dx = directXName(report);
  const std::optional<CompatDB::Verdict> listed = entry ? entry->verdict : std::nullopt;
  // An empty reason is turned into none here, so the cases below can test for presence alone
  // without ever showing a blank line.
  const std::optional<std::string> reason =
      entry && entry->reason && !entry->reason->empty() ? entry->reason : std::nullopt;

  Verdict verdict = report.verdict;
  const bool modern = has(report, GraphicsAPI::d3d10) || has(report, GraphicsAPI::d3d11);
  // Only the verdicts that promise a start are looked at again for 32-bit DirectX 10/11.
  // Anti-cheat, DirectX 12 and unknown verdicts pass through unchanged, so their warnings aren't
  // hidden by a renderer's.
  if (report.is32Bit && modern &&
      (verdict == Verdict::likely || verdict == Verdict::shouldRun || verdict == Verdict::slower)) {
    if (features.contains(dxmt32Bit)) {
      // With 32-bit support the game can use its DirectX 10/11 path, so the slower older one no
      // longer sets the label.
      if (verdict == Verdict::slower) verdict = Verdict::likely;
    } else if (std::optional<std::string> older = olderDirectX(report, false)) {
      // A 32-bit game with DirectX 9 and 11 on an engine without that feature reads "Runs ·
      // DirectX 9 · may be slower". With DirectX 11 alone there is nothing older to use, and it
      // gets the "not yet" label below.
      return slowerLabel(*older);
    } else {
      return plain("32-bit DirectX 10/11 · not yet",
                   tr("%@’s engine runs 64-bit DirectX 10 and 11 games. This one is 32-bit, so "
                      "it won’t start yet.",
                      {kName}));
    }
  }

  switch (verdict) {
    case Verdict::shouldRun:
      return plain("Should run · " + dx,
                   tr("Not tuned yet. Runs with %@’s standard %@ settings.", {kName, dx}));
    case Verdict::likely:
      return plain("Likely to run · " + dx, tr("Not tuned yet. It looks like a %@ game.", {dx}));
    case Verdict::slower:
      // Passing true makes the result certain to hold a value, which the dereference needs: a
      // report without DirectX 9 or 8 gives "DirectDraw".
      return slowerLabel(*olderDirectX(report, true));
    case Verdict::mayRun:
      if (has(report, GraphicsAPI::vulkan)) {
        return plain("May run · Vulkan", tr("Vulkan goes through Wine to your graphics driver."));
      }
      return plain("May run · OpenGL",
                   tr("OpenGL goes through Wine to your graphics driver. Games that "
                      "need a newer version than it offers won’t start."));
    case Verdict::onlineMayFail: {
      // May be none: the verdict can stand without an anti-cheat of this kind in the report. Each
      // use below has to allow for that.
      const std::optional<AntiCheat> optIn = firstOfKind(report, Kind::linuxOptIn);
      // The database's single-player verdict is more exact than the report's, so it is tested
      // before any wording about online play.
      if (listed == CompatDB::Verdict::singlePlayerOnly) return singlePlayerLabel(optIn, reason);
      if (listed == CompatDB::Verdict::onlineMayFail && reason) {
        return plain("Anti-cheat · online may not work", *reason);
      }
      if (!optIn) {
        return plain("Anti-cheat · online may not work",
                     reason
                         ? *reason
                         : tr("Its online play needs an anti-cheat that doesn’t work under Wine."));
      }
      // This one anti-cheat shares its kind with others but gets its own sentence, so it must be
      // tested before the general Proton wording.
      if (*optIn == AntiCheat::nProtectGameGuard()) return onlineMayBreakLabel(*optIn);
      return plain(
          "Anti-cheat · online may not work",
          tr("Uses %@. Its Wine support is made for Steam’s Proton, so online play usually "
             "fails here.",
             {optIn->rawValue}));
    }
    case Verdict::mayNotRun:
      // An anti-cheat that blocks Wine is named ahead of one that is merely unknown. If the report
      // holds neither kind, the sentence says "an anti-cheat" instead of a name.
      if (std::optional<AntiCheat> blocker = firstOfKind(report, Kind::blocksWine)) {
        return plain("Anti-cheat · may not run",
                     tr("Its folder has files from %@, which needs the Windows kernel.",
                        {blocker->rawValue}));
      } else {
        std::optional<AntiCheat> unknown = firstOfKind(report, Kind::unknownOnMac);
        return plain("Anti-cheat · may not run",
                     tr("Uses %@, which isn’t known to work under Wine.",
                        {unknown ? unknown->rawValue : tr("an anti-cheat")}));
      }
    case Verdict::notYet:
      if (directX12Available(report, features)) {
        std::optional<CompatDB::Verdict> entryVerdict = entry ? entry->verdict : std::nullopt;
        // Being able to try DirectX 12 doesn't lift an anti-cheat's limits. If the anti-cheats or
        // the entry give a verdict of their own, the label is worked out again from a copy of the
        // report with that verdict; otherwise such a game would read as merely experimental.
        if (std::optional<Verdict> antiCheat =
                CompatScanner::antiCheatVerdict(report.antiCheats, entryVerdict)) {
          CompatReport copy = report;
          copy.verdict = *antiCheat;
          return coreLabel(copy, entry, features, false);
        }
        return plain("DirectX 12 · experimental",
                     dx12OnByDefault
                         ? dx12OnByDefaultLine()
                         : tr("%@’s DirectX 12 is experimental. Turn on Try DirectX 12 in the "
                              "game’s settings. Some DirectX 12 games run; others may not start or "
                              "may crash.",
                              {kName}));
      }
      return plain("DirectX 12 · not yet",
                   tr("%@ runs DirectX 10 and 11. Games that only support DirectX 12 won’t start.",
                      {kName}));
    // Each way out of this case sets blocksPlay. A publisher block is tested first, since it can
    // hold for a game whatever anti-cheat the report lists.
    case Verdict::wontRun:
      if (listed == CompatDB::Verdict::publisherBlock) {
        return plain("Not on Mac · publisher block",
                     reason ? *reason : tr("The publisher’s launcher refuses to start on Linux."),
                     true);
      }
      if (std::optional<AntiCheat> blocker = firstOfKind(report, Kind::blocksWine)) {
        CompatLabel kernel = kernelAntiCheatLabel(*blocker);
        // The entry's reason replaces the kernel sentence only when the entry itself says the game
        // won't run. A reason given for another verdict would explain something else.
        if (listed == CompatDB::Verdict::wontRun && reason) kernel.line = *reason;
        return kernel;
      }
      return plain(
          "Anti-cheat · won't run",
          reason ? *reason : tr("Its anti-cheat blocks Wine, so no Linux tool can run it."), true);
    case Verdict::unknown:
      break;
  }
  // Reached for an unknown verdict only, so a hold never overrides a finding of the scan.
  if (entry && entry->hold) return holdLabel(*entry->hold);
  return plain("Untested", tr("%@ couldn’t tell which graphics it uses. Try it; if it doesn’t "
                              "start, send diagnostics.",
                              {kName}));
}

// A part as stored in a tag, the words it is shown in, and the translator's note.
struct TagPart {
  std::string_view part;
  std::string_view shown;
  std::string_view note;
};

// The first column must equal, byte for byte, what the labels above put in their tags, down to the
// straight apostrophe in "won't run", where the sentences use a curly one. Two rows show other
// words than they store: "Not on Mac" is shown as "Not on Linux", and "Has a Mac version" as "Has
// a Linux version". The array's size must follow the number of rows, since a larger one would
// leave blank rows at the end.
constexpr std::array<TagPart, 20> kTagParts = {{
    {"Should run", "Should run", "Compatibility tag"},
    {"Likely to run", "Likely to run", "Compatibility tag"},
    {"May run", "May run", "Compatibility tag"},
    {"Runs", "Runs", "Compatibility tag"},
    {"may be slower", "may be slower", "Compatibility tag, after a renderer's name"},
    {"Untested", "Untested", "Compatibility tag"},
    {"not yet", "not yet", "Compatibility tag, after what isn't supported yet"},
    {"experimental", "experimental", "Compatibility tag, after DirectX 12"},
    {"32-bit DirectX 10/11", "32-bit DirectX 10/11", "Compatibility tag"},
    {"Not supported yet", "Not supported yet", "Compatibility tag, before a launcher's name"},
    {"Not on Mac", "Not on Linux", "Compatibility tag"},
    {"publisher block", "publisher block", "Compatibility tag, after Not on Linux"},
    {"Anti-cheat", "Anti-cheat", "Compatibility tag"},
    {"Kernel anti-cheat", "Kernel anti-cheat", "Compatibility tag"},
    {"won't run", "won't run", "Compatibility tag, after an anti-cheat"},
    {"may not run", "may not run", "Compatibility tag, after an anti-cheat"},
    {"online may not work", "online may not work", "Compatibility tag, after an anti-cheat"},
    {"online may break", "online may break", "Compatibility tag, after an anti-cheat"},
    {"Single-player only", "Single-player only", ""},
    {"Has a Mac version", "Has a Linux version", "Compatibility note"},
}};

constexpr std::string_view kSeparator = " · ";

// Gives at least one part, even for an empty tag, which localizedFirstPart relies on. The views
// point into the tag's own text, so that must outlive them. For "Should run · DirectX 11" the
// separator is found at byte 10 and is 4 bytes long, as the dot takes two in UTF-8, so the next
// part starts at byte 14.
std::vector<std::string_view> parts(std::string_view tag) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    std::size_t at = tag.find(kSeparator, start);
    if (at == std::string_view::npos) {
      out.push_back(tag.substr(start));
      return out;
    }
    out.push_back(tag.substr(start, at - start));
    start = at + kSeparator.size();
  }
}

}  // namespace

// The lock matters because one tally may be bound on several threads at the same time.
void Tally::add() {
  std::scoped_lock lock(mutex_);
  ++count_;
}

std::int64_t Tally::count() const {
  std::scoped_lock lock(mutex_);
  return count_;
}

// Keeps the binding it replaces and puts it back at the end, so bindings nest and the innermost
// one counts. They must end in reverse order and on the thread that made them, or the pointer put
// back would be the wrong one.
TallyBinding::TallyBinding(Tally& tally) : previous_(std::exchange(boundTally, &tally)) {}
TallyBinding::~TallyBinding() { boundTally = previous_; }

std::optional<CompatLabel> untunedLabel(const Game& game, const EngineFeatures& features,
                                        const CompatDB& db) {
  // A tuned game leaves before label is called, so it adds nothing to the tally.
  if (game.profile) return std::nullopt;
  return label(game, features, db);
}

CompatLabel label(const Game& game, const EngineFeatures& features, const CompatDB& db) {
  // Counted before the launcher check, so launcher labels are in the tally too. The overloads that
  // take a report don't count.
  if (boundTally != nullptr) boundTally->add();
  // Only a launcher's own bottle can be one, and each launcher's id is made anew when asked.
  if (game.bottle.rawValue().starts_with("launcher-")) {
    // A bottle with the prefix that matches no known launcher falls through and is judged like any
    // other game.
    for (const AddGame::KnownLauncher& launcher : AddGame::KnownLauncher::all()) {
      if (game.bottle == launcher.bottle()) return launcherLabel(launcher);
    }
  }
  // Both must hold: the game starts with the switch on, and it is still on. Once the player turns
  // it off, the label goes back to explaining how to turn it on.
  const bool dx12OnByDefault = game.defaultTryDirectX12() && game.settings.tryDirectX12;
  std::optional<CompatDB::Entry> entry = db.entry(game.steamAppID, game.title);
  return label(game.compat, entry, features, dx12OnByDefault);
}

// The entry is used twice: by the scanner to reach a verdict when there is no report, and by
// coreLabel to choose the words.
CompatLabel label(const std::optional<CompatReport>& report,
                  const std::optional<CompatDB::Entry>& entry, const EngineFeatures& features,
                  bool dx12OnByDefault) {
  // A game never scanned is judged by its database entry alone.
  const CompatReport judged =
      report ? *report
             : CompatScanner::scan(std::nullopt, {}, entry, std::nullopt, false, 0,
                                   Date::fromUnixSeconds(-62135596800.0), std::nullopt);
  CompatLabel result = coreLabel(judged, entry, features, dx12OnByDefault);
  // Notes are decided here alone, from the report, whichever case coreLabel took.
  result.notes.clear();
  if (judged.hasMacVersion) {
    // Only Steam's Linux flag sets it; the catalogue's reasons speak of another system.
    result.notes.push_back(CompatLabel::Note{
        "Has a Mac version", tr("There’s a Linux version on Steam. It will usually run better.")});
  }
  return result;
}

// Depends on the engine in use at the time of the call, so the same report can give another label
// after the engine changes.
CompatLabel label(const std::optional<CompatReport>& report,
                  const std::optional<CompatDB::Entry>& entry) {
  return label(report, entry, EngineFeatures::current(), false);
}

CompatLabel launcherLabel(const AddGame::KnownLauncher& launcher) {
  return plain("Not supported yet · " + launcher.name,
               tr("It runs inside the %@, which %@ doesn’t support yet. It may still work.",
                  {launcher.name, kName}));
}

CompatLabel kernelAntiCheatLabel(const AntiCheat& antiCheat) {
  return plain("Kernel anti-cheat · won't run",
               tr("Uses %@, which needs the Windows kernel. No Linux tool can run it.",
                  {antiCheat.rawValue}),
               true);
}

// A reason replaces the whole sentence, and the anti-cheat's name with it. An empty reason would
// count as given; coreLabel passes none instead.
CompatLabel singlePlayerLabel(const std::optional<AntiCheat>& antiCheat,
                              const std::optional<std::string>& reason) {
  if (reason) return plain("Single-player only", *reason);
  return plain("Single-player only",
               tr("Online uses %@, which doesn’t work under Wine here. Single-player works.",
                  {antiCheat ? antiCheat->rawValue : tr("an anti-cheat")}));
}

CompatLabel onlineMayBreakLabel(const AntiCheat& antiCheat) {
  return plain("Anti-cheat · online may break",
               tr("%@ runs under Wine today, but a game patch can stop it until the next one.",
                  {antiCheat.rawValue}));
}

// The hold is matched by its exact text, then by its ending; text that matches nothing gets the
// general sentence, so a new kind of hold in the database still gives a label. The tag stays
// "Untested" throughout.
CompatLabel holdLabel(std::string_view hold) {
  std::string line;
  if (hold == "online") {
    line = withTry(tr("It’s played online, and nobody has checked its anti-cheat on Linux yet."));
  } else if (hold == "graphics") {
    line =
        withTry(tr("Its Steam page asks for newer graphics (DirectX 12, Shader Model 6 or "
                   "Vulkan), so it may not start yet."));
  } else if (hold == "anti-cheat") {
    line = withTry(tr("Its Steam page names an anti-cheat that nobody has checked on Linux yet."));
  } else if (hold == "EA app") {
    line = tr("It needs the EA app, which %@ doesn’t support yet. It may still work.", {kName});
  } else if (hold == "Ubisoft Connect") {
    line =
        tr("It needs Ubisoft Connect, which %@ doesn’t support yet. It may still work.", {kName});
  } else if (constexpr std::string_view account = " account"; hold.ends_with(account)) {
    // Cuts the 8 bytes of " account" off the end: "Example account" has 15, which leaves the 7 of
    // "Example" as the service to name.
    std::string service(hold.substr(0, hold.size() - account.size()));
    line = withTry(tr("It asks for your %@ account. Nobody has checked that sign-in with %@ yet.",
                      {service, kName}));
  } else {
    line = withTry(tr("Nobody has checked this game with %@ yet.", {kName}));
  }
  return plain("Untested", line);
}

// Reduces a feature set to the names the labels depend on, so two engines that differ elsewhere
// compare alike. A feature that coreLabel or directX12Available starts to read must be added to
// this list, or a change in it would go unnoticed by whoever compares the reduced sets.
EngineFeatures featuresRead(const EngineFeatures& features) {
  std::vector<std::string> read;
  for (std::string_view name : {dxmt32Bit, dxmtD3D12Experimental})
    if (features.contains(name)) read.emplace_back(name);
  return EngineFeatures(read);
}

// The experimental feature covers 64-bit games only; a 32-bit one stays at "not yet" even when the
// engine has it.
bool directX12Available(const CompatReport& report, const EngineFeatures& features) {
  return features.contains(dxmtD3D12Experimental) && !report.is32Bit;
}

std::string dx12OnByDefaultLine() {
  return tr(
      "%@’s DirectX 12 is experimental, and Try DirectX 12 is on by default for this game. "
      "Some DirectX 12 games run; others may not start or may crash.",
      {kName});
}

// None when the report names no graphics this code knows. The "Renderer" note goes with each
// phrase translated here, setting it apart from the same words in a tag.
std::optional<std::string> rendererLine(const CompatReport& report,
                                        const EngineFeatures& features) {
  auto translated = [](std::string_view key, const std::vector<std::string>& values = {}) {
    return localized(key, "Renderer", values);
  };
  auto openGL = [&translated](const std::string& api) {
    return translated("%@ → Wine’s OpenGL renderer", {api});
  };
  // Comes first because such a game has no other path to describe, whatever else the report lists.
  if (report.dx12Only) {
    return directX12Available(report, features) ? translated("DirectX 12 · experimental")
                                                : translated("DirectX 12 · not yet");
  }
  const bool modern = has(report, GraphicsAPI::d3d10) || has(report, GraphicsAPI::d3d11);
  // Without DirectX 10 or 11, an older DirectX comes before Vulkan, and Vulkan before OpenGL: a
  // report with DirectX 9 and Vulkan reads "DirectX 9 → Wine’s OpenGL renderer".
  if (!modern) {
    if (std::optional<std::string> older = olderDirectX(report, false)) return openGL(*older);
    // Wine hands Vulkan and OpenGL to the system's own driver.
    if (has(report, GraphicsAPI::vulkan)) return translated("Vulkan → your graphics driver");
    if (has(report, GraphicsAPI::opengl)) return translated("OpenGL → your graphics driver");
    return std::nullopt;
  }
  // The same choice as coreLabel makes for 32-bit games; change both together, or the renderer
  // line and the label would disagree.
  if (report.is32Bit && !features.contains(dxmt32Bit)) {
    if (std::optional<std::string> older = olderDirectX(report, false)) return openGL(*older);
    return translated("32-bit %@ · not yet", {directXName(report)});
  }
  // Wine draws every Direct3D through wined3d on OpenGL here.
  return openGL(directXName(report));
}

std::optional<std::string> rendererLine(const CompatReport& report) {
  return rendererLine(report, EngineFeatures::current());
}

// Parts outside the table, such as "DirectX 11" or a launcher's name, are names and come back as
// they are.
std::string localizedPart(std::string_view part) {
  for (const TagPart& known : kTagParts) {
    if (known.part == part) return localized(known.shown, known.note);
  }
  return std::string(part);
}

std::string localizedFirstPart(std::string_view tag) { return localizedPart(parts(tag).front()); }

// Each part is translated by itself, and so is the comma, since languages differ in how they join
// a list.
std::string commaJoined(std::string_view tag) {
  std::string out;
  const std::string comma = localized(", ", "Between the parts of a compatibility tag");
  for (std::string_view part : parts(tag)) {
    if (!out.empty()) out += comma;
    out += localizedPart(part);
  }
  return out;
}

// Keeps the stored words: "Not on Mac · publisher block" becomes "Not on Mac, publisher block",
// where commaJoined starts from "Not on Linux".
std::string plainCommaJoined(std::string_view tag) {
  std::string out;
  for (std::string_view part : parts(tag)) {
    if (!out.empty()) out += ", ";
    out += part;
  }
  return out;
}

}  // namespace ombrel::CompatLabels

namespace ombrel {

// Shows the first part alone, so "DirectX 12 · experimental" shortens to "DirectX 12".
std::string CompatLabel::shortTag() const { return CompatLabels::localizedFirstPart(tag); }

}  // namespace ombrel

std::size_t std::hash<ombrel::CompatLabel::Note>::operator()(
    const ombrel::CompatLabel::Note& note) const noexcept {
  return ombrel::hashing::all(note.tag, note.line);
}

// A field that equality ignores must stay out of this list, or equal labels would get different
// hashes.
std::size_t std::hash<ombrel::CompatLabel>::operator()(
    const ombrel::CompatLabel& label) const noexcept {
  return ombrel::hashing::all(label.tag, label.line, label.blocksPlay, label.notes);
}
