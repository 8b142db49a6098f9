// The feed's shared instances that the engine choice reads together, as one value: callers
// that hold their own (tests among them) hand them in, everyone else gathers the app's with
// fromShared().
#pragma once

#include <memory>

namespace ombrel {

class FeedState;
class FeedRuntime;
class FeedMemo;

struct FeedSources {
  std::shared_ptr<FeedState> state;
  std::shared_ptr<const FeedRuntime> runtime;
  std::shared_ptr<const FeedMemo> memo;

  // FeedState::shared(), FeedRuntime::shared() and FeedMemo::shared().
  static FeedSources fromShared();
};

}  // namespace ombrel
