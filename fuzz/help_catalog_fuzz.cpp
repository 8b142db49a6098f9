// The help files from the app's resources: any bytes as issues.json, help.json or both must
// build a catalogue with a page for every issue code this system can raise, and searching it
// must never crash.
#include <cstdint>
#include <string>
#include <string_view>

#include "model/help_catalog.h"
#include "model/issue_texts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The first zero byte splits the input into the two files.
  const std::size_t split = bytes.find('\0');
  const std::string_view issues = split == std::string_view::npos ? "[]" : bytes.substr(0, split);
  const std::string_view help = split == std::string_view::npos ? bytes : bytes.substr(split + 1);
  const auto copy = [](ombrel::IssueCode code) {
    return std::pair<std::string, std::string>(std::string(ombrel::rawValue(code)), "Message.");
  };
  const ombrel::HelpCatalog catalog = ombrel::HelpCatalog::parse(issues, help, {}, copy);
  for (ombrel::IssueCode code : ombrel::issue_code::allCases())
    if (ombrel::IssueTexts::raisedHere(code) && !catalog.topic(ombrel::rawValue(code)))
      __builtin_trap();
  (void)catalog.search(help.substr(0, 64));
  (void)ombrel::helpActionFromSpec(help.substr(0, 64));
  return 0;
}
