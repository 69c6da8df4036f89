// Public: the bounds of the readers of package and hot-update files.
//
// Every reader of a file format (layouts, skeletons, GIFs, zip archives,
// data tables) takes the amounts it may build from here, so that a small
// crafted file cannot take the client's memory or time. The table below is
// the one list of them: its name in the configuration store, its default
// and what it bounds. A file past a bound gets a log line and the reader's
// neutral result (no node, no frame, no entry), never a partial allocation.
//
// Values come from the configuration store ("config.plist") when it holds an
// integer of the name, else the default; applyReaderLimits() reads them
// again (Configuration::loadConfigFile calls it). Reads are atomic: the
// skeleton readers run on worker threads.
#pragma once

#include <cstdint>

#define ZELK_READER_LIMITS(X)                                                                            \
  X(LayoutMaxNodes, "reader.layout.maxNodes", 100000, "nodes of one layout, its inclusions counted")   \
  X(SkeletonMaxFrameEntries, "reader.skeleton.maxFrameEntries", 4194304,                               \
    "expanded frame entries (one per frame position of a timeline) of one skeleton file")              \
  X(ZipMaxEntryBytes, "reader.zip.maxEntryBytes", 16777216, "bytes of one script read out of a zip")   \
  X(GifMaxCanvasPixels, "reader.gif.maxCanvasPixels", 4194304,                                         \
    "pixels of a GIF's logical screen, and of each one of its frames")                                 \
  X(GifMaxTotalPixels, "reader.gif.maxTotalPixels", 67108864,                                          \
    "pixels of all frames of one GIF together (each frame's raster is kept decoded)")                  \
  X(TableMaxCells, "reader.table.maxCells", 2097152,                                                   \
    "cells of one data table: header, dictionary values and row indices")                              \
  X(StringsMaxBytes, "reader.strings.maxBytes", 16777216, "bytes of the localised string file")        \
  X(StringsMaxEntries, "reader.strings.maxEntries", 262144, "entries of the localised string file")

namespace vx {

enum class ReaderLimit {
#define ZELK_READER_LIMIT_ENUM(id, key, value, what) id,
  ZELK_READER_LIMITS(ZELK_READER_LIMIT_ENUM)
#undef ZELK_READER_LIMIT_ENUM
};

int64_t readerLimit(ReaderLimit limit);
int64_t defaultReaderLimit(ReaderLimit limit);
const char* readerLimitKey(ReaderLimit limit);
// For tests and tools: one bound set until the next applyReaderLimits.
void setReaderLimit(ReaderLimit limit, int64_t value);
// Every bound from the configuration store (a missing or non-positive value
// gives the default). Main thread.
void applyReaderLimits();

}  // namespace vx
