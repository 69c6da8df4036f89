// Internal: the one way the shell's screens load their layout files.
#pragma once

#include <string>

namespace vx {
class Node;
}

// Creates the node tree of a layout file (CSLoader, with the loader's
// options as the caller set them), gives its root the visible size of the
// screen and runs the layout pass over it. Null, logged, when the file does
// not load.
vx::Node* loadScreenLayout(const std::string& file);
