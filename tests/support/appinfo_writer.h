// Writes Steam's binary app cache (appinfo.vdf, version 40: keys inline) for tests and
// benchmarks that need a whole file of their own apps.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "support/byte_writer.h"

namespace ombrel::testing {

class AppInfoWriter {
 public:
  using Bytes = std::vector<std::uint8_t>;

  // Binary key-values of one app, written with open/close around objects.
  class Tree {
   public:
    Tree& open(std::string_view key) {
      entry(0, key);
      return *this;
    }
    Tree& close() {
      bytes.push_back(8);
      return *this;
    }
    Tree& text(std::string_view key, std::string_view value) {
      entry(1, key);
      put(value);
      return *this;
    }
    Tree& number(std::string_view key, std::int32_t value) {
      entry(2, key);
      for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
      return *this;
    }

    Bytes bytes;

   private:
    void entry(std::uint8_t type, std::string_view key) {
      bytes.push_back(type);
      put(key);
    }
    void put(std::string_view text) {
      bytes.insert(bytes.end(), text.begin(), text.end());
      bytes.push_back(0);
    }
  };

  // One app's tree with the usual "appinfo" root; `body` writes inside it.
  template <class Body>
  AppInfoWriter& app(std::uint32_t id, Body&& body) {
    Tree tree;
    tree.open("appinfo").number("appid", static_cast<std::int32_t>(id));
    body(tree);
    tree.close().close();
    return record(id, tree.bytes);
  }

  AppInfoWriter& record(std::uint32_t id, const Bytes& keyValues) {
    Bytes body(60, 0);
    body.insert(body.end(), keyValues.begin(), keyValues.end());
    putU32(records_, id);
    putU32(records_, static_cast<std::uint32_t>(body.size()));
    records_.insert(records_.end(), body.begin(), body.end());
    return *this;
  }

  Bytes build() const {
    Bytes out;
    putU32(out, 0x07564428);
    putU32(out, 1);
    out.insert(out.end(), records_.begin(), records_.end());
    putU32(out, 0);
    return out;
  }

  std::string text() const {
    const Bytes bytes = build();
    return std::string(bytes.begin(), bytes.end());
  }

 private:
  Bytes records_;
};

}  // namespace ombrel::testing
