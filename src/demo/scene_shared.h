// A shared instance a scene puts in place for as long as its view lives, with the one before
// it back once the view is gone: what one scene hands the app's shared services never reaches
// the scenes shown after it in the same process. Main thread only.
#pragma once

#include <QObject>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/shared.h"

namespace ombrel::DemoScenes {

template <class T>
class HeldShared final : public QObject {
 public:
  HeldShared(Shared<T>& holder, std::shared_ptr<T> instance)
      : override_(holder, std::move(instance)) {}

 private:
  typename Shared<T>::Override override_;
};

// In place at once, and until the returned object is deleted: parent it to the scene's view.
template <class T>
QObject* holdShared(Shared<T>& holder, std::type_identity_t<std::shared_ptr<T>> instance) {
  return new HeldShared<T>(holder, std::move(instance));
}

}  // namespace ombrel::DemoScenes
