#include "platform/status_notifier_item.h"

#include <pthread.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <variant>

namespace ombrel {

namespace {

using Answer = DBusConnection::Answer;
using IncomingCall = DBusConnection::IncomingCall;
using Clock = std::chrono::steady_clock;

constexpr const char* propertiesInterface = "org.freedesktop.DBus.Properties";
constexpr const char* introspectableInterface = "org.freedesktop.DBus.Introspectable";
constexpr const char* invalidArguments = "org.freedesktop.DBus.Error.InvalidArgs";

// The menu's root, whose children are the rows.
constexpr std::int32_t rootID = 0;

// A registration the watcher didn't take is asked again after each of these in turn, and then
// only once the watcher's name gets a new owner: some watchers take their name before they
// serve their object.
constexpr std::array<std::chrono::milliseconds, 5> retryAfter{
    std::chrono::milliseconds(250), std::chrono::milliseconds(500), std::chrono::milliseconds(1000),
    std::chrono::milliseconds(2000), std::chrono::milliseconds(4000)};

Answer answer(std::vector<DBusData> values = {}) {
  return {.values = std::move(values), .error = {}, .message = {}};
}

Answer refusal(std::string error, std::string message) {
  return {.values = {}, .error = std::move(error), .message = std::move(message)};
}

const DBusValue* argument(const IncomingCall& call, std::size_t index, const char* signature) {
  if (index >= call.arguments.size() || call.arguments[index].signature != signature)
    return nullptr;
  return &call.arguments[index].value;
}

std::optional<std::int32_t> intArgument(const IncomingCall& call, std::size_t index) {
  const DBusValue* value = argument(call, index, "i");
  if (!value) return std::nullopt;
  return std::get<std::int32_t>(*value);
}

std::optional<std::string> textArgument(const IncomingCall& call, std::size_t index) {
  const DBusValue* value = argument(call, index, "s");
  if (!value) return std::nullopt;
  return std::get<std::string>(*value);
}

std::vector<std::int32_t> intsOf(const DBusData& data) {
  std::vector<std::int32_t> found;
  if (data.signature != "ai") return found;
  for (const DBusData& item : data.items)
    if (const auto* n = std::get_if<std::int32_t>(&item.value)) found.push_back(*n);
  return found;
}

DBusData intArray(const std::vector<std::int32_t>& values) {
  std::vector<DBusData> items;
  for (const std::int32_t value : values) items.push_back(DBusData::of(value));
  return DBusData::array("i", std::move(items));
}

// The menu's words mark a mnemonic with "_"; a row's own underscores are doubled to stay.
std::string menuLabel(const std::string& label) {
  std::string escaped;
  for (const char c : label) {
    escaped += c;
    if (c == '_') escaped += '_';
  }
  return escaped;
}

DBusData textArray(const std::vector<std::string>& texts) {
  std::vector<DBusData> items;
  for (const std::string& text : texts) items.push_back(DBusData::text(text));
  return DBusData::array("s", std::move(items));
}

DBusData pixmaps(const std::vector<StatusNotifierItem::Pixmap>& icon) {
  std::vector<DBusData> items;
  for (const StatusNotifierItem::Pixmap& pixmap : icon)
    items.push_back(DBusData::structure({DBusData::of(pixmap.width), DBusData::of(pixmap.height),
                                         DBusData::byteArray(pixmap.argb)}));
  return DBusData::array("(iiay)", std::move(items));
}

// Answers Get and GetAll of one interface's properties; Set is refused, as every one is read-only.
std::optional<Answer> properties(const IncomingCall& call, const std::string& interface,
                                 const std::vector<std::pair<std::string, DBusData>>& all) {
  const std::optional<std::string> asked = textArgument(call, 0);
  if (call.member == "GetAll") {
    if (asked && *asked != interface && !asked->empty()) return answer({DBusData::properties({})});
    return answer({DBusData::properties(all)});
  }
  if (call.member == "Get") {
    const std::optional<std::string> name = textArgument(call, 1);
    if (asked && name && (*asked == interface || asked->empty())) {
      for (const auto& [key, value] : all)
        if (key == *name) return answer({DBusData::variant(value)});
    }
    return refusal("org.freedesktop.DBus.Error.UnknownProperty",
                   "There is no property " + name.value_or("") + " of " + interface + ".");
  }
  if (call.member == "Set")
    return refusal("org.freedesktop.DBus.Error.PropertyReadOnly", "Every property is read-only.");
  return std::nullopt;
}

constexpr const char* itemDescription = R"xml(<node>
 <interface name="org.kde.StatusNotifierItem">
  <property name="Category" type="s" access="read"/>
  <property name="Id" type="s" access="read"/>
  <property name="Title" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="WindowId" type="i" access="read"/>
  <property name="IconName" type="s" access="read"/>
  <property name="IconThemePath" type="s" access="read"/>
  <property name="IconPixmap" type="a(iiay)" access="read"/>
  <property name="OverlayIconName" type="s" access="read"/>
  <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
  <property name="AttentionIconName" type="s" access="read"/>
  <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
  <property name="AttentionMovieName" type="s" access="read"/>
  <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
  <property name="ItemIsMenu" type="b" access="read"/>
  <property name="Menu" type="o" access="read"/>
  <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
  <method name="ProvideXdgActivationToken"><arg name="token" type="s" direction="in"/></method>
  <signal name="NewTitle"/>
  <signal name="NewIcon"/>
  <signal name="NewAttentionIcon"/>
  <signal name="NewOverlayIcon"/>
  <signal name="NewToolTip"/>
  <signal name="NewStatus"><arg name="status" type="s"/></signal>
 </interface>
 <interface name="org.freedesktop.DBus.Properties">
  <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
  <method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
 </interface>
</node>
)xml";

constexpr const char* menuDescription = R"xml(<node>
 <interface name="com.canonical.dbusmenu">
  <property name="Version" type="u" access="read"/>
  <property name="TextDirection" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="IconThemePath" type="as" access="read"/>
  <method name="GetLayout"><arg name="parentId" type="i" direction="in"/><arg name="recursionDepth" type="i" direction="in"/><arg name="propertyNames" type="as" direction="in"/><arg name="revision" type="u" direction="out"/><arg name="layout" type="(ia{sv}av)" direction="out"/></method>
  <method name="GetGroupProperties"><arg name="ids" type="ai" direction="in"/><arg name="propertyNames" type="as" direction="in"/><arg name="properties" type="a(ia{sv})" direction="out"/></method>
  <method name="GetProperty"><arg name="id" type="i" direction="in"/><arg name="name" type="s" direction="in"/><arg name="value" type="v" direction="out"/></method>
  <method name="Event"><arg name="id" type="i" direction="in"/><arg name="eventId" type="s" direction="in"/><arg name="data" type="v" direction="in"/><arg name="timestamp" type="u" direction="in"/></method>
  <method name="EventGroup"><arg name="events" type="a(isvu)" direction="in"/><arg name="idErrors" type="ai" direction="out"/></method>
  <method name="AboutToShow"><arg name="id" type="i" direction="in"/><arg name="needUpdate" type="b" direction="out"/></method>
  <method name="AboutToShowGroup"><arg name="ids" type="ai" direction="in"/><arg name="updatesNeeded" type="ai" direction="out"/><arg name="idErrors" type="ai" direction="out"/></method>
  <signal name="ItemsPropertiesUpdated"><arg name="updatedProps" type="a(ia{sv})"/><arg name="removedProps" type="a(ias)"/></signal>
  <signal name="LayoutUpdated"><arg name="revision" type="u"/><arg name="parent" type="i"/></signal>
  <signal name="ItemActivationRequested"><arg name="id" type="i"/><arg name="timestamp" type="u"/></signal>
 </interface>
 <interface name="org.freedesktop.DBus.Properties">
  <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
  <method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
 </interface>
</node>
)xml";

}  // namespace

struct StatusNotifierItem::State {
  explicit State(Inputs inputs) : in(std::move(inputs)), iconName(in.iconName), icon(in.icon) {}

  const Inputs in;

  // Guards everything below. Never held across a call into the bus, nor while an answer kept
  // for later is sent or dropped: the bus's thread takes it in every answer.
  std::mutex lock;
  std::condition_variable changed;
  bool stopping = false;
  bool shown = false;
  std::vector<Row> rows;
  // Each row key's number in the menu, never reused in the run.
  std::map<std::string, std::int32_t> ids;
  std::int32_t nextID = 1;
  std::uint32_t revision = 1;
  // How many menus the owner handed over, changed or not.
  std::uint64_t menusSet = 0;
  // Hosts are to hear of the menu's revision.
  bool menuChanged = false;
  std::string iconName;
  std::vector<Pixmap> icon;
  bool iconChanged = false;
  // The watcher's name has a new owner, to register with.
  bool watcherCame = false;
  // The registration's tries since the watcher last took it or came anew, and when the next is
  // due, where one is.
  std::size_t retries = 0;
  std::optional<Clock::time_point> retryAt;
  bool toldNotRegistered = false;
  // The watcher holds the item: its registration taken, its name not lost since.
  bool held = false;
  // The watcher's name got an owner, as the watch of the hosts saw it.
  bool watcherAppeared = false;
  // The watcher is to be asked whether a host is registered, now or when `askAt` comes; the
  // asks' tries since the last answer, and each ask's number, so only the last one counts.
  bool askHosts = false;
  std::size_t asks = 0;
  std::optional<Clock::time_point> askAt;
  std::uint64_t asksMade = 0;
  // What the owner was last told of the hosts; none before the first word.
  std::optional<bool> hostedTold;

  // A host's AboutToShow, or AboutToShowGroup with the root, answered once the owner handed the
  // menu built again, or past the bound.
  struct Opening {
    std::unique_ptr<DBusConnection::LaterAnswer> answer;
    bool group = false;
    // The ids asked for that the menu doesn't have, for a group.
    std::vector<std::int32_t> unknown;
    std::uint64_t menusSetBefore = 0;
    std::uint32_t revisionBefore = 0;
    Clock::time_point until;
  };
  std::vector<Opening> openings;

  // Held while an input is called; `ended` once the item's end returned.
  std::mutex calling;
  bool ended = false;

  template <typename Call>
  void tell(const Call& call) {
    std::scoped_lock hold(calling);
    if (!ended) call();
  }

  void notRegistered(const std::string& reason) {
    {
      std::scoped_lock hold(lock);
      if (toldNotRegistered) return;
      toldNotRegistered = true;
    }
    tell([&] {
      if (in.notRegistered) in.notRegistered(reason);
    });
  }

  // A registration the watcher took: the next failure is told again.
  void tookRegistration(std::uint64_t asked) {
    {
      std::scoped_lock hold(lock);
      // An answer to a registration of a connection gone, or of a watcher since left.
      if (asked != registrationsAsked || stopping || !shown) return;
      toldNotRegistered = false;
      retries = 0;
      retryAt.reset();
      held = true;
    }
    tell([&] {
      if (in.registered) in.registered();
    });
  }

  // The item is no longer held, if it was.
  void letGo() {
    {
      std::scoped_lock hold(lock);
      if (!std::exchange(held, false)) return;
      // A registration still in flight is for a watcher that no longer holds it.
      ++registrationsAsked;
    }
    tell([&] {
      if (in.released) in.released();
    });
  }

  void tellHosted(bool hosted) {
    {
      std::scoped_lock hold(lock);
      if (hostedTold == hosted) return;
      hostedTold = hosted;
    }
    tell([&] {
      if (in.hosted) in.hosted(hosted);
    });
  }

  // The watcher's answer to whether a host is registered, or its failure to give one, which is
  // asked again after the same waits as a registration, and then only when the watcher changes.
  void heardHosts(std::uint64_t asked, const DBusConnection::Reply& reply) {
    std::optional<bool> hosted;
    if (reply.values && !reply.values->empty()) {
      const auto* flag = std::get_if<bool>(&reply.values->front());
      hosted = flag && *flag;
    } else if (reply.error == "org.freedesktop.DBus.Error.ServiceUnknown" ||
               reply.error == "org.freedesktop.DBus.Error.NameHasNoOwner") {
      hosted = false;
    }
    {
      std::scoped_lock hold(lock);
      if (asked != asksMade || stopping) return;
      if (hosted) {
        asks = 0;
        askAt.reset();
      } else if (asks < retryAfter.size()) {
        askAt = Clock::now() + retryAfter[asks];
        ++asks;
        changed.notify_all();
      }
    }
    if (hosted) tellHosted(*hosted);
  }

  // A registration that failed is asked again, while tries are left; `asked` is its number, and
  // only the last one's failure counts.
  void failedRegistration(std::uint64_t asked, const std::string& reason) {
    {
      std::scoped_lock hold(lock);
      if (asked != registrationsAsked || stopping) return;
      if (retries < retryAfter.size()) {
        retryAt = Clock::now() + retryAfter[retries];
        ++retries;
        changed.notify_all();
      }
    }
    notRegistered(reason);
  }

  // Each registration's number, so a late answer to an earlier one counts for nothing.
  std::uint64_t registrationsAsked = 0;

  // A row by its number, under the lock.
  const Row* rowLocked(std::int32_t id) const {
    for (const Row& row : rows) {
      const auto found = ids.find(row.key);
      if (found != ids.end() && found->second == id) return &row;
    }
    return nullptr;
  }

  static std::vector<std::pair<std::string, DBusData>> rowProperties(
      const Row& row, const std::vector<std::string>& wanted) {
    std::vector<std::pair<std::string, DBusData>> all;
    if (row.separator) {
      all.emplace_back("type", DBusData::text("separator"));
    } else {
      all.emplace_back("label", DBusData::text(menuLabel(row.label)));
      all.emplace_back("enabled", DBusData::of(row.enabled));
      if (!row.shortcut.empty()) {
        std::vector<DBusData> keys;
        for (const std::vector<std::string>& key : row.shortcut) keys.push_back(textArray(key));
        all.emplace_back("shortcut", DBusData::array("as", std::move(keys)));
      }
    }
    if (wanted.empty()) return all;
    std::vector<std::pair<std::string, DBusData>> kept;
    for (auto& [name, value] : all)
      for (const std::string& want : wanted)
        if (want == name) kept.emplace_back(name, value);
    return kept;
  }

  DBusData layoutLocked(std::int32_t parent, std::int32_t depth,
                        const std::vector<std::string>& wanted) const {
    auto node = [](std::int32_t id, std::vector<std::pair<std::string, DBusData>> props,
                   std::vector<DBusData> children) {
      return DBusData::structure({DBusData::of(id), DBusData::properties(std::move(props)),
                                  DBusData::array("v", std::move(children))});
    };
    if (parent != rootID) {
      const Row* row = rowLocked(parent);
      return node(
          parent,
          row ? rowProperties(*row, wanted) : std::vector<std::pair<std::string, DBusData>>{}, {});
    }
    std::vector<DBusData> children;
    if (depth != 0) {
      for (const Row& row : rows)
        children.push_back(
            DBusData::variant(node(ids.at(row.key), rowProperties(row, wanted), {})));
    }
    std::vector<std::pair<std::string, DBusData>> rootProps;
    if (wanted.empty() ||
        std::find(wanted.begin(), wanted.end(), "children-display") != wanted.end())
      rootProps.emplace_back("children-display", DBusData::text("submenu"));
    return node(rootID, std::move(rootProps), std::move(children));
  }

  // A click on a row the menu holds, taken where it is enabled; false for no such row.
  bool event(std::int32_t id, const std::string& kind) {
    std::optional<std::string> chosen;
    {
      std::scoped_lock hold(lock);
      if (id == rootID) return true;
      const Row* row = rowLocked(id);
      if (!row) return false;
      if (kind == "clicked" && row->enabled && !row->separator) chosen = row->key;
    }
    if (chosen)
      tell([&] {
        if (in.chosen) in.chosen(*chosen);
      });
    return true;
  }

  // A host is about to show the menu: the owner builds it again, and the host hears back once
  // it came. Answered at once where no owner builds it or no answer is wanted.
  std::optional<Answer> opening(const IncomingCall& call, bool group,
                                std::vector<std::int32_t> unknown) {
    std::unique_ptr<DBusConnection::LaterAnswer> later;
    if (in.menuOpens && call.answerLater) later = call.answerLater();
    const bool kept = later != nullptr;
    if (kept) {
      std::scoped_lock hold(lock);
      openings.push_back({.answer = std::move(later),
                          .group = group,
                          .unknown = std::move(unknown),
                          .menusSetBefore = menusSet,
                          .revisionBefore = revision,
                          .until = Clock::now() + in.rebuildLimit});
      changed.notify_all();
    }
    tell([&] {
      if (in.menuOpens) in.menuOpens();
    });
    // Kept: what is returned here is not sent.
    if (kept) return answer();
    if (group) return answer({intArray({}), intArray(unknown)});
    return answer({DBusData::of(false)});
  }

  std::optional<Answer> menuCall(const IncomingCall& call) {
    if (call.interface == introspectableInterface && call.member == "Introspect")
      return answer({DBusData::text(menuDescription)});
    if (call.interface == propertiesInterface) {
      std::vector<std::string> themes;
      if (!in.iconThemePath.empty()) themes.push_back(in.iconThemePath);
      return properties(call, menuInterface,
                        {{"Version", DBusData::of(std::uint32_t{3})},
                         {"TextDirection", DBusData::text("ltr")},
                         {"Status", DBusData::text("normal")},
                         {"IconThemePath", textArray(themes)}});
    }
    if (call.interface != menuInterface && !call.interface.empty()) return std::nullopt;
    if (call.member == "GetLayout") {
      const std::optional<std::int32_t> parent = intArgument(call, 0);
      const std::optional<std::int32_t> depth = intArgument(call, 1);
      if (!parent || !depth || call.arguments.size() < 3)
        return refusal(invalidArguments, "GetLayout takes (i, i, as).");
      std::scoped_lock hold(lock);
      if (*parent != rootID && !rowLocked(*parent))
        return refusal(invalidArguments, "The menu has no item " + std::to_string(*parent) + ".");
      return answer(
          {DBusData::of(revision), layoutLocked(*parent, *depth, call.arguments[2].texts())});
    }
    if (call.member == "GetGroupProperties") {
      if (call.arguments.size() < 2)
        return refusal(invalidArguments, "GetGroupProperties takes (ai, as).");
      const std::vector<std::int32_t> asked = intsOf(call.arguments[0]);
      const std::vector<std::string> wanted = call.arguments[1].texts();
      std::scoped_lock hold(lock);
      std::vector<DBusData> found;
      for (const Row& row : rows) {
        const std::int32_t id = ids.at(row.key);
        if (!asked.empty() && std::find(asked.begin(), asked.end(), id) == asked.end()) continue;
        found.push_back(DBusData::structure(
            {DBusData::of(id), DBusData::properties(rowProperties(row, wanted))}));
      }
      return answer({DBusData::array("(ia{sv})", std::move(found))});
    }
    if (call.member == "GetProperty") {
      const std::optional<std::int32_t> id = intArgument(call, 0);
      const std::optional<std::string> name = textArgument(call, 1);
      if (!id || !name) return refusal(invalidArguments, "GetProperty takes (i, s).");
      std::scoped_lock hold(lock);
      if (const Row* row = rowLocked(*id))
        for (auto& [key, value] : rowProperties(*row, {*name}))
          return answer({DBusData::variant(value)});
      return refusal(invalidArguments, "The menu's item has no property " + *name + ".");
    }
    if (call.member == "Event") {
      const std::optional<std::int32_t> id = intArgument(call, 0);
      const std::optional<std::string> kind = textArgument(call, 1);
      if (!id || !kind) return refusal(invalidArguments, "Event takes (i, s, v, u).");
      if (!event(*id, *kind))
        return refusal(invalidArguments, "The menu has no item " + std::to_string(*id) + ".");
      return answer();
    }
    if (call.member == "EventGroup") {
      std::vector<std::int32_t> unknown;
      if (!call.arguments.empty() && call.arguments[0].signature == "a(isvu)") {
        for (const DBusData& one : call.arguments[0].items) {
          if (one.items.size() < 2) continue;
          const auto* id = std::get_if<std::int32_t>(&one.items[0].value);
          const auto* kind = std::get_if<std::string>(&one.items[1].value);
          if (id && kind && !event(*id, *kind)) unknown.push_back(*id);
        }
      }
      return answer({intArray(unknown)});
    }
    if (call.member == "AboutToShow") {
      const std::optional<std::int32_t> id = intArgument(call, 0);
      if (!id) return refusal(invalidArguments, "AboutToShow takes (i).");
      {
        std::scoped_lock hold(lock);
        if (*id != rootID && !rowLocked(*id))
          return refusal(invalidArguments, "The menu has no item " + std::to_string(*id) + ".");
      }
      // The rows have no menus of their own: only the root's is built again.
      if (*id != rootID) return answer({DBusData::of(false)});
      return opening(call, false, {});
    }
    if (call.member == "AboutToShowGroup") {
      const std::vector<std::int32_t> asked =
          call.arguments.empty() ? std::vector<std::int32_t>{} : intsOf(call.arguments[0]);
      std::vector<std::int32_t> unknown;
      {
        std::scoped_lock hold(lock);
        for (const std::int32_t id : asked)
          if (id != rootID && !rowLocked(id)) unknown.push_back(id);
      }
      if (std::find(asked.begin(), asked.end(), rootID) == asked.end())
        return answer({intArray({}), intArray(unknown)});
      return opening(call, true, std::move(unknown));
    }
    return std::nullopt;
  }

  std::optional<Answer> itemCall(const IncomingCall& call) {
    if (call.interface == introspectableInterface && call.member == "Introspect")
      return answer({DBusData::text(itemDescription)});
    if (call.interface == propertiesInterface) {
      const DBusData noPixmaps = DBusData::array("(iiay)", {});
      std::string name;
      DBusData pictures;
      {
        std::scoped_lock hold(lock);
        name = iconName;
        pictures = pixmaps(icon);
      }
      return properties(
          call, itemInterface,
          {{"Category", DBusData::text("ApplicationStatus")},
           {"Id", DBusData::text(in.id)},
           {"Title", DBusData::text(in.title)},
           // A hidden item leaves the bus: one that is there is active.
           {"Status", DBusData::text("Active")},
           {"WindowId", DBusData::of(std::int32_t{0})},
           {"IconName", DBusData::text(name)},
           {"IconThemePath", DBusData::text(in.iconThemePath)},
           {"IconPixmap", std::move(pictures)},
           {"OverlayIconName", DBusData::text("")},
           {"OverlayIconPixmap", noPixmaps},
           {"AttentionIconName", DBusData::text("")},
           {"AttentionIconPixmap", noPixmaps},
           {"AttentionMovieName", DBusData::text("")},
           {"ToolTip", DBusData::structure({DBusData::text(""), noPixmaps,
                                            DBusData::text(in.toolTip), DBusData::text("")})},
           {"ItemIsMenu", DBusData::of(false)},
           {"Menu", DBusData::objectPath(menuPath)}});
    }
    if (call.interface != itemInterface && !call.interface.empty()) return std::nullopt;
    if (call.member == "Activate") {
      tell([&] {
        if (in.activated) in.activated();
      });
      return answer();
    }
    // The host shows the menu itself; a scroll or a middle click means nothing here, and the
    // activation token is for Wayland, where the app runs through X.
    if (call.member == "ContextMenu" || call.member == "SecondaryActivate" ||
        call.member == "Scroll" || call.member == "ProvideXdgActivationToken")
      return answer();
    return std::nullopt;
  }
};

namespace {

using State = StatusNotifierItem::State;

// The item on the bus while it is shown: its connection, its two objects, the watch of the
// watcher's name and the registration in flight. Made, used and ended on the item's thread.
class Session {
 public:
  explicit Session(const std::shared_ptr<State>& state) : state_(state) {
    bus_ = state->in.connect ? state->in.connect()
                             : DBusConnection::open(DBusConnection::Bus::session);
    if (!bus_) {
      state->notRegistered("the session bus can't be reached");
      return;
    }
    name_ = bus_->uniqueName();
    item_ = bus_->serve(
        StatusNotifierItem::itemPath,
        [state](const DBusConnection::IncomingCall& call) { return state->itemCall(call); });
    menu_ = bus_->serve(
        StatusNotifierItem::menuPath,
        [state](const DBusConnection::IncomingCall& call) { return state->menuCall(call); });
    if (!item_ || !menu_ || name_.empty()) {
      state->notRegistered("the item couldn't be put on the session bus");
      return;
    }
    // A watcher that restarts, or comes later, forgets the items of the one before.
    watcher_ = bus_->watchOwner(StatusNotifierItem::watcherName, [state](const std::string& owner) {
      state->letGo();
      if (owner.empty()) return;
      std::scoped_lock hold(state->lock);
      state->watcherCame = true;
      state->changed.notify_all();
    });
    registerItem();
  }
  ~Session() {
    registration_.reset();
    watcher_.reset();
    // No host's call comes in after these, so none is kept past them.
    menu_.reset();
    item_.reset();
    std::vector<State::Opening> left;
    {
      std::scoped_lock hold(state_->lock);
      left.swap(state_->openings);
    }
    left.clear();
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void registerItem() {
    if (!item_) return;
    std::weak_ptr<State> weak = state_;
    const auto limit = state_->in.registrationLimit;
    std::uint64_t number = 0;
    {
      std::scoped_lock hold(state_->lock);
      number = ++state_->registrationsAsked;
    }
    // Sent without waiting: the watcher's answer, or its silence, comes on the bus's thread.
    registration_ = bus_->callAsync(
        StatusNotifierItem::watcherName, StatusNotifierItem::watcherPath,
        StatusNotifierItem::watcherName, "RegisterStatusNotifierItem", {name_},
        std::chrono::duration_cast<std::chrono::microseconds>(limit),
        [weak, limit, number](const DBusConnection::Reply& reply) {
          std::shared_ptr<State> state = weak.lock();
          if (!state) return;
          if (reply.values) {
            state->tookRegistration(number);
          } else if (reply.error == "org.freedesktop.DBus.Error.NoReply") {
            state->failedRegistration(
                number, "the tray's watcher left the item's registration unanswered for " +
                            std::to_string(limit.count()) + " ms");
          } else if (reply.error == "org.freedesktop.DBus.Error.ServiceUnknown" ||
                     reply.error == "org.freedesktop.DBus.Error.NameHasNoOwner") {
            state->failedRegistration(number, "no tray watcher is on the session bus");
          } else {
            state->failedRegistration(
                number, "the tray's watcher refused the item (" + reply.error +
                            (reply.message.empty() ? "" : ": " + reply.message) + ")");
          }
        });
    if (!registration_) state_->notRegistered("the session bus is left out");
  }

  void layoutUpdated(std::uint32_t revision) {
    if (!menu_) return;
    bus_->emitValues(StatusNotifierItem::menuPath, StatusNotifierItem::menuInterface,
                     "LayoutUpdated", {DBusData::of(revision), DBusData::of(std::int32_t{0})});
  }

  void newIcon() {
    if (!item_) return;
    bus_->emitValues(StatusNotifierItem::itemPath, StatusNotifierItem::itemInterface, "NewIcon",
                     {});
  }

  // Whether the session bus was reached.
  bool reached() const { return bus_ != nullptr; }

 private:
  std::shared_ptr<State> state_;
  std::shared_ptr<DBusConnection> bus_;
  std::string name_;
  std::unique_ptr<DBusConnection::Subscription> item_;
  std::unique_ptr<DBusConnection::Subscription> menu_;
  std::unique_ptr<DBusConnection::Subscription> watcher_;
  std::unique_ptr<DBusConnection::Subscription> registration_;
};

// The watch of the watcher's word on its hosts, on a connection of its own: its name's owner,
// its signals of a host registered or gone and its property's changes, each of which has it
// asked again. Made, used and ended on the item's thread.
class HostWatch {
 public:
  explicit HostWatch(const std::shared_ptr<State>& state) : state_(state) {
    bus_ = state->in.connect ? state->in.connect()
                             : DBusConnection::open(DBusConnection::Bus::session);
    if (!bus_) return;
    const std::weak_ptr<State> weak = state;
    auto askAgain = [weak] {
      const std::shared_ptr<State> held = weak.lock();
      if (!held) return;
      std::scoped_lock hold(held->lock);
      held->askHosts = true;
      held->asks = 0;
      held->askAt.reset();
      held->changed.notify_all();
    };
    owner_ = bus_->watchOwner(StatusNotifierItem::watcherName, [weak](const std::string& owner) {
      const std::shared_ptr<State> held = weak.lock();
      if (!held) return;
      if (owner.empty()) {
        {
          std::scoped_lock hold(held->lock);
          // What was asked of the watcher gone counts for nothing.
          ++held->asksMade;
          held->askHosts = false;
          held->askAt.reset();
        }
        held->tellHosted(false);
        return;
      }
      std::scoped_lock hold(held->lock);
      held->watcherAppeared = true;
      held->askHosts = true;
      held->asks = 0;
      held->askAt.reset();
      held->changed.notify_all();
    });
    for (const char* member : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
      signals_.push_back(
          bus_->watchSignal(StatusNotifierItem::watcherName, StatusNotifierItem::watcherPath,
                            StatusNotifierItem::watcherName, member,
                            [askAgain](const std::vector<DBusValue>&) { askAgain(); }));
    properties_ =
        bus_->watchProperties(StatusNotifierItem::watcherName, StatusNotifierItem::watcherPath,
                              StatusNotifierItem::watcherName,
                              [askAgain](const std::map<std::string, DBusValue>& changed) {
                                if (changed.contains("IsStatusNotifierHostRegistered")) askAgain();
                              });
    // Once the watches are in place: a host that registers from here on is heard.
    askAgain();
  }
  ~HostWatch() {
    asking_.reset();
    properties_.reset();
    signals_.clear();
    owner_.reset();
  }
  HostWatch(const HostWatch&) = delete;
  HostWatch& operator=(const HostWatch&) = delete;

  bool up() const { return owner_ != nullptr; }

  void ask() {
    if (!bus_) return;
    std::uint64_t number = 0;
    {
      std::scoped_lock hold(state_->lock);
      number = ++state_->asksMade;
    }
    const std::weak_ptr<State> weak = state_;
    asking_ = bus_->callAsync(
        StatusNotifierItem::watcherName, StatusNotifierItem::watcherPath,
        "org.freedesktop.DBus.Properties", "Get",
        {std::string(StatusNotifierItem::watcherName),
         std::string("IsStatusNotifierHostRegistered")},
        std::chrono::duration_cast<std::chrono::microseconds>(state_->in.registrationLimit),
        [weak, number](const DBusConnection::Reply& reply) {
          if (const std::shared_ptr<State> state = weak.lock()) state->heardHosts(number, reply);
        });
  }

 private:
  std::shared_ptr<State> state_;
  std::shared_ptr<DBusConnection> bus_;
  std::unique_ptr<DBusConnection::Subscription> owner_;
  std::vector<std::unique_ptr<DBusConnection::Subscription>> signals_;
  std::unique_ptr<DBusConnection::Subscription> properties_;
  std::unique_ptr<DBusConnection::Subscription> asking_;
};

// The openings the menu now answers: those the owner handed a menu for since, and those past
// their bound. Under the lock.
std::vector<State::Opening> answerableLocked(State& state, Clock::time_point now) {
  std::vector<State::Opening> due;
  auto ready = [&](const State::Opening& opening) {
    return state.menusSet > opening.menusSetBefore || opening.until <= now;
  };
  for (auto it = state.openings.begin(); it != state.openings.end();) {
    if (ready(*it)) {
      due.push_back(std::move(*it));
      it = state.openings.erase(it);
    } else {
      ++it;
    }
  }
  return due;
}

// When the thread has something to do without being told: the next try of the registration,
// or the end of an opening's bound. Under the lock.
std::optional<Clock::time_point> nextDueLocked(const State& state) {
  std::optional<Clock::time_point> next = state.retryAt;
  if (state.askAt && (!next || *state.askAt < *next)) next = state.askAt;
  for (const State::Opening& opening : state.openings)
    if (!next || opening.until < *next) next = opening.until;
  return next;
}

// The item's thread: puts the item on the bus and takes it off as it is shown and hidden, tells
// the hosts of each new menu and icon, answers the hosts about to show the menu, and registers
// again when a try is due. The lock is let go of for every step on the bus.
void run(const std::shared_ptr<State>& state) {
  std::optional<Session> session;
  std::optional<HostWatch> watch;
  if (state->in.hosted) watch.emplace(state);
  bool onBus = false;
  std::unique_lock hold(state->lock);
  for (;;) {
    auto busy = [&] {
      const Clock::time_point now = Clock::now();
      if (state->stopping || state->shown != onBus || state->menuChanged || state->iconChanged ||
          state->watcherCame || state->watcherAppeared || state->askHosts)
        return true;
      if (state->retryAt && *state->retryAt <= now) return true;
      if (state->askAt && *state->askAt <= now) return true;
      for (const State::Opening& opening : state->openings)
        if (state->menusSet > opening.menusSetBefore || opening.until <= now) return true;
      return false;
    };
    if (!busy()) {
      // Each word may bring a nearer time due, so it is worked out again after each.
      if (const std::optional<Clock::time_point> due = nextDueLocked(*state)) {
        state->changed.wait_until(hold, *due);
      } else {
        state->changed.wait(hold);
      }
      continue;
    }
    if (state->stopping) break;
    const bool shown = state->shown;
    const bool tell = std::exchange(state->menuChanged, false);
    const bool icon = std::exchange(state->iconChanged, false);
    bool again = std::exchange(state->watcherCame, false);
    if (again) {
      // A new watcher: tries afresh.
      state->retries = 0;
      state->retryAt.reset();
    } else if (state->retryAt && *state->retryAt <= Clock::now()) {
      state->retryAt.reset();
      again = true;
    }
    bool askHosts = std::exchange(state->askHosts, false);
    if (state->askAt && *state->askAt <= Clock::now()) {
      state->askAt.reset();
      askHosts = true;
    }
    const bool appeared = std::exchange(state->watcherAppeared, false);
    const std::uint32_t revision = state->revision;
    std::vector<State::Opening> due = answerableLocked(*state, Clock::now());
    if (shown != onBus) {
      state->retries = 0;
      state->retryAt.reset();
    }
    hold.unlock();
    if (shown != onBus) {
      onBus = shown;
      session.reset();
      state->letGo();
      if (shown) {
        // A watch that couldn't reach the bus before is tried again with the item.
        if (state->in.hosted && !(watch && watch->up())) {
          watch.reset();
          watch.emplace(state);
        }
        session.emplace(state);
      }
    } else if (session && appeared && !session->reached()) {
      // The bus couldn't be reached as the item was shown; a watcher on it now can be.
      session.reset();
      session.emplace(state);
    } else if (session) {
      if (tell) session->layoutUpdated(revision);
      if (icon) session->newIcon();
      if (again) session->registerItem();
    }
    if (askHosts && watch) watch->ask();
    // After the layout's news, so a host that asks again reads the new one.
    for (State::Opening& opening : due) {
      const bool moved = revision != opening.revisionBefore;
      if (opening.group) {
        opening.answer->send(answer(
            {intArray(moved ? std::vector<std::int32_t>{rootID} : std::vector<std::int32_t>{}),
             intArray(opening.unknown)}));
      } else {
        opening.answer->send(answer({DBusData::of(moved)}));
      }
    }
    due.clear();
    hold.lock();
  }
  hold.unlock();
  session.reset();
  watch.reset();
}

}  // namespace

StatusNotifierItem::StatusNotifierItem(Inputs inputs)
    : state_(std::make_shared<State>(std::move(inputs))) {
  std::thread thread([state = state_] { run(state); });
  ::pthread_setname_np(thread.native_handle(), "ombrel-tray");
  // Never joined: the item's end waits on no bus, and the thread holds all it uses.
  thread.detach();
}

StatusNotifierItem::~StatusNotifierItem() {
  {
    std::scoped_lock hold(state_->lock);
    state_->stopping = true;
    state_->changed.notify_all();
  }
  // Waits for an input being called, which hands its work on and returns; none is called after.
  std::scoped_lock hold(state_->calling);
  state_->ended = true;
}

void StatusNotifierItem::setMenu(std::vector<Row> rows) {
  std::scoped_lock hold(state_->lock);
  ++state_->menusSet;
  if (!state_->openings.empty()) state_->changed.notify_all();
  if (rows == state_->rows) return;
  for (const Row& row : rows)
    if (state_->ids.emplace(row.key, state_->nextID).second) ++state_->nextID;
  state_->rows = std::move(rows);
  ++state_->revision;
  state_->menuChanged = true;
  state_->changed.notify_all();
}

void StatusNotifierItem::setIcon(std::string iconName, std::vector<Pixmap> icon) {
  std::scoped_lock hold(state_->lock);
  if (iconName == state_->iconName && icon == state_->icon) return;
  state_->iconName = std::move(iconName);
  state_->icon = std::move(icon);
  state_->iconChanged = true;
  state_->changed.notify_all();
}

bool StatusNotifierItem::held() const {
  std::scoped_lock hold(state_->lock);
  return state_->held;
}

void StatusNotifierItem::setShown(bool shown) {
  std::scoped_lock hold(state_->lock);
  if (state_->shown == shown) return;
  state_->shown = shown;
  state_->changed.notify_all();
}

}  // namespace ombrel
