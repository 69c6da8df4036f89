// Public: GIF decoding and frame composition - Bitmap (RGBA pixels), Movie
// (a time-driven sequence of frames) and GIFMovie (a GIF read whole with
// giflib, composed frame by frame with transparency and disposal).
//
// Frame delays come from each frame's graphic control block in hundredths
// of a second; anything below 50 ms counts as 50 ms. Times wrap modulo the
// duration. A frame is drawn over the picture left by the frames before it,
// after the disposal of the previous one (2: its rectangle to the paint
// colour, 3: the picture from before it).
//
// GIF files are outside input (downloads): a file that is truncated or
// corrupt, or whose screen is larger than Image::MAX_DIMENSION on a side,
// gives no movie, and so does one whose screen or any one frame has more
// pixels than reader.gif.maxCanvasPixels, or whose frames together have more
// than reader.gif.maxTotalPixels: all of these are checked in a first pass
// over the records, before any frame is allocated or decoded, and each
// refusal is one log line naming the file and the bound. A frame may hang
// over the screen's edge (encoders write such files); it is drawn clipped.
// The durations of long animations saturate at the largest int; a raster
// index beyond its colour map is drawn as transparent (the pixel is left),
// and so is a background index beyond the global map. Each movie keeps its own paint colour (transparent at first),
// so one GIF's background never shows in another's first frame.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct GifFileType;
struct SavedImage;

namespace custom {

class Bitmap {
 public:
  Bitmap() = default;
  virtual ~Bitmap() = default;

  int width = 0;
  int height = 0;

  void allocatePixels() { pixels_.assign(static_cast<size_t>(pixelCount()) * 4, 0); }
  void freePixels() { pixels_.clear(); pixels_.shrink_to_fit(); }
  bool hasPixels() const { return !pixels_.empty(); }
  bool isDrawable() const { return width != 0 && height != 0 && hasPixels(); }
  int64_t pixelCount() const { return static_cast<int64_t>(width) * height; }
  uint8_t* pixelAt(int x, int y) { return &pixels_[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4]; }
  const uint8_t* pixels() const { return pixels_.data(); }
  // Every pixel: (r, g, b, 255) when a is 255, else premultiplied (c x a >> 8, a).
  void fill(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
  void swapContents(Bitmap& other);

 private:
  std::vector<uint8_t> pixels_;  // RGBA rows from the top
};

class Movie {
 public:
  struct Info {
    int duration = -1;  // ms; -1 until read
    int width = 0;
    int height = 0;
    bool opaque = false;
  };

  virtual ~Movie() = default;
  virtual bool loadFromPath(const std::string& path) = 0;
  // Takes the file over (closes it).
  virtual bool loadFromFile(FILE* file) = 0;

  int duration();
  int width();
  int height();
  bool isOpaque();
  // True when another frame is to be shown.
  bool setTime(int time);
  bool advanceTime(int delta);
  int currentTime() const { return currentTime_; }
  // The composed current frame, or null when it could not be composed.
  Bitmap* currentBitmap();

 protected:
  Movie() = default;
  virtual bool readInfo(Info* info) = 0;
  virtual bool selectFrameForTime(int time) = 0;
  virtual bool composeBitmap(Bitmap* bitmap) = 0;

 private:
  void ensureInfo();

  Bitmap bitmap_;
  Info info_;
  int currentTime_ = -1;
  bool needBitmap_ = true;
};

class GIFMovie : public Movie {
 public:
  GIFMovie() = default;
  ~GIFMovie() override;
  GIFMovie(const GIFMovie&) = delete;
  GIFMovie& operator=(const GIFMovie&) = delete;

  bool loadFromPath(const std::string& path) override;
  bool loadFromFile(FILE* file) override;
  // name: what the log lines call the file. The file must be seekable (it is
  // read twice, from where it stands).
  bool loadFromFile(FILE* file, const std::string& name);

  int imageCount() const;
  int currentIndex() const { return currentIndex_; }
  // A frame's delay (ms, at least 50), disposal method and transparent index (-1: none).
  int frameDelay(int index) const;
  int frameDisposal(int index) const;
  int frameTransparentIndex(int index) const;

 protected:
  bool readInfo(Info* info) override;
  bool selectFrameForTime(int time) override;
  bool composeBitmap(Bitmap* bitmap) override;

 private:
  void drawFrame(Bitmap* bm, const SavedImage& frame) const;
  void close();

  GifFileType* gif_ = nullptr;
  int currentIndex_ = -1;
  int lastDrawIndex_ = -1;
  Bitmap backup_;
  uint8_t paint_[4] = {0, 0, 0, 0};  // the disposal colour, this movie's own
};

}  // namespace custom
