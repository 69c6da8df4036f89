// Public: the engine's classes in Lua, module `vx` (Lua type names "vx.Node",
// "vx.Director", ...). register_all_vx runs once per Lua state, before the
// other modules.
//
// What scripts get (besides the plain getters and setters named as in C++):
//   vx.Director:getInstance()   runWithScene, replaceScene, pushScene,
//       popScene, endToLua, getRunningScene, getEventDispatcher,
//       getVisibleSize, getDeltaTime, getTotalFrames, getUTCTime, pause,
//       resume, drawPause, drawResume, isDrawPaused, queueTouch(phase, id, x, y)
//   vx.Node / vx.Scene / vx.Layer:create(), node:setPosition(x, y | point),
//       addChild(child [, z [, tag | name]]), getChildren() (array),
//       schedule(fn, interval, key), scheduleOnce(fn, delay, key),
//       scheduleUpdate(fn), unschedule(key), runAction(action), ...
//   actions: vx.MoveBy:create(d, point), MoveTo, BezierBy/To:create(d,
//       {c1, c2, end}), RotateBy/To, ScaleBy/To:create(d, s [, sy]), FadeIn,
//       FadeOut, FadeTo, DelayTime, Sequence/Spawn:create(a, b, ... | {a, b}),
//       Repeat:create(a, n), RepeatForever:create(a), CallFunc:create(fn),
//       TransitionFade:create(d, scene)
//   events: vx.EventListenerTouchOneByOne:create(), listener:
//       registerScriptHandler(fn, vx.Handler.EVENT_TOUCH_BEGAN ...),
//       vx.EventListenerKeyboard, vx.EventListenerCustom:create(name, fn),
//       dispatcher:addEventListenerWithSceneGraphPriority(l, node) /
//       WithFixedPriority(l, p), removeEventListener(l),
//       dispatchCustomEvent(name [, userStr]); event:getEventName(),
//       getUserStr(); touch:getLocation(), getDelta(), getId()
//   vx.FileUtils, vx.UserDefault, vx.Application, vx.AudioEngine (static);
//       files:getStringFromFile(name) decrypts a protected file (the file
//       layer's hook) and gives nil for an empty or missing one
//   graphics: vx.Sprite:create([file]), createWithSpriteFrameName(name),
//       sprite:setSpriteFrame(name), setTexture(file), getTexture(),
//       setFlippedX/Y; vx.Texture2D getPixelsWide/High, getFilePath;
//       vx.TextureCache:getInstance() addImage(file), removeTextureForKey,
//       removeUnusedTextures, removeAllTextures, getCachedTextureInfo;
//       vx.SpriteFrameCache:getInstance() addSpriteFramesWithFile(plist),
//       removeUnusedSpriteFrames, removeSpriteFrames, ...;
//       vx.Label:createWithTTF(text, file, size), createWithSystemFont,
//       setString, getString, getStringNumLines, setMaxLineWidth;
//       vx.CSLoader:createNode(file)
//   vx.TouchPhase {BEGAN, MOVED, ENDED, CANCELLED}, vx.Handler {...},
//   vx.KeyCode {KEY_BACK}
// A touch handler's began function returns true to claim the touch.
#pragma once

#include <lua.hpp>

int register_all_vx(lua_State* L);
// The engine additions' methods, the modules vxui and vxs, the loader's
// class and LuaLoadScriptFromZIP (lua_engine_additions.cpp); run by
// register_all_vx.
void register_vx_engine_additions(lua_State* L);
