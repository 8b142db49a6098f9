// The notification question over the model's services: the dismissed tips of the interface
// preferences and the notifier's permission.
#pragma once

#include <memory>

#include "ui/kit/notification_ask.h"

namespace ombrel {

class AppModel;

// None when the model has no interface preferences to keep the answer in.
std::shared_ptr<NotificationAskServices> notificationAskServices(AppModel& model);

}  // namespace ombrel
