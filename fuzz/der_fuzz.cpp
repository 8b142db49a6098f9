// Reads an element and walks everything under it, asking every accessor on the way.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/der.h"

// Walks the element tree depth first from an explicit stack, so deep nesting in the input costs
// heap rather than call stack here. No result is compared, so only a fault inside the reader ends
// a run badly.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrel;
  SharedBytes bytes = SharedBytes::copy({data, size});
  auto root = DER::Element::from(bytes);
  if (!root) return 0;
  std::vector<DER::Element> pending{*root};
  std::size_t visited = 0;
  // An element can queue descendants through both inner() and children(), so the cap bounds the
  // repeated work.
  while (!pending.empty() && visited < 10000) {
    DER::Element element = pending.back();
    pending.pop_back();
    ++visited;
    (void)element.content();
    (void)element.encoded(DER::set);
    (void)element.objectIdentifier();
    (void)element.integerBytes();
    (void)element.octets();
    (void)element.date();
    (void)element.string();
    (void)element.child(1);
    if (auto inner = element.inner()) pending.push_back(*inner);
    if (auto children = element.children()) {
      pending.insert(pending.end(), children->begin(), children->end());
    }
  }
  (void)DER::objectIdentifierText({data, size});
  (void)DER::encode(DER::octetString, {data, size});
  return 0;
}
