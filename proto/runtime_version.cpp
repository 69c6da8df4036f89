// Internal: the start-up check that the protobuf runtime loaded with the
// library is the one the schema code was generated and compiled for. A
// mismatch is fatal in the runtime, before any message is built.
#include <google/protobuf/stubs/common.h>

namespace {

struct RuntimeVersionCheck {
  RuntimeVersionCheck() { GOOGLE_PROTOBUF_VERIFY_VERSION; }
};

const RuntimeVersionCheck check;

}  // namespace
