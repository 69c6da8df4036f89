// The engine fixture with the graphics caches emptied before the leak
// check, a fresh recording device, and writers of the image files the
// tests decode.
#pragma once

#include <jpeglib.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/engine/file_utils.h"
#include "platform/engine/gl_device.h"
#include "platform/engine/gl_program.h"
#include "platform/engine/polygon_cache.h"
#include "platform/engine/sprite_frame_cache.h"
#include "platform/engine/texture_cache.h"
#include "tests/platform/engine/engine_fixture.h"

// Extends the engine fixture with a GL device that records calls, an empty folder for each test,
// and helpers that write and read image files. The device is installed before the base SetUp
// creates the director and removed after the base TearDown destroys it. Tests build pixels with
// solid(), encode them with writePng or writeJpeg, or store raw bytes with writeBytes, and pass
// the returned path to the engine.
class GraphicsTest : public EngineTest {
 protected:
  void SetUp() override {
    vx::GlDevice::setInstance(&device);
    EngineTest::SetUp();
    // Suite and test name make the folder unique, so tests running side by side do not share
    // files.
    dir = std::string(ZELK_BINARY_DIR) + "/test_tmp/graphics/" +
          ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "." +
          ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    // Output of an earlier run is removed, or a check that a file was written could pass on an old
    // one.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    vx::FileUtils::getInstance()->purgeCachedEntries();
  }
  void TearDown() override {
    // These caches hold references to engine objects, so they are emptied before the base class
    // compares the live count.
    vx::SpriteFrameCache::destroyInstance();
    vx::PolygonCache::destroyInstance();
    vx::TextureCache::destroyInstance();
    vx::GLProgramCache::destroyInstance();
    vx::AutoreleasePool::getInstance().clear();
    EngineTest::TearDown();
    // The device is a member and dies with the fixture, so the global pointer to it must not
    // remain.
    vx::GlDevice::setInstance(nullptr);
  }

  std::string path(const std::string& name) const { return dir + name; }

  // channels: 1 grey, 2 grey+alpha, 3 RGB, 4 RGBA.
  std::string writePng(const std::string& name, int w, int h, int channels, const std::vector<unsigned char>& px) {
    png_image img;
    // libpng's simplified interface expects a zeroed structure with only the version and the image
    // description filled in.
    std::memset(&img, 0, sizeof(img));
    img.version = PNG_IMAGE_VERSION;
    img.width = static_cast<png_uint_32>(w);
    img.height = static_cast<png_uint_32>(h);
    img.format = channels == 4   ? PNG_FORMAT_RGBA
                 : channels == 3 ? PNG_FORMAT_RGB
                 : channels == 2 ? PNG_FORMAT_GA
                                 : PNG_FORMAT_GRAY;
    const std::string p = path(name);
    // The row stride 0 means tightly packed rows, so px needs exactly w * h * channels bytes.
    EXPECT_TRUE(png_image_write_to_file(&img, p.c_str(), 0, px.data(), 0, nullptr)) << img.message;
    return p;
  }

  std::string writeJpeg(const std::string& name, int w, int h, const std::vector<unsigned char>& rgb) {
    const std::string p = path(name);
    FILE* f = std::fopen(p.c_str(), "wb");
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // The error handler comes before jpeg_create_compress, because creation itself may report an
    // error through it.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(h);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, which must therefore be set first.
    jpeg_set_defaults(&c);
    // Top quality keeps the loss small enough to compare decoded samples within a narrow
    // tolerance.
    jpeg_set_quality(&c, 100, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
      // jpeg_write_scanlines advances next_scanline, which both ends the loop and selects the row.
      // Rows are w * 3 bytes apart, and the cast is needed only because the interface takes a
      // non-const pointer.
      JSAMPROW row = const_cast<unsigned char*>(&rgb[c.next_scanline * static_cast<size_t>(w) * 3]);
      jpeg_write_scanlines(&c, &row, 1);
    }
    // Finishing writes out the buffered rest of the image, so it has to come before the file is
    // closed.
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
    return p;
  }

  std::string writeBytes(const std::string& name, const std::vector<unsigned char>& bytes) {
    const std::string p = path(name);
    FILE* f = std::fopen(p.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return p;
  }

  static std::vector<unsigned char> readBytes(const std::string& p) {
    FILE* f = std::fopen(p.c_str(), "rb");
    std::vector<unsigned char> out;
    // A file that cannot be opened gives an empty vector, the same result as an empty file.
    if (f == nullptr) return out;
    unsigned char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return out;
  }

  static std::vector<unsigned char> solid(int w, int h, std::vector<unsigned char> pixel) {
    std::vector<unsigned char> out;
    // The number of channels is simply the length of pixel: a 5 by 3 image with 4 values per pixel
    // gives 60 bytes.
    for (int i = 0; i < w * h; ++i) out.insert(out.end(), pixel.begin(), pixel.end());
    return out;
  }

  vx::RecordingGlDevice device;
  std::string dir;
};
