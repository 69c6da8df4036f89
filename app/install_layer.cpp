/*
 * Builds the start screen and, once it has been entered, hands over to the entry script. init
 * loads the layout, and the loader's delegate fills the label and bar pointers during that load,
 * so the text and progress setters have an effect only afterwards. The pointers are not retained:
 * the nodes belong to the tree under this layer. Control then passes through virtual steps and one
 * flag, _finished, which goStart sets and update consumes, so a derived layer can stretch the time
 * between them.
 */
#include "app/install_layer.h"

#include "app/custom/dragonbones/vx_armature_display.h"
#include "app/custom/dragonbones/vx_factory.h"
#include "app/custom/node_pool.h"
#include "app/screen_layout.h"
#include "platform/dragonbones/animation.h"
#include "platform/engine/configuration.h"
#include "platform/engine/cs_loader.h"
#include "platform/engine/director.h"
#include "platform/engine/event.h"
#include "platform/engine/file_utils.h"
#include "platform/engine/log.h"
#include "platform/engine/sprite_frame_cache.h"
#include "platform/engine/ui_widgets.h"
#include "platform/scripthost/script_engine.h"

namespace {

// An empty text hides the label, so clearing and hiding are one call.
void showText(vx::ui::Text* label, const std::string& text) {
  if (label == nullptr) return;
  label->setString(text);
  label->setVisible(!text.empty());
}

}  // namespace

bool InstallLayer::init() {
  if (!vx::Layer::init()) return false;
  vx::log("===>InstallLayer   init ");

  vx::CSLoader* loader = vx::CSLoader::getInstance();
  loader->setAutoPlay(true);
  loader->setBindingDelegate(
      [this](const std::string& property, const std::string&, vx::Node* node) { bindNode(property, node); });
  vx::Node* root = loadScreenLayout(kLayout);
  // A missing layout is no failure: the layer still exists, its members stay null and the start
  // goes on to the entry script.
  if (root == nullptr) return true;
  root->setName("hotfix");

  vx::Node* bg = root->getChildByName("bg");
  const std::string publisher =
      vx::Configuration::getInstance()->getValue("Publisher", vx::Value("develop")).asString();
  if (bg != nullptr && publisher == "pelvoro") {
    for (const char* notice : {"Text", "Text_1"}) {
      if (vx::Node* n = bg->getChildByName(notice)) n->setVisible(true);
    }
  }
  if (bg != nullptr) {
    if (vx::Node* holder = bg->getChildByName("Panel_ani")) addLoginAnimation(holder);
  }

  _startPanel = root->getChildByName("Panel");
  if (_startPanel != nullptr) _startPanel->setVisible(false);
  vx::SpriteFrameCache::getInstance()->retainSpriteFramesFromFile(kCommonSheet);
  addChild(root);

  // These need the bound members, and they leave both labels and the light hidden until there is
  // something to show.
  setTipText("");
  setProgressText("");
  setProgress(0);
  return true;
}

void InstallLayer::bindNode(const std::string& property, vx::Node* node) {
  if (property == "_loadingBarTotal" || property == "_loadingBarFile") {
    // A node of another type under this name gives null from the cast and leaves the member as it
    // was.
    auto* bar = dynamic_cast<vx::ui::LoadingBar*>(node);
    if (bar != nullptr) (property == "_loadingBarTotal" ? _loadingBarTotal : _loadingBarFile) = bar;
  } else if (property == "_progressLabel" || property == "_assetIdLabel") {
    auto* text = dynamic_cast<vx::ui::Text*>(node);
    if (text != nullptr) (property == "_progressLabel" ? _progressLabel : _assetIdLabel) = text;
  } else if (property == "_loadingBarLight") {
    _loadingBarLight = node;
  }
}

void InstallLayer::addLoginAnimation(vx::Node* holder) {
  const std::string folder = "armatures/effect/login/";
  vx::FileUtils* files = vx::FileUtils::getInstance();
  // The skeleton file alone decides the format, so skeleton and texture must both be present in
  // the same one.
  const bool binary = files->isFileExist(folder + "skeleton.bin");
  const std::string skeleton = files->fullPathForFilename(folder + (binary ? "skeleton.bin" : "skeleton.xml"));
  const std::string texture = files->fullPathForFilename(folder + (binary ? "texture.bin" : "texture.xml"));
  dragonBones::VxFactory* factory = dragonBones::VxFactory::getInstance();
  // The full paths double as the names of the loaded data, and buildArmatureDisplay must be given
  // the same two strings to find it.
  factory->loadDragonBonesData(skeleton, skeleton);
  factory->loadTextureAtlasData(texture, texture, 0.0f);
  dragonBones::VxArmatureDisplay* display = factory->buildArmatureDisplay("login", skeleton, texture);
  if (display == nullptr) {
    vx::log("===>InstallLayer: no login animation in %s", folder.c_str());
    return;
  }
  // Zero play times means an endless loop in DragonBones.
  display->getAnimation()->play("login", 0);
  holder->addChild(display);
}

void InstallLayer::onEnterTransitionDidFinish() {
  vx::Layer::onEnterTransitionDidFinish();
  vx::log("===>InstallLayer   onEnterTransitionDidFinish");
  // Without it update would not run and the flag set by goStart would go unnoticed.
  scheduleUpdate();
  setStartPanelVisible(true);
  goStart();
}

void InstallLayer::goStart() { _finished = true; }

void InstallLayer::goExit() {}

void InstallLayer::goNext() { runMainLua(); }

void InstallLayer::update(float) {
  if (!_finished) return;
  // Cleared first, so an entry script that fails is not started again on the next frame.
  _finished = false;
  goNext();
}

void InstallLayer::onExit() {
  vx::Layer::onExit();
  custom::NodePool::getInstance()->clear();
  // Virtual, so a derived layer lets go of its work when the screen is left.
  goExit();
}

void InstallLayer::onKeyReleased(int keyCode) {
  vx::Layer::onKeyReleased(keyCode);
  if (keyCode == vx::EventKeyboard::KEY_BACK) vx::log("===>InstallLayer   menuCloseCallback, not closeApp");
}

bool InstallLayer::runMainLua() {
  scripthost::LuaStack& stack = scripthost::ScriptEngine::instance().stack();
  stack.clean();
  const std::string entry =
      vx::Configuration::getInstance()->getValue("EntryScript", vx::Value("main.lua")).asString();
  // Resolved at this moment through the search paths, so a derived layer must install new paths
  // before it calls this.
  const std::string path = vx::FileUtils::getInstance()->fullPathForFilename(entry);
  vx::log("===>InstallLayer::runMainLua = %s", path.c_str());
  return stack.executeScriptFile(path);
}

void InstallLayer::setTipText(const std::string& text) { showText(_assetIdLabel, text); }

void InstallLayer::setProgressText(const std::string& text) { showText(_progressLabel, text); }

void InstallLayer::setProgress(int percent) {
  for (vx::ui::LoadingBar* bar : {_loadingBarTotal, _loadingBarFile}) {
    if (bar != nullptr) bar->setPercent(static_cast<float>(percent));
  }
  if (_loadingBarLight == nullptr || _loadingBarTotal == nullptr) return;
  const float w = _loadingBarTotal->getContentSize().width;
  const vx::Vec2& at = _loadingBarTotal->getPosition();
  // Taking the position as the bar's middle, a width of 400 at x 300 and 25 percent gives 300 -
  // 200 + 100 = 200.
  const vx::Vec2 end(at.x - w / 2 + w * static_cast<float>(percent) * 0.01f, at.y);
  const vx::Vec2 world = _loadingBarTotal->convertToWorldSpace(end);
  vx::Node* parent = _loadingBarLight->getParent();
  _loadingBarLight->setPosition(parent != nullptr ? parent->convertToNodeSpace(world) : world);
  _loadingBarLight->setVisible(percent >= 1);
}

void InstallLayer::setStartPanelVisible(bool visible) {
  if (_startPanel != nullptr) _startPanel->setVisible(visible);
}
