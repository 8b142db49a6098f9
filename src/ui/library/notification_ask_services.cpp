/*
 * Adapts the model's interface preferences and notifier to the interface through which the
 * notification question reads and records its answers.
 */
#include "ui/library/notification_ask_services.h"

#include "model/app_model.h"
#include "model/ports/notifier.h"
#include "model/ports/ui_preferences.h"

namespace ombrel {

namespace {

class ModelNotificationAsk final : public NotificationAskServices {
 public:
  ModelNotificationAsk(std::shared_ptr<UIPreferences> preferences,
                       std::shared_ptr<Notifier> notifier)
      : preferences_(std::move(preferences)), notifier_(std::move(notifier)) {}

  bool isTipDismissed(const std::string& tipID) const override {
    return preferences_->isTipDismissed(tipID);
  }
  void dismissTip(const std::string& tipID) override { preferences_->dismissTip(tipID); }
  // Without a notifier there is nothing to ask for, so the question never shows.
  bool permissionAsked() const override { return !notifier_ || notifier_->wasPermissionAsked(); }
  void askPermission() override {
    // Without a notifier the request is quietly dropped, in line with permissionAsked(), which
    // then reports true.
    if (notifier_) notifier_->askPermissionOnce();
  }

 private:
  std::shared_ptr<UIPreferences> preferences_;
  std::shared_ptr<Notifier> notifier_;
};

}  // namespace

std::shared_ptr<NotificationAskServices> notificationAskServices(AppModel& model) {
  std::shared_ptr<UIPreferences> preferences = model.ports().uiPreferences;
  // The adapter calls preferences_ without a null check, and this return is what makes that valid.
  // The notifier may be null, so the adapter tests it at each use.
  if (!preferences) return nullptr;
  return std::make_shared<ModelNotificationAsk>(std::move(preferences), model.ports().notifier);
}

}  // namespace ombrel
