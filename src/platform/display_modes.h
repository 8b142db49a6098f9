// The refresh rates of the main display's modes, read through XRandR. Without a display (no
// X server, or DISPLAY unset) the list is empty.
#pragma once

#include <memory>
#include <vector>

#include "platform/shared.h"

namespace ombrel {

class DisplayModes {
 public:
  virtual ~DisplayModes() = default;

  // The rates of every mode of the primary output (else the first connected one), then the
  // rate of its current mode, in hertz.
  virtual std::vector<double> refreshRates() const = 0;

  static std::shared_ptr<const DisplayModes> shared();
  static Shared<const DisplayModes>& sharedHolder();
};

// Asks the X server named by DISPLAY on every call.
class XRandRDisplayModes final : public DisplayModes {
 public:
  std::vector<double> refreshRates() const override;
};

// Fixed rates, for tests.
class FixedDisplayModes final : public DisplayModes {
 public:
  explicit FixedDisplayModes(std::vector<double> rates) : rates_(std::move(rates)) {}
  std::vector<double> refreshRates() const override { return rates_; }

 private:
  std::vector<double> rates_;
};

}  // namespace ombrel
