// Public: `AttributeBlock`, the 247 unit attributes as plain values.
//
// The same attributes as the wire schema's battle2::CommProp, in its
// declaration order, with the same accessors (`hpmax()`, `set_hpmax(v)`,
// `clear_hpmax()`), but no message around them: a copy is a copy of 247
// integers, which the compiler writes as one block move, where the
// message's copy first zeroes every field and keeps its own bookkeeping.
// Every Property (one in every entity, copied at every step) holds its
// attributes in one of these, shared by the copies of a State until one of
// them writes (battle/support/cow.h); the message form is made only where
// the schema is spoken (a description's block read in, a block written
// out, the digest).
#pragma once

#include <cstdint>
#include <type_traits>

#include "battle/support/cow.h"
#include "proto/battle2.pb.h"

namespace zelkbattle {

class AttributeBlock {
 public:
#define ZELK_PROP_SUM(name)                              \
  int32_t name() const { return a_##name; }              \
  void set_##name(int32_t v) { a_##name = v; }           \
  void clear_##name() { a_##name = 0; }
#define ZELK_PROP_KEEP(name) ZELK_PROP_SUM(name)
#include "battle/framework/property_fields.h"
#undef ZELK_PROP_SUM
#undef ZELK_PROP_KEEP

  // Every known attribute of `block`; fields the schema does not know stay
  // behind (a block has no room for them).
  void setAttributes(const battle2::CommProp& block) {
#define ZELK_PROP_SUM(name) a_##name = block.name();
#define ZELK_PROP_KEEP(name) ZELK_PROP_SUM(name)
#include "battle/framework/property_fields.h"
#undef ZELK_PROP_SUM
#undef ZELK_PROP_KEEP
  }
  // The attributes of another block (a Property's: its other values stay).
  void setAttributes(const AttributeBlock& block) { *this = block; }
  // Writes every attribute into `out` (its other fields stay).
  void copyAttributesTo(battle2::CommProp& out) const {
#define ZELK_PROP_SUM(name) out.set_##name(a_##name);
#define ZELK_PROP_KEEP(name) ZELK_PROP_SUM(name)
#include "battle/framework/property_fields.h"
#undef ZELK_PROP_SUM
#undef ZELK_PROP_KEEP
  }
  // The message form: what the digest and the dump read, so that both see
  // the bytes the schema would send.
  battle2::CommProp attributeMessage() const {
    battle2::CommProp m;
    copyAttributesTo(m);
    return m;
  }
  // Every attribute 0.
  void clearAttributes() { *this = AttributeBlock(); }

 private:
#define ZELK_PROP_SUM(name) int32_t a_##name = 0;
#define ZELK_PROP_KEEP(name) ZELK_PROP_SUM(name)
#include "battle/framework/property_fields.h"
#undef ZELK_PROP_SUM
#undef ZELK_PROP_KEEP
};

static_assert(std::is_trivially_copyable<AttributeBlock>::value && sizeof(AttributeBlock) == 247 * sizeof(int32_t),
              "the block is the 247 attributes and nothing else: its copy is one block move");

// Every attribute 0: what a Property that has never written one reads.
inline constexpr AttributeBlock kNoAttributes{};

template <>
struct CowEmpty<AttributeBlock> {
  static const AttributeBlock& value() { return kNoAttributes; }
};

}  // namespace zelkbattle
