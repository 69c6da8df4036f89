// Public: UrlIconWidget - shows an image or an animated GIF that it
// downloads from a URL into a local file.
//
// loadFromUrl(url, path) shows the file at once when it exists (no Lua
// callback); otherwise it sends a GET at once, and on a 2xx answer writes
// the body beside the path, renames it over the path only when it was
// written whole (a cut transfer, an error page or a body that is no image
// the widget can show never becomes the file), shows it and calls the Lua
// callback with true; any failure calls it with false and leaves the
// previous renderer. The callback fires at most once.
// A file with a GIF signature is shown by an InstantGif, anything else by
// an image view.
//
// Main thread only; the download's answer arrives on it.
#pragma once

#include <string>

#include "platform/engine/ui_widget.h"

namespace vx {
class HttpResponse;
namespace ui {
class ImageView;
}
}  // namespace vx

namespace custom {

class InstantGif;

class UrlIconWidget : public vx::ui::Widget {
 public:
  static UrlIconWidget* create();

  void loadFromUrl(const std::string& url, const std::string& localPath);
  // A Lua function reference (0: none), called once with the download's success.
  void setLuaScriptCallback(int handler) { scriptHandler_ = handler; }
  int getLuaScriptCallback() const { return scriptHandler_; }
  void cancelLuaScriptCallback();
  bool isGif() const { return gifRenderer_ != nullptr; }
  vx::Node* getVirtualRenderer() override;
  const std::string& getUrl() const { return url_; }
  const std::string& getLocalPath() const { return localPath_; }
  std::string getDescription() const override { return "UrlIconWidget"; }

 protected:
  UrlIconWidget() = default;
  ~UrlIconWidget() override;

 private:
  void onResponse(vx::HttpResponse* response);
  void loadLocal();
  void clearRenderers();
  void notifyLua(bool ok);

  int scriptHandler_ = 0;
  std::string url_;
  std::string localPath_;
  vx::ui::ImageView* imageRenderer_ = nullptr;  // children of the widget (its protected ones)
  InstantGif* gifRenderer_ = nullptr;
};

}  // namespace custom
