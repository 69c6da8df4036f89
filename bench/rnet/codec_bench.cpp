// Frame codec: encode one message and decode it again, as a session does
// (header, then body), with compression off and on. Reports throughput of
// message bytes and heap allocations per message once the codecs are warm.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "bench/support/alloc_counter.h"
#include "rnet/message_filter.h"
#include "rnet/net_message.h"

namespace {

std::string payload(size_t n) {
  // Text-like bytes: compressible, but not trivially.
  std::string s;
  s.reserve(n);
  uint32_t x = 12345;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    s.push_back(static_cast<char>('a' + (x >> 16) % 16));
  }
  return s;
}

void BM_CodecRoundTrip(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  const unsigned threshold = state.range(1) ? 1 : 0;  // on: everything above 1 byte is compressed
  const std::string text = payload(size);

  rnet::InternalMessageFilter writer;
  rnet::InternalMessageFilter reader;
  std::vector<rnet::NetMessage> outgoing(1);
  outgoing[0].write(text.data(), static_cast<unsigned>(text.size()));
  outgoing[0].set_id(42);
  std::vector<char> wire, unit;
  std::vector<rnet::NetMessage> received;
  wire.reserve(size + 64);
  received.reserve(1);

  auto round_trip = [&] {
    wire.clear();
    writer.write(outgoing, wire, threshold);
    size_t at = 0;
    while (at < wire.size()) {
      const uint32_t n = reader.bytes_wanna_read();
      unit.assign(wire.begin() + at, wire.begin() + at + n);
      reader.read(unit, received);
      at += n;
    }
    benchmark::DoNotOptimize(received.data());
    if (received.size() != 1 || received[0].readable_bytes() != size) state.SkipWithError("round trip lost the body");
    received.clear();
  };
  for (int i = 0; i < 4; ++i) round_trip();  // warm: scratch buffers and zlib streams exist

  const uint64_t allocations_before = zelkbench::allocationCount();
  uint64_t messages = 0;
  for (auto _ : state) {
    round_trip();
    ++messages;
  }
  const uint64_t allocations = zelkbench::allocationCount() - allocations_before;
  state.SetBytesProcessed(static_cast<int64_t>(messages * size));
  state.counters["allocs/msg"] = benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(messages));
  state.counters["wire/body"] = static_cast<double>(wire.size()) / static_cast<double>(size);
}

BENCHMARK(BM_CodecRoundTrip)
    ->ArgNames({"bytes", "compress"})
    ->ArgsProduct({{16, 128, 4096, 65536}, {0, 1}});

// Baseline for the compressed rows above: the same compress and inflate
// through the free helpers, which set a zlib stream up and tear it down per
// call (about 300 KiB of state each way) instead of resetting a kept one.
void BM_FreshStreamsRoundTrip(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  const std::string text = payload(size);
  std::vector<char> packed;
  std::vector<char> inflated(rnet::kMaxBodySize);
  const uint64_t allocations_before = zelkbench::allocationCount();
  uint64_t messages = 0;
  for (auto _ : state) {
    rnet::CompressData(text.data(), static_cast<unsigned>(text.size()), packed);
    const int n = rnet::UncompressData(packed.data(), static_cast<unsigned>(packed.size()), inflated.data(),
                                       rnet::kMaxBodySize);
    if (n != static_cast<int>(size)) state.SkipWithError("round trip lost the body");
    benchmark::DoNotOptimize(inflated.data());
    ++messages;
  }
  state.SetBytesProcessed(static_cast<int64_t>(messages * size));
  state.counters["allocs/msg"] =
      benchmark::Counter(static_cast<double>(zelkbench::allocationCount() - allocations_before) / static_cast<double>(messages));
}

BENCHMARK(BM_FreshStreamsRoundTrip)->ArgName("bytes")->Arg(16)->Arg(128)->Arg(4096)->Arg(65536);

}  // namespace
