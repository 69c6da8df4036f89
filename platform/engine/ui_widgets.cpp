/*
 * Draws each widget through child nodes, sprites or a label, and keeps them in step with the
 * widget's size and state. While ignoreSize_ holds, newly loaded content sets the widget's size;
 * setContentSize in turn calls onSizeChanged, where ImageView and Button lay out their children.
 * State changes end in one refresh step per class, such as relabel and adapt, showState or
 * updateBar. The init methods make the renderers the other methods work on, so the create
 * functions run init before anything else. ImageView can also download its picture to a file named
 * by an MD5 helper and then load it like a local one.
 */
#include "platform/engine/ui_widgets.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <openssl/evp.h>

#include "platform/engine/file_utils.h"
#include "platform/engine/gl_program.h"
#include "platform/engine/http_client.h"
#include "platform/engine/image.h"
#include "platform/engine/log.h"
#include "platform/engine/sprite_frame.h"
#include "platform/engine/sprite_frame_cache.h"
#include "platform/engine/texture2d.h"
#include "platform/engine/texture_cache.h"

namespace vx {
namespace ui {

namespace {

// Shows a file or a sheet frame in the sprite; false when nothing loads.
bool loadInto(Sprite* sprite, const std::string& image, Widget::TextureResType type) {
  // An empty name fails before either cache is asked, which lets a button without a pressed or
  // disabled image fall back to its normal one.
  if (image.empty()) return false;
  if (type == Widget::TextureResType::PLIST) {
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(image);
    if (frame == nullptr) return false;
    sprite->setSpriteFrame(frame);
    return true;
  }
  Texture2D* texture = TextureCache::getInstance()->addImage(image);
  if (texture == nullptr) return false;
  sprite->setTexture(texture);
  const Size s = texture->getContentSize();
  // Covers the whole texture, so a rectangle left from an earlier image does not carry over.
  sprite->setTextureRect(Rect(0, 0, s.width, s.height));
  return true;
}

// Starts hidden because there is nothing to show until an image loads. Order -1 keeps it behind
// children added at 0 or above, and the parent's child list holds it, so callers keep a bare
// pointer.
Sprite* newRenderer(Node* parent) {
  Sprite* s = Sprite::create();
  s->setVisible(false);
  parent->addChild(s, -1);
  return s;
}

}  // namespace

// -- ImageView ----------------------------------------------------------------------

ImageView* ImageView::create() {
  auto* v = new ImageView();
  v->init();
  return autoreleased(v);
}

ImageView* ImageView::create(const std::string& image, TextureResType type) {
  ImageView* v = create();
  v->loadTexture(image, type);
  return v;
}

bool ImageView::init() {
  Widget::init();
  ignoreSize_ = true;
  sprite_ = newRenderer(this);
  return true;
}

// The name is recorded even when loading fails, and a failure hides the sprite but leaves the
// widget's size alone.
void ImageView::loadTexture(const std::string& image, TextureResType type) {
  textureFile_ = image;
  if (!loadInto(sprite_, image, type)) {
    sprite_->setVisible(false);
    return;
  }
  sprite_->setVisible(true);
  textureSize_ = sprite_->getContentSize();
  if (ignoreSize_) setContentSize(textureSize_);
  // With ignoreSize_ off the size did not change, yet the new texture still has to be scaled to
  // it.
  onSizeChanged();
}

namespace {
std::string lowercaseHex(const unsigned char* digest, unsigned int length) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: byte 0xA5 gives index 10, then 5, so "a5". The 16 bytes of an MD5 make 32
    // characters.
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0xF];
  }
  return out;
}
}  // namespace

std::string md5Hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1) return "";
  return lowercaseHex(digest, length);
}

std::string md5HexOfFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return "";
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // A context that could not be made leaves ok false, which skips the loop and the final step.
  bool ok = ctx != nullptr && EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) == 1;
  std::vector<unsigned char> piece(64 * 1024);
  while (ok) {
    const size_t n = std::fread(piece.data(), 1, piece.size(), file);
    if (n > 0) ok = EVP_DigestUpdate(ctx.get(), piece.data(), n) == 1;
    // A short read means the end or an error, and ferror below tells them apart. A file of 150000
    // bytes comes as 65536, 65536 and 18928; one of exactly 65536 needs a second read of 0 bytes,
    // which is not hashed.
    if (n < piece.size()) break;
  }
  ok = ok && std::ferror(file) == 0;
  std::fclose(file);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!ok || EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) return "";
  return lowercaseHex(digest, length);
}

ImageView* ImageView::createWithUrl(const std::string& url) {
  auto* view = new ImageView();
  if (!view->init()) {
    // Not yet autoreleased here, so the reference from new has to be dropped by hand.
    view->release();
    return nullptr;
  }
  autoreleased(view);
  view->loadTextureFromUrl(url.c_str());
  return view;
}

std::string ImageView::urlCacheFile(const std::string& url) {
  // Hashing gives a plain file name even for a URL with slashes or a query, and the same URL maps
  // to the same file each time.
  return FileUtils::getInstance()->getWritablePath() + md5Hex(url);
}

// Only a caller's cachePath allows an existing file to stand in for the download. Without one the
// picture is fetched again on every call, even if its file is there from before. A null url
// changes nothing.
void ImageView::loadTextureFromUrl(const char* url, const char* cachePath) {
  if (url == nullptr) return;
  url_ = url;
  useUrlCache_ = cachePath != nullptr;
  urlCachePath_ = useUrlCache_ ? std::string(cachePath) : urlCacheFile(url_);
  if (useUrlCache_ && FileUtils::getInstance()->isFileExist(urlCachePath_)) {
    loadTexture(urlCachePath_);
    return;
  }
  auto* request = new HttpRequest();
  request->setRequestType(HttpRequest::Type::GET);
  request->setUrl(url_);
  // The view lives until the answer has been handled (or dropped with the
  // request, when the client goes first).
  retain();
  // Pairs the retain with exactly one release: copies of the callback share this pointer, and its
  // deleter runs when the last copy goes.
  std::shared_ptr<ImageView> keep(this, [](ImageView* view) { view->release(); });
  // Copied because another loadTextureFromUrl may change urlCachePath_ before this answer arrives.
  const std::string file = urlCachePath_;
  request->setResponseCallback([this, keep, file](HttpClient*, HttpResponse* response) {
    const std::string& url = response->getHttpRequest()->getUrl();
    if (!response->isSucceed()) {
      log("ImageView: download of %s failed (%s)", url.c_str(), response->getErrorBuffer().c_str());
      return;
    }
    const std::vector<char>& body = *response->getResponseData();
    const auto* bytes = reinterpret_cast<const unsigned char*>(body.data());
    // A 2xx answer is no proof of a picture (a portal answers 200 with its
    // page): kept as the cache file, it would stand for the picture for good.
    if (Image image; !image.initWithImageData(bytes, body.size())) {
      log("ImageView: %s answered %zu bytes that are no image", url.c_str(), body.size());
      return;
    }
    Data data;
    data.copy(bytes, body.size());
    if (!FileUtils::getInstance()->writeDataToFile(data, file)) {
      log("open file fail %s", file.c_str());
    } else if (FileUtils::getInstance()->isFileExist(file)) {
      // A file of the same name loaded before is stale now.
      TextureCache::getInstance()->removeTextureForKey(file);
      loadTexture(file);
    } else {
      log("ImageView: downloaded %s but cannot find %s", url.c_str(), file.c_str());
    }
  });
  HttpClient::getInstance()->sendImmediate(request);
  // Gives up the reference from new, so the request must not be used here after this.
  request->release();
}

void ImageView::setEnabled(bool enabled) {
  Widget::setEnabled(enabled);
  // A disabled view gets the greyscale program and an enabled one the usual textured one. The
  // sprite must exist, so init has to come first.
  sprite_->setGLProgramState(GLProgramState::getOrCreateWithGLProgramName(
      enabled ? GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP : GLProgram::SHADER_NAME_POSITION_GRAYSCALE));
}

void ImageView::ignoreContentAdaptWithSize(bool ignore) {
  Widget::ignoreContentAdaptWithSize(ignore);
  // A zero width means no texture has loaded yet. Turning adaptation off keeps the current size.
  if (ignore && textureSize_.width > 0) setContentSize(textureSize_);
}

void ImageView::onSizeChanged() {
  if (sprite_ == nullptr) return;
  const Size& s = getContentSize();
  sprite_->setPosition(s.width / 2, s.height / 2);
  const Size& t = sprite_->getContentSize();
  // Each axis stretches on its own: a 50x50 texture in a 100x200 widget gets scales 2 and 4. An
  // empty sprite keeps scale 1 instead of dividing by zero.
  sprite_->setScale(t.width > 0 ? s.width / t.width : 1.0f, t.height > 0 ? s.height / t.height : 1.0f);
}

// -- Text ---------------------------------------------------------------------------

Text* Text::create() {
  auto* t = new Text();
  t->init();
  return autoreleased(t);
}

Text* Text::create(const std::string& text, const std::string& fontName, float fontSize) {
  Text* t = create();
  // Set directly so that the relabel inside setFontName applies size and font together.
  t->fontSize_ = fontSize;
  t->setFontName(fontName);
  t->setString(text);
  return t;
}

bool Text::init() {
  Widget::init();
  ignoreSize_ = true;
  // Makes the label, which the setters below use without a null test.
  relabel();
  return true;
}

// A name that is no existing file, the empty one included, draws with the system font file, while
// getFontName still returns the name given. The label is made once and then reconfigured, so a
// pointer from getLabel stays good across font changes.
void Text::relabel() {
  const bool ttf = !fontName_.empty() && FileUtils::getInstance()->isFileExist(fontName_);
  TTFConfig config;
  config.fontFilePath = ttf ? fontName_ : Label::getSystemFontFile();
  config.fontSize = fontSize_;
  if (label_ == nullptr) {
    label_ = Label::create();
    label_->setAnchorPoint(Vec2(0.5f, 0.5f));
    addChild(label_, -1);
  }
  label_->setTTFConfig(config);
  adapt();
}

// Every setter that may change the label's measured size has to end here, or the widget would keep
// the old size and the text would sit off centre.
void Text::adapt() {
  if (label_ == nullptr) return;
  if (ignoreSize_) setContentSize(label_->getContentSize());
  const Size& s = getContentSize();
  label_->setPosition(s.width / 2, s.height / 2);
}

void Text::setString(const std::string& text) {
  label_->setString(text);
  adapt();
}

const std::string& Text::getString() const { return label_->getString(); }

void Text::setFontSize(float size) {
  fontSize_ = size;
  relabel();
}

void Text::setFontName(const std::string& name) {
  fontName_ = name;
  relabel();
}

void Text::setTextColor(const Color4B& color) { label_->setTextColor(color); }
const Color4B& Text::getTextColor() const { return label_->getTextColor(); }

void Text::setTextAreaSize(const Size& size) {
  label_->setDimensions(size.width, size.height);
  // A fixed area ends adaptation, so later adapt calls only recentre the label and leave the size
  // alone. An area of 0 by 0 leaves the flag as it was.
  if (size.width > 0 || size.height > 0) ignoreSize_ = false;
  setContentSize(label_->getContentSize());
  adapt();
}

void Text::setTextHorizontalAlignment(TextHAlignment alignment) { label_->setAlignment(alignment); }

void Text::enableOutline(const Color4B& color, int size) {
  label_->enableOutline(color, size);
  adapt();
}

void Text::enableGlow(const Color4B& color) { label_->enableGlow(color); }
void Text::enableShadow(const Color4B& color, const Size& offset) { label_->enableShadow(color, offset); }

void Text::disableEffect() {
  label_->disableEffect();
  adapt();
}

LabelEffect Text::getLabelEffectType() const { return label_->getLabelEffectType(); }
Color4B Text::getEffectColor() const { return label_->getEffectColor(); }
int Text::getOutlineSize() const { return label_->getOutlineSize(); }

// -- Button -------------------------------------------------------------------------

Button* Button::create() {
  auto* b = new Button();
  b->init();
  return autoreleased(b);
}

Button* Button::create(const std::string& normal, const std::string& pressed, const std::string& disabled,
                       TextureResType type) {
  Button* b = create();
  b->loadTextures(normal, pressed, disabled, type);
  return b;
}

// The button is not running yet, so enabling touch here only sets the flag; the listener comes
// with onEnter.
bool Button::init() {
  Widget::init();
  ignoreSize_ = true;
  normal_ = newRenderer(this);
  pressed_ = newRenderer(this);
  disabled_ = newRenderer(this);
  setTouchEnabled(true);
  return true;
}

void Button::loadTextures(const std::string& normal, const std::string& pressed, const std::string& disabled,
                          TextureResType type) {
  const bool hasNormal = loadInto(normal_, normal, type);
  // The right side runs only when the first load fails, so the pressed and disabled states borrow
  // the normal image when they have none of their own.
  loadInto(pressed_, pressed, type) || loadInto(pressed_, normal, type);
  loadInto(disabled_, disabled, type) || loadInto(disabled_, normal, type);
  // Only the normal image sizes the button; pressed and disabled images of other sizes are simply
  // centred in it.
  if (hasNormal && ignoreSize_) setContentSize(normal_->getContentSize());
  showState();
}

void Button::setTitleText(const std::string& text) {
  if (title_ == nullptr) {
    title_ = Text::create();
    // Order 1 draws the title over the state sprites, which sit at -1.
    addChild(title_, 1);
  }
  title_->setString(text);
  onSizeChanged();
}

std::string Button::getTitleText() const { return title_ != nullptr ? title_->getString() : ""; }

void Button::setTitleFontSize(float size) {
  // Creates the title early, so a size set before the text is kept for it.
  if (title_ == nullptr) setTitleText("");
  title_->setFontSize(size);
}

void Button::setTitleColor(const Color3B& color) {
  if (title_ == nullptr) setTitleText("");
  title_->setColor(color);
}

void Button::setEnabled(bool enabled) {
  Widget::setEnabled(enabled);
  showState();
}

// The touch handlers in Widget call this virtual, which is how a press swaps the image without the
// button handling touches itself.
void Button::setHighlighted(bool highlighted) {
  Widget::setHighlighted(highlighted);
  showState();
}

// Recentres without scaling, so the images keep their own size when the button is resized. The
// null tests cover a button before init and one without a title.
void Button::onSizeChanged() {
  const Size& s = getContentSize();
  for (Sprite* sp : {normal_, pressed_, disabled_}) {
    if (sp != nullptr) sp->setPosition(s.width / 2, s.height / 2);
  }
  if (title_ != nullptr) title_->setPosition(s.width / 2, s.height / 2);
}

void Button::showState() {
  if (normal_ == nullptr) return;
  // Disabled outranks highlighted, so a button disabled in mid-press shows its disabled image at
  // once.
  Sprite* shown = !isEnabled() ? disabled_ : isHighlighted() ? pressed_ : normal_;
  // At most one sprite shows. A state without a texture shows nothing.
  for (Sprite* sp : {normal_, pressed_, disabled_}) sp->setVisible(sp == shown && sp->getTexture() != nullptr);
}

// -- LoadingBar ---------------------------------------------------------------------

LoadingBar* LoadingBar::create() {
  auto* b = new LoadingBar();
  b->init();
  return autoreleased(b);
}

LoadingBar* LoadingBar::create(const std::string& texture, float percentage) {
  LoadingBar* b = create();
  b->loadTexture(texture);
  b->setPercent(percentage);
  return b;
}

bool LoadingBar::init() {
  Widget::init();
  ignoreSize_ = true;
  bar_ = newRenderer(this);
  // With the anchor at the corner, the x position is the bar's left edge, as updateBar expects.
  bar_->setAnchorPoint(Vec2::ZERO);
  return true;
}

void LoadingBar::loadTexture(const std::string& texture, TextureResType type) {
  // A failed load keeps the earlier image and its rectangle.
  if (!loadInto(bar_, texture, type)) return;
  bar_->setVisible(true);
  // Taken while the sprite still shows its whole image. Both this and the size below must come
  // before updateBar, which cuts the sprite down; at 30 percent the widget would otherwise end up
  // 30 percent wide.
  fullRect_ = bar_->getTextureRect();
  rotated_ = bar_->isTextureRectRotated();
  if (ignoreSize_) setContentSize(bar_->getContentSize());
  updateBar();
}

void LoadingBar::setPercent(float percent) {
  // 130 becomes 100 and -5 becomes 0. A value set before any image loads is kept and applied by
  // loadTexture.
  percent_ = std::min(100.0f, std::max(0.0f, percent));
  updateBar();
}

void LoadingBar::setDirection(Direction direction) {
  direction_ = direction;
  updateBar();
}

// Works from fullRect_ each time, so repeated updates never cut an already cut rectangle. For a
// rectangle at x 10, 200 wide, 25 percent gives w = 50: LEFT shows x 10 to 60 at position 0, while
// RIGHT shows x 160 to 210 at position 150 in a widget 200 wide.
void LoadingBar::updateBar() {
  if (bar_->getTexture() == nullptr) return;
  // The bar shows the leading share of its image (the trailing one from the right).
  const float w = fullRect_.size.width * percent_ / 100.0f;
  Rect r = fullRect_;
  r.size.width = w;
  if (direction_ == Direction::RIGHT) r.origin.x = fullRect_.origin.x + fullRect_.size.width - w;
  // The rotation flag is passed again so that a frame stored turned in its sheet is still drawn
  // upright.
  bar_->setTextureRect(r, rotated_, r.size);
  bar_->setPosition(direction_ == Direction::RIGHT ? getContentSize().width - w : 0.0f, 0.0f);
}

}  // namespace ui
}  // namespace vx
