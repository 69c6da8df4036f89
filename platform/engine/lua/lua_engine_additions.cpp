// The Lua methods of the engine additions: node position helpers and deep
// setters, touch coordinates, the director's switches and sizes, retained
// sheets, the polygon cache, texture repeat, listener and texture counts
// (module vx); the UI module vxui (image views from URLs, rich text, text
// effects, list view index); the scene-editor module vxs (the timeline
// cache); the scene-file loader's class; and the global LuaLoadScriptFromZIP.
//
// Shapes that repeat are written once (typed bindings, the Getter and
// Push templates below) and the bindings are tables of them.
#include <string>
#include <vector>

#include "platform/engine/action_timeline.h"
#include "platform/engine/application.h"
#include "platform/engine/cs_loader.h"
#include "platform/engine/director.h"
#include "platform/engine/event_dispatcher.h"
#include "platform/engine/event_touch.h"
#include "platform/engine/font_atlas_diagnostics.h"
#include "platform/engine/lua/lua_engine.h"
#include "platform/engine/lua/lua_engine_conversions.h"
#include "platform/engine/lua/lua_zip_loader.h"
#include "platform/engine/node.h"
#include "platform/engine/polygon_cache.h"
#include "platform/engine/sprite.h"
#include "platform/engine/sprite_frame_cache.h"
#include "platform/engine/texture_cache.h"
#include "platform/engine/ui_check_box.h"
#include "platform/engine/ui_page_view.h"
#include "platform/engine/ui_rich_text.h"
#include "platform/engine/ui_scroll_view.h"
#include "platform/engine/ui_widgets.h"
#include "platform/scripthost/type_name_maps.h"

VX_LUA_RETAINED(vx::PolygonCache)
VX_LUA_RETAINED(vx::ui::Widget)
VX_LUA_RETAINED(vx::ui::ImageView)
VX_LUA_RETAINED(vx::timeline::ActionTimeline)
VX_LUA_RETAINED(vx::ui::PageView)
VX_LUA_RETAINED(vx::ui::CheckBox)

namespace {

using scripthost::ArgCountStyle;
using scripthost::BindingRegistry;
using scripthost::ScriptError;
using vx::lua::LuaFunction;

#define VX_SPEC(Module, Class, name, ...) \
  {#name, __VA_ARGS__, Module "." #Class ":" #name, "lua_" Module "_" #Class "_" #name}
#define VX_M(Module, Class, name) VX_SPEC(Module, Class, name, scripthost::method<&Class::name>)
#define VX_H(Module, Class, name, ...) VX_SPEC(Module, Class, name, scripthost::bind<__VA_ARGS__>)
#define VX_END {nullptr, nullptr, nullptr, nullptr}

const scripthost::MethodSpec* binding(lua_State* L) { return scripthost::runningSpec(L); }

template <class T>
bool self(lua_State* L, ScriptError& err, T** out) {
  if (!BindingRegistry::readObject(L, 1, scripthost::luaTypeOf<T>(), out) || *out == nullptr) {
    scripthost::setInvalidArguments(err, binding(L)->errorName);
    return false;
  }
  return true;
}

bool invalid(lua_State* L, ScriptError& err) {
  scripthost::setInvalidArguments(err, binding(L)->errorName);
  return false;
}

// -- shapes ------------------------------------------------------------------

void pushNumber(lua_State* L, double v) { lua_pushnumber(L, v); }
void pushRect(lua_State* L, vx::Rect r) { vx::lua::pushRect(L, r); }
void pushSize(lua_State* L, vx::Size s) { vx::lua::pushSize(L, s); }
void pushColor4B(lua_State* L, vx::Color4B c) {
  lua_createtable(L, 0, 4);
  const std::pair<const char*, int> channels[] = {{"r", c.r}, {"g", c.g}, {"b", c.b}, {"a", c.a}};
  for (const auto& [name, value] : channels) {
    lua_pushinteger(L, value);
    lua_setfield(L, -2, name);
  }
}

// obj:get() -> one value: no arguments, the value of F pushed by Push.
template <class T, class R, R (*F)(T*), void (*Push)(lua_State*, R)>
int Getter(lua_State* L, ScriptError& err) {
  T* object;
  if (!self(L, err, &object) || !scripthost::checkArgCount(L, err, binding(L)->label, 0)) return 0;
  Push(L, F(object));
  return 1;
}

// -- node ----------------------------------------------------------------------
// The position helpers answer two numbers; their count error reports 2 as
// expected, as the node class's messages do.

constexpr int kNodeExpected = 2;

// node:getWorldPosition() -> x, y
int Node_getWorldPosition(lua_State* L, ScriptError& err) {
  vx::Node* node;
  if (!self(L, err, &node)) return 0;
  if (scripthost::argCount(L) != 0) {
    scripthost::setArgCountError(err, binding(L)->label, scripthost::argCount(L), kNodeExpected);
    return 0;
  }
  const vx::Vec2 p = node->getWorldPosition();
  lua_pushnumber(L, p.x);
  lua_pushnumber(L, p.y);
  return 2;
}

// node:toLocalPosition(point | x, y) / toWorldPosition(point | x, y) -> x, y
template <bool kToWorld>
int Node_toPosition(lua_State* L, ScriptError& err) {
  vx::Node* node;
  if (!self(L, err, &node)) return 0;
  const int n = scripthost::argCount(L);
  vx::Vec2 p;
  double x, y;
  if (n == 1) {
    if (!vx::lua::readVec2(L, 2, &p)) return invalid(L, err);
  } else if (n == 2) {
    if (!scripthost::readNumber(L, 2, &x) || !scripthost::readNumber(L, 3, &y)) return invalid(L, err);
    p = vx::Vec2(static_cast<float>(x), static_cast<float>(y));
  } else {
    scripthost::setArgCountError(err, binding(L)->label, n, kNodeExpected);
    return 0;
  }
  const vx::Vec2 r = kToWorld ? node->toWorldPosition(p) : node->toLocalPosition(p);
  lua_pushnumber(L, r.x);
  lua_pushnumber(L, r.y);
  return 2;
}

// node:walkChildren(fn): fn(child) for each direct child, in child order
int Node_walkChildren(lua_State* L, ScriptError& err) {
  vx::Node* node;
  if (!self(L, err, &node)) return 0;
  if (scripthost::argCount(L) != 1 || !lua_isfunction(L, 2)) {
    scripthost::setArgCountError(err, binding(L)->label, scripthost::argCount(L), kNodeExpected);
    return 0;
  }
  auto fn = LuaFunction::at(L, 2);
  // The callback may change the tree: walk the children as they were.
  std::vector<vx::Node*> children = node->getChildren();
  for (vx::Node* c : children) c->retain();
  for (vx::Node* c : children) {
    if (!fn->alive()) break;
    vx::lua::pushRef(fn->state(), c);
    fn->call(1);
  }
  for (vx::Node* c : children) c->release();
  return 0;
}

// node:getContentSize2() -> width, height
int Node_getContentSize2(lua_State* L, ScriptError& err) {
  vx::Node* node;
  if (!self(L, err, &node) || !scripthost::checkArgCount(L, err, binding(L)->label, 0)) return 0;
  lua_pushnumber(L, node->getContentSize().width);
  lua_pushnumber(L, node->getContentSize().height);
  return 2;
}

using vx::Node;
const scripthost::MethodSpec kNodeAdditions[] = {
    VX_H("vx", Node, getWorldPosition, Node_getWorldPosition),
    VX_H("vx", Node, toLocalPosition, Node_toPosition<false>),
    VX_H("vx", Node, toWorldPosition, Node_toPosition<true>),
    VX_H("vx", Node, walkChildren, Node_walkChildren),
    VX_M("vx", Node, setTagDeep),
    VX_M("vx", Node, setColorDeep),
    VX_M("vx", Node, setCascadeColorEnabledDeep),
    VX_M("vx", Node, setCascadeOpacityEnabledDeep),
    VX_H("vx", Node, getContentSize2, Node_getContentSize2),
    VX_END};

// -- touch ---------------------------------------------------------------------

double touchLocationX(vx::Touch* t) { return t->getLocation().x; }
double touchLocationY(vx::Touch* t) { return t->getLocation().y; }
double touchDeltaX(vx::Touch* t) { return t->getDelta().x; }
double touchDeltaY(vx::Touch* t) { return t->getDelta().y; }

using vx::Touch;
const scripthost::MethodSpec kTouchAdditions[] = {
    VX_H("vx", Touch, getLocationX, Getter<Touch, double, &touchLocationX, &pushNumber>),
    VX_H("vx", Touch, getLocationY, Getter<Touch, double, &touchLocationY, &pushNumber>),
    VX_H("vx", Touch, getDeltaX, Getter<Touch, double, &touchDeltaX, &pushNumber>),
    VX_H("vx", Touch, getDeltaY, Getter<Touch, double, &touchDeltaY, &pushNumber>),
    VX_END};

// -- director ------------------------------------------------------------------

double fontAtlasTextureSize(vx::Director*) { return vx::getTotalTextureSize(); }
vx::Rect safeAreaRect(vx::Director* d) { return d->getSafeAreaRect(); }

// director:getUTCTime() -> seconds (arguments are not checked)
int Director_getUTCTime(lua_State* L, ScriptError& err) {
  vx::Director* director;
  if (!self(L, err, &director)) return 0;
  lua_pushnumber(L, director->getUTCTime());
  return 1;
}

// director:ignoreCull(bool) -> nothing
int Director_ignoreCull(lua_State* L, ScriptError& err) {
  vx::Director* director;
  bool ignore;
  if (!self(L, err, &director) || !scripthost::checkArgCount(L, err, binding(L)->label, 1)) return 0;
  if (!scripthost::readBool(L, 2, &ignore)) return invalid(L, err);
  director->ignoreCull(ignore);
  return 0;
}

using vx::Director;
const scripthost::MethodSpec kDirectorAdditions[] = {
    // Its messages name the method without the module.
    {"getFontAtlasTextureSize", scripthost::bind<Getter<Director, double, &fontAtlasTextureSize, &pushNumber>>,
     "Director:getFontAtlasTextureSize", "lua_Director_getFontAtlasTextureSize"},
    VX_H("vx", Director, getUTCTime, Director_getUTCTime),
    VX_H("vx", Director, getSafeAreaRect, Getter<Director, vx::Rect, &safeAreaRect, &pushRect>),
    VX_M("vx", Director, drawPause),
    VX_M("vx", Director, drawResume),
    VX_H("vx", Director, ignoreCull, Director_ignoreCull),
    VX_END};

// -- small additions of other classes --------------------------------------------

using vx::Application;
using vx::EventDispatcher;
using vx::PolygonCache;
using vx::Sprite;
using vx::SpriteFrameCache;
using vx::TextureCache;

vx::PolygonCache* polygonCacheInstance() { return vx::PolygonCache::getInstance(); }

const scripthost::MethodSpec kSpriteFrameCacheAdditions[] = {VX_M("vx", SpriteFrameCache, retainSpriteFramesFromFile),
                                                             VX_M("vx", SpriteFrameCache, releaseSpriteFramesFromFile),
                                                             VX_END};
const scripthost::MethodSpec kPolygonCacheMethods[] = {
    VX_SPEC("vx", PolygonCache, getInstance, scripthost::function<&polygonCacheInstance>),
    VX_M("vx", PolygonCache, removePolygons), VX_END};
const scripthost::MethodSpec kSpriteAdditions[] = {VX_M("vx", Sprite, enableTextureRepeated), VX_END};
const scripthost::MethodSpec kApplicationAdditions[] = {VX_M("vx", Application, getVersionCode), VX_END};
const scripthost::MethodSpec kDispatcherAdditions[] = {VX_M("vx", EventDispatcher, getListenerCount), VX_END};
const scripthost::MethodSpec kTextureCacheAdditions[] = {VX_M("vx", TextureCache, getCachedTextureSize), VX_END};

// -- the scene-file loader ---------------------------------------------------------

vx::CSLoader* loaderInstance() { return vx::CSLoader::getInstance(); }

// vx.CSLoader:createNode(file [, autoPlay [, loop [, collect]]]) -> node [, table]
int CSLoader_createNode(lua_State* L, ScriptError& err) {
  const int n = scripthost::argCount(L);
  if (n < 1 || n > 4) {
    scripthost::setArgCountError(err, binding(L)->label, n, 1, ArgCountStyle::Static);
    return 0;
  }
  std::string file;
  bool autoPlay = false, loop = true, collect = false;
  if (!scripthost::readString(L, 2, &file) || (n >= 2 && !scripthost::readBool(L, 3, &autoPlay)) ||
      (n >= 3 && !scripthost::readBool(L, 4, &loop)) || (n == 4 && !scripthost::readBool(L, 5, &collect))) {
    return invalid(L, err);
  }
  vx::CSLoader* loader = vx::CSLoader::getInstance();
  loader->setAutoPlay(autoPlay);
  loader->setLoop(loop);
  std::vector<std::pair<std::string, vx::Node*>> recorded;  // a later node replaces an earlier one
  if (collect) {
    loader->setBindingDelegate([&recorded](const std::string& property, const std::string&, vx::Node* node) {
      for (auto& r : recorded) {
        if (r.first != property) continue;
        node->retain();
        r.second->release();
        r.second = node;
        return;
      }
      node->retain();
      recorded.emplace_back(property, node);
    });
  }
  vx::Node* node = vx::CSLoader::createNode(file);
  vx::lua::pushRef(L, node);
  if (!collect) return 1;
  lua_createtable(L, 0, static_cast<int>(recorded.size()));
  for (auto& [property, recordedNode] : recorded) {
    // Nodes whose native type has no Lua type are left out.
    if (scripthost::TypeNameMaps::luaTypeOf(typeid(*recordedNode)) != nullptr) {
      vx::lua::pushRef(L, recordedNode);
      lua_setfield(L, -2, property.c_str());
    }
    recordedNode->release();
  }
  return 2;
}

// vx.CSLoader:preload(file | {files}, handler): handler(count) as each file
// completes. Any other call does nothing.
int CSLoader_preload(lua_State* L, ScriptError&) {
  if (scripthost::argCount(L) != 2) return 0;
  std::vector<std::string> files;
  if (lua_istable(L, 2)) {
    const int count = static_cast<int>(lua_objlen(L, 2));
    for (int i = 1; i <= count; ++i) {
      lua_rawgeti(L, 2, i);
      std::string f;
      if (scripthost::readString(L, -1, &f)) files.push_back(f);
      lua_pop(L, 1);
    }
  } else {
    std::string f;
    if (!scripthost::readString(L, 2, &f)) return 0;
    files.push_back(f);
  }
  auto fn = LuaFunction::at(L, 3);
  if (fn == nullptr) return 0;
  vx::CSLoader::getInstance()->preload(files, [fn](int completed) {
    if (!fn->alive()) return;
    lua_pushinteger(fn->state(), completed);
    fn->call(1);
  });
  return 0;
}

// vx.CSLoader:fetchTextures(file) -> {names...}
int CSLoader_fetchTextures(lua_State* L, ScriptError& err) {
  if (!scripthost::checkArgCount(L, err, binding(L)->label, 1, ArgCountStyle::Static)) return 0;
  std::string file;
  if (!scripthost::readString(L, 2, &file)) return invalid(L, err);
  const std::vector<std::string> names = vx::CSLoader::getInstance()->fetchTextures(file);
  lua_createtable(L, static_cast<int>(names.size()), 0);
  for (size_t i = 0; i < names.size(); ++i) {
    lua_pushlstring(L, names[i].data(), names[i].size());
    lua_rawseti(L, -2, static_cast<int>(i + 1));
  }
  return 1;
}

vx::timeline::ActionTimeline* createTimeline(const std::string& file) { return vx::CSLoader::createTimeline(file); }

using vx::CSLoader;
const scripthost::MethodSpec kCSLoaderMethods[] = {
    VX_M("vx", CSLoader, purge),
    VX_H("vx", CSLoader, createNode, CSLoader_createNode),
    VX_H("vx", CSLoader, preload, CSLoader_preload),
    VX_SPEC("vx", CSLoader, getInstance, scripthost::function<&loaderInstance>),
    // The manual registrar's two; fetchTextures' conversion label names createTimeline.
    {"fetchTextures", scripthost::bind<CSLoader_fetchTextures>, "vx.CSLoader:fetchTextures",
     "lua_vx_CSLoader_createTimeline"},
    VX_SPEC("vx", CSLoader, createTimeline, scripthost::function<&createTimeline>),
    VX_END};

// -- module vxui -------------------------------------------------------------------

using vx::ui::ImageView;
using vx::ui::ListView;
using vx::ui::RichElementImage;
using vx::ui::RichText;
using vx::ui::Text;

// view:loadTextureFromUrl(url [, cachePath]) -> view
int ImageView_loadTextureFromUrl(lua_State* L, ScriptError& err) {
  ImageView* view;
  if (!self(L, err, &view)) return 0;
  const int n = scripthost::argCount(L);
  if (n < 1 || n > 2) {
    scripthost::setArgCountError(err, binding(L)->label, n, 1);
    return 0;
  }
  std::string url, cache;
  if (!scripthost::readString(L, 2, &url) || (n == 2 && !scripthost::readString(L, 3, &cache))) return invalid(L, err);
  view->loadTextureFromUrl(url.c_str(), n == 2 ? cache.c_str() : nullptr);
  lua_settop(L, 1);
  return 1;
}

ImageView* createImageViewWithUrl(const std::string& url) { return ImageView::createWithUrl(url); }

// richText:setOpenUrlHandler(fn) -> nothing; fn(richText, url)
int RichText_setOpenUrlHandler(lua_State* L, ScriptError& err) {
  RichText* text;
  if (!self(L, err, &text)) return 0;
  if (scripthost::argCount(L) != 1) {
    scripthost::setArgCountError(err, binding(L)->label, scripthost::argCount(L), 0);
    return 0;
  }
  auto fn = LuaFunction::at(L, 2);
  if (fn == nullptr) return invalid(L, err);
  // The function goes with the rich text (its handler holds it).
  text->setOpenUrlHandler([fn, text](const std::string& url) {
    if (!fn->alive()) return;
    vx::lua::pushRef(fn->state(), static_cast<vx::ui::Widget*>(text));
    lua_pushlstring(fn->state(), url.data(), url.size());
    fn->call(2);
  });
  return 0;
}

vx::Size formatSize(RichText* t) { return t->getFormatSize(); }

// richText:removeAllElements() -> richText (arguments are not checked)
int RichText_removeAllElements(lua_State* L, ScriptError& err) {
  RichText* text;
  if (!self(L, err, &text)) return 0;
  text->removeAllElements();
  lua_settop(L, 1);
  return 1;
}

vx::Color4B effectColor(Text* t) { return t->getEffectColor(); }
double labelEffectType(Text* t) { return static_cast<double>(t->getLabelEffectType()); }
double outlineSize(Text* t) { return static_cast<double>(t->getOutlineSize()); }

// listView:setCurIndex(i) -> i (bound; the list view has no such operation)
int ListView_setCurIndex(lua_State* L, ScriptError& err) {
  ListView* list;
  int32_t index;
  if (!self(L, err, &list) || !scripthost::checkArgCount(L, err, binding(L)->label, 1)) return 0;
  if (!scripthost::readInt(L, 2, &index)) return invalid(L, err);
  lua_pushinteger(L, index);
  return 1;
}

const scripthost::MethodSpec kImageViewMethods[] = {
    VX_M("vxui", ImageView, setEnabled),
    VX_H("vxui", ImageView, loadTextureFromUrl, ImageView_loadTextureFromUrl),
    VX_SPEC("vxui", ImageView, createWithUrl, scripthost::function<&createImageViewWithUrl>),
    VX_END};
const scripthost::MethodSpec kRichTextMethods[] = {
    VX_H("vxui", RichText, setOpenUrlHandler, RichText_setOpenUrlHandler),
    VX_H("vxui", RichText, getFormatSize, Getter<RichText, vx::Size, &formatSize, &pushSize>),
    VX_H("vxui", RichText, removeAllElements, RichText_removeAllElements),
    VX_END};
const scripthost::MethodSpec kRichElementImageMethods[] = {VX_M("vxui", RichElementImage, setScale), VX_END};
const scripthost::MethodSpec kTextMethods[] = {
    VX_H("vxui", Text, getEffectColor, Getter<Text, vx::Color4B, &effectColor, &pushColor4B>),
    // These two name the text-field class in their messages.
    {"getLabelEffectType", scripthost::bind<Getter<Text, double, &labelEffectType, &pushNumber>>,
     "vxui.TextField:getLabelEffectType", "lua_vxui_TextField_getLabelEffectType"},
    {"getOutlineSize", scripthost::bind<Getter<Text, double, &outlineSize, &pushNumber>>,
     "vxui.TextField:getOutlineSize", "lua_vxui_TextField_getOutlineSize"},
    VX_END};
const scripthost::MethodSpec kListViewMethods[] = {
    // Its conversion label lacks the module.
    {"setCurIndex", scripthost::bind<ListView_setCurIndex>, "vxui.ListView:setCurIndex", "lua_ListView_setCurIndex"},
    VX_END};

// The page view and the check box.
using vx::ui::CheckBox;
using vx::ui::PageView;
PageView* createPageView() { return PageView::create(); }
CheckBox* createCheckBox() { return CheckBox::create(); }
double currentPage(PageView* v) { return static_cast<double>(v->getCurrentPageIndex()); }
const scripthost::MethodSpec kPageViewMethods[] = {
    VX_SPEC("vxui", PageView, create, scripthost::function<&createPageView>),
    VX_M("vxui", PageView, addPage),
    VX_M("vxui", PageView, moveToPage),
    VX_H("vxui", PageView, getCurrentPageIndex, Getter<PageView, double, &currentPage, &pushNumber>),
    VX_END};
const scripthost::MethodSpec kCheckBoxMethods[] = {
    VX_SPEC("vxui", CheckBox, create, scripthost::function<&createCheckBox>),
    VX_M("vxui", CheckBox, selectedEvent),
    VX_M("vxui", CheckBox, setSelected),
    VX_M("vxui", CheckBox, isSelected),
    VX_END};

// -- module vxs ----------------------------------------------------------------------

using vx::timeline::ActionTimelineCache;
ActionTimelineCache* timelineCacheInstance() { return ActionTimelineCache::getInstance(); }
const scripthost::MethodSpec kTimelineCacheMethods[] = {
    VX_SPEC("vxs", ActionTimelineCache, getInstance, scripthost::function<&timelineCacheInstance>),
    // Its count error names the method purge.
    {"purgeUnused", scripthost::method<&ActionTimelineCache::purgeUnused>, "vxs.ActionTimelineCache:purge",
     "lua_vxs_ActionTimelineCache_purgeUnused"},
    VX_END};

// -- the tables ----------------------------------------------------------------------

// Methods added to a class the engine's registrar declared.
struct Addition {
  const char* luaType;
  const scripthost::MethodSpec* methods;
};
const Addition kAdditions[] = {
    {"vx.Node", kNodeAdditions},
    {"vx.Touch", kTouchAdditions},
    {"vx.Director", kDirectorAdditions},
    {"vx.SpriteFrameCache", kSpriteFrameCacheAdditions},
    {"vx.Sprite", kSpriteAdditions},
    {"vx.Application", kApplicationAdditions},
    {"vx.EventDispatcher", kDispatcherAdditions},
    {"vx.TextureCache", kTextureCacheAdditions},
    {"vx.CSLoader", kCSLoaderMethods},
};

struct NewClass {
  const char* module;
  const char* field;
  const char* luaType;
  const char* base;
  const scripthost::MethodSpec* methods;
  const std::type_info* native;
};
#define VX_NEW(Module, Class, Base, methods) {Module, #Class, Module "." #Class, Base, methods, &typeid(Class)}
using vx::ui::RichElement;
using vx::ui::ScrollView;
using vx::ui::Helper;
using vx::ui::Widget;
using vx::timeline::ActionTimeline;
const NewClass kNewClasses[] = {
    VX_NEW("vx", PolygonCache, "vx.Ref", kPolygonCacheMethods),
    VX_NEW("vxui", Widget, "vx.Node", nullptr),
    VX_NEW("vxui", ImageView, "vxui.Widget", kImageViewMethods),
    VX_NEW("vxui", Text, "vxui.Widget", kTextMethods),
    VX_NEW("vxui", RichText, "vxui.Widget", kRichTextMethods),
    VX_NEW("vxui", RichElement, "vx.Ref", nullptr),
    VX_NEW("vxui", RichElementImage, "vxui.RichElement", kRichElementImageMethods),
    VX_NEW("vxui", ScrollView, "vxui.Widget", nullptr),
    VX_NEW("vxui", ListView, "vxui.ScrollView", kListViewMethods),
    VX_NEW("vxui", PageView, "vxui.ScrollView", kPageViewMethods),
    VX_NEW("vxui", CheckBox, "vxui.Widget", kCheckBoxMethods),
    // The UI helper: its functions come from the shell (setDefaultTTFFont).
    VX_NEW("vxui", Helper, "", nullptr),
    VX_NEW("vxs", ActionTimelineCache, "", kTimelineCacheMethods),
    VX_NEW("vxs", ActionTimeline, "vx.Action", nullptr),
};

}  // namespace

void register_vx_engine_additions(lua_State* L) {
  BindingRegistry::open(L);
  for (const NewClass& c : kNewClasses) {
    BindingRegistry::beginModule(L, nullptr);
    BindingRegistry::module(L, c.module);
    BindingRegistry::beginModule(L, c.module);
    scripthost::ClassSpec spec{c.field, c.luaType, c.base, nullptr, nullptr, c.native};
    BindingRegistry::registerClass(L, spec);
    if (c.methods != nullptr) {
      BindingRegistry::beginClass(L, c.luaType);
      scripthost::registerMethods(L, c.methods);
      BindingRegistry::endClass(L);
    }
    BindingRegistry::endModule(L);
    BindingRegistry::endModule(L);
  }
  for (const Addition& a : kAdditions) {
    BindingRegistry::beginClass(L, a.luaType);
    scripthost::registerMethods(L, a.methods);
    BindingRegistry::endClass(L);
  }
  BindingRegistry::beginModule(L, nullptr);
  BindingRegistry::function(L, "LuaLoadScriptFromZIP", &vx::lua::LuaLoadScriptFromZIP);
  BindingRegistry::endModule(L);
}
