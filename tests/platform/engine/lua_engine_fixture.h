// The engine's Lua module in process: a fresh script state with vx
// registered per test, and, at the end, the script state and every graphics
// cache let go before the leak check of the engine fixture.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/engine/director.h"
#include "platform/engine/file_utils.h"
#include "platform/engine/font_atlas.h"
#include "platform/engine/gl_program.h"
#include "platform/engine/image.h"
#include "platform/engine/lua/lua_engine.h"
#include "platform/engine/texture_cache.h"
#include "platform/scripthost/script_engine.h"
#include "tests/platform/engine/engine_fixture.h"

class LuaEngineTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    L = scripthost::ScriptEngine::instance().state();
    register_all_vx(L);
  }
  void TearDown() override {
    vx::Director::destroyInstance();
    scripthost::ScriptEngine::destroy();
    vx::AutoreleasePool::getInstance().clear();
    vx::TextureCache::destroyInstance();
    vx::FontAtlasCache::purgeCachedData();
    vx::GLProgramCache::destroyInstance();
    EngineTest::TearDown();
  }
  bool run(const std::string& code) { return scripthost::ScriptEngine::instance().stack().executeString(code.c_str()); }
  double number(const char* global) {
    lua_getglobal(L, global);
    double v = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return v;
  }
  // An RGBA picture of one grey value, written as a PNG file into dir
  // (made when missing); true when written.
  static bool writePng(const std::string& dir, const std::string& name, int width, int height, unsigned char grey) {
    vx::FileUtils::getInstance()->createDirectory(dir);
    std::vector<unsigned char> px(static_cast<size_t>(width) * height * 4, grey);
    auto* image = new vx::Image();
    const bool ok = image->initWithRawData(px.data(), px.size(), width, height, vx::PixelFormat::RGBA8888) &&
                    image->saveToFile(dir + name, false);
    image->release();
    return ok;
  }
  lua_State* L = nullptr;
};
