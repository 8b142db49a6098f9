// The interface preferences the model reads.
#pragma once

namespace ombrel {

class UIPreferences {
 public:
  virtual ~UIPreferences() = default;
  // "ui.checkBeforePlay": run the ready check before play.
  virtual bool checkBeforePlay() const = 0;
  // "ui.shareFrameRates": share measured frame rates of Steam games.
  virtual bool shareFrameRates() const { return false; }
};

// Stand-in until the preferences exist: the check before play is off.
class UIPreferencesStandIn : public UIPreferences {
 public:
  bool checkBeforePlay() const override { return false; }
};

}  // namespace ombrel
