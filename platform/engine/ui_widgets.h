// Public: the plain widgets - ImageView, Text, Button, LoadingBar.
//
// Each shows its content through one virtual renderer child (a sprite or a
// label) and, unless it ignores content adaptation, takes that content's
// size. Images load from a file (LOCAL, through the texture cache) or a
// sprite frame name (PLIST); a file that does not load leaves the widget
// without an image (logged by the cache).
#pragma once

#include <string>

#include "platform/engine/label.h"
#include "platform/engine/sprite.h"
#include "platform/engine/ui_widget.h"

namespace vx {
namespace ui {

// Images from URLs: loadTextureFromUrl(url) downloads the image (an HTTP
// GET sent at once) into the writable path under the lowercase hex MD5 of
// the URL and loads it from there; with a cache path given, an existing file
// there is used without a download. The body goes to a temporary file that
// is renamed over the cache file only when it was written whole, and only a
// 2xx answer whose body decodes as an image counts, so an error page, a
// portal's page or a cut transfer is never cached. A
// failed download is logged and leaves the view without an image; it is not
// retried. The request keeps the view alive until its answer is handled.
// A disabled image view draws in grey.
class ImageView : public Widget {
 public:
  static ImageView* create();
  static ImageView* create(const std::string& image, TextureResType type = TextureResType::LOCAL);
  // Null when the view cannot be made; the load starts at once.
  static ImageView* createWithUrl(const std::string& url);
  void loadTextureFromUrl(const char* url, const char* cachePath = nullptr);
  const std::string& getUrl() const { return url_; }
  const std::string& getUrlCachePath() const { return urlCachePath_; }
  // The cache file of a URL without a cache path.
  static std::string urlCacheFile(const std::string& url);
  void setEnabled(bool enabled) override;

  virtual void loadTexture(const std::string& image, TextureResType type = TextureResType::LOCAL);
  const std::string& getTextureFile() const { return textureFile_; }
  void ignoreContentAdaptWithSize(bool ignore) override;
  Node* getVirtualRenderer() override { return sprite_; }
  Sprite* getSprite() const { return sprite_; }
  std::string getDescription() const override { return "ImageView"; }

 protected:
  ImageView() = default;
  bool init() override;
  void onSizeChanged() override;

 private:
  Sprite* sprite_ = nullptr;
  std::string textureFile_;
  Size textureSize_;
  std::string url_;
  std::string urlCachePath_;
  bool useUrlCache_ = false;
};

// Lowercase hexadecimal MD5 of the bytes (32 characters).
std::string md5Hex(const std::string& bytes);
// The same of a file's bytes, read in pieces (a large asset never sits in
// memory whole); empty when the file cannot be read to its end.
std::string md5HexOfFile(const std::string& path);

class Text : public Widget {
 public:
  static Text* create();
  static Text* create(const std::string& text, const std::string& fontName, float fontSize);

  void setString(const std::string& text);
  const std::string& getString() const;
  void setFontSize(float size);
  float getFontSize() const { return fontSize_; }
  // A TrueType file (used when it exists) or a system font name.
  void setFontName(const std::string& name);
  const std::string& getFontName() const { return fontName_; }
  void setTextColor(const Color4B& color);
  const Color4B& getTextColor() const;
  void setTextAreaSize(const Size& size);
  void setTextHorizontalAlignment(TextHAlignment alignment);
  void enableOutline(const Color4B& color, int size = 1);
  void enableGlow(const Color4B& color);
  void enableShadow(const Color4B& color = Color4B{0, 0, 0, 255}, const Size& offset = Size(2, -2));
  void disableEffect();
  LabelEffect getLabelEffectType() const;
  Color4B getEffectColor() const;
  int getOutlineSize() const;
  Node* getVirtualRenderer() override { return label_; }
  Label* getLabel() const { return label_; }
  std::string getDescription() const override { return "Label"; }

 protected:
  Text() = default;
  bool init() override;

 private:
  void relabel();
  void adapt();
  Label* label_ = nullptr;
  std::string fontName_;
  float fontSize_ = 20.0f;
};

class Button : public Widget {
 public:
  static Button* create();
  static Button* create(const std::string& normal, const std::string& pressed = "",
                        const std::string& disabled = "", TextureResType type = TextureResType::LOCAL);

  void loadTextures(const std::string& normal, const std::string& pressed, const std::string& disabled,
                    TextureResType type = TextureResType::LOCAL);
  void setTitleText(const std::string& text);
  std::string getTitleText() const;
  void setTitleFontSize(float size);
  void setTitleColor(const Color3B& color);
  Text* getTitleRenderer() const { return title_; }
  Sprite* getRendererNormal() const { return normal_; }
  Sprite* getRendererClicked() const { return pressed_; }
  Sprite* getRendererDisabled() const { return disabled_; }
  void setEnabled(bool enabled) override;
  void setHighlighted(bool highlighted) override;
  Node* getVirtualRenderer() override { return normal_; }
  std::string getDescription() const override { return "Button"; }

 protected:
  Button() = default;
  bool init() override;
  void onSizeChanged() override;

 private:
  void showState();
  Sprite* normal_ = nullptr;
  Sprite* pressed_ = nullptr;
  Sprite* disabled_ = nullptr;
  Text* title_ = nullptr;
};

class LoadingBar : public Widget {
 public:
  enum class Direction { LEFT, RIGHT };
  static LoadingBar* create();
  static LoadingBar* create(const std::string& texture, float percentage = 0.0f);

  void loadTexture(const std::string& texture, TextureResType type = TextureResType::LOCAL);
  // Clamped to 0..100.
  void setPercent(float percent);
  float getPercent() const { return percent_; }
  void setDirection(Direction direction);
  Direction getDirection() const { return direction_; }
  Node* getVirtualRenderer() override { return bar_; }
  Sprite* getBar() const { return bar_; }
  std::string getDescription() const override { return "LoadingBar"; }

 protected:
  LoadingBar() = default;
  bool init() override;

 private:
  void updateBar();
  Sprite* bar_ = nullptr;
  Rect fullRect_;
  bool rotated_ = false;
  float percent_ = 100.0f;
  Direction direction_ = Direction::LEFT;
};

}  // namespace ui
}  // namespace vx
