/*
 * Finds an issue's help page by its code and hashes issues and recoveries over the fields their
 * equality compares, so equal values hash alike.
 */
#include "model/view/issue.h"

#include "base/brand.h"
#include "base/hashing.h"

namespace ombrel {

std::string Issue::helpURL() const { return Brand::helpURL(code); }

}  // namespace ombrel

// A field left out would only add collisions.
std::size_t std::hash<ombrel::Recovery>::operator()(const ombrel::Recovery& r) const noexcept {
  return ombrel::hashing::all(r.kind, r.store, r.gameID, r.component, r.setting, r.path);
}

std::size_t std::hash<ombrel::Issue>::operator()(const ombrel::Issue& issue) const noexcept {
  return ombrel::hashing::all(issue.id, issue.code, issue.scope, issue.title, issue.message,
                              issue.recovery, issue.log);
}
