// Public: `Cow`, a value shared by the copies of a State until one writes.
//
// Large blocks that rarely change after creation (a buff's caster snapshot,
// a damage request's snapshot of its caster) are copied into every State a
// step makes. Held in a `Cow` they are shared instead: copying the holder
// counts a reference, and the first `write()` through a holder that shares
// its block copies the block for that holder alone, so the other States
// keep what they saw. A battle runs on one thread and no block is shared
// between battles, so the count is a plain integer, kept in the count table
// (battle/support/count_table.h) so that counting never touches the block.
//
//   Cow<Property> snap(unitProps);   // one block
//   Cow<Property> next = snap;       // shared, nothing copied
//   next.write().setCurHp(1);        // next copies, snap unchanged
//   snap.read().curHp();             // reads never copy
#pragma once

#include <cstdint>
#include <utility>

#include "battle/support/count_table.h"
#include "battle/support/step_allocator.h"

namespace zelkbattle {

// What an empty holder reads: a default T, made on first use. A type with a
// constant default may name that constant instead, so that a read of an
// empty holder costs no check of a function's static.
template <class T>
struct CowEmpty {
  static const T& value() {
    static const T empty{};
    return empty;
  }
};

template <class T>
class Cow {
 public:
  // Empty: reads see a default T.
  Cow() = default;
  explicit Cow(const T& value) : block_(new Block{value}), refs_(CountTable::take()) {}
  Cow(const Cow& other) : block_(other.block_), refs_(other.refs_) {
    if (refs_ != nullptr) ++*refs_;
  }
  Cow(Cow&& other) noexcept
      : block_(std::exchange(other.block_, nullptr)), refs_(std::exchange(other.refs_, nullptr)) {}
  // A holder that already shares the other's block (a State's copy written
  // over the copy of two steps before, where most blocks have not changed)
  // touches no count.
  Cow& operator=(const Cow& other) {
    if (block_ != other.block_) *this = Cow(other);
    return *this;
  }
  // The other is left empty; this holder's block is dropped.
  Cow& operator=(Cow&& other) noexcept {
    Cow taken(std::move(other));
    std::swap(block_, taken.block_);
    std::swap(refs_, taken.refs_);
    return *this;
  }
  Cow& operator=(const T& value) {
    if (refs_ != nullptr && *refs_ == 1) {
      block_->value = value;
    } else {
      *this = Cow(value);
    }
    return *this;
  }
  ~Cow() { drop(); }

  const T& read() const { return block_ != nullptr ? block_->value : CowEmpty<T>::value(); }
  const T& operator*() const { return read(); }
  const T* operator->() const { return &read(); }
  // The holder's own block, copied first when it is shared (or made when
  // empty). The reference stays valid until the holder is copied, assigned
  // or destroyed.
  T& write() {
    if (block_ == nullptr) {
      *this = Cow(T());
    } else if (*refs_ > 1) {
      *this = Cow(block_->value);
    }
    return block_->value;
  }

  explicit operator bool() const { return block_ != nullptr; }
  // Holders of this block; 0 when empty.
  int32_t useCount() const { return refs_ != nullptr ? static_cast<int32_t>(*refs_) : 0; }
  bool sharesWith(const Cow& other) const { return block_ != nullptr && block_ == other.block_; }

 private:
  struct Block {
    T value;
    // A damage request's snapshot is made and dropped within a step: the
    // blocks are recycled memory.
    static void* operator new(std::size_t bytes) { return BlockRecycler::take(bytes); }
    static void operator delete(void* block, std::size_t bytes) noexcept { BlockRecycler::give(block, bytes); }
  };
  void drop() {
    if (refs_ != nullptr && --*refs_ == 0) {
      delete block_;
      CountTable::give(refs_);
    }
    block_ = nullptr;
    refs_ = nullptr;
  }

  Block* block_ = nullptr;
  // The holders' count, in the count table rather than in the block: a
  // copy of the holder touches the block not at all.
  CountTable::Count* refs_ = nullptr;
};

// A short list shared by the copies of a State until one writes: a buff's
// strengths, set when it attaches and read after. Reads, the digest and the
// dump see the list itself; copying the holder copies no element and takes
// no block.
template <class T>
class CowList {
 public:
  using List = StepVector<T>;
  using value_type = T;
  using const_iterator = typename List::const_iterator;
  using iterator = const_iterator;

  const List& list() const { return items_.read(); }
  const_iterator begin() const { return list().begin(); }
  const_iterator end() const { return list().end(); }
  size_t size() const { return list().size(); }
  bool empty() const { return list().empty(); }
  const T& front() const { return list().front(); }
  const T& operator[](size_t i) const { return list()[i]; }
  bool operator==(const CowList& other) const { return list() == other.list(); }

  template <class It>
  void assign(It first, It last) {
    if (first == last) {
      items_ = Cow<List>();
    } else {
      items_ = Cow<List>(List(first, last));
    }
  }
  void push_back(const T& value) { items_.write().push_back(value); }
  // Appends [first, last), which may be this list's own entries.
  template <class It>
  void append(It first, It last) {
    if (first == last) return;
    const List added(first, last);
    List& items = items_.write();
    items.insert(items.end(), added.begin(), added.end());
  }

 private:
  Cow<List> items_;
};

}  // namespace zelkbattle
