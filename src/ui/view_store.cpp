/*
 * Holds one non-null snapshot and replaces it before emitting, so a slot that reads the store sees
 * the state it was sent.
 */
#include "ui/view_store.h"

#include <utility>

namespace ombrel {

namespace {

std::shared_ptr<const ViewState> orEmpty(std::shared_ptr<const ViewState> snapshot) {
  if (snapshot) return snapshot;
  static const auto empty = std::make_shared<const ViewState>();
  return empty;
}

}  // namespace

ViewStore::ViewStore(QObject* parent) : ViewStore(nullptr, parent) {}

ViewStore::ViewStore(std::shared_ptr<const ViewState> initial, QObject* parent)
    : QObject(parent), current_(orEmpty(std::move(initial))) {}

void ViewStore::publish(std::shared_ptr<const ViewState> snapshot) {
  snapshot = orEmpty(std::move(snapshot));
  // The pointer test spares a full comparison when the same snapshot returns.
  if (snapshot == current_ || *snapshot == *current_) return;
  current_ = std::move(snapshot);
  emit changed(current_);
}

}  // namespace ombrel
