// The interface's copy of the model's published view state. Lives on the main thread; widgets
// read the current snapshot and hear of a new one only when it differs from the last.
#pragma once

#include <QObject>
#include <memory>

#include "model/view/view_state.h"

namespace ombrel {

class ViewStore : public QObject {
  Q_OBJECT

 public:
  explicit ViewStore(QObject* parent = nullptr);
  // Starts with `initial`; an empty pointer stands for an empty view state.
  explicit ViewStore(std::shared_ptr<const ViewState> initial, QObject* parent = nullptr);

  // Never empty.
  const std::shared_ptr<const ViewState>& current() const { return current_; }
  const ViewState& view() const { return *current_; }

  // Keeps the snapshot and signals `changed` when it differs by value from the current one;
  // an equal snapshot is dropped. An empty pointer counts as an empty view state.
  void publish(std::shared_ptr<const ViewState> snapshot);

 signals:
  void changed(const std::shared_ptr<const ViewState>& snapshot);

 private:
  std::shared_ptr<const ViewState> current_;
};

}  // namespace ombrel
