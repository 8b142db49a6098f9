// Hash combination for value types that hash field by field.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace ombrel::hashing {

inline void combine(std::size_t& seed, std::size_t value) {
  seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

template <class T>
std::size_t of(const T& value);

namespace detail {

template <class T>
struct Hasher {
  std::size_t operator()(const T& value) const { return std::hash<T>{}(value); }
};

// An absent value hashes apart from every present one, the empty text and 0 included.
template <class T>
struct Hasher<std::optional<T>> {
  std::size_t operator()(const std::optional<T>& value) const {
    std::size_t seed = value.has_value() ? 1 : 0;
    if (value) combine(seed, of(*value));
    return seed;
  }
};

template <class T>
struct Hasher<std::vector<T>> {
  std::size_t operator()(const std::vector<T>& values) const {
    std::size_t seed = values.size();
    for (const T& v : values) combine(seed, of(v));
    return seed;
  }
};

template <class T>
struct Hasher<std::set<T>> {
  std::size_t operator()(const std::set<T>& values) const {
    std::size_t seed = values.size();
    for (const T& v : values) combine(seed, of(v));
    return seed;
  }
};

template <class K, class V>
struct Hasher<std::map<K, V>> {
  std::size_t operator()(const std::map<K, V>& values) const {
    std::size_t seed = values.size();
    for (const auto& [k, v] : values) {
      combine(seed, of(k));
      combine(seed, of(v));
    }
    return seed;
  }
};

}  // namespace detail

template <class T>
std::size_t of(const T& value) {
  return detail::Hasher<T>{}(value);
}

// Hashes every argument in order into one value.
template <class... Ts>
std::size_t all(const Ts&... values) {
  std::size_t seed = 0;
  (combine(seed, of(values)), ...);
  return seed;
}

}  // namespace ombrel::hashing
