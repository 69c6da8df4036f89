/*
 * Decodes a GIF into memory and composes the picture for a given time. Movie turns time into a
 * frame choice and puts off composing until currentBitmap() asks; GIFMovie supplies the info, the
 * frame choice and the composing. Frames build on each other, so composeBitmap continues from
 * lastDrawIndex_ on the same bitmap and starts over when the wanted frame lies behind. backup_
 * holds the canvas that a frame may have to restore, and paint_ the colour of cleared areas. A
 * movie must be loaded before its size, duration or picture is asked for.
 */
#include "app/custom/gif_movie.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "platform/engine/image.h"
#include "platform/engine/log.h"
#include "platform/engine/reader_limits.h"
#include "platform/engine/saturating.h"

namespace custom {

// -- Bitmap ------------------------------------------------------------------

void Bitmap::fill(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  uint8_t px[4] = {r, g, b, 255};
  // Colours are stored premultiplied: 200 at alpha 128 becomes 100. The shift divides by 256, so
  // at alpha 255 it would turn 200 into 199; opaque colours therefore skip it.
  if (a != 255) {
    px[0] = static_cast<uint8_t>((r * a) >> 8);
    px[1] = static_cast<uint8_t>((g * a) >> 8);
    px[2] = static_cast<uint8_t>((b * a) >> 8);
    px[3] = a;
  }
  for (size_t i = 0; i + 4 <= pixels_.size(); i += 4) std::memcpy(&pixels_[i], px, 4);
}

void Bitmap::swapContents(Bitmap& other) {
  pixels_.swap(other.pixels_);
  std::swap(width, other.width);
  std::swap(height, other.height);
}

// -- Movie -------------------------------------------------------------------

void Movie::ensureInfo() {
  // A duration of -1 means not read yet. A failed read is stored as zeros, so it is not tried
  // again.
  if (info_.duration != -1) return;
  if (!readInfo(&info_)) info_ = Info{0, 0, 0, false};
}

int Movie::duration() {
  ensureInfo();
  return info_.duration;
}
int Movie::width() {
  ensureInfo();
  return info_.width;
}
int Movie::height() {
  ensureInfo();
  return info_.height;
}
bool Movie::isOpaque() {
  ensureInfo();
  return info_.opaque;
}

bool Movie::setTime(int time) {
  ensureInfo();
  // The end itself does not wrap: with a duration of 500, time 500 stays, 501 becomes 1 and 1300
  // becomes 300. The test for a positive duration also prevents a division by zero.
  if (time > info_.duration && info_.duration > 0) time %= info_.duration;
  if (time == currentTime_) return false;
  currentTime_ = time;
  const bool changed = selectFrameForTime(time);
  // The flag is set but not cleared here, so a change still waiting to be composed survives later
  // calls that report none.
  if (changed) needBitmap_ = true;
  return changed;
}

bool Movie::advanceTime(int delta) { return setTime(vx::sat::add(currentTime_, delta)); }

Bitmap* Movie::currentBitmap() {
  // A time of -1 means none was set yet, so the first frame is chosen.
  if (currentTime_ == -1) setTime(0);
  if (needBitmap_) {
    // On failure needBitmap_ stays set and the next call tries again. The returned bitmap belongs
    // to the movie and is redrawn in place by later calls.
    if (!composeBitmap(&bitmap_)) return nullptr;
    needBitmap_ = false;
  }
  return &bitmap_;
}

// -- GIFMovie ------------------------------------------------------------------

namespace {

constexpr int kGraphicControl = 0xF9;  // GRAPHICS_EXT_FUNC_CODE

int readFromFile(GifFileType* gif, GifByteType* out, int length) {
  return static_cast<int>(std::fread(out, 1, static_cast<size_t>(length), static_cast<FILE*>(gif->UserData)));
}

struct Control {
  bool transparent = false;
  int disposal = 0;
  int transparentIndex = -1;
  bool hasBlock = false;  // a graphic control block of exactly 4 bytes
};

// The last matching block wins. In the packed byte, bit 0 is the transparency flag and bits 2 to 4
// the disposal: 9 (binary 1001) means transparent with disposal 2. Without transparency the index
// stays -1, which no raster byte equals.
Control controlOf(const SavedImage& frame) {
  Control c;
  for (int i = 0; i < frame.ExtensionBlockCount; ++i) {
    const ExtensionBlock& b = frame.ExtensionBlocks[i];
    if (b.Function != kGraphicControl || b.ByteCount != 4) continue;
    c.hasBlock = true;
    c.transparent = (b.Bytes[0] & 1) != 0;
    c.disposal = (b.Bytes[0] >> 2) & 7;
    if (c.transparent) c.transparentIndex = b.Bytes[3];
  }
  return c;
}

int delayOf(const SavedImage& frame) {
  int delay = 0;
  for (int i = 0; i < frame.ExtensionBlockCount; ++i) {
    const ExtensionBlock& b = frame.ExtensionBlocks[i];
    if (b.Function != kGraphicControl) continue;
    // The delay is little-endian in hundredths of a second, hence the factor 10 for milliseconds:
    // bytes 10 and 0 give 100.
    if (b.ByteCount > 3) delay = (b.Bytes[1] | (b.Bytes[2] << 8)) * 10;
    break;
  }
  // The floor of 50 also covers frames without a delay, so a GIF with at least one frame has a
  // positive duration.
  return std::max(delay, 50);
}

bool usableMap(const ColorMapObject* map) {
  return map != nullptr && map->Colors != nullptr && map->BitsPerPixel >= 0 && map->BitsPerPixel <= 8 &&
         map->ColorCount == (1 << map->BitsPerPixel);
}

// (a) contains (b): both rectangles as the frames give them.
bool contains(const GifImageDesc& a, const GifImageDesc& b) {
  // Shared edges count as inside, so equal rectangles contain each other.
  return b.Left >= a.Left && b.Top >= a.Top && b.Left + b.Width <= a.Left + a.Width &&
         b.Top + b.Height <= a.Top + a.Height;
}

// The first pass of a load: the screen and every frame's rectangle against
// the bounds, the frames' code blocks and extensions read and dropped. The
// screen is what every composed frame (and its backup and texture)
// allocates; DGifSlurp allocates each frame's raster at the frame's own size
// before decoding it, and LZW lets a few bytes claim millions of pixels.
// Frames may hang over the screen's edge (encoders write such files and they
// are drawn clipped), so a frame is bounded by its size, not its place.
// False, with one log line naming the file, for a file past a bound or one
// giflib cannot read.
bool withinBounds(FILE* file, const std::string& name) {
  int error = 0;
  GifFileType* gif = DGifOpen(file, readFromFile, &error);
  if (gif == nullptr) {
    vx::log("GIFMovie: %s: cannot open the GIF (%s)", name.c_str(), GifErrorString(error));
    return false;
  }
  const int64_t maxCanvas = vx::readerLimit(vx::ReaderLimit::GifMaxCanvasPixels);
  const int64_t maxTotal = vx::readerLimit(vx::ReaderLimit::GifMaxTotalPixels);
  const char* canvasKey = vx::readerLimitKey(vx::ReaderLimit::GifMaxCanvasPixels);
  bool ok = true;        // giflib read every record so far
  bool refused = false;  // a bound was passed (and said so)
  if (gif->SWidth > vx::Image::MAX_DIMENSION || gif->SHeight > vx::Image::MAX_DIMENSION ||
      static_cast<int64_t>(gif->SWidth) * gif->SHeight > maxCanvas) {
    vx::log("GIFMovie: %s: a screen of %dx%d is larger than allowed (%s %lld)", name.c_str(), gif->SWidth,
            gif->SHeight, canvasKey, static_cast<long long>(maxCanvas));
    refused = true;
  }
  int frames = 0;
  int64_t total = 0;  // no overflow: each frame is at most 65535 x 65535 and the sum stops past maxTotal
  GifRecordType type = UNDEFINED_RECORD_TYPE;
  while (ok && !refused && type != TERMINATE_RECORD_TYPE) {
    ok = DGifGetRecordType(gif, &type) == GIF_OK;
    if (ok && type == IMAGE_DESC_RECORD_TYPE) {
      ok = DGifGetImageDesc(gif) == GIF_OK;
      if (!ok) break;
      const GifImageDesc& d = gif->Image;
      // Widened before multiplying: 65535 x 65535 is 4,294,836,225, which does not fit an int.
      const int64_t pixels = static_cast<int64_t>(d.Width) * d.Height;
      ++frames;
      total += pixels;
      if (pixels > maxCanvas) {
        vx::log("GIFMovie: %s: frame %d of %dx%d is larger than allowed (%s %lld)", name.c_str(), frames, d.Width,
                d.Height, canvasKey, static_cast<long long>(maxCanvas));
        refused = true;
      } else if (total > maxTotal) {
        vx::log("GIFMovie: %s: %d frames of %lld pixels together are more than allowed (%s %lld)", name.c_str(),
                frames, static_cast<long long>(total), vx::readerLimitKey(vx::ReaderLimit::GifMaxTotalPixels),
                static_cast<long long>(maxTotal));
        refused = true;
      } else {
        int codeSize = 0;
        GifByteType* block = nullptr;
        // The compressed blocks are read up to the null block without being decoded. Skipping them
        // would leave the file inside the image data, where the next record type could not be
        // read.
        ok = DGifGetCode(gif, &codeSize, &block) == GIF_OK;
        while (ok && block != nullptr) ok = DGifGetCodeNext(gif, &block) == GIF_OK;
      }
    } else if (ok && type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      ok = DGifGetExtension(gif, &code, &block) == GIF_OK;
      while (ok && block != nullptr) ok = DGifGetExtensionNext(gif, &block) == GIF_OK;
    }
  }
  // Must come before the close, which frees gif. A refusal has already logged its own line.
  if (!ok) vx::log("GIFMovie: %s: cannot decode the GIF (%s)", name.c_str(), GifErrorString(gif->Error));
  // The file was opened through a read callback, so giflib leaves it open for the second pass.
  DGifCloseFile(gif, &error);
  return ok && !refused;
}

}  // namespace

GIFMovie::~GIFMovie() { close(); }

void GIFMovie::close() {
  if (gif_ == nullptr) return;
  int error = 0;
  DGifCloseFile(gif_, &error);
  // The null makes a second call, such as the destructor's after a failed load, do nothing.
  gif_ = nullptr;
}

bool GIFMovie::loadFromPath(const std::string& path) { return loadFromFile(std::fopen(path.c_str(), "rb"), path); }

bool GIFMovie::loadFromFile(FILE* file) { return loadFromFile(file, "a GIF stream"); }

// Takes over the file: past the null test it is closed on every path. The previous GIF is dropped
// before the new one is checked, so a failed load leaves none.
bool GIFMovie::loadFromFile(FILE* file, const std::string& name) {
  if (file == nullptr) return false;
  close();
  // Two passes over the file: the first reads every record but decodes no
  // raster, so that no frame is allocated before all are known to fit; the
  // second is DGifSlurp, from the same place.
  const long start = std::ftell(file);
  bool ok = start >= 0;
  if (!ok) vx::log("GIFMovie: %s: cannot read the file twice (no position)", name.c_str());
  ok = ok && withinBounds(file, name);
  if (ok && std::fseek(file, start, SEEK_SET) != 0) {
    vx::log("GIFMovie: %s: cannot read the file twice (no rewind)", name.c_str());
    ok = false;
  }
  int error = 0;
  if (ok) gif_ = DGifOpen(file, readFromFile, &error);
  ok = ok && gif_ != nullptr;
  if (ok && DGifSlurp(gif_) != GIF_OK) {
    vx::log("GIFMovie: %s: cannot decode the GIF (%s)", name.c_str(), GifErrorString(gif_->Error));
    ok = false;
  }
  // DGifSlurp has put every frame in memory, so gif_ needs no more reads, though its UserData
  // still holds the closed file.
  std::fclose(file);
  if (!ok) close();
  return ok;
}

int GIFMovie::imageCount() const { return gif_ != nullptr ? gif_->ImageCount : 0; }

// These accessors do no checks: a GIF must be loaded and the index must lie between 0 and
// imageCount() - 1.
int GIFMovie::frameDelay(int index) const { return delayOf(gif_->SavedImages[index]); }
int GIFMovie::frameDisposal(int index) const { return controlOf(gif_->SavedImages[index]).disposal; }
int GIFMovie::frameTransparentIndex(int index) const { return controlOf(gif_->SavedImages[index]).transparentIndex; }

bool GIFMovie::readInfo(Info* info) {
  if (gif_ == nullptr) return false;
  int duration = 0;
  // Saturated: 3,300 frames of the longest delay pass int.
  for (int i = 0; i < gif_->ImageCount; ++i) duration = vx::sat::add(duration, delayOf(gif_->SavedImages[i]));
  info->duration = duration;
  info->width = gif_->SWidth;
  info->height = gif_->SHeight;
  info->opaque = false;
  return true;
}

bool GIFMovie::selectFrameForTime(int time) {
  if (gif_ == nullptr) return false;
  int sum = 0;
  for (int i = 0; i < gif_->ImageCount; ++i) {
    sum = vx::sat::add(sum, delayOf(gif_->SavedImages[i]));
    // A frame lasts up to and including its summed end: with delays of 100 each, times 0 to 100
    // pick frame 0 and 101 to 200 frame 1. The comparison is with the last frame drawn, not the
    // last one chosen.
    if (sum >= time) {
      currentIndex_ = i;
      return currentIndex_ != lastDrawIndex_;
    }
  }
  // With no frames this gives -1; composeBitmap refuses such a file before using the index.
  currentIndex_ = gif_->ImageCount - 1;
  return true;
}

void GIFMovie::drawFrame(Bitmap* bm, const SavedImage& frame) const {
  // A frame's own colour map takes precedence over the global one.
  const ColorMapObject* map = frame.ImageDesc.ColorMap != nullptr ? frame.ImageDesc.ColorMap : gif_->SColorMap;
  if (!usableMap(map) || frame.RasterBits == nullptr) return;
  const GifImageDesc& d = frame.ImageDesc;
  if (d.Left < 0 || d.Top < 0 || d.Width <= 0 || d.Height <= 0 || d.Left >= bm->width || d.Top >= bm->height) return;
  // Clipped to the canvas: at width 100, a frame 50 wide at Left 80 draws 20 columns. The source
  // rows below still step by the full d.Width.
  const int w = std::min(d.Width, bm->width - d.Left);
  const int h = std::min(d.Height, bm->height - d.Top);
  const int transparent = controlOf(frame).transparentIndex;
  for (int y = 0; y < h; ++y) {
    const GifByteType* src = frame.RasterBits + static_cast<size_t>(y) * static_cast<size_t>(d.Width);
    uint8_t* dst = bm->pixelAt(d.Left, d.Top + y);
    for (int x = 0; x < w; ++x, dst += 4) {
      // Skipped pixels keep what earlier frames left there, which is how partial frames build up a
      // picture.
      const int index = src[x];
      // Outside input: an index the map does not have is drawn as transparent.
      if (index == transparent || index >= map->ColorCount) continue;
      const GifColorType& c = map->Colors[index];
      dst[0] = c.Red;
      dst[1] = c.Green;
      dst[2] = c.Blue;
      dst[3] = 255;
    }
  }
}

bool GIFMovie::composeBitmap(Bitmap* bm) {
  if (gif_ == nullptr || gif_->ImageCount < 1) return false;
  bm->width = gif_->SWidth;
  bm->height = gif_->SHeight;
  if (bm->width <= 0 || bm->height <= 0) return false;
  const int count = gif_->ImageCount;

  int start;
  // The first drawing, or a bitmap without usable pixels, needs both canvases allocated and every
  // frame replayed from 0.
  if (lastDrawIndex_ < 0 || !bm->isDrawable()) {
    start = 0;
    backup_.width = bm->width;
    backup_.height = bm->height;
    bm->allocatePixels();
    backup_.allocatePixels();
  } else {
    if (lastDrawIndex_ == currentIndex_) return true;
    // After drawing frame 3, a request for 6 replays 4, 5 and 6. A request for 2 gives a start of
    // 4, past the target, so frames 0 to 2 are replayed.
    start = lastDrawIndex_ + 1;
    if (start > currentIndex_) start = 0;  // the animation wrapped
  }
  int last = currentIndex_;
  if (last < 0) last = 0;
  if (last > count - 1) last = count - 1;

  uint8_t background[4] = {0, 0, 0, 0};
  const ColorMapObject* global = gif_->SColorMap;
  if (global != nullptr && global->Colors != nullptr && gif_->SBackGroundColor >= 0 &&
      gif_->SBackGroundColor < global->ColorCount) {
    const GifColorType& c = global->Colors[gif_->SBackGroundColor];
    background[0] = c.Red;
    background[1] = c.Green;
    background[2] = c.Blue;
    background[3] = 255;
  }

  for (int i = start; i <= last; ++i) {
    const SavedImage& frame = gif_->SavedImages[i];
    const Control control = controlOf(frame);
    if (i == 0) {
      // paint_ is a member because later calls may start past frame 0 and still need it to clear
      // areas.
      if (!control.transparent && global != nullptr) std::memcpy(paint_, background, 4);
      bm->fill(paint_[0], paint_[1], paint_[2], paint_[3]);
      backup_.fill(paint_[0], paint_[1], paint_[2], paint_[3]);
    } else {
      const SavedImage& prev = gif_->SavedImages[i - 1];
      const Control prevControl = controlOf(prev);
      // A frame without transparency that covers the previous rectangle replaces it, so the
      // previous frame's disposal can be skipped.
      const bool covered = !control.transparent && contains(frame.ImageDesc, prev.ImageDesc);
      if ((prevControl.disposal == 2 || prevControl.disposal == 3) && !covered) {
        if (prevControl.disposal == 3) {
          // backup_ holds the canvas from before the previous frame was drawn. Swapping avoids a
          // copy and leaves the discarded canvas in backup_ until the next save.
          bm->swapContents(backup_);
        } else {
          const GifImageDesc& d = prev.ImageDesc;
          // The same limits as in drawFrame, so the area cleared matches the area that could have
          // been drawn.
          if (d.Left >= 0 && d.Top >= 0 && d.Left < bm->width && d.Top < bm->height) {
            const int w = std::min(d.Width, bm->width - d.Left);
            const int h = std::min(d.Height, bm->height - d.Top);
            for (int y = 0; y < h; ++y) {
              for (int x = 0; x < w; ++x) std::memcpy(bm->pixelAt(d.Left + x, d.Top + y), paint_, 4);
            }
          }
        }
      }
      // Saved after the previous frame's disposal and before this frame is drawn; any other point
      // would restore the wrong picture. Frame 0 needs no save, as backup_ was just filled like
      // the canvas.
      if (control.disposal == 3 && backup_.hasPixels() && backup_.width == bm->width &&
          backup_.height == bm->height) {
        std::memcpy(backup_.pixelAt(0, 0), bm->pixels(), static_cast<size_t>(bm->pixelCount()) * 4);
      }
    }
    // A frame that is cleared before anyone sees it is not drawn.
    const bool clearedAtOnce = i < last && control.hasBlock && (control.disposal == 2 || control.disposal == 3);
    // The target frame itself is drawn whatever its disposal, because that takes effect when the
    // next frame is composed.
    if (!clearedAtOnce) drawFrame(bm, frame);
  }
  // selectFrameForTime compares against this, and the next call continues from it.
  lastDrawIndex_ = last;
  return true;
}

}  // namespace custom
