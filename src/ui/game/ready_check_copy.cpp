/*
 * Turns a check's findings into text in two forms: a headline that packs them into one sentence,
 * and a longer list with a sentence for each. Both split the apps at busyPercent, so an app is
 * described the same way in either form. The functions keep no state, and a check with no findings
 * gives an empty headline and an empty list.
 */
#include "ui/game/ready_check_copy.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "core/app_phrase.h"
#include "core/localizer.h"

namespace ombrel::ReadyCheckCopy {
namespace {

std::string words(std::string_view english, const std::vector<std::string>& values = {}) {
  return localized(english, "", values);
}

// Needs at least one clause, since back() on an empty list is undefined; headline returns before
// that can happen. Two clauses give "a, and b", three give "a, b, and c".
std::string joinClauses(const std::vector<std::string>& clauses) {
  if (clauses.size() == 1) return clauses.front();
  std::string joined;
  for (std::size_t i = 0; i + 1 < clauses.size(); ++i) {
    if (i > 0) joined += words(", ");
    joined += clauses[i];
  }
  return words("%@, and %@", {joined, clauses.back()});
}

}  // namespace

std::string title() { return words("Before you play"); }

std::string upperFirst(const std::string& text) {
  if (text.empty()) return text;
  const icu::UnicodeString whole = icu::UnicodeString::fromUTF8(text);
  // A character outside the basic plane takes two UTF-16 units, and cutting it after one would
  // split it. Upper-casing may also lengthen the head ("ß" becomes "SS"), so the rest is appended
  // to it rather than written over in place.
  const int32_t firstLength = U16_LENGTH(whole.char32At(0));
  icu::UnicodeString head(whole, 0, firstLength);
  // The root locale keeps "i" turning into "I" under a Turkish locale as well.
  head.toUpper(icu::Locale::getRoot());
  std::string result;
  head.append(whole, firstLength, whole.length() - firstLength).toUTF8String(result);
  return result;
}

std::string headline(const ReadyCheck& check) {
  std::vector<std::string> busy;
  std::vector<std::string> heavy;
  // An app lands in one list only: at or above the threshold it is called busy, even if it also
  // uses much memory.
  for (const ReadyCheck::BusyApp& app : check.busyApps)
    (app.cpuPercent >= busyPercent ? busy : heavy).push_back(app.name);

  std::vector<std::string> clauses;
  if (!busy.empty()) {
    clauses.push_back(busy.size() == 1 ? words("%@ is busy", {busy.front()})
                                       : words("%@ are busy", {Phrase::list(busy)}));
  }
  if (!heavy.empty()) {
    clauses.push_back(heavy.size() == 1
                          ? words("%@ is using a lot of memory", {heavy.front()})
                          : words("%@ are using a lot of memory", {Phrase::list(heavy)}));
  }
  // Memory and heat share one clause, so low memory with a warm computer reads as one statement
  // about the computer, not two.
  std::vector<std::string> mac;
  if (check.memory == ReadyCheck::Memory::warning) mac.push_back(words("short of memory"));
  if (check.memory == ReadyCheck::Memory::critical) mac.push_back(words("very short of memory"));
  if (check.heat == ReadyCheck::Heat::serious) mac.push_back(words("warm"));
  if (check.heat == ReadyCheck::Heat::critical) mac.push_back(words("very hot"));
  if (!mac.empty()) clauses.push_back(words("your computer is %@", {Phrase::list(mac)}));
  if (check.lowPowerMode) clauses.push_back(words("the power-saver profile is on"));
  if (clauses.empty()) return {};

  std::string sentence = words("%@.", {upperFirst(joinClauses(clauses))});
  // One busy app and a memory warning give "X is busy, and your computer is short of memory.
  // Quitting it leaves more for the game." One busy and one heavy app count as two, so the
  // sentence says "them". The hint about power settings appears only when the profile is the sole
  // finding.
  const std::size_t apps = busy.size() + heavy.size();
  if (apps == 1) {
    sentence += words(" Quitting it leaves more for the game.");
  } else if (apps > 1) {
    sentence += words(" Quitting them leaves more for the game.");
  } else if (check.lowPowerMode && mac.empty()) {
    // power-profiles-daemon's profile, which each desktop switches in its own power settings.
    sentence += words(" You can turn it off in your desktop’s power settings.");
  }
  return sentence;
}

// The card and the check's detail lines say a size the same way.
std::string memoryText(std::int64_t bytes) { return ReadyCheck::memoryText(bytes); }

std::vector<std::string> sentences(const ReadyCheck& check) {
  std::vector<std::string> result;
  for (const ReadyCheck::BusyApp& app : check.busyApps) {
    // The share of a core is given only for busy apps; those below the threshold are described by
    // their memory.
    if (app.cpuPercent >= busyPercent) {
      result.push_back(words("%@ is busy (%@% of a core). Quitting it leaves more for the game.",
                             {app.name, std::to_string(app.cpuPercent)}));
    } else {
      result.push_back(words("%@ is using %@ of memory.", {app.name, memoryText(app.memoryBytes)}));
    }
  }
  if (check.memory == ReadyCheck::Memory::critical) {
    result.push_back(
        words("Your computer is very short of memory. Quit apps you aren’t using, or the game may "
              "stutter."));
  } else if (check.memory == ReadyCheck::Memory::warning) {
    result.push_back(words(
        "Your computer is short of memory. Quitting apps you aren’t using can help the game."));
  }
  if (check.heat == ReadyCheck::Heat::critical) {
    result.push_back(words("Your computer is very hot and is slowing itself down."));
  } else if (check.heat == ReadyCheck::Heat::serious) {
    result.push_back(words("Your computer is warm and may slow down to cool off."));
  }
  if (check.lowPowerMode) {
    result.push_back(words(
        "The power-saver profile is on, so games run slower. You can turn it off in your "
        "desktop’s power settings."));
  }
  return result;
}

std::string detail(const ReadyCheck& check) { return Phrase::joinSentences(sentences(check)); }

std::vector<ReadyCheck::BusyApp> quittableApps(const ReadyCheck& check) {
  std::vector<ReadyCheck::BusyApp> apps;
  for (const ReadyCheck::BusyApp& app : check.busyApps) {
    if (apps.size() == quitButtons) break;
    // Only an app with a window can be asked to quit, as its close button asks.
    if (app.bundleID && !app.bundleID->empty() && !app.windowOwners.empty()) apps.push_back(app);
  }
  return apps;
}

}  // namespace ombrel::ReadyCheckCopy
