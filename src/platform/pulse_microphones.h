// The sound server's microphones, through the PulseAudio client (PipeWire serves it too),
// and the lid from logind: the facts behind the voice setting's advice.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/voice_mic_status.h"

namespace ombrel {

class PulseMicrophones final : public VoiceMicStatusProvider {
 public:
  // One input as the sound server describes it.
  struct Source {
    std::string name;
    std::string description;
    // device.bus and device.form_factor of its properties; empty when absent.
    std::string bus;
    std::string formFactor;
    bool isMonitor = false;
  };

  // Every query of one probe ends within `limit`; a server that doesn't answer by then
  // counts as none.
  // `client` is the name the sound server shows for the connection.
  explicit PulseMicrophones(std::string client,
                            std::chrono::milliseconds limit = std::chrono::seconds(2));

  VoiceMicStatus current() const override;

  // The facts from the server's sources, its default source and the lid.
  static VoiceMicStatus status(const std::vector<Source>& sources,
                               const std::optional<std::string>& defaultSource, bool lidClosed);
  static VoiceMicStatus::Device::Transport transport(const std::string& bus,
                                                     const std::string& formFactor);
  // logind's LidClosed, else the ACPI lid buttons under `acpiLid`; false when unknown.
  static bool lidClosed(const std::string& acpiLid = "/proc/acpi/button/lid");

 private:
  std::string client_;
  std::chrono::milliseconds limit_;
};

}  // namespace ombrel
