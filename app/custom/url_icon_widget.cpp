/*
 * Shows a picture from a local file, downloading the file first when it does not exist.
 * loadFromUrl goes straight to loadLocal for an existing file; otherwise onResponse checks the
 * answer, writes the file, calls loadLocal and then reports to Lua. loadLocal chooses between a
 * GIF and an image child and replaces the previous one. The script handler is held until it has
 * been called, cancelled or the widget is destroyed.
 */
#include "app/custom/url_icon_widget.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/custom/gif_movie.h"
#include "app/custom/instant_gif.h"
#include "platform/engine/file_utils.h"
#include "platform/engine/http_client.h"
#include "platform/engine/image.h"
#include "platform/engine/log.h"
#include "platform/engine/ui_widgets.h"
#include "platform/scripthost/script_engine.h"
#include "platform/scripthost/script_handler_mgr.h"

namespace custom {

namespace {

// Whether the bytes make the renderer loadLocal would make of them: a GIF
// (by its signature) with a frame, else an image the engine decodes. A 2xx
// answer is no proof: a portal's or a CDN's page comes with 200 too.
bool showable(const std::vector<char>& body, const std::string& url) {
  // The size test comes first because the signature check needs six bytes.
  if (body.size() >= 6 && InstantGif::isGifSignature(body.data())) {
    FILE* file = ::fmemopen(const_cast<char*>(body.data()), body.size(), "rb");
    GIFMovie movie;
    return file != nullptr && movie.loadFromFile(file, url) && movie.imageCount() >= 1;  // the load closes it
  }
  vx::Image image;
  return image.initWithImageData(reinterpret_cast<const unsigned char*>(body.data()), body.size());
}

}  // namespace

UrlIconWidget* UrlIconWidget::create() {
  auto* widget = new UrlIconWidget();
  if (!widget->init()) {
    delete widget;
    return nullptr;
  }
  return vx::autoreleased(widget);
}

UrlIconWidget::~UrlIconWidget() { cancelLuaScriptCallback(); }

// Safe to repeat: the reference is zeroed once removed, so a second call or the destructor finds
// nothing to do.
void UrlIconWidget::cancelLuaScriptCallback() {
  if (scriptHandler_ <= 0) return;
  scripthost::ScriptHandlerMgr::instance().removeHandlerByRef(scriptHandler_);
  scriptHandler_ = 0;
}

vx::Node* UrlIconWidget::getVirtualRenderer() {
  if (gifRenderer_ != nullptr) return gifRenderer_;
  return imageRenderer_;
}

void UrlIconWidget::loadFromUrl(const std::string& url, const std::string& localPath) {
  url_ = url;
  localPath_ = localPath;
  if (vx::FileUtils::getInstance()->isFileExist(localPath)) {
    // Leaves the script handler registered and uncalled; a later download may still use it.
    loadLocal();
    return;
  }
  auto* request = new vx::HttpRequest();
  request->setRequestType(vx::HttpRequest::Type::GET);
  request->setUrl(url);
  // The request keeps the widget until its answer is handled, or until the
  // request goes unanswered (a client destroyed with the download under way).
  retain();
  // std::function may copy its callable, and the copies share this pointer, so the single retain
  // above is matched by a single release when the last copy goes.
  std::shared_ptr<UrlIconWidget> keep(this, [](UrlIconWidget* w) { w->release(); });
  request->setResponseCallback([keep](vx::HttpClient*, vx::HttpResponse* response) { keep->onResponse(response); });
  vx::HttpClient::getInstance()->sendImmediate(request);
  request->release();
}

void UrlIconWidget::onResponse(vx::HttpResponse* response) {
  const long code = response != nullptr ? response->getResponseCode() : 0;
  if (response == nullptr || !response->isSucceed() || code < 200 || code > 299) {
    vx::log("UrlIconWidget: %s failed (%s)", url_.c_str(),
            response != nullptr ? response->getErrorBuffer().c_str() : "no response");
    notifyLua(false);
    return;
  }
  const std::vector<char>* body = response->getResponseData();
  // Checked before writing because a later loadFromUrl shows an existing file without asking the
  // server again; a bad body on disk would keep blocking the download.
  if (!showable(*body, url_)) {
    vx::log("UrlIconWidget: %s answered %zu bytes that are no image", url_.c_str(), body->size());
    notifyLua(false);
    return;
  }
  vx::Data data;
  data.copy(reinterpret_cast<const unsigned char*>(body->data()), body->size());
  // Written beside the file and renamed over it only when written whole.
  if (!vx::FileUtils::getInstance()->writeDataToFile(data, localPath_)) {
    vx::log("UrlIconWidget: cannot write %s", localPath_.c_str());
    notifyLua(false);
    return;
  }
  // The new renderer is in place before the script hears of it, so isGif and getVirtualRenderer
  // already answer for the new file inside the callback.
  loadLocal();
  notifyLua(true);
}

void UrlIconWidget::clearRenderers() {
  if (imageRenderer_ != nullptr) removeChild(imageRenderer_);
  if (gifRenderer_ != nullptr) removeChild(gifRenderer_);
  // Removal may free the children, so the pointers must not outlive it.
  imageRenderer_ = nullptr;
  gifRenderer_ = nullptr;
}

void UrlIconWidget::loadLocal() {
  bool gif = false;
  if (FILE* file = std::fopen(localPath_.c_str(), "rb")) {
    char signature[6];
    const long at = std::ftell(file);
    // A file shorter than six bytes, or one that cannot be opened, counts as no GIF and goes to
    // the image view.
    gif = std::fread(signature, 1, 6, file) == 6 && InstantGif::isGifSignature(signature);
    std::fseek(file, at, SEEK_SET);
    std::fclose(file);
  }
  clearRenderers();
  if (gif) {
    gifRenderer_ = InstantGif::create(localPath_);
    if (gifRenderer_ != nullptr) addChild(gifRenderer_);
  } else {
    imageRenderer_ = vx::ui::ImageView::create(localPath_, TextureResType::LOCAL);
    if (imageRenderer_ != nullptr) addChild(imageRenderer_);
  }
}

void UrlIconWidget::notifyLua(bool ok) {
  if (scriptHandler_ <= 0) return;
  const int handler = scriptHandler_;
  // Cleared before the call, so the callback can register a new handler without it being wiped
  // afterwards, and a nested notification finds nothing to call. The old reference is removed from
  // the local copy after the call.
  scriptHandler_ = 0;
  scripthost::ScriptEngine::instance().stack().callByHandler(handler, [ok](lua_State* L) {
    lua_pushboolean(L, ok ? 1 : 0);
    // The number of arguments pushed for the Lua function.
    return 1;
  });
  scripthost::ScriptHandlerMgr::instance().removeHandlerByRef(handler);
}

}  // namespace custom
