// Images decoded from files the tests write (and hostile ones), textures
// with their pixel formats and uploads, and the texture cache.
#include <zlib.h>

#include <chrono>
#include <thread>

#include "platform/engine/image.h"
#include "platform/engine/main_thread_queue.h"
#include "platform/engine/texture2d.h"
#include "tests/platform/engine/graphics_fixture.h"
#include "tests/support/fuzz.h"

using namespace vx;

namespace {

// A PNG signature and IHDR chunk with a valid CRC, for any size.
std::vector<unsigned char> pngHeader(uint32_t w, uint32_t h) {
  // After the eight signature bytes comes the chunk length 13, which counts the two four-byte
  // sides and the five bytes added after them, but neither the chunk type nor the CRC.
  std::vector<unsigned char> out = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  auto be32 = [&out](uint32_t v) {
    // PNG numbers are stored high byte first, so 1u << 30 becomes 40 00 00 00.
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<unsigned char>(v >> s));
  };
  be32(w);
  be32(h);
  // Bit depth 8 and colour type 6, which is RGBA, then the standard compression and filter methods
  // and no interlacing.
  out.insert(out.end(), {8, 6, 0, 0, 0});
  // The CRC covers the chunk type and its data but not the length, so it starts at 8 + 4 = 12 and
  // spans 4 + 13 = 17 bytes. A valid CRC makes sure the sides are what the decoder has to judge.
  const uLong crc = crc32(0, out.data() + 12, 17);
  be32(static_cast<uint32_t>(crc));
  return out;
}

}  // namespace

TEST_F(GraphicsTest, PngDecodesInItsStoredLayout) {
  struct Case {
    int channels;
    PixelFormat format;
    std::vector<unsigned char> pixel;
  };
  const Case cases[] = {
      {4, PixelFormat::RGBA8888, {10, 20, 30, 40}},
      {3, PixelFormat::RGB888, {200, 100, 50}},
      {2, PixelFormat::AI88, {77, 128}},
      {1, PixelFormat::I8, {99}},
  };
  for (const Case& c : cases) {
    // The odd width would expose row padding: a grey row is 5 bytes, and rows padded to 8 would
    // break the length check below.
    const std::string file = writePng("c" + std::to_string(c.channels) + ".png", 5, 3, c.channels, solid(5, 3, c.pixel));
    auto* image = new Image();
    ASSERT_TRUE(image->initWithImageFile(file)) << c.channels;
    EXPECT_EQ(image->getWidth(), 5);
    EXPECT_EQ(image->getHeight(), 3);
    EXPECT_EQ(image->getFileType(), Image::Format::PNG);
    EXPECT_EQ(image->getPixelFormat(), c.format);
    // Of the four layouts, those with 2 and 4 channels carry alpha.
    EXPECT_EQ(image->hasAlpha(), c.channels % 2 == 0);
    ASSERT_EQ(image->getDataLen(), static_cast<size_t>(5 * 3 * c.channels));
    // Looks at pixel 4, the last one of the first row, rather than at the start of the buffer.
    EXPECT_TRUE(std::equal(c.pixel.begin(), c.pixel.end(), image->getData() + 4 * c.channels));
    EXPECT_EQ(image->getFilePath(), file);
    image->release();
  }
}

TEST_F(GraphicsTest, JpegDecodesToRgb) {
  std::vector<unsigned char> rgb;
  for (int y = 0; y < 16; ++y) {
    // The colour changes at x 12 while the checks read x 0 and x 23, away from the edge that JPEG
    // compression blurs.
    for (int x = 0; x < 24; ++x) rgb.insert(rgb.end(), {static_cast<unsigned char>(x < 12 ? 250 : 5), 128, 5});
  }
  const std::string file = writeJpeg("a.jpg", 24, 16, rgb);
  auto* image = new Image();
  ASSERT_TRUE(image->initWithImageFile(file));
  EXPECT_EQ(image->getFileType(), Image::Format::JPG);
  EXPECT_EQ(image->getPixelFormat(), PixelFormat::RGB888);
  EXPECT_EQ(image->getWidth(), 24);
  EXPECT_EQ(image->getHeight(), 16);
  EXPECT_FALSE(image->hasAlpha());
  // Lossy: near the source, left red and right dark.
  EXPECT_NEAR(image->getData()[0], 250, 6);
  EXPECT_NEAR(image->getData()[1], 128, 6);
  EXPECT_NEAR(image->getData()[(23) * 3], 5, 6);
  image->release();
}

TEST_F(GraphicsTest, PngSavesAndReadsBack) {
  std::vector<unsigned char> px;
  // Red rises from 0 to 220 and alpha falls from 255 to 244, so each pixel is different and a
  // swapped pixel or lost alpha would show.
  for (int i = 0; i < 4 * 3; ++i) px.insert(px.end(), {static_cast<unsigned char>(i * 20), 7, 9, static_cast<unsigned char>(255 - i)});
  auto* image = new Image();
  ASSERT_TRUE(image->initWithRawData(px.data(), px.size(), 4, 3, PixelFormat::RGBA8888));
  ASSERT_TRUE(image->saveToFile(path("out.png"), false));
  // The second argument asks for a file without alpha, which reads back as RGB888.
  ASSERT_TRUE(image->saveToFile(path("out_rgb.png"), true));
  EXPECT_FALSE(image->saveToFile(path("out.bmp"), false));
  auto* back = new Image();
  ASSERT_TRUE(back->initWithImageFile(path("out.png")));
  EXPECT_EQ(back->getPixelFormat(), PixelFormat::RGBA8888);
  EXPECT_EQ(std::vector<unsigned char>(back->getData(), back->getData() + back->getDataLen()), px);
  auto* rgb = new Image();
  ASSERT_TRUE(rgb->initWithImageFile(path("out_rgb.png")));
  EXPECT_EQ(rgb->getPixelFormat(), PixelFormat::RGB888);
  // Byte 3 is the red of the second pixel, 1 * 20. Had alpha been kept, it would be the first
  // pixel's 255.
  EXPECT_EQ(rgb->getData()[3], 20);
  image->release();
  back->release();
  rgb->release();
}

TEST_F(GraphicsTest, HostileImageBytesGiveNoImageAndNoTexture) {
  const auto good = readBytes(writePng("good.png", 8, 8, 4, solid(8, 8, {1, 2, 3, 4})));
  std::vector<unsigned char> rgb(8 * 8 * 3, 100);
  const auto jpeg = readBytes(writeJpeg("good.jpg", 8, 8, rgb));
  std::vector<unsigned char> flipped = good;
  // The signature and IHDR take the first 33 bytes and IEND the last 12. Both stay whole, so the
  // header still reads as valid and the damage is met only afterwards.
  for (size_t i = 40; i < flipped.size() - 12; ++i) flipped[i] ^= 0x5a;
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
  };
  // The cases fail at different depths: no data after the signature, data cut short, sides out of
  // range, or no image at all. For huge.png, 2^30 * 2^30 * 4 bytes is 2^64, which wraps to 0 in 64
  // bits, so a byte count alone could not be relied on to refuse it.
  const Case cases[] = {
      {"truncated.png", std::vector<unsigned char>(good.begin(), good.begin() + good.size() / 2)},
      {"header_only.png", std::vector<unsigned char>(good.begin(), good.begin() + 8)},
      {"corrupt.png", flipped},
      {"huge.png", pngHeader(1u << 30, 1u << 30)},
      {"wide.png", pngHeader(Image::MAX_DIMENSION + 1, 1)},
      {"truncated.jpg", std::vector<unsigned char>(jpeg.begin(), jpeg.begin() + 40)},
      {"signature.jpg", {0xff, 0xd8, 0xff}},
      {"text.png", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}},
  };
  for (const Case& c : cases) {
    const std::string file = writeBytes(c.name, c.bytes);
    auto* image = new Image();
    EXPECT_FALSE(image->initWithImageFile(file)) << c.name;
    // A failed decode must leave no partial pixels in the image.
    EXPECT_EQ(image->getDataLen(), 0u) << c.name;
    image->release();
    EXPECT_EQ(TextureCache::getInstance()->addImage(file), nullptr) << c.name;
  }
  // A whole, valid PNG beyond the side limit is refused too.
  const std::string wide = writePng("valid_wide.png", Image::MAX_DIMENSION + 1, 1, 1,
                                    std::vector<unsigned char>(Image::MAX_DIMENSION + 1, 7));
  auto* image = new Image();
  // The earlier wide.png had no pixel data and could fail for that alone. This file is complete,
  // so the side limit is the only reason left to refuse it.
  EXPECT_FALSE(image->initWithImageFile(wide));
  image->release();
  // Failed loads leave neither a cache entry nor a texture object behind.
  EXPECT_TRUE(TextureCache::getInstance()->getTextures().empty());
  EXPECT_EQ(device.liveTextures(), 0u);
}

TEST_F(GraphicsTest, PixelFormatConversions) {
  // Four different channel values, so that swapped channels show in the output.
  const std::vector<unsigned char> rgba = {0xff, 0x80, 0x10, 0xc0};
  struct Case {
    PixelFormat to;
    std::vector<unsigned char> bytes;
  };
  // The 16-bit formats are listed low byte first, as they lie in memory on a little-endian
  // machine: 0xfc02 appears as 02, fc.
  const Case cases[] = {
      {PixelFormat::RGBA8888, {0xff, 0x80, 0x10, 0xc0}},
      {PixelFormat::BGRA8888, {0x10, 0x80, 0xff, 0xc0}},
      {PixelFormat::RGB888, {0xff, 0x80, 0x10}},
      // r 11111, g 100000, b 00010 -> 0xfc02
      {PixelFormat::RGB565, {0x02, 0xfc}},
      // f 8 1 c -> 0xf81c
      {PixelFormat::RGBA4444, {0x1c, 0xf8}},
      // r 11111, g 10000, b 00010, a 1 -> 0xfc05
      {PixelFormat::RGB5A1, {0x05, 0xfc}},
      {PixelFormat::A8, {0xc0}},
      // (299*255 + 587*128 + 114*16) / 1000 = 153
      {PixelFormat::I8, {153}},
      {PixelFormat::AI88, {153, 0xc0}},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> out;
    ASSERT_TRUE(convertPixels(PixelFormat::RGBA8888, rgba.data(), rgba.size(), 1, 1, c.to, &out))
        << pixelFormatName(c.to);
    EXPECT_EQ(out, c.bytes) << pixelFormatName(c.to);
    // And back: the high bits of every channel survive.
    std::vector<unsigned char> back;
    ASSERT_TRUE(convertPixels(c.to, out.data(), out.size(), 1, 1, PixelFormat::RGBA8888, &back));
    const PixelFormatInfo* info = pixelFormatInfo(c.to);
    if (info->alpha) {
      // The source alpha 0xc0 has its top bit set, and even the single alpha bit of RGB5A1 keeps
      // that. Formats without alpha are passed over.
      EXPECT_EQ(back[3] >> 7, 1) << pixelFormatName(c.to);
    }
  }
  std::vector<unsigned char> out;
  // One RGBA8888 pixel needs 4 bytes and only 3 are given.
  EXPECT_FALSE(convertPixels(PixelFormat::RGBA8888, rgba.data(), 3, 1, 1, PixelFormat::RGB888, &out));
  // AUTO names no byte layout, so it cannot describe the source of a conversion.
  EXPECT_FALSE(convertPixels(PixelFormat::AUTO, rgba.data(), 4, 1, 1, PixelFormat::RGB888, &out));
}

TEST_F(GraphicsTest, TextureUploadIsRecordedWithItsPixels) {
  const std::string file = writePng("t.png", 3, 2, 4, solid(3, 2, {255, 0, 0, 255}));
  auto* image = new Image();
  ASSERT_TRUE(image->initWithImageFile(file));
  struct Case {
    PixelFormat format;
    int glType;
    size_t bytes;
    int alignment;
  };
  // The width 3 makes rows of 12, 9, 6 and 3 bytes. The expected alignment is the largest of 4, 2
  // and 1 that divides the row; a larger one would make GL expect padding between rows that the
  // data does not have. The byte totals are two rows each.
  const Case cases[] = {
      {PixelFormat::AUTO, gl::UNSIGNED_BYTE, 24, 4},           // RGBA8888: rows of 12 bytes
      {PixelFormat::RGB888, gl::UNSIGNED_BYTE, 18, 1},         // rows of 9
      {PixelFormat::RGB565, gl::UNSIGNED_SHORT_5_6_5, 12, 2},  // rows of 6
      {PixelFormat::RGBA4444, gl::UNSIGNED_SHORT_4_4_4_4, 12, 2},
      {PixelFormat::A8, gl::UNSIGNED_BYTE, 6, 1},
  };
  for (const Case& c : cases) {
    // Clears the calls of the previous case, so that exactly one upload is expected below.
    device.clearCalls();
    auto* texture = new Texture2D();
    ASSERT_TRUE(texture->initWithImage(image, c.format));
    EXPECT_EQ(texture->getPixelsWide(), 3);
    EXPECT_EQ(texture->getPixelsHigh(), 2);
    EXPECT_EQ(texture->getContentSize(), Size(3, 2));
    EXPECT_EQ(texture->getFilePath(), file);
    const auto uploads = device.callsOf(GlOp::TEX_IMAGE);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0]->object, texture->getName());
    EXPECT_EQ(uploads[0]->args[2], 3);
    EXPECT_EQ(uploads[0]->args[5], c.glType);
    EXPECT_EQ(uploads[0]->pixels.size(), c.bytes);
    const auto store = device.callsOf(GlOp::PIXEL_STORE);
    ASSERT_EQ(store.size(), 1u);
    EXPECT_EQ(store[0]->args[0], c.alignment);
    // Pure red is 11111 000000 00000, or 0xf800, which is stored low byte first.
    if (c.format == PixelFormat::RGB565) {
      EXPECT_EQ(uploads[0]->pixels[0], 0x00);
      EXPECT_EQ(uploads[0]->pixels[1], 0xf8);
    }
    texture->release();
  }
  image->release();
  // Each texture deletes its GL object on its last release.
  EXPECT_EQ(device.liveTextures(), 0u);
}

TEST_F(GraphicsTest, TextureInputIsChecked) {
  auto* texture = new Texture2D();
  std::vector<unsigned char> px(16, 0);
  // px holds 16 bytes, enough for 2 by 2 pixels of RGBA8888, while 4 by 4 needs 64.
  EXPECT_FALSE(texture->initWithData(px.data(), px.size(), PixelFormat::RGBA8888, 4, 4, Size(4, 4)));  // short
  EXPECT_FALSE(texture->initWithData(px.data(), px.size(), PixelFormat::RGBA8888, 0, 4, Size()));
  EXPECT_FALSE(texture->initWithData(px.data(), px.size(), PixelFormat::A8, 1 << 16, 1, Size()));
  // The length would fit 2 by 2 pixels, but raw data has no format of its own from which AUTO
  // could be resolved, unlike an Image.
  EXPECT_FALSE(texture->initWithData(px.data(), px.size(), PixelFormat::AUTO, 2, 2, Size()));
  // All four refusals come before any upload reaches the device.
  EXPECT_TRUE(device.callsOf(GlOp::TEX_IMAGE).empty());
  // A driver error after the upload fails the texture and frees its object.
  device.injectError(gl::OUT_OF_MEMORY);
  // These arguments are valid, as the repeated call below proves, so only the injected error makes
  // this one fail.
  EXPECT_FALSE(texture->initWithData(px.data(), px.size(), PixelFormat::RGBA8888, 2, 2, Size(2, 2)));
  EXPECT_EQ(texture->getName(), 0u);
  // The same object can be initialised again after a failure, and the injected error affects one
  // attempt only.
  EXPECT_TRUE(texture->initWithData(px.data(), px.size(), PixelFormat::RGBA8888, 2, 2, Size(2, 2)));
  texture->release();
}

TEST_F(GraphicsTest, UploadFilterReplacesThePlainUpload) {
  // What a half-size filter does: its own level, through the public steps.
  Texture2D::setUploadFilter([](Texture2D* t, const MipmapInfo* levels, int, PixelFormat format, int w, int h) {
    t->prepareUpload(1);
    // Half of each side needs a quarter of the bytes: 64 / 4 = 16 for 2 by 2 pixels. The filter
    // passes the first 16 source bytes without averaging, which is enough here since every byte is
    // 9.
    if (!t->uploadLevel(0, format, w / 2, h / 2, levels[0].address, levels[0].len / 4)) return false;
    // Given the full size, the texture still reports 4 by 4, although the uploaded level is 2 by
    // 2. Layout therefore does not change with the filter.
    t->finishInit(format, w, h, false);
    return true;
  });
  std::vector<unsigned char> px(4 * 4 * 4, 9);
  auto* texture = new Texture2D();
  EXPECT_TRUE(texture->initWithData(px.data(), px.size(), PixelFormat::RGBA8888, 4, 4, Size(4, 4)));
  // The filter applies to every texture in the process. It is reset before the first ASSERT, which
  // could leave the test early and let the filter act on later tests.
  Texture2D::setUploadFilter(nullptr);
  const auto uploads = device.callsOf(GlOp::TEX_IMAGE);
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0]->args[2], 2);
  EXPECT_EQ(uploads[0]->pixels.size(), 16u);
  EXPECT_EQ(texture->getPixelsWide(), 4);
  EXPECT_EQ(texture->getContentSize(), Size(4, 4));
  EXPECT_EQ(texture->getGLProgram(), GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE));
  texture->release();
}

TEST_F(GraphicsTest, TextureCacheKeysRemovalAndPurge) {
  TextureCache* cache = TextureCache::getInstance();
  const std::string a = writePng("a.png", 2, 2, 4, solid(2, 2, {1, 1, 1, 1}));
  const std::string b = writePng("b.png", 2, 2, 3, solid(2, 2, {1, 1, 1}));
  Texture2D* ta = cache->addImage(a);
  ASSERT_NE(ta, nullptr);
  // The second request for a path returns the same texture instead of making another.
  EXPECT_EQ(cache->addImage(a), ta);
  EXPECT_EQ(cache->getTextureForKey(a), ta);
  EXPECT_EQ(cache->getTextureFilePath(ta), a);
  Texture2D* tb = cache->addImage(b);
  ASSERT_NE(tb, nullptr);
  EXPECT_EQ(tb->getPixelFormat(), PixelFormat::RGB888);
  EXPECT_NE(cache->getCachedTextureInfo().find("2 textures"), std::string::npos);
  // The extra reference marks b as in use. Only the cache holds a, so removeUnusedTextures drops a
  // and keeps b.
  tb->retain();
  cache->removeUnusedTextures();
  EXPECT_EQ(cache->getTextureForKey(a), nullptr);
  EXPECT_EQ(cache->getTextureForKey(b), tb);
  cache->removeTextureForKey(b);
  EXPECT_EQ(cache->getTextureForKey(b), nullptr);
  // Removing the key gives up only the cache's reference; the one taken by retain above keeps the
  // texture valid until the release below.
  EXPECT_EQ(tb->getReferenceCount(), 1u);
  tb->release();
  EXPECT_EQ(device.liveTextures(), 0u);
}

TEST_F(GraphicsTest, AsyncLoadsCompleteOnTheMainThreadInAFrame) {
  TextureCache* cache = TextureCache::getInstance();
  const std::string a = writePng("a.png", 4, 2, 4, solid(4, 2, {5, 6, 7, 8}));
  const std::string bad = writeBytes("bad.png", {1, 2, 3});
  const std::thread::id main = std::this_thread::get_id();
  std::vector<std::string> log;
  Texture2D* got = nullptr;
  // The callbacks refer to local variables, which works because they run inside the mainLoop calls
  // below, before this function returns.
  cache->addImageAsync(a, [&](Texture2D* t) {
    EXPECT_EQ(std::this_thread::get_id(), main);
    got = t;
    log.push_back("a1");
  });
  // Asked for again before the first load is done, the path must still give a single texture for
  // both callbacks.
  cache->addImageAsync(a, [&](Texture2D* t) {
    EXPECT_EQ(t, got);
    log.push_back("a2");
  });
  cache->addImageAsync(a, [&](Texture2D*) { log.push_back("dropped"); }, "drop");
  // Drops just the callback registered under this tag; the two untagged requests for the same file
  // still complete.
  cache->unbindImageAsync("drop");
  // A file that cannot be decoded still gets its callback, with a null texture, so a waiting
  // caller is never left hanging.
  cache->addImageAsync(bad, [&](Texture2D* t) {
    EXPECT_EQ(t, nullptr);
    log.push_back("bad");
  });
  // The calls above only queue work: no callback has run, and the texture is not in the cache
  // until a frame has run.
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(cache->getTextureForKey(a), nullptr);
  // Stops once three callbacks have run, and otherwise gives up after 200 frames with at least 5
  // ms between them, about one second.
  for (int i = 0; i < 200 && log.size() < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    director->mainLoop(0.016f);
  }
  // Callbacks arrive in the order of the requests, whatever time each load took.
  EXPECT_EQ(log, (std::vector<std::string>{"a1", "a2", "bad"}));
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(cache->getTextureForKey(a), got);
  EXPECT_EQ(got->getPixelsWide(), 4);
  // A cached key still answers in a later frame, not at once.
  bool again = false;
  // Becomes true only if the callback receives the very texture loaded before.
  cache->addImageAsync(a, [&](Texture2D* t) { again = t == got; });
  EXPECT_FALSE(again);
  for (int i = 0; i < 200 && !again; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    director->mainLoop(0.016f);
  }
  EXPECT_TRUE(again);
}

// Seeded mutations of PNG and JPEG files, decoded and made textures.
TEST_F(GraphicsTest, FuzzedImagesGiveAnImageOrNoneAndNoFault) {
  std::vector<unsigned char> rgb(16 * 8 * 3);
  // The multiplied index wraps at 256 and gives the JPEG varied content instead of one flat
  // colour.
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<unsigned char>(i * 7);
  // Two small PNG files, a JPEG and a bare header with enormous sides, so that mutations also
  // reach the size checks.
  const std::vector<zelktest::Bytes> corpus = {
      readBytes(writePng("rgba.png", 8, 8, 4, solid(8, 8, {1, 2, 3, 4}))),
      readBytes(writePng("grey.png", 5, 3, 1, std::vector<unsigned char>(15, 9))),
      readBytes(writeJpeg("c.jpg", 16, 8, rgb)), pngHeader(1u << 30, 1u << 30)};
  int images = 0;
  zelktest::fuzzCorpus("images", 20260107, 500, corpus, [&](const zelktest::Bytes& input) {
    const std::string file = writeBytes("fuzz.img", input);
    auto* image = new Image();
    // Either outcome is accepted for a mutated input, but an image that reports success must hold
    // pixels.
    if (image->initWithImageData(input.data(), input.size())) {
      ++images;
      EXPECT_NE(image->getDataLen(), 0u);
    }
    image->release();
    // The same bytes also go through the file and texture path, whose result may be null.
    TextureCache::getInstance()->addImage(file);
    // Every input is written to the same file name, so without this a cached texture would answer
    // for the next input and its bytes would not be decoded.
    TextureCache::getInstance()->removeAllTextures();
  });
  // At least one mutation has to decode, or the run would have tested nothing but refusals.
  EXPECT_GT(images, 0);
}
