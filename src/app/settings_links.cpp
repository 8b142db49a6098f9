/*
 * Both functions subscribe to the model's navigation and pick out their own kind of request. The
 * subscriber posts a task to the main queue carrying only the request's serial. The task reads the
 * request again from the model, acts on it and reports the serial as handled.
 */
#include "app/settings_links.h"

#include "model/app_model.h"
#include "model/library_command.h"
#include "model/navigation.h"
#include "model/ports/library_window.h"

namespace ombrel::SettingsLinks {

void follow(const std::shared_ptr<AppModel>& model, std::function<void(SettingsRow)> showRow) {
  // The model's own navigation holds the subscriber, so a strong pointer in it would keep the
  // model alive for good.
  std::weak_ptr<AppModel> weak = model;
  std::shared_ptr<MainQueue> main = model->setup().main;
  auto shared = std::make_shared<std::function<void(SettingsRow)>>(std::move(showRow));
  model->navigation.subscribe([weak, main, shared](const std::optional<NavigationRequest>& request) {
    if (!request || !std::holds_alternative<NavigationRequest::Setting>(request->target)) return;
    // Handled after the change is in, never inside it.
    main->post([weak, shared, serial = request->serial] {
      const std::shared_ptr<AppModel> held = weak.lock();
      // A newer request makes this task stale: if 4 and 5 arrive before the queue runs, the task
      // for 4 finds serial 5 and leaves it to its own task.
      if (!held || !held->navigation.get() || held->navigation.get()->serial != serial) return;
      const auto* setting =
          std::get_if<NavigationRequest::Setting>(&held->navigation.get()->target);
      if (!setting) return;
      if (const auto* row = std::get_if<SettingLink::Settings>(&setting->link.value)) {
        if (*shared) (*shared)(row->row);
      } else if (const auto* game = std::get_if<SettingLink::Game>(&setting->link.value)) {
        // A link without a game is about the chosen one; with none chosen nothing opens.
        std::string id = game->gameID.value_or(held->selectedID.get().rawValue);
        if (!id.empty() && held->ports().libraryWindow)
          held->ports().libraryWindow->request(LibraryCommand::gameSettings(id, game->key));
      }
      // Reached even when nothing opened, such as for an empty game id, so a link that leads
      // nowhere doesn't stay pending.
      held->navigationHandled(serial);
    });
  });
}

void followHelp(const std::shared_ptr<AppModel>& model,
                std::function<void(const std::optional<std::string>& topic,
                                   const std::optional<std::string>& query)>
                    showHelp) {
  std::weak_ptr<AppModel> weak = model;
  std::shared_ptr<MainQueue> main = model->setup().main;
  auto shared = std::make_shared<decltype(showHelp)>(std::move(showHelp));
  model->navigation.subscribe([weak, main, shared](const std::optional<NavigationRequest>& request) {
    if (!request || !std::holds_alternative<NavigationRequest::Help>(request->target)) return;
    main->post([weak, shared, serial = request->serial] {
      const std::shared_ptr<AppModel> held = weak.lock();
      if (!held || !held->navigation.get() || held->navigation.get()->serial != serial) return;
      const auto* help = std::get_if<NavigationRequest::Help>(&held->navigation.get()->target);
      if (!help) return;
      // Copied because help points into the model's current request, which may not outlast the
      // next call. Here the request is marked handled before the callback runs, unlike in follow.
      const NavigationRequest::Help asked = *help;
      held->navigationHandled(serial);
      if (*shared) (*shared)(asked.topic, asked.query);
    });
  });
}

}  // namespace ombrel::SettingsLinks
