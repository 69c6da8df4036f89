// Test support: a codec of someone else's. It implements the codec
// interface's four operations over the transport's own codec and nothing
// more, so the frame reader goes through the interface's default path.
#pragma once

#include <cstdint>
#include <vector>

#include "rnet/message_filter.h"
#include "rnet/net_message.h"

namespace rnet_test {

class ForeignCodec final : public rnet::MessageFilterInterface {
 public:
  uint32_t bytes_wanna_read() override { return inner_.bytes_wanna_read(); }
  uint32_t bytes_wanna_write(const std::vector<rnet::NetMessage>& m) override { return inner_.bytes_wanna_write(m); }
  int read(const std::vector<char>& bytes, std::vector<rnet::NetMessage>& out) override { return inner_.read(bytes, out); }
  uint32_t write(const std::vector<rnet::NetMessage>& m, std::vector<char>& out, unsigned t) override {
    return inner_.write(m, out, t);
  }

 private:
  rnet::InternalMessageFilter inner_;
};

}  // namespace rnet_test
