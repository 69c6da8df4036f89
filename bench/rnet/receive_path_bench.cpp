// The receive path without the socket: a stream of frames already read is
// cut by the session's FrameReader and the transport's codec (optionally
// inflated) and each body parsed into one reused battle2 message, against a
// bare loop that parses the same bodies, already cut, into a reused message
// (for compressed frames the bare loop inflates with a reused raw-inflate
// stream first). The stream enters the reader in 64 KiB pieces, as reads
// from a socket would bring it. The figure to watch is x_bare, the path's
// throughput against the bare loop's (goal: at least 0.9), both timed in
// this thread's CPU time.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <time.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/support/alloc_counter.h"
#include "proto/battle2.pb.h"
#include "rnet/frame_reader.h"
#include "rnet/message_filter.h"
#include "rnet/net_message.h"

namespace {

// Both loops run on this thread without waiting: its CPU time is what they
// cost, and it leaves out the time other processes of a busy machine take.
double thread_seconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}
constexpr size_t kReadSize = 64 * 1024;

std::string deflate_raw(const std::string& bytes) {
  z_stream zs{};
  deflateInit2(&zs, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&zs, bytes.size()) + 16, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  zs.avail_in = static_cast<uInt>(bytes.size());
  zs.next_out = reinterpret_cast<Bytef*>(&out[0]);
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(out.size() - zs.avail_out);
  deflateEnd(&zs);
  return out;
}

void put_frame(std::string* wire, uint8_t flags, uint32_t id, const std::string& body) {
  char header[9];
  header[0] = static_cast<char>(flags);
  for (int i = 0; i < 4; ++i) {
    header[1 + i] = static_cast<char>(id >> (8 * i));
    header[5 + i] = static_cast<char>(static_cast<uint32_t>(body.size()) >> (8 * i));
  }
  wire->append(header, 9);
  wire->append(body);
}

// A unit with every attribute set: the bulk of a battle's start message.
void fill_unit(battle2::Unit* unit, int i) {
  unit->set_teamid(i % 2 + 1);
  unit->set_location(i);
  unit->set_npcid(1000 + i);
  unit->set_ai(3);
  for (int g = 0; g < 3; ++g) unit->add_groups(g + i);
  for (int k = 0; k < 4; ++k) {
    battle2::Skill* skill = unit->add_skills();
    skill->set_id(100 * i + k);
    skill->set_level(k + 1);
  }
  battle2::CommProp* prop = unit->mutable_prop();
  const auto* descriptor = prop->GetDescriptor();
  const auto* reflection = prop->GetReflection();
  for (int f = 0; f < descriptor->field_count(); ++f) {
    const auto* field = descriptor->field(f);
    if (field->cpp_type() == google::protobuf::FieldDescriptor::CPPTYPE_INT32 && !field->is_repeated()) {
      reflection->SetInt32(prop, field, 10 * f + i);
    }
  }
}

// The bodies of one stream: in-battle commands (small) or battle starts
// (a few kilobytes each).
std::vector<std::string> bodies(bool large, int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    if (large) {
      battle2::S2C_Start start;
      start.set_isenter(true);
      battle2::BattleDesc* desc = start.mutable_desc();
      desc->set_battleid("battle-" + std::to_string(i));
      desc->set_seed(12345u + static_cast<uint32_t>(i));
      desc->set_gamelength(180000);
      for (int u = 0; u < 6; ++u) fill_unit(desc->add_units(), u);
      out.push_back(start.SerializeAsString());
    } else {
      battle2::S2C_InputCommand input;
      battle2::Command* cmd = input.mutable_cmd();
      cmd->set_actualtime(50 * i);
      cmd->set_unitid(i % 12 + 1);
      cmd->set_skillid(2000 + i % 7);
      cmd->set_targetvalue(i % 5);
      cmd->set_seq(i);
      input.set_result(0);
      out.push_back(input.SerializeAsString());
    }
  }
  return out;
}

template <class Message>
void run_receive_path(benchmark::State& state, bool large, bool compressed) {
  const int count = large ? 200 : 20000;
  const std::vector<std::string> plain = bodies(large, count);
  std::string wire;
  std::vector<std::pair<size_t, size_t>> spans;  // plain bodies inside `wire` (uncompressed streams)
  std::vector<std::string> packed;
  for (int i = 0; i < count; ++i) {
    if (compressed) {
      packed.push_back(deflate_raw(plain[i]));
      put_frame(&wire, rnet::NetMessage::kCompressedFlag, static_cast<uint32_t>(i + 1), packed.back());
    } else {
      put_frame(&wire, 0, static_cast<uint32_t>(i + 1), plain[i]);
      spans.emplace_back(wire.size() - plain[i].size(), plain[i].size());
    }
  }

  rnet::InternalMessageFilter codec;
  rnet::FrameReader reader;
  rnet::NetMessage incoming;
  Message parsed;
  int64_t checksum = 0;
  bool ok = true;

  auto through_transport = [&] {
    size_t fed = 0;
    int messages = 0;
    for (;;) {
      const rnet::FrameReader::Cut cut = reader.cut(codec, incoming);
      if (cut == rnet::FrameReader::Cut::kMessage) {
        ok &= parsed.ParseFromArray(incoming.data(), static_cast<int>(incoming.readable_bytes()));
        checksum += parsed.ByteSizeLong() > 0;
        ++messages;
        continue;
      }
      if (cut != rnet::FrameReader::Cut::kNeedBytes || fed == wire.size()) break;
      const size_t n = std::min({kReadSize, reader.space_size(), wire.size() - fed});
      std::memcpy(reader.space(), wire.data() + fed, n);
      reader.commit(n);
      fed += n;
    }
    ok &= messages == count;
  };

  std::vector<char> inflated(rnet::kMaxBodySize);
  z_stream inflater{};
  inflateInit2(&inflater, -15);
  auto bare = [&] {
    for (int i = 0; i < count; ++i) {
      const char* body;
      size_t length;
      if (compressed) {
        inflateReset(&inflater);
        inflater.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed[i].data()));
        inflater.avail_in = static_cast<uInt>(packed[i].size());
        inflater.next_out = reinterpret_cast<Bytef*>(inflated.data());
        inflater.avail_out = static_cast<uInt>(inflated.size());
        ok &= inflate(&inflater, Z_FINISH) == Z_STREAM_END;
        body = inflated.data();
        length = inflated.size() - inflater.avail_out;
      } else {
        body = wire.data() + spans[i].first;
        length = spans[i].second;
      }
      ok &= parsed.ParseFromArray(body, static_cast<int>(length));
      checksum += parsed.ByteSizeLong() > 0;
    }
  };

  for (int i = 0; i < 3; ++i) {  // warm: buffers, zlib streams and the message's fields exist
    through_transport();
    bare();
  }
  double transport_s = 0, bare_s = 0;
  // Parsing allocates by itself (protobuf's Clear deletes singular
  // sub-messages): the path's own allocations are what it makes beyond the
  // bare loop.
  int64_t transport_allocations = 0, bare_allocations = 0;
  bool transport_first = true;
  for (auto _ : state) {
    for (int k = 0; k < 2; ++k) {
      const bool transport_now = (k == 0) == transport_first;
      const uint64_t a = zelkbench::allocationCount();
      const double t0 = thread_seconds();
      if (transport_now) {
        through_transport();
      } else {
        bare();
      }
      const double dt = thread_seconds() - t0;
      const auto made = static_cast<int64_t>(zelkbench::allocationCount() - a);
      if (transport_now) {
        transport_s += dt;
        transport_allocations += made;
      } else {
        bare_s += dt;
        bare_allocations += made;
      }
    }
    transport_first = !transport_first;
  }
  inflateEnd(&inflater);
  benchmark::DoNotOptimize(checksum);
  if (!ok) state.SkipWithError("a frame was lost or did not parse");
  const double n = static_cast<double>(state.iterations()) * count;
  const double ratio = transport_s > 0 ? bare_s / transport_s : 0;
  state.counters["transport_ns/msg"] = transport_s / n * 1e9;
  state.counters["bare_ns/msg"] = bare_s / n * 1e9;
  state.counters["x_bare"] = ratio;
  state.counters["path_allocs/msg"] = static_cast<double>(transport_allocations - bare_allocations) / n;
  size_t body_bytes = 0;
  for (const std::string& b : plain) body_bytes += b.size();
  state.counters["body_bytes"] = static_cast<double>(body_bytes) / count;
  char label[96];
  std::snprintf(label, sizeof label, "path throughput %.3fx the bare loop's (goal >= 0.9: %s)", ratio,
                ratio >= 0.9 ? "met" : "NOT met");
  state.SetLabel(label);
}

void BM_ReceiveInputCommands(benchmark::State& state) { run_receive_path<battle2::S2C_InputCommand>(state, false, false); }
void BM_ReceiveBattleStarts(benchmark::State& state) { run_receive_path<battle2::S2C_Start>(state, true, false); }
void BM_ReceiveCompressedBattleStarts(benchmark::State& state) {
  run_receive_path<battle2::S2C_Start>(state, true, true);
}

BENCHMARK(BM_ReceiveInputCommands)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReceiveBattleStarts)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReceiveCompressedBattleStarts)->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace
