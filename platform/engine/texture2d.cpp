/*
 * Turns decoded or raw pixels into a GL texture and keeps the size, format and sampling state that
 * go with it. The image and raw-data entries wrap their pixels as a single level and go through
 * initWithMipmaps, which checks the input and then either hands over to the installed filter or
 * creates the object, uploads and records the result. Recording resets the content size and the
 * alpha flag, so the entries write their own values after it. The filter and the default alpha
 * format are shared by all textures.
 */
#include "platform/engine/texture2d.h"

#include <vector>

#include "platform/engine/gl_program.h"
#include "platform/engine/image.h"
#include "platform/engine/log.h"
#include "platform/engine/texture_half_size.h"

namespace vx {

namespace {
// Empty until one is installed; setting an empty function brings the plain upload back.
Texture2D::UploadFilter uploadFilter;
PixelFormat defaultAlphaFormat = PixelFormat::RGBA8888;
}  // namespace

Texture2D::Texture2D() = default;

Texture2D::~Texture2D() {
  releaseGLTexture();
  if (program_ != nullptr) program_->release();
}

// Name 0 stands for no GL object, so a second call does nothing.
void Texture2D::releaseGLTexture() {
  if (name_ != 0) GlDevice::getInstance()->deleteTexture(name_);
  name_ = 0;
}

void Texture2D::setUploadFilter(UploadFilter filter) { uploadFilter = std::move(filter); }
void Texture2D::setDefaultAlphaPixelFormat(PixelFormat format) { defaultAlphaFormat = format; }
PixelFormat Texture2D::getDefaultAlphaPixelFormat() { return defaultAlphaFormat; }

int Texture2D::getBitsPerPixelForFormat() const {
  const PixelFormatInfo* info = pixelFormatInfo(format_);
  return info != nullptr ? info->bpp : 0;
}

bool Texture2D::initWithImage(Image* image, PixelFormat format) {
  if (image == nullptr || image->getDataLen() == 0) {
    log("Texture2D: no image to create a texture from");
    return false;
  }
  const PixelFormat source = image->getPixelFormat();
  // A format named by the caller is kept and converted to, even for a luminance image; keeping the
  // stored format applies to AUTO and NONE alone.
  if (format == PixelFormat::AUTO || format == PixelFormat::NONE) {
    if (image->hasAlpha()) {
      format = defaultAlphaFormat;
    } else {
      const PixelFormatInfo* def = pixelFormatInfo(defaultAlphaFormat);
      format = def != nullptr && def->bpp == 16 ? PixelFormat::RGB565 : PixelFormat::RGB888;
    }
    // Luminance images stay as they are stored.
    if (source == PixelFormat::I8 || source == PixelFormat::AI88 || source == PixelFormat::A8) format = source;
  }
  // The path first: an upload filter decides by it.
  filePath_ = image->getFilePath();
  // Owns the converted bytes; data points into it, so it has to live until initWithMipmaps
  // returns.
  std::vector<unsigned char> converted;
  const unsigned char* data = image->getData();
  size_t len = image->getDataLen();
  if (format != source) {
    if (!convertPixels(source, data, len, image->getWidth(), image->getHeight(), format, &converted)) {
      log("Texture2D: cannot convert %s to %s", pixelFormatName(source), pixelFormatName(format));
      return false;
    }
    data = converted.data();
    len = converted.size();
  }
  MipmapInfo level{data, len};
  if (!initWithMipmaps(&level, 1, format, image->getWidth(), image->getHeight())) return false;
  // Set after the upload because finishInit clears the flag.
  premultipliedAlpha_ = image->hasPremultipliedAlpha();
  return true;
}

bool Texture2D::initWithData(const void* data, size_t length, PixelFormat format, int width, int height,
                             const Size& contentSize) {
  MipmapInfo level{static_cast<const unsigned char*>(data), length};
  if (!initWithMipmaps(&level, 1, format, width, height)) return false;
  contentSize_ = contentSize;
  return true;
}

// Rows are tightly packed, while GL expects each row to start at a multiple of the alignment, so
// the alignment must divide the row length. Rows of 400 bytes give 8, 18 bytes give 2 and 15 bytes
// give 1.
int Texture2D::alignmentForRow(size_t rowBytes) {
  if (rowBytes % 8 == 0) return 8;
  if (rowBytes % 4 == 0) return 4;
  if (rowBytes % 2 == 0) return 2;
  return 1;
}

void Texture2D::prepareUpload(int unpackAlignment) {
  GlDevice* device = GlDevice::getInstance();
  device->pixelStoreUnpackAlignment(unpackAlignment);
  releaseGLTexture();
  name_ = device->genTexture();
  device->bindTexture(0, name_);
  // Reinitialising replaces filters and wrapping set earlier; only the antialias choice survives.
  // The min filter uses no mipmaps, so the texture can be sampled with level 0 alone.
  params_.minFilter = antialias_ ? gl::LINEAR : gl::NEAREST;
  params_.magFilter = params_.minFilter;
  params_.wrapS = params_.wrapT = gl::CLAMP_TO_EDGE;
  device->texParameters(name_, params_);
}

bool Texture2D::uploadLevel(int level, PixelFormat format, int width, int height, const unsigned char* data,
                            size_t len) {
  const PixelFormatInfo* info = pixelFormatInfo(format);
  if (info == nullptr) return false;
  GlDevice* device = GlDevice::getInstance();
  device->texImage2D(name_, level, info->glInternalFormat, width, height, info->glFormat, info->glType, data, len);
  const int error = device->getError();
  if (error != gl::NO_ERROR) {
    log("Texture2D: GL error 0x%04x uploading level %d of %d x %d", static_cast<unsigned>(error), level, width,
        height);
    return false;
  }
  return true;
}

void Texture2D::finishInit(PixelFormat format, int width, int height, bool mipmaps) {
  pixelsWide_ = width;
  pixelsHigh_ = height;
  contentSize_ = Size(static_cast<float>(width), static_cast<float>(height));
  maxS_ = maxT_ = 1.0f;
  format_ = format;
  premultipliedAlpha_ = false;
  hasMipmaps_ = mipmaps;
  GLProgram* program = GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE);
  // Retain before release: on a second initialisation both may be the same program, and releasing
  // first could drop its last reference.
  if (program != nullptr) program->retain();
  if (program_ != nullptr) program_->release();
  program_ = program;
}

bool Texture2D::initWithMipmaps(const MipmapInfo* mipmaps, int count, PixelFormat format, int width, int height) {
  const PixelFormatInfo* info = pixelFormatInfo(format);
  if (mipmaps == nullptr || count <= 0) {
    log("Texture2D: no mipmap levels");
    return false;
  }
  if (info == nullptr) {
    log("Texture2D: unknown pixel format %s", pixelFormatName(format));
    return false;
  }
  if (width <= 0 || height <= 0 || width > MAX_TEXTURE_SIZE || height > MAX_TEXTURE_SIZE) {
    log("Texture2D: %d x %d is beyond the texture size limit %d", width, height, MAX_TEXTURE_SIZE);
    return false;
  }
  // Each level must hold its whole size: a short buffer would be read past its end.
  int w = width;
  int h = height;
  for (int i = 0; i < count; ++i) {
    // A 10 x 6 image at 32 bits needs 240 bytes, its next level of 5 x 3 needs 60. The product is
    // taken in size_t because 8192 x 8192 x 32 bits is already beyond a 32-bit int.
    const size_t need = static_cast<size_t>(w) * static_cast<size_t>(h) * static_cast<size_t>(info->bpp) / 8;
    if (mipmaps[i].address == nullptr || mipmaps[i].len < need) {
      log("Texture2D: level %d holds %zu bytes, %zu needed", i, mipmaps[i].len, need);
      return false;
    }
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
  }
  // The checks above hold for the filter too. It must not call initWithMipmaps on a texture, which
  // would lead straight back into the filter.
  if (uploadFilter) return uploadFilter(this, mipmaps, count, format, width, height);

  // Half size: chosen files go up at half width and height and the texture
  // still reports (width, height) below.
  const bool halve = isTextureHalfSizeEnabled() && (static_cast<size_t>(width) * info->bpp) % 16 == 0 &&
                     isHalfSizeTexture(filePath_);
  // The halved row length even when the format then turns out not to
  // reduce: the alignment stays valid for the full row, twice as long.
  const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(info->bpp) / (halve ? 16 : 8);
  // Several levels use alignment 1, since a value that fits the first row may not fit the shorter
  // ones: 24 bytes allow 8, the next level's 12 do not. For one halved level, 10 pixels at 32 bits
  // make 20 bytes, hence 4, which also divides the full 40.
  prepareUpload(count == 1 ? alignmentForRow(rowBytes) : 1);
  if (count == 1 && halve && isHalvablePixelFormat(format)) {
    std::vector<unsigned char> reduced;
    halvePixels(format, mipmaps[0].address, width, height, &reduced);
    const bool uploaded = uploadLevel(0, format, width / 2, height / 2, reduced.data(), reduced.size());
    reduced = std::vector<unsigned char>();  // freed right after the upload, either way
    if (!uploaded) {
      releaseGLTexture();
      return false;
    }
    // Records the full size: texture coordinates are fractions of a side, so those worked out from
    // it still meet the same spot in the smaller image.
    finishInit(format, width, height, false);
    return true;
  }
  w = width;
  h = height;
  for (int i = 0; i < count; ++i) {
    if (!uploadLevel(i, format, w, h, mipmaps[i].address, mipmaps[i].len)) {
      releaseGLTexture();
      return false;
    }
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
  }
  finishInit(format, width, height, count > 1);
  return true;
}

// Leaves the filters alone; call setAntiAliasTexParameters afterwards to have the new levels
// sampled.
void Texture2D::generateMipmap() {
  if (name_ == 0) return;
  GlDevice::getInstance()->generateMipmap(name_);
  hasMipmaps_ = true;
}

void Texture2D::setTexParameters(const TexParams& params) {
  params_ = params;
  if (name_ != 0) GlDevice::getInstance()->texParameters(name_, params_);
}

void Texture2D::setAntiAliasTexParameters() {
  antialias_ = true;
  TexParams p = params_;
  // A mipmap filter on a texture without its levels would leave it incomplete for GL, hence the
  // check. Magnification has no mipmap variants.
  p.minFilter = hasMipmaps_ ? gl::LINEAR_MIPMAP_NEAREST : gl::LINEAR;
  p.magFilter = gl::LINEAR;
  setTexParameters(p);
}

void Texture2D::setAliasTexParameters() {
  antialias_ = false;
  TexParams p = params_;
  p.minFilter = gl::NEAREST;
  p.magFilter = gl::NEAREST;
  setTexParameters(p);
}

}  // namespace vx
