// Public: `SharedCallback`, a callback that outlives its holder while it runs.
//
// The client facade hands each event to a callback its owner set, and the
// owner may destroy the facade, or set another callback, from inside that
// call. The callable therefore lives in a counted block: copying the holder
// counts a reference instead of copying the callable, and every call holds
// one reference for its length, so the running callable is never destroyed
// under itself. A message costs the facade two plain integer updates, where
// a copy of a `std::function` cost a call through its manager each way.
//
// Set, copied and called on one thread (the one that runs the updates), so
// the count is a plain integer. Otherwise used like a `std::function`:
// assigned a callable or nullptr, tested as a bool, called.
#pragma once

#include <functional>
#include <type_traits>
#include <utility>

namespace rnet {

template <class Signature>
class SharedCallback;

template <class R, class... Args>
class SharedCallback<R(Args...)> {
 public:
  SharedCallback() noexcept = default;
  SharedCallback(std::nullptr_t) noexcept {}
  // Any callable, a `std::function` included; an empty one leaves the
  // holder empty.
  template <class F, class = std::enable_if_t<!std::is_same<std::decay_t<F>, SharedCallback>::value &&
                                              std::is_invocable_r<R, F&, Args...>::value>>
  SharedCallback(F&& callable) {
    std::function<R(Args...)> fn(std::forward<F>(callable));
    if (fn) block_ = new Block{std::move(fn), 1};
  }
  SharedCallback(const SharedCallback& other) noexcept : block_(other.block_) {
    if (block_ != nullptr) ++block_->refs;
  }
  SharedCallback(SharedCallback&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  // By value: copy and move assignment in one, safe on self-assignment.
  SharedCallback& operator=(SharedCallback other) noexcept {
    std::swap(block_, other.block_);
    return *this;
  }
  ~SharedCallback() { drop(block_); }

  explicit operator bool() const noexcept { return block_ != nullptr; }

  // Calls the callable; throws std::bad_function_call when empty. The
  // holder is not touched once the call has started.
  R operator()(Args... args) const {
    Block* held = block_;
    if (held == nullptr) throw std::bad_function_call();
    ++held->refs;
    const Hold hold{held};
    return held->fn(std::forward<Args>(args)...);
  }

 private:
  struct Block {
    std::function<R(Args...)> fn;
    int refs;
  };
  struct Hold {
    Block* block;
    ~Hold() { drop(block); }
  };
  static void drop(Block* block) noexcept {
    if (block != nullptr && --block->refs == 0) delete block;
  }

  Block* block_ = nullptr;
};

}  // namespace rnet
