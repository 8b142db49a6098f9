// The game rows of a view state. A rebuild that changed no row hands on the last build's
// rows instead of copying a thousand of them, and two snapshots holding the same rows compare
// equal in one step. Rows are shared until one side changes them: every way to change them
// makes the list its own first.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "core/game_item.h"

namespace ombrel {

class GameList {
 public:
  using Rows = std::vector<GameItem>;
  using value_type = GameItem;
  using size_type = std::size_t;
  using const_iterator = Rows::const_iterator;
  using iterator = Rows::iterator;
  using const_reference = const GameItem&;
  using reference = GameItem&;

  GameList() = default;
  GameList(Rows rows) : rows_(std::make_shared<Rows>(std::move(rows))) {}  // NOLINT: a list is its rows
  GameList(std::initializer_list<GameItem> rows) : GameList(Rows(rows)) {}
  GameList& operator=(Rows rows) {
    rows_ = std::make_shared<Rows>(std::move(rows));
    return *this;
  }
  GameList& operator=(std::initializer_list<GameItem> rows) { return *this = Rows(rows); }

  // Whether both lists hold the very same rows.
  bool shares(const GameList& other) const { return rows_ == other.rows_; }
  // Whether no other list holds these rows, so changing them in place shows nowhere else.
  bool alone() const { return rows_ && rows_.use_count() == 1; }

  const Rows& rows() const { return rows_ ? *rows_ : none(); }
  operator const Rows&() const { return rows(); }  // NOLINT: read as the vector it is

  // Reading.
  const_iterator begin() const { return rows().begin(); }
  const_iterator end() const { return rows().end(); }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }
  auto rbegin() const { return rows().rbegin(); }
  auto rend() const { return rows().rend(); }
  size_type size() const { return rows().size(); }
  bool empty() const { return rows().empty(); }
  const GameItem& operator[](size_type at) const { return rows()[at]; }
  const GameItem& at(size_type at) const { return rows().at(at); }
  const GameItem& front() const { return rows().front(); }
  const GameItem& back() const { return rows().back(); }

  // Changing: the list's own rows, copied first when another list holds them too. Reading
  // never copies, so only these change the rows.
  Rows& edit() {
    if (!rows_)
      rows_ = std::make_shared<Rows>();
    else if (rows_.use_count() > 1)
      rows_ = std::make_shared<Rows>(*rows_);
    return *rows_;
  }
  void push_back(GameItem row) { edit().push_back(std::move(row)); }
  template <class... Args>
  GameItem& emplace_back(Args&&... args) {
    return edit().emplace_back(std::forward<Args>(args)...);
  }
  iterator insert(const_iterator at, GameItem row) {
    // Counted before `edit`, which may copy the rows `at` points into.
    const auto offset = at - rows().begin();
    Rows& own = edit();
    return own.insert(own.begin() + offset, std::move(row));
  }
  iterator erase(const_iterator at) {
    const auto offset = at - rows().begin();
    Rows& own = edit();
    return own.erase(own.begin() + offset);
  }
  void pop_back() { edit().pop_back(); }
  void reserve(size_type count) { edit().reserve(count); }
  void clear() { rows_.reset(); }

  bool operator==(const GameList& other) const {
    return rows_ == other.rows_ || rows() == other.rows();
  }

 private:
  static const Rows& none() {
    static const Rows empty;
    return empty;
  }
  std::shared_ptr<Rows> rows_;
};

}  // namespace ombrel
