/*
 * Turns PNG or JPEG bytes, or raw pixels, into a tightly packed pixel buffer with its size and
 * format, and writes such a buffer back out as a PNG. Loading a file resolves the path, reads the
 * bytes and hands them to the memory load, which decrypts a copy, picks a decoder by the leading
 * bytes and wipes the pixel state if that decoder fails. Both decoders check the size in the
 * header before they allocate pixels. libpng reports errors by return value, libjpeg by a jump
 * back into the decoder.
 */
#include "platform/engine/image.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

#include "platform/engine/file_utils.h"
#include "platform/engine/log.h"

namespace vx {

namespace {

// The bound is inclusive: a side of 8192 passes, 8193 or 0 does not.
bool sizeAcceptable(long width, long height) {
  return width > 0 && height > 0 && width <= Image::MAX_DIMENSION && height <= Image::MAX_DIMENSION;
}

// mgr has to stay the first member: libjpeg only knows the jpeg_error_mgr pointer, and
// jpegErrorExit casts it back to the whole struct.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that error_exit does not return to it. The text is formatted first, because
// decodeJpeg logs it after the jump.
void jpegErrorExit(j_common_ptr info) {
  auto* err = reinterpret_cast<JpegError*>(info->err);
  info->err->format_message(info, err->message);
  std::longjmp(err->jump, 1);
}

// Replaces the default handler, which prints libjpeg's warnings to stderr.
void jpegSilence(j_common_ptr, int) {}

}  // namespace

// Goes by the leading bytes alone, never by a file extension. Each size test comes before the
// reads it guards, so data shorter than a signature gives UNKNOWN.
Image::Format Image::detectFormat(const unsigned char* data, size_t size) {
  static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
  if (size >= 8 && std::memcmp(data, kPng, 8) == 0) return Format::PNG;
  if (size >= 3 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff) return Format::JPG;
  return Format::UNKNOWN;
}

bool Image::hasAlpha() const {
  const PixelFormatInfo* info = pixelFormatInfo(format_);
  return info != nullptr && info->alpha;
}

int Image::getBitPerPixel() const {
  const PixelFormatInfo* info = pixelFormatInfo(format_);
  return info != nullptr ? info->bpp : 0;
}

bool Image::initWithImageFile(const std::string& path) {
  FileUtils* files = FileUtils::getInstance();
  const std::string full = files->fullPathForFilename(path);
  if (full.empty()) {
    log("Image: file not found: %s", path.c_str());
    return false;
  }
  // Stored before decoding, because the log lines of the later steps name the file through it.
  filePath_ = full;
  const Data data = files->getDataFromFile(full);
  if (data.isNull()) {
    log("Image: cannot read %s", full.c_str());
    return false;
  }
  return initWithImageData(data.getBytes(), data.getSize());
}

bool Image::initWithImageData(const unsigned char* bytes, size_t size) {
  if (bytes == nullptr || size == 0) {
    log("Image: no data (%s)", filePath_.c_str());
    return false;
  }
  // Protected resources are decrypted before anything looks at the format.
  Data data;
  // Decryption works on a copy, since the caller's bytes are const.
  data.copy(bytes, size);
  FileUtils::getInstance()->decrypt(&data);
  const Format format = detectFormat(data.getBytes(), data.getSize());
  bool ok = false;
  switch (format) {
    case Format::PNG: ok = decodePng(data.getBytes(), data.getSize()); break;
    case Format::JPG: ok = decodeJpeg(data.getBytes(), data.getSize()); break;
    default: log("Image: unknown image format (%s)", filePath_.c_str()); break;
  }
  // A decoder can fail after it has set format_ or sized data_ (decodePng does both before its
  // final read), so a failure resets them here and no half-decoded picture stays behind.
  if (!ok) {
    data_.clear();
    width_ = height_ = 0;
    format_ = PixelFormat::NONE;
    return false;
  }
  fileType_ = format;
  return true;
}

bool Image::initWithRawData(const unsigned char* bytes, size_t size, int width, int height, PixelFormat format,
                            bool premultipliedAlpha) {
  // All checks run before any member is written, so a refused call leaves the image as it was.
  const PixelFormatInfo* info = pixelFormatInfo(format);
  if (info == nullptr || !sizeAcceptable(width, height)) {
    log("Image: raw data of %d x %d in format %s refused", width, height, pixelFormatName(format));
    return false;
  }
  // For example, 100 x 50 pixels at 32 bits need 100 * 50 * 4 = 20000 bytes. Fewer are refused;
  // bytes beyond that are ignored.
  const size_t need = static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(info->bpp / 8);
  if (bytes == nullptr || size < need) {
    log("Image: raw data of %zu bytes, %zu needed", size, need);
    return false;
  }
  data_.assign(bytes, bytes + need);
  width_ = width;
  height_ = height;
  format_ = format;
  fileType_ = Format::RAW;
  premultiplied_ = premultipliedAlpha;
  return true;
}

bool Image::decodePng(const unsigned char* bytes, size_t size) {
  png_image png;
  std::memset(&png, 0, sizeof(png));
  png.version = PNG_IMAGE_VERSION;
  // Reads only the header: it fills in the size and the stored format, which the choice of output
  // layout below depends on.
  if (!png_image_begin_read_from_memory(&png, bytes, size)) {
    log("Image: corrupt PNG (%s): %s", filePath_.c_str(), png.message);
    return false;
  }
  if (!sizeAcceptable(png.width, png.height)) {
    log("Image: PNG of %u x %u refused (%s)", png.width, png.height, filePath_.c_str());
    png_image_free(&png);
    return false;
  }
  const bool alpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  const bool colour = (png.format & PNG_FORMAT_FLAG_COLOR) != 0;
  // Setting png.format before the final read makes libpng convert to that layout, so palette and
  // 16-bit files also arrive as 8 bits per channel, matching format_.
  if (colour) {
    png.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    format_ = alpha ? PixelFormat::RGBA8888 : PixelFormat::RGB888;
  } else {
    png.format = alpha ? PNG_FORMAT_GA : PNG_FORMAT_GRAY;
    format_ = alpha ? PixelFormat::AI88 : PixelFormat::I8;
  }
  // Sides are bounded above, so the size cannot overflow.
  data_.assign(PNG_IMAGE_SIZE(png), 0);
  // The row stride of 0 means rows without padding, the layout PNG_IMAGE_SIZE was computed for.
  if (!png_image_finish_read(&png, nullptr, data_.data(), 0, nullptr)) {
    log("Image: corrupt PNG (%s): %s", filePath_.c_str(), png.message);
    png_image_free(&png);
    return false;
  }
  width_ = static_cast<int>(png.width);
  height_ = static_cast<int>(png.height);
  premultiplied_ = false;
  return true;
}

bool Image::decodeJpeg(const unsigned char* bytes, size_t size) {
  jpeg_decompress_struct info;
  JpegError err;
  // jpeg_std_error fills in every handler, so the two replacements must follow it.
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpegErrorExit;
  err.mgr.emit_message = jpegSilence;
  // Nothing with a destructor lives between setjmp and the longjmp.
  std::vector<unsigned char>& out = data_;
  // setjmp returns 0 at first and 1 when jpegErrorExit jumps here. It must be armed before the
  // first libjpeg call that can fail, or the jump would have no valid target.
  if (setjmp(err.jump)) {
    log("Image: corrupt JPEG (%s): %s", filePath_.c_str(), err.message);
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes, static_cast<unsigned long>(size));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
    log("Image: corrupt JPEG header (%s)", filePath_.c_str());
    jpeg_destroy_decompress(&info);
    return false;
  }
  if (!sizeAcceptable(info.image_width, info.image_height)) {
    log("Image: JPEG of %u x %u refused (%s)", info.image_width, info.image_height, filePath_.c_str());
    jpeg_destroy_decompress(&info);
    return false;
  }
  // Has to be set between reading the header and starting the decompression. A grey JPEG is
  // thereby expanded to three bytes per pixel too.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  const size_t stride = static_cast<size_t>(info.output_width) * 3;
  out.assign(stride * info.output_height, 0);
  // jpeg_read_scanlines advances output_scanline, which both ends the loop and places the next
  // row: at a width of 100 the stride is 300, so row 7 starts at byte 2100.
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out.data() + stride * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  width_ = static_cast<int>(info.output_width);
  height_ = static_cast<int>(info.output_height);
  format_ = PixelFormat::RGB888;
  premultiplied_ = false;
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

bool Image::saveToFile(const std::string& path, bool isToRGB) const {
  auto endsWithPng = [](const std::string& p) {
    if (p.size() < 4) return false;
    std::string ext = p.substr(p.size() - 4);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".png";
  };
  if (data_.empty() || !endsWithPng(path)) {
    log("Image: cannot save %s (only PNG, only a decoded image)", path.c_str());
    return false;
  }
  std::vector<unsigned char> rgba;
  // An image without alpha is written as RGB whatever isToRGB says; RGBA needs both an alpha
  // format and isToRGB false.
  const PixelFormat target = isToRGB || !hasAlpha() ? PixelFormat::RGB888 : PixelFormat::RGBA8888;
  if (!convertPixels(format_, data_.data(), data_.size(), width_, height_, target, &rgba)) {
    log("Image: cannot save pixels of format %s", pixelFormatName(format_));
    return false;
  }
  png_image png;
  std::memset(&png, 0, sizeof(png));
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(width_);
  png.height = static_cast<png_uint_32>(height_);
  png.format = target == PixelFormat::RGB888 ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&png, path.c_str(), 0, rgba.data(), 0, nullptr)) {
    log("Image: cannot write %s: %s", path.c_str(), png.message);
    return false;
  }
  return true;
}

}  // namespace vx
