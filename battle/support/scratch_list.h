// Internal: `ScratchList`, a list a rule fills and reads within one call,
// whose storage is kept for the next call.
//
// The rules that pick targets (a cast's predicted targets, a damage's
// victims) build a short list per call, and a call can reach another one
// before it is done with its list (a damage sets off a trigger that deals
// damage). Each thread keeps a stack of lists: a `ScratchList` takes the
// next one down and gives it back when it goes out of scope, so nested calls
// get lists of their own and, once the stack is as deep as the calls go,
// no call allocates. Leases end in the reverse order they were taken, which
// scoped objects guarantee; a list is never kept past its lease.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace zelkbattle {

template <class T>
class ScratchList {
 public:
  ScratchList() : list_(take()) { list_->clear(); }
  ~ScratchList() {
    list_->clear();
    --stack().depth;
  }
  ScratchList(const ScratchList&) = delete;
  ScratchList& operator=(const ScratchList&) = delete;

  std::vector<T>& operator*() { return *list_; }
  std::vector<T>* operator->() { return list_; }

 private:
  struct Stack {
    std::vector<std::unique_ptr<std::vector<T>>> lists;
    std::size_t depth = 0;
  };
  static Stack& stack() {
    thread_local Stack s;
    return s;
  }
  static std::vector<T>* take() {
    Stack& s = stack();
    if (s.depth == s.lists.size()) s.lists.push_back(std::make_unique<std::vector<T>>());
    return s.lists[s.depth++].get();
  }

  std::vector<T>* list_;
};

}  // namespace zelkbattle
