// Text key-values: parsing, locating and the quoting round trip must never crash, and a
// quoted text must always read back.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "formats/kv.h"
#include "formats/text_decoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto tree = ombrel::KeyValues::parse(input);
  // A tree viewing held bytes reads exactly as one that copies its texts.
  const auto viewed = ombrel::KeyValues::parse(ombrel::SharedBytes::copy(input));
  if (tree.has_value() != viewed.has_value() || (tree && !(*tree == *viewed))) std::abort();

  // A path from the first keys of the tree, so place() follows real structure.
  std::vector<std::string> path;
  if (tree) {
    const ombrel::KV* node = &*tree;
    while (node->isObject() && !node->entries().empty() && path.size() < 4) {
      const auto& entry = node->entries()[size % node->entries().size()];
      path.push_back(entry.key);
      node = &entry.value;
    }
    (void)tree->lookup(std::span<const std::string>(path));
    (void)node->intValue();
    if (!path.empty()) (void)tree->values(path.front());
    if (!(*tree == *tree)) std::abort();
  }
  (void)ombrel::KeyValues::place(path, input);
  (void)ombrel::KeyValues::place(std::vector<std::string>{"a", "b"}, input);

  // Quoting any text and reading it back gives the text, carriage returns read back as line
  // feeds and malformed UTF-8 decoded as the reader decodes it.
  std::string expected;
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '\r') {
      if (i + 1 < input.size() && input[i + 1] == '\n') ++i;
      expected.push_back('\n');
    } else {
      expected.push_back(input[i]);
    }
  }
  const std::string written = "k " + ombrel::KeyValues::quoted(input);
  const auto reread = ombrel::KeyValues::parse(std::string_view(written));
  if (!reread) std::abort();
  const auto value = reread->lookup({"k"})->stringValue();
  if (!value || *value != ombrel::TextDecoding::utf8(expected)) std::abort();
  return 0;
}
