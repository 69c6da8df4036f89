// The hand-written bindings of the module `battle`: signal and state-machine
// subscriptions (Lua functions as native handlers), the events of a progress
// result typed per class, `ProgressResult:fill`, and the glue helpers the
// tables call.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <utility>

#include "battle/lua/lua_battle_runtime.h"
#include "platform/scripthost/function_refs.h"

namespace zelklua {
namespace {

using scripthost::ScriptError;

// The script function a native handler calls. The handler's copies share
// one; the last copy to go (its Signal or machine ended) releases the
// reference, so the function and all it captured can be collected. The
// reference is only good in the Lua state that made it, while the module is
// still registered there: after that state closed it is neither called nor
// released (the next state numbers its own functions from 1 again).
class ScriptFunction {
 public:
  explicit ScriptFunction(int ref) : ref_(ref), generation_(hostGeneration()) {}
  ~ScriptFunction() {
    if (lua_State* L = state()) scripthost::FunctionRefs::release(L, ref_);
  }
  ScriptFunction(const ScriptFunction&) = delete;
  ScriptFunction& operator=(const ScriptFunction&) = delete;

  int ref() const { return ref_; }
  // The state to call into, or null once the reference names nothing.
  lua_State* state() const { return ref_ != 0 && generation_ == hostGeneration() ? hostState() : nullptr; }

 private:
  int ref_;
  uint64_t generation_;  // of the host the reference was taken in
};

// Calls the function with the values pushed by `push`, in protected mode
// with "__G__TRACKBACK__" as message handler when it is a function. The
// stack is restored to its height before the call: handlers fire inside
// bindings (a signal dispatched during `progress`), whose own stack must
// stay as it was.
template <class Push>
void callHandler(const ScriptFunction& fn, Push push) {
  lua_State* L = fn.state();
  if (L == nullptr) return;
  const int top = lua_gettop(L);
  lua_getglobal(L, "__G__TRACKBACK__");
  int handler = 0;
  if (lua_isfunction(L, -1)) {
    handler = lua_gettop(L);
  } else {
    lua_pop(L, 1);
  }
  if (!scripthost::FunctionRefs::push(L, fn.ref())) {
    lua_settop(L, top);
    return;
  }
  const int args = push(L);
  HandlerScope inHandler;
  if (lua_pcall(L, args, 0, handler) != 0) {
    const char* msg = lua_tostring(L, -1);
    std::fprintf(stderr, "[LUA ERROR] %s\n", msg != nullptr ? msg : "(error object is not a string)");
  }
  lua_settop(L, top);
}

enum class HandlerKind { ProcessedCmd, Rewinded, FastForward, Transition };

// A native handler holding one script function. An event of another kind
// (a script subscribed to the wrong signal) is skipped.
struct ScriptHandler {
  std::shared_ptr<const ScriptFunction> fn;
  HandlerKind kind;
  void operator()(const zelkbattle::EmitParam& e) const {
    switch (kind) {
      case HandlerKind::ProcessedCmd:
        if (auto* p = dynamic_cast<const zelkbattle::EvtProcessedCmdParam*>(&e)) {
          callHandler(*fn, [p](lua_State* L) {
            lua_pushinteger(L, p->time);
            pushBattleObject(L, ptrOf(p->command), C_Command);
            lua_pushinteger(L, p->result);
            return 3;
          });
          // The command stays the unit's: a value the handler kept must not
          // reach it after the step deleted it.
          if (lua_State* L = hostState()) forgetObject(L, ptrOf(p->command), kLentOnly);
        }
        break;
      case HandlerKind::Rewinded:
        if (auto* p = dynamic_cast<const zelkbattle::EvtRewindedParam*>(&e)) {
          callHandler(*fn, [p](lua_State* L) {
            lua_pushinteger(L, p->time);
            return 1;
          });
        }
        break;
      case HandlerKind::FastForward:
        if (auto* p = dynamic_cast<const zelkbattle::EvtFastForwardParam*>(&e)) {
          callHandler(*fn, [p](lua_State* L) {
            lua_pushinteger(L, p->time);
            return 1;
          });
        }
        break;
      case HandlerKind::Transition:
        if (auto* p = dynamic_cast<const zelkbattle::EvtTransitionParam*>(&e)) {
          callHandler(*fn, [p](lua_State* L) {
            zelkbattle::FsmClient* c = p->client;
            int cls = c != nullptr ? classOfType(typeid(*c)) : -1;
            if (cls >= 0 && castFrom(c, cls) != nullptr) {
              pushBattleObjectByType(L, c, cls);
            } else {
              lua_pushnil(L);
            }
            lua_pushinteger(L, p->from);
            lua_pushinteger(L, p->to);
            return 3;
          });
        }
        break;
    }
  }
};

template <HandlerKind Kind>
int subscribeSignal(lua_State* L, ScriptError& err, const char* label) {
  auto* self = receiver<zelkbattle::Signal>(L, err, C_Signal, label);
  if (self == nullptr) return 0;
  if (!scripthost::checkArgCount(L, err, label, 1)) return 0;
  int ref = scripthost::FunctionRefs::ref(L, 2);
  self->add(ScriptHandler{std::make_shared<const ScriptFunction>(ref), Kind});
  self->addScriptHandler(ref);
  lua_settop(L, 1);
  return 1;
}

int Signal_addProcessedCmd(lua_State* L, ScriptError& err) {
  return subscribeSignal<HandlerKind::ProcessedCmd>(L, err, "battle.Signal:addProcessedCmd");
}
int Signal_addRewinded(lua_State* L, ScriptError& err) {
  return subscribeSignal<HandlerKind::Rewinded>(L, err, "battle.Signal:addRewinded");
}
int Signal_addFastForward(lua_State* L, ScriptError& err) {
  return subscribeSignal<HandlerKind::FastForward>(L, err, "battle.Signal:addFastForward");
}
int Signal_getScriptHandlers(lua_State* L, ScriptError& err) {
  auto* self = receiver<zelkbattle::Signal>(L, err, C_Signal, "battle.Signal:getScriptHandlers");
  if (self == nullptr || !scripthost::checkArgCount(L, err, "battle.Signal:getScriptHandlers", 0)) return 0;
  pushIntArray(L, self->getScriptHandlers());
  return 1;
}
int BehavioralFsm_onTransition(lua_State* L, ScriptError& err) {
  const char* label = "battle.BehavioralFsm:onTransition";
  auto* self = receiver<zelkbattle::BehavioralFsm>(L, err, C_BehavioralFsm, label);
  if (self == nullptr || !scripthost::checkArgCount(L, err, label, 1)) return 0;
  int ref = scripthost::FunctionRefs::ref(L, 2);
  self->onTransition(ScriptHandler{std::make_shared<const ScriptFunction>(ref), HandlerKind::Transition});
  self->addScriptHandler(ref);
  lua_settop(L, 1);
  return 1;
}
int BehavioralFsm_getScriptHandlers(lua_State* L, ScriptError& err) {
  const char* label = "battle.BehavioralFsm:getScriptHandlers";
  auto* self = receiver<zelkbattle::BehavioralFsm>(L, err, C_BehavioralFsm, label);
  if (self == nullptr || !scripthost::checkArgCount(L, err, label, 0)) return 0;
  pushIntArray(L, self->getScriptHandlers());
  return 1;
}

// ProgressResult:getEvents() -> the events, each under its own class; absent
// events and events of unregistered classes are left out (no holes).
int ProgressResult_getEvents(lua_State* L, ScriptError& err) {
  const char* label = "battle.ProgressResult:getEvents";
  auto* self = receiver<zelkbattle::ProgressResult>(L, err, C_ProgressResult, label);
  if (self == nullptr || !scripthost::checkArgCount(L, err, label, 0)) return 0;
  const std::vector<zelkbattle::EmitParam*>& events = self->getEvents();
  lua_createtable(L, static_cast<int>(events.size()), 0);
  int index = 0;
  for (zelkbattle::EmitParam* e : events) {
    if (e == nullptr) continue;
    int cls = classOfType(typeid(*e));
    if (cls < 0 || !derivesFrom(cls, C_EmitParam)) continue;
    pushEvent(L, e, cls);
    lua_rawseti(L, -2, ++index);
  }
  return 1;
}

// ProgressResult:fill(state, events, accumulator, finished, reason, fastForward, rewind)
int ProgressResult_fill(lua_State* L, ScriptError& err) {
  const char* label = "battle.ProgressResult:fill";
  auto* self = receiver<zelkbattle::ProgressResult>(L, err, C_ProgressResult, label);
  if (self == nullptr || !scripthost::checkArgCount(L, err, label, 7)) return 0;
  zelkbattle::State* state = nullptr;
  std::vector<zelkbattle::EmitParam*> events;
  int32_t accumulator = 0, reason = 0;
  bool finished = false, fastForward = false, rewind = false;
  bool ok = true;
  ok &= readObject(L, 2, C_State, &state, err);
  ok &= readEventArray(L, 3, &events);
  ok &= scripthost::readInt(L, 4, &accumulator);
  ok &= scripthost::readBool(L, 5, &finished);
  ok &= scripthost::readInt(L, 6, &reason);
  ok &= scripthost::readBool(L, 7, &fastForward);
  ok &= scripthost::readBool(L, 8, &rewind);
  if (!ok) {
    scripthost::setInvalidArguments(err, "lua_battle_ProgressResult_fill");
    return 0;
  }
  // The result deletes its events: each must be the script's own and given
  // once, or two owners would delete it.
  const int given = static_cast<int>(lua_objlen(L, 3));
  for (int i = 1; i <= given; ++i) {
    lua_rawgeti(L, 3, i);
    const BattleBox* b = lua_type(L, -1) == LUA_TUSERDATA ? toBox(L, -1) : nullptr;
    lua_pop(L, 1);
    if (b != nullptr && !b->mine) {
      err.set("%s: event %d belongs to the battle or to another progress result; only events the script made with "
              "new can be given",
              label, i);
      return 0;
    }
  }
  for (size_t i = 0; i < events.size(); ++i) {
    if (std::find(events.begin() + static_cast<std::ptrdiff_t>(i) + 1, events.end(), events[i]) != events.end()) {
      err.set("%s: the same event is given twice", label);
      return 0;
    }
  }
  // The result owns its events: the ones it held and is not given again are
  // deleted here (not leaked), the given ones leave the script's hands.
  for (zelkbattle::EmitParam* old : self->events) {
    if (std::find(events.begin(), events.end(), old) == events.end()) delete old;
  }
  if (!self->events.empty()) ++zelkbattle::ProgressResult::eventEpoch;
  self->events.clear();
  const int n = static_cast<int>(lua_objlen(L, 3));
  for (int i = 1; i <= n; ++i) {
    lua_rawgeti(L, 3, i);
    if (lua_type(L, -1) == LUA_TUSERDATA) handOver(L, -1);
    lua_pop(L, 1);
  }
  self->fill(state, events, accumulator, finished, reason, fastForward, rewind);
  noteFilledState(self, state);
  lua_settop(L, 1);
  return 1;
}

// BattleResConfig:load(prefix) -> the object | false, reason
// A script must be able to tell a good load from a wrong path: an object
// that is always true would let it start a battle on no configuration.
int BattleResConfig_load(lua_State* L, ScriptError& err) {
  const char* label = "BattleResConfig:load";
  auto* self = receiver<::BattleResConfig>(L, err, C_BattleResConfig, label);
  if (self == nullptr || !scripthost::checkArgCount(L, err, label, 1)) return 0;
  std::string prefix;
  if (!scripthost::readString(L, 2, &prefix)) {
    scripthost::setInvalidArguments(err, "lua_battle_BattleResConfig_load");
    return 0;
  }
  // A live battle reads the store's records: they stay until it ends.
  if (!storeMayChange(err, label, nullptr)) return 0;
  if (self->load(prefix)) {
    lua_settop(L, 1);
    return 1;
  }
  lua_pushboolean(L, 0);
  pushString(L, self->loadError());
  return 2;
}

class ProcessLoader final : public zelkbattle::FileLoader {
 public:
  std::string readFile(const std::string& path) override { return ClientFileLoader::getInstance()->load(path); }
};

}  // namespace

int lua_battle_ProgressResult_getEvents(lua_State* L) { return scripthost::bind<ProgressResult_getEvents>(L); }
int lua_battle_ProgressResult_fill(lua_State* L) { return scripthost::bind<ProgressResult_fill>(L); }
int lua_battle_BattleResConfig_load(lua_State* L) { return scripthost::bind<BattleResConfig_load>(L); }

zelkbattle::FileLoader* processLoader() {
  static ProcessLoader loader;
  return &loader;
}

void destroyProcessLoader(lua_State* L) {
  if (ClientFileLoader* p = ClientFileLoader::current()) {
    forgetObject(L, castFrom<ClientFileLoader>(p, C_ClientFileLoader));
    p->destory();
  }
}

}  // namespace zelklua

int register_all_battle_manual(lua_State* L) {
  if (L == nullptr) return 0;
  using scripthost::bind;
  static const luaL_Reg kSignal[] = {
      {"addProcessedCmd", bind<zelklua::Signal_addProcessedCmd>},
      {"addRewinded", bind<zelklua::Signal_addRewinded>},
      {"addFastForward", bind<zelklua::Signal_addFastForward>},
      {"getScriptHandlers", bind<zelklua::Signal_getScriptHandlers>},
      {nullptr, nullptr}};
  static const luaL_Reg kFsm[] = {
      {"onTransition", bind<zelklua::BehavioralFsm_onTransition>},
      {"getScriptHandlers", bind<zelklua::BehavioralFsm_getScriptHandlers>},
      {nullptr, nullptr}};
  for (auto [type, fns] : {std::pair{"battle.Signal", kSignal}, std::pair{"battle.BehavioralFsm", kFsm}}) {
    lua_getfield(L, LUA_REGISTRYINDEX, type);
    if (lua_istable(L, -1)) {
      for (const luaL_Reg* f = fns; f->name != nullptr; ++f) {
        lua_pushstring(L, f->name);
        lua_pushcfunction(L, f->func);
        lua_rawset(L, -3);  // no metamethods: the class table itself
      }
    }
    lua_pop(L, 1);
  }
  return 1;
}
