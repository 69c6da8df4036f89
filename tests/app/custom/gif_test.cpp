#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "app/custom/gif_movie.h"
#include "app/custom/instant_gif.h"
#include "platform/engine/log.h"
#include "platform/engine/reader_limits.h"
#include "platform/engine/ref.h"
#include "platform/engine/texture2d.h"
#include "platform/engine/texture_cache.h"
#include "tests/app/custom/gif_writer.h"
#include "tests/platform/engine/graphics_fixture.h"
#include "tests/support/fuzz.h"

using custom::Bitmap;
using custom::GIFMovie;
using custom::InstantGif;

namespace {

// index 0 black, 1 red, 2 white, 3 green, 4 blue (8 entries)
const std::vector<unsigned char> kColours = {0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 255, 0,
                                             0, 0, 255, 9, 9, 9,   9,   9,   9,   9, 9,   9};

class GifTest : public GraphicsTest {
 protected:
  std::string gif(const std::string& name, int w, int h, int bg, const std::vector<GifFrameSpec>& frames) {
    const std::string p = path(name);
    EXPECT_TRUE(writeGif(p, w, h, kColours, bg, frames));
    return p;
  }
  std::string threeFrames() {
    std::vector<GifFrameSpec> frames = {solidFrame(0, 0, 4, 4, 1), solidFrame(0, 0, 4, 4, 3), solidFrame(0, 0, 4, 4, 4)};
    frames[0].delay = 0;
    frames[1].delay = 2;
    frames[2].delay = 10;
    return gif("three.gif", 4, 4, 0, frames);
  }
  static std::vector<unsigned char> pixel(Bitmap* bm, int x, int y) {
    const unsigned char* p = bm->pixelAt(x, y);
    return {p[0], p[1], p[2], p[3]};
  }
  std::vector<unsigned char> bytesOf(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
  }
};

const std::vector<unsigned char> kRed = {255, 0, 0, 255}, kGreen = {0, 255, 0, 255}, kBlue = {0, 0, 255, 255},
                                 kWhite = {255, 255, 255, 255}, kClear = {0, 0, 0, 0};

// A screen of 2048 x 2048, at the canvas bound, in 35 bytes (one pixel of
// image): each frame composed from it, and each texture made of that, is 16 MB.
const std::vector<unsigned char> kBoundScreen = {'G', 'I', 'F', '8', '9', 'a', 0x00, 0x08, 0x00, 0x08, 0x80, 0, 0,
                                                 0,   0,   0,   255, 255, 255, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0,
                                                 2,   2,   0x44, 0x01, 0, 0x3B};

// A GIF of a 2-colour global map whose frames claim the given rectangles
// (left, top, width, height), each with the LZW data of one pixel: what a
// frame claims costs nothing in the file.
std::vector<unsigned char> claimingGif(int width, int height, const std::vector<std::vector<int>>& frames) {
  auto le16 = [](std::vector<unsigned char>& b, int v) {
    b.push_back(static_cast<unsigned char>(v & 0xFF));
    b.push_back(static_cast<unsigned char>(v >> 8));
  };
  std::vector<unsigned char> b = {'G', 'I', 'F', '8', '9', 'a'};
  le16(b, width);
  le16(b, height);
  b.insert(b.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255});
  for (const std::vector<int>& f : frames) {
    b.push_back(0x2C);
    for (int v : f) le16(b, v);
    b.insert(b.end(), {0, 2, 2, 0x44, 0x01, 0});
  }
  b.push_back(0x3B);
  return b;
}

}  // namespace

TEST_F(GifTest, FrameTimingAndSelection) {
  GIFMovie movie;
  ASSERT_TRUE(movie.loadFromPath(threeFrames()));
  EXPECT_EQ(movie.imageCount(), 3);
  EXPECT_EQ(movie.frameDelay(0), 50);
  EXPECT_EQ(movie.frameDelay(1), 50);
  EXPECT_EQ(movie.frameDelay(2), 100);
  EXPECT_EQ(movie.duration(), 200);
  EXPECT_EQ(movie.width(), 4);
  struct Step {
    int time;
    bool changed;
    int frame;
    std::vector<unsigned char> colour;
  };
  const Step steps[] = {
      {0, true, 0, kRed},     {50, false, 0, kRed},  {51, true, 1, kGreen}, {120, true, 2, kBlue},
      {120, false, 2, kBlue}, {250, true, 0, kRed},  // wraps: 250 mod 200 = 50
      {170, true, 2, kBlue},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(movie.setTime(s.time), s.changed) << s.time;
    EXPECT_EQ(movie.currentIndex(), s.frame) << s.time;
    Bitmap* bm = movie.currentBitmap();
    ASSERT_NE(bm, nullptr);
    EXPECT_EQ(pixel(bm, 3, 3), s.colour) << s.time;
  }
  // A movie whose information cannot be read: duration 0, time never wraps.
  GIFMovie empty;
  EXPECT_EQ(empty.duration(), 0);
  EXPECT_FALSE(empty.setTime(500));
  EXPECT_EQ(empty.currentTime(), 500);
  EXPECT_EQ(empty.currentBitmap(), nullptr);
}

TEST_F(GifTest, Disposal) {
  // Disposal 2: the frame's rectangle goes to the paint colour (the background, white) before the next.
  std::vector<GifFrameSpec> clear = {solidFrame(0, 0, 2, 2, 1), solidFrame(3, 3, 1, 1, 4)};
  clear[0].disposal = 2;
  GIFMovie m2;
  ASSERT_TRUE(m2.loadFromPath(gif("dispose2.gif", 4, 4, 2, clear)));
  m2.setTime(60);
  Bitmap* bm = m2.currentBitmap();
  ASSERT_NE(bm, nullptr);
  EXPECT_EQ(pixel(bm, 0, 0), kWhite);
  EXPECT_EQ(pixel(bm, 3, 3), kBlue);
  EXPECT_EQ(pixel(bm, 2, 2), kWhite);
  EXPECT_EQ(m2.frameDisposal(0), 2);

  // Disposal 3: the picture from before the frame comes back.
  std::vector<GifFrameSpec> restore = {solidFrame(0, 0, 4, 4, 1), solidFrame(0, 0, 1, 1, 3), solidFrame(3, 3, 1, 1, 4)};
  restore[1].disposal = 3;
  GIFMovie m3;
  ASSERT_TRUE(m3.loadFromPath(gif("dispose3.gif", 4, 4, 0, restore)));
  m3.setTime(60);
  EXPECT_EQ(pixel(m3.currentBitmap(), 0, 0), kGreen);
  m3.setTime(120);
  bm = m3.currentBitmap();
  EXPECT_EQ(pixel(bm, 0, 0), kRed);
  EXPECT_EQ(pixel(bm, 3, 3), kBlue);
  // Jumping straight to the end composes the frames between; the cleared one is skipped.
  GIFMovie jump;
  ASSERT_TRUE(jump.loadFromPath(path("dispose3.gif")));
  jump.setTime(120);
  bm = jump.currentBitmap();
  EXPECT_EQ(pixel(bm, 0, 0), kRed);
  EXPECT_EQ(pixel(bm, 3, 3), kBlue);

  // Transparent pixels leave what is below.
  std::vector<GifFrameSpec> holes = {solidFrame(0, 0, 4, 4, 1), solidFrame(0, 0, 4, 4, 5)};
  holes[1].transparent = 5;
  holes[1].raster[0] = 4;
  GIFMovie mt;
  ASSERT_TRUE(mt.loadFromPath(gif("holes.gif", 4, 4, 0, holes)));
  mt.setTime(60);
  bm = mt.currentBitmap();
  EXPECT_EQ(pixel(bm, 0, 0), kBlue);
  EXPECT_EQ(pixel(bm, 1, 0), kRed);
  EXPECT_EQ(mt.frameTransparentIndex(1), 5);
}

TEST_F(GifTest, EachMovieKeepsItsOwnPaintColour) {
  // A: opaque first frame over a white background; B: a transparent first frame.
  std::vector<GifFrameSpec> a = {solidFrame(0, 0, 1, 1, 1)};
  std::vector<GifFrameSpec> b = {solidFrame(0, 0, 1, 1, 5)};
  b[0].transparent = 5;
  GIFMovie ma, mb;
  ASSERT_TRUE(ma.loadFromPath(gif("a.gif", 2, 2, 2, a)));
  ASSERT_TRUE(mb.loadFromPath(gif("b.gif", 2, 2, 2, b)));
  EXPECT_EQ(pixel(ma.currentBitmap(), 1, 1), kWhite);
  EXPECT_EQ(pixel(mb.currentBitmap(), 1, 1), kClear);  // not A's white
}

TEST_F(GifTest, IndicesBeyondTheColourMapAreTransparent) {
  // 2x1, a 2-colour global map, background index 7; the LZW data (code size 2) holds index 3 twice.
  const std::vector<unsigned char> bytes = {
      'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 7, 0,  // screen, global map of 2, background 7
      255, 0, 0, 0, 255, 0,                                  // red, green
      0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0,                       // image descriptor
      2, 2, 0xDC, 0x0A, 0,                                   // clear, 3, 3, end
      0x3B};
  writeBytes("beyond.gif", bytes);
  GIFMovie m;
  ASSERT_TRUE(m.loadFromPath(path("beyond.gif")));
  Bitmap* bm = m.currentBitmap();
  ASSERT_NE(bm, nullptr);
  EXPECT_EQ(pixel(bm, 0, 0), kClear);
  EXPECT_EQ(pixel(bm, 1, 0), kClear);
}

TEST_F(GifTest, DisposalBeforeACoveringOpaqueFrameIsSkipped) {
  // 2x1, map {red, green}, background green. Frame 0: red, disposal 2. Frame 1 covers it, opaque,
  // with indices beyond the map (drawn as transparent): what shows is whether frame 0 was cleared.
  const std::vector<unsigned char> bytes = {
      'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 1, 0, 255, 0, 0, 0, 255, 0,
      0x21, 0xF9, 4, 0x08, 0, 0, 0, 0,          // disposal 2
      0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0, 2, 2, 0x04, 0x0A, 0,  // 0, 0
      0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0, 2, 2, 0xDC, 0x0A, 0,  // 3, 3
      0x3B};
  writeBytes("covered.gif", bytes);
  GIFMovie m;
  ASSERT_TRUE(m.loadFromPath(path("covered.gif")));
  EXPECT_EQ(m.frameDisposal(0), 2);
  EXPECT_EQ(pixel(m.currentBitmap(), 0, 0), kRed);
  m.setTime(60);
  EXPECT_EQ(pixel(m.currentBitmap(), 0, 0), kRed);  // not cleared to the green background first
}

TEST_F(GifTest, SpritesKeepTheirOwnTextures) {
  vx::Scene* scene = runScene();
  const std::string file = threeFrames();
  InstantGif::setLastInstanceId(4294967293u);
  InstantGif* a = InstantGif::create(file);
  InstantGif* b = InstantGif::create(file);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->getInstanceId(), 4294967294u);
  EXPECT_EQ(b->getInstanceId(), 0u);  // 4294967295 is never used
  EXPECT_EQ(a->frameTextureKey(), file + "_instant_4294967294");
  EXPECT_EQ(b->frameTextureKey(), file + "_instant_0");
  vx::TextureCache* cache = vx::TextureCache::getInstance();
  EXPECT_EQ(cache->getTextureForKey(a->frameTextureKey()), a->getTexture());
  EXPECT_NE(a->getTexture(), b->getTexture());
  EXPECT_EQ(a->createFrameTexture(nullptr, 0, true), a->getTexture());  // from the cache
  EXPECT_EQ(a->createFrameTexture(nullptr, 0, false), nullptr);

  scene->addChild(a);
  vx::Texture2D* first = a->getTexture();
  director->mainLoop(1.5f);  // a stall: no advance
  EXPECT_EQ(a->getMovie()->currentIndex(), 0);
  director->mainLoop(0.06f);  // 60 ms: frame 1
  EXPECT_EQ(a->getMovie()->currentIndex(), 1);
  EXPECT_NE(a->getTexture(), first);
  EXPECT_EQ(cache->getTextureForKey(a->frameTextureKey()), a->getTexture());
  const std::string key = a->frameTextureKey();
  scene->removeChild(a);
  director->mainLoop(0.0f);
  EXPECT_EQ(cache->getTextureForKey(key), nullptr);  // gone with its sprite
}

// A sprite dropped leaves nothing: no texture in the cache or on the device,
// no pixels of its uploads, no engine object. A small file whose frames are
// 16 MB each shows anything kept per sprite within a few rounds.
TEST_F(GifTest, DroppedSpritesLeaveNothingBehind) {
  writeBytes("bound.gif", kBoundScreen);
  const std::string files[] = {path("bound.gif"), threeFrames()};
  ASSERT_NE(InstantGif::create(files[1]), nullptr);  // the shader programs the first sprite makes stay
  vx::AutoreleasePool::getInstance().clear();
  vx::TextureCache* cache = vx::TextureCache::getInstance();
  const int64_t refs = vx::Ref::liveCount();
  const size_t textures = device.liveTextures();
  const size_t held = device.heldPixelBytes();
  for (const std::string& file : files) {
    for (int round = 0; round < 3; ++round) {
      InstantGif* sprite = InstantGif::create(file);
      ASSERT_NE(sprite, nullptr) << file;
      sprite->updateGif(70);
      EXPECT_GE(device.heldPixelBytes(), held + static_cast<size_t>(sprite->getMovie()->width()) *
                                                    static_cast<size_t>(sprite->getMovie()->height()) * 4)
          << file;
      vx::AutoreleasePool::getInstance().clear();
      EXPECT_TRUE(cache->getTextures().empty()) << file;
      EXPECT_EQ(device.liveTextures(), textures) << file;
      EXPECT_EQ(device.heldPixelBytes(), held) << file << " round " << round;
      EXPECT_EQ(vx::Ref::liveCount(), refs) << file;
    }
  }
}

TEST_F(GifTest, FilesThatAreNoMovie) {
  writeBytes("empty.gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B});
  writeBytes("png.gif", {0x89, 'P', 'N', 'G', 13, 10, 26, 10});
  writeBytes("short.gif", {'G', 'I', 'F'});
  for (const char* name : {"empty.gif", "png.gif", "short.gif", "missing.gif"}) {
    EXPECT_EQ(InstantGif::create(path(name)), nullptr) << name;
  }
  // A screen beyond the image limit is refused before anything is allocated.
  writeBytes("huge.gif", {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x3B});
  GIFMovie huge;
  EXPECT_FALSE(huge.loadFromPath(path("huge.gif")));
}

// Corrupt and truncated GIFs (run under ASan in the test build): never a crash.
TEST_F(GifTest, CorruptFilesFuzzTable) {
  std::vector<GifFrameSpec> frames = {solidFrame(0, 0, 6, 5, 1), solidFrame(1, 1, 3, 3, 3), solidFrame(2, 0, 4, 5, 4)};
  frames[1].disposal = 3;
  frames[1].transparent = 2;
  frames[2].disposal = 2;
  const std::vector<unsigned char> good = bytesOf(gif("good.gif", 6, 5, 1, frames));
  ASSERT_GT(good.size(), 40u);
  struct Case {
    std::string name;
    std::vector<unsigned char> bytes;
  };
  std::vector<Case> cases;
  for (size_t n = 1; n < good.size(); n += 3) cases.push_back({"cut" + std::to_string(n), {good.begin(), good.begin() + n}});
  std::mt19937 rng(20261229);
  for (int i = 0; i < 150; ++i) {
    std::vector<unsigned char> b = good;
    const int flips = 1 + static_cast<int>(rng() % 4);
    for (int f = 0; f < flips; ++f) b[6 + rng() % (b.size() - 6)] = static_cast<unsigned char>(rng());
    cases.push_back({"flip" + std::to_string(i), b});
  }
  // Frames placed beyond the screen, sizes beyond it.
  std::vector<unsigned char> far = good;
  for (size_t i = 0; i + 9 < far.size(); ++i) {
    if (far[i] == 0x2C) {
      far[i + 1] = 0xF0;  // left 240
      far[i + 5] = 0x40;  // width 64
      break;
    }
  }
  cases.push_back({"far", far});
  // One input played, its sprite dropped: false when it is no movie. What an
  // input leaves behind is checked after each (and reported once), since a
  // texture or an object kept per input only shows as growth much later.
  ASSERT_NE(InstantGif::create(path("good.gif")), nullptr);  // the shader programs the first sprite makes stay
  vx::AutoreleasePool::getInstance().clear();
  vx::TextureCache* cache = vx::TextureCache::getInstance();
  const int64_t refs = vx::Ref::liveCount();
  const size_t textures = device.liveTextures();
  const size_t held = device.heldPixelBytes();
  bool clean = true;
  auto play = [&](const std::vector<unsigned char>& bytes) {
    writeBytes("fuzz.gif", bytes);
    bool movie = false;
    {
      GIFMovie m;
      if (m.loadFromPath(path("fuzz.gif"))) {
        movie = true;
        for (int t = 0; t <= 400; t += 25) {
          m.setTime(t);
          m.currentBitmap();
        }
        m.setTime(m.duration() - 1);
        m.advanceTime(1000);
        m.currentBitmap();
        InstantGif* sprite = InstantGif::create(path("fuzz.gif"));
        if (sprite != nullptr) sprite->updateGif(70);
      }
    }
    vx::AutoreleasePool::getInstance().clear();
    if (clean && (!cache->getTextures().empty() || device.liveTextures() != textures ||
                  device.heldPixelBytes() != held || vx::Ref::liveCount() != refs)) {
      clean = false;
      auto more = [](size_t now, size_t before) {
        return static_cast<long long>(now) - static_cast<long long>(before);
      };
      ADD_FAILURE() << "an input left " << cache->getTextures().size() << " cached textures, "
                    << more(device.liveTextures(), textures) << " device textures, "
                    << more(device.heldPixelBytes(), held) << " bytes of uploads and " << vx::Ref::liveCount() - refs
                    << " objects";
    }
    return movie;
  };
  int movies = 0;
  for (const Case& c : cases) movies += play(c.bytes) ? 1 : 0;
  EXPECT_GT(movies, 0);

  // Then seeded mutations of these and of the hostile ones: a big screen
  // in a few bytes, delays at their longest.
  std::vector<GifFrameSpec> slow(20, solidFrame(0, 0, 2, 2, 2));
  for (GifFrameSpec& f : slow) f.delay = 65535;
  // Frames that claim more than the screen or the bounds: one far larger
  // than a 1 x 1 screen, and 17 at the canvas bound past the total.
  const std::vector<std::vector<int>> atBound(17, {0, 0, 2048, 2048});
  const std::vector<zelktest::Bytes> corpus = {good,
                                               far,
                                               bytesOf(gif("slow.gif", 2, 2, 0, slow)),
                                               kBoundScreen,
                                               claimingGif(1, 1, {{0, 0, 16000, 16000}}),
                                               claimingGif(2048, 2048, atBound)};
  int fuzzedMovies = 0;
  zelktest::fuzzCorpus("gif", 20261230, 400, corpus,
                       [&](const zelktest::Bytes& input) { fuzzedMovies += play(input) ? 1 : 0; });
  EXPECT_GT(fuzzedMovies, 0);
}

// Small files that claim big things: a screen of 8192 x 8192 in 35 bytes,
// and 3,300 frames of the longest delay (their sum passes int).
TEST_F(GifTest, ScreensPastTheCanvasBoundAreRefused) {
  std::vector<std::string> logged;
  vx::setLogSink([&](const std::string& line) { logged.push_back(line); });
  const std::vector<unsigned char> screen = {'G', 'I', 'F', '8', '9', 'a', 0x00, 0x20, 0x00, 0x20, 0x80, 0, 0,
                                             0,   0,   0,   255, 255, 255, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0,
                                             2,   2,   0x44, 0x01, 0, 0x3B};
  ASSERT_EQ(screen.size(), 35u);
  writeBytes("screen.gif", screen);
  GIFMovie big;
  EXPECT_FALSE(big.loadFromPath(path("screen.gif")));
  EXPECT_EQ(InstantGif::create(path("screen.gif")), nullptr);
  ASSERT_FALSE(logged.empty());
  EXPECT_NE(logged[0].find("reader.gif.maxCanvasPixels"), std::string::npos) << logged[0];
  // The bound counts pixels, not sides.
  const int64_t kept = vx::readerLimit(vx::ReaderLimit::GifMaxCanvasPixels);
  vx::setReaderLimit(vx::ReaderLimit::GifMaxCanvasPixels, 16);
  gif("square.gif", 4, 4, 0, {solidFrame(0, 0, 4, 4, 1)});
  gif("wide.gif", 17, 1, 0, {solidFrame(0, 0, 1, 1, 1)});
  GIFMovie square, wide;
  EXPECT_TRUE(square.loadFromPath(path("square.gif")));
  EXPECT_FALSE(wide.loadFromPath(path("wide.gif")));
  vx::setReaderLimit(vx::ReaderLimit::GifMaxCanvasPixels, kept);
  vx::setLogSink(nullptr);
}

// Frames that claim more than the bounds, each refused in the first pass
// before any raster is allocated, with one log line that names the file and
// the bound; DGifSlurp would allocate every frame at its claimed size.
TEST_F(GifTest, FramesPastTheBoundsAreRefused) {
  // 17 decodable frames of 2048 x 2048, each at the canvas bound: 71,303,168
  // pixels, past the default total of 67,108,864, in about 70 KB.
  std::vector<GifFrameSpec> one = {solidFrame(0, 0, 2048, 2048, 1)};
  const std::vector<unsigned char> single = bytesOf(gif("single.gif", 2048, 2048, 0, one));
  const size_t header = 13 + kColours.size();
  ASSERT_GT(single.size(), header + 1);
  ASSERT_EQ(single[header], 0x21);  // the frame's graphic control block
  ASSERT_EQ(single.back(), 0x3B);
  std::vector<unsigned char> many(single.begin(), single.begin() + static_cast<long>(header));
  for (int i = 0; i < 17; ++i) many.insert(many.end(), single.begin() + static_cast<long>(header), single.end() - 1);
  many.push_back(0x3B);

  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
    const char* says;  // in the one log line, beside the file's path
    const char* limit;
  };
  const Case cases[] = {
      {"many.gif", many, "17 frames of 71303168 pixels together", "reader.gif.maxTotalPixels 67108864"},
      {"tall.gif", claimingGif(1, 1, {{0, 0, 16000, 16000}}), "frame 1 of 16000x16000",
       "reader.gif.maxCanvasPixels 4194304"},
      // Decodable, placed beyond a small screen after a frame that fits: bounded by its size wherever it lies.
      {"outside.gif",
       bytesOf(gif("outside.gif", 4, 4, 0, {solidFrame(0, 0, 1, 1, 1), solidFrame(60000, 60000, 2049, 2048, 3)})),
       "frame 2 of 2049x2048", "reader.gif.maxCanvasPixels 4194304"},
  };
  std::vector<std::string> logged;
  vx::setLogSink([&](const std::string& line) { logged.push_back(line); });
  for (const Case& c : cases) {
    writeBytes(c.name, c.bytes);
    for (int sprite = 0; sprite < 2; ++sprite) {
      logged.clear();
      if (sprite == 0) {
        GIFMovie m;
        EXPECT_FALSE(m.loadFromPath(path(c.name))) << c.name;
        EXPECT_EQ(m.imageCount(), 0) << c.name;
      } else {
        EXPECT_EQ(InstantGif::create(path(c.name)), nullptr) << c.name;
      }
      EXPECT_EQ(logged.size(), 1u) << c.name << (logged.empty() ? "" : ": " + logged[0]);
      if (logged.empty()) continue;
      for (const std::string& part : {path(c.name), std::string(c.says), std::string(c.limit)}) {
        EXPECT_NE(logged[0].find(part), std::string::npos) << logged[0] << " lacks " << part;
      }
    }
  }
  vx::setLogSink(nullptr);
}

// The bounds count pixels, at the bound a file plays, and a frame hanging
// over the screen's edge is drawn clipped, as before the bounds.
TEST_F(GifTest, FramesWithinTheBoundsPlay) {
  const int64_t canvas = vx::readerLimit(vx::ReaderLimit::GifMaxCanvasPixels);
  const int64_t total = vx::readerLimit(vx::ReaderLimit::GifMaxTotalPixels);
  vx::setReaderLimit(vx::ReaderLimit::GifMaxCanvasPixels, 16);
  vx::setReaderLimit(vx::ReaderLimit::GifMaxTotalPixels, 48);
  std::vector<GifFrameSpec> three(3, solidFrame(0, 0, 4, 4, 1));
  std::vector<GifFrameSpec> four(4, solidFrame(0, 0, 4, 4, 1));
  struct Case {
    const char* name;
    int width, height;
    std::vector<GifFrameSpec> frames;
    bool plays;
  };
  const Case cases[] = {
      {"three.gif", 4, 4, three, true},                                    // 48 pixels, the total
      {"four.gif", 4, 4, four, false},                                     // 64
      {"over.gif", 4, 4, {solidFrame(1, 3, 16, 1, 1)}, true},              // 16 pixels hanging over
      {"long.gif", 4, 4, {solidFrame(0, 0, 1, 1, 1), solidFrame(0, 3, 17, 1, 1)}, false},  // 17 in one frame
  };
  for (const Case& c : cases) {
    GIFMovie m;
    EXPECT_EQ(m.loadFromPath(gif(c.name, c.width, c.height, 0, c.frames)), c.plays) << c.name;
    EXPECT_EQ(m.imageCount(), c.plays ? static_cast<int>(c.frames.size()) : 0) << c.name;
  }
  vx::setReaderLimit(vx::ReaderLimit::GifMaxCanvasPixels, canvas);
  vx::setReaderLimit(vx::ReaderLimit::GifMaxTotalPixels, total);

  // Clipped: the part on the screen is drawn, the rest of the frame is not.
  GIFMovie over;
  ASSERT_TRUE(over.loadFromPath(gif("edge.gif", 4, 4, 2, {solidFrame(2, 2, 4, 4, 1)})));
  Bitmap* bm = over.currentBitmap();
  ASSERT_NE(bm, nullptr);
  EXPECT_EQ(pixel(bm, 3, 3), kRed);
  EXPECT_EQ(pixel(bm, 2, 2), kRed);
  EXPECT_EQ(pixel(bm, 1, 1), kWhite);
  EXPECT_NE(InstantGif::create(path("edge.gif")), nullptr);
}

TEST_F(GifTest, DelaysPastIntSaturate) {
  std::vector<GifFrameSpec> frames(3300, solidFrame(0, 0, 1, 1, 1));
  for (GifFrameSpec& f : frames) f.delay = 65535;
  GIFMovie slow;
  ASSERT_TRUE(slow.loadFromPath(gif("slow.gif", 1, 1, 0, frames)));
  EXPECT_EQ(slow.duration(), INT32_MAX);
  slow.setTime(INT32_MAX - 1);
  EXPECT_EQ(slow.currentIndex(), 3276) << "the sums saturate on the way: 3277 frames reach the end";
  slow.advanceTime(1000);
  EXPECT_NE(slow.currentBitmap(), nullptr);
}
