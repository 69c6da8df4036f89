#include "battle/framework/emitter.h"

#include <vector>

#include "battle/support/logger.h"

namespace zelkbattle {

void EmitOnResult::off() {
  if (emitter_ == nullptr || name_.empty()) return;
  emitter_->offFunc(name_, func_);
  emitter_ = nullptr;
}

EmitOnResult Emitter::on(const std::string& name, const SeqFunc::Handler& handler) {
  SeqFunc f{++lastSeq_, handler};
  if (!handler) {
    // Calling it would throw inside a battle step; keep the number, file nothing.
    glog.error("Emitter::on empty handler for %s", name.c_str());
    return EmitOnResult();
  }
  handlers_[name][f.seq] = f;
  return EmitOnResult(name, f, this);
}

void Emitter::emit(const std::string& name, const EmitParam& param) {
  auto it = handlers_.find(name);
  if (it == handlers_.end()) return;
  StepVector<int32_t> seqs;
  seqs.reserve(it->second.size());
  for (const auto& entry : it->second) seqs.push_back(entry.first);
  for (int32_t seq : seqs) {
    // Look the name up again: a handler may have removed it, or all of it.
    auto named = handlers_.find(name);
    if (named == handlers_.end() || named->second.count(seq) == 0) {
      glog.error("Emitter::emit func is removed in emit!!!!");
      continue;
    }
    // Call a copy: the handler may unsubscribe itself.
    SeqFunc::Handler func = named->second[seq].func;
    func(param);
  }
}

void Emitter::offFunc(const std::string& name, const SeqFunc& func) { handlers_[name].erase(func.seq); }

void Emitter::off() { handlers_.clear(); }

void Emitter::off(const std::string& name) { handlers_.erase(name); }

size_t Emitter::handlerCount(const std::string& name) const {
  auto it = handlers_.find(name);
  return it == handlers_.end() ? 0 : it->second.size();
}

}  // namespace zelkbattle
