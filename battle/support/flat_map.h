// Public: `FlatMap`, a map kept as one sorted array of (key, value) pairs.
//
// The tables an entity carries (its skills, buffs, cooldowns, layer counts,
// threats) hold a handful of entries and are copied with the entity at
// every step. A node-based map copies them one allocation and one tree
// insertion per entry; here a copy is one block, and a walk reads
// consecutive memory. The interface and the behaviour are std::map's
// wherever callers can tell: iteration in ascending key order, `find`,
// `operator[]`, `emplace`/`insert` that keep an existing entry, `erase` by
// key or position returning the next position, `count`, `at`.
//
// What differs, on purpose: an insertion or an erasure moves the entries
// after it, so it invalidates iterators and references into the map (the
// iterator `erase` returns stays valid, so erase-while-walking loops work
// as with std::map). Code that may add or remove entries while it walks
// walks a copy (see `BuffWalk`). The key of an entry is not const; writing
// it through an iterator breaks the order.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

namespace zelkbattle {

// `to = from` for the arrays of the step containers, whose copies are most
// of a State's: an empty source is taken first, with no other check (most
// are), and one as long as the target (a State's copy written over the copy
// of two steps before, where most tables kept their length) has its
// elements written in place, inline, without the library's call.
template <class T, class A>
void assignArray(std::vector<T, A>& to, const std::vector<T, A>& from) {
  if (from.empty()) {
    to.clear();
  } else if (&to != &from) {
    if (to.size() == from.size()) {
      std::copy(from.begin(), from.end(), to.begin());
    } else {
      to = from;
    }
  }
}

template <class K, class V, class Less = std::less<K>, class Alloc = std::allocator<std::pair<K, V>>>
class FlatMap {
 public:
  using key_type = K;
  using mapped_type = V;
  using value_type = std::pair<K, V>;
  using key_compare = Less;
  using allocator_type = Alloc;
  using Storage = std::vector<value_type, Alloc>;
  using size_type = typename Storage::size_type;
  using difference_type = typename Storage::difference_type;
  using reference = value_type&;
  using const_reference = const value_type&;
  using iterator = typename Storage::iterator;
  using const_iterator = typename Storage::const_iterator;
  using reverse_iterator = typename Storage::reverse_iterator;
  using const_reverse_iterator = typename Storage::const_reverse_iterator;

  FlatMap() = default;
  // Most of an entity's tables are empty at most steps: their copy touches
  // nothing but the three words of an empty array (the array's own copy
  // would still call the library's block move for zero bytes).
  FlatMap(const FlatMap& other) {
    if (!other.items_.empty()) items_ = other.items_;
  }
  FlatMap(FlatMap&& other) noexcept = default;
  FlatMap& operator=(const FlatMap& other) {
    assignArray(items_, other.items_);
    return *this;
  }
  FlatMap& operator=(FlatMap&& other) noexcept = default;
  FlatMap(std::initializer_list<value_type> entries) {
    for (const value_type& e : entries) insert(e);
  }
  template <class It>
  FlatMap(It first, It last) {
    insert(first, last);
  }

  iterator begin() noexcept { return items_.begin(); }
  iterator end() noexcept { return items_.end(); }
  const_iterator begin() const noexcept { return items_.begin(); }
  const_iterator end() const noexcept { return items_.end(); }
  const_iterator cbegin() const noexcept { return items_.cbegin(); }
  const_iterator cend() const noexcept { return items_.cend(); }
  reverse_iterator rbegin() noexcept { return items_.rbegin(); }
  reverse_iterator rend() noexcept { return items_.rend(); }
  const_reverse_iterator rbegin() const noexcept { return items_.rbegin(); }
  const_reverse_iterator rend() const noexcept { return items_.rend(); }

  bool empty() const noexcept { return items_.empty(); }
  size_type size() const noexcept { return items_.size(); }
  size_type max_size() const noexcept { return items_.max_size(); }
  void clear() noexcept { items_.clear(); }
  void reserve(size_type n) { items_.reserve(n); }
  size_type capacity() const noexcept { return items_.capacity(); }
  void swap(FlatMap& other) noexcept { items_.swap(other.items_); }

  // ---- lookup ----
  iterator lower_bound(const K& key) { return begin() + lowerIndex(key); }
  const_iterator lower_bound(const K& key) const { return begin() + lowerIndex(key); }
  iterator upper_bound(const K& key) {
    return std::upper_bound(begin(), end(), key, [](const K& k, const value_type& e) { return Less()(k, e.first); });
  }
  const_iterator upper_bound(const K& key) const {
    return std::upper_bound(begin(), end(), key, [](const K& k, const value_type& e) { return Less()(k, e.first); });
  }
  iterator find(const K& key) {
    iterator it = lower_bound(key);
    return it != end() && !Less()(key, it->first) ? it : end();
  }
  const_iterator find(const K& key) const {
    const_iterator it = lower_bound(key);
    return it != end() && !Less()(key, it->first) ? it : end();
  }
  size_type count(const K& key) const { return find(key) != end() ? 1 : 0; }
  bool contains(const K& key) const { return find(key) != end(); }
  std::pair<iterator, iterator> equal_range(const K& key) {
    iterator it = find(key);
    return {it == end() ? lower_bound(key) : it, it == end() ? lower_bound(key) : it + 1};
  }
  std::pair<const_iterator, const_iterator> equal_range(const K& key) const {
    const_iterator it = find(key);
    return {it == end() ? lower_bound(key) : it, it == end() ? lower_bound(key) : it + 1};
  }
  V& at(const K& key) {
    iterator it = find(key);
    if (it == end()) throw std::out_of_range("FlatMap::at");
    return it->second;
  }
  const V& at(const K& key) const {
    const_iterator it = find(key);
    if (it == end()) throw std::out_of_range("FlatMap::at");
    return it->second;
  }

  // ---- insertion: an existing key keeps its entry, as with std::map ----
  V& operator[](const K& key) { return try_emplace(key).first->second; }
  V& operator[](K&& key) { return try_emplace(std::move(key)).first->second; }

  template <class KK, class... Args>
  std::pair<iterator, bool> try_emplace(KK&& key, Args&&... args) {
    const size_type at = lowerIndex(key);
    if (at < items_.size() && !Less()(key, items_[at].first)) return {begin() + at, false};
    iterator it = items_.emplace(begin() + at, std::piecewise_construct, std::forward_as_tuple(std::forward<KK>(key)),
                                 std::forward_as_tuple(std::forward<Args>(args)...));
    return {it, true};
  }
  std::pair<iterator, bool> insert(const value_type& entry) { return place(value_type(entry)); }
  std::pair<iterator, bool> insert(value_type&& entry) { return place(std::move(entry)); }
  template <class P, class = std::enable_if_t<std::is_constructible<value_type, P&&>::value>>
  std::pair<iterator, bool> insert(P&& entry) {
    return place(value_type(std::forward<P>(entry)));
  }
  iterator insert(const_iterator hint, const value_type& entry) { return emplace_hint(hint, entry); }
  template <class It>
  void insert(It first, It last) {
    for (; first != last; ++first) insert(*first);
  }
  template <class M>
  std::pair<iterator, bool> insert_or_assign(const K& key, M&& value) {
    auto placed = try_emplace(key, std::forward<M>(value));
    if (!placed.second) placed.first->second = std::forward<M>(value);
    return placed;
  }
  template <class... Args>
  std::pair<iterator, bool> emplace(Args&&... args) {
    return place(value_type(std::forward<Args>(args)...));
  }
  // The hint is used when it is the entry's place (appending in key order
  // costs no search); otherwise the key is looked up.
  template <class... Args>
  iterator emplace_hint(const_iterator hint, Args&&... args) {
    value_type entry(std::forward<Args>(args)...);
    const size_type at = static_cast<size_type>(hint - cbegin());
    const bool afterPrev = at == 0 || Less()(items_[at - 1].first, entry.first);
    const bool beforeNext = at == items_.size() || Less()(entry.first, items_[at].first);
    if (afterPrev && beforeNext) return items_.insert(begin() + at, std::move(entry));
    return place(std::move(entry)).first;
  }

  // ---- erasure: the position after the erased entries ----
  iterator erase(const_iterator pos) { return items_.erase(pos); }
  iterator erase(iterator pos) { return items_.erase(pos); }
  iterator erase(const_iterator first, const_iterator last) { return items_.erase(first, last); }
  size_type erase(const K& key) {
    const_iterator it = find(key);
    if (it == cend()) return 0;
    items_.erase(it);
    return 1;
  }

  friend bool operator==(const FlatMap& a, const FlatMap& b) { return a.items_ == b.items_; }
  friend bool operator!=(const FlatMap& a, const FlatMap& b) { return !(a == b); }
  friend bool operator<(const FlatMap& a, const FlatMap& b) { return a.items_ < b.items_; }
  friend void swap(FlatMap& a, FlatMap& b) noexcept { a.swap(b); }

 private:
  size_type lowerIndex(const K& key) const {
    // Entries mostly arrive in ascending key order: the end first.
    const size_type n = items_.size();
    if (n == 0 || Less()(items_[n - 1].first, key)) return n;
    auto it = std::lower_bound(items_.begin(), items_.end(), key,
                               [](const value_type& e, const K& k) { return Less()(e.first, k); });
    return static_cast<size_type>(it - items_.begin());
  }
  std::pair<iterator, bool> place(value_type&& entry) {
    const size_type at = lowerIndex(entry.first);
    if (at < items_.size() && !Less()(entry.first, items_[at].first)) return {begin() + at, false};
    return {items_.insert(begin() + at, std::move(entry)), true};
  }

  Storage items_;
};

}  // namespace zelkbattle
