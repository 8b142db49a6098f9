// The interface preferences the model reads.
#pragma once

#include <set>
#include <string>

namespace ombrel {

class UIPreferences {
 public:
  virtual ~UIPreferences() = default;
  // "ui.checkBeforePlay": run the ready check before play.
  virtual bool checkBeforePlay() const = 0;
  // "ui.shareFrameRates": share measured frame rates of Steam games.
  virtual bool shareFrameRates() const { return false; }
  // Ask how a game ran after play.
  virtual bool askHowItRan() const { return true; }
  // The tips the player dismissed for good, by tip id.
  virtual bool isTipDismissed(const std::string& tipID) const {
    return dismissedTips_.contains(tipID);
  }
  virtual void dismissTip(const std::string& tipID) { dismissedTips_.insert(tipID); }

 private:
  // Kept for this run only until the preferences store them.
  std::set<std::string> dismissedTips_;
};

// Stand-in until the preferences exist: the check before play is off.
class UIPreferencesStandIn : public UIPreferences {
 public:
  bool checkBeforePlay() const override { return false; }
};

}  // namespace ombrel
