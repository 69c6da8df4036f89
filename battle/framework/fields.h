// Public: field tables, the one list of an entity's rolled-back values.
//
// Each class that rolls back with a State keeps its plain values in a member
// struct declared from one X-macro table:
//
//   #define ZELK_SKILL_FIELDS(X) X(int32_t, cd_, 0) X(IntVector, comboSkillIds_, )
//   struct SkillFields { ZELK_FIELDS(ZELK_SKILL_FIELDS) };
//
// `ZELK_FIELDS` declares every member (type, name, brace initialiser) and a
// `forEachField(f)` that calls f("name", member) in table order, const and
// mutable. The owning class derives from the struct, so the members keep
// their names, and its copy for the next State copy-constructs the struct:
// the compiler writes the member list. A copy written over a retired object
// assigns the struct with `fields::assign` (below), from the same table. The
// same `forEachField` drives the full-state digest (`digestValue`), the
// readable dump (`dumpValue`) and the test filler (`fillValue`), so a field
// added to the table is copied, digested, dumped and tested without another
// line.
//
// A type in a table must be one of: an integer, bool or enum; a borrowed
// pointer (configuration records: the digest sees whether it is set); a
// string; a protobuf message; a pair; a container of these (any standard or
// step container); `SharedRecord`, `Cow` or a `std::shared_ptr` (a shared,
// immutable list) of these; a struct with its own
// `forEachField`; or a struct whose bytes are its value (no padding). Any
// other type stops the build at the digest, which is the point: a field the
// digest cannot see is a field a rollback can lose unnoticed.
//
// Types with a comma need an alias (see the `...Map`/`...Vector` aliases
// beside the tables), since the table is a macro argument list.
#pragma once

#include <array>
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <google/protobuf/message.h>
#include <google/protobuf/message_lite.h>

#include "battle/support/cow.h"
#include "battle/support/shared_record.h"

#define ZELK_FIELD_DECLARE(type, name, ...) type name{__VA_ARGS__};
#define ZELK_FIELD_VISIT(type, name, ...) f(#name, name);
#define ZELK_FIELD_SLOT(type, name, ...) \
  ::zelkbattle::fields::Slot{offsetof(Self, name), sizeof(type), std::is_trivially_copyable<type>::value},
#define ZELK_FIELD_ASSIGN_OWNED(type, name, ...) ::zelkbattle::fields::assignOwned(to.name, from.name);
#define ZELK_FIELDS(TABLE)                                                      \
  TABLE(ZELK_FIELD_DECLARE)                                                     \
  template <class F>                                                            \
  void forEachField(F&& f) const {                                              \
    TABLE(ZELK_FIELD_VISIT)                                                     \
  }                                                                             \
  template <class F>                                                            \
  void forEachField(F&& f) {                                                    \
    TABLE(ZELK_FIELD_VISIT)                                                     \
  }                                                                             \
  /* For fields::assign: where each member lies, and the members that are */    \
  /* not plain bytes assigned one by one. Self is this struct. */               \
  /* (a member of a struct without bases has one offset, whatever the */      \
  /* layout of the members' own types) */                                      \
  template <class Self>                                                         \
  static constexpr auto fieldSlots() {                                          \
    _Pragma("GCC diagnostic push")                                              \
    _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"")                    \
    return ::zelkbattle::fields::slotsOf(TABLE(ZELK_FIELD_SLOT)::zelkbattle::fields::Slot{}); \
    _Pragma("GCC diagnostic pop")                                               \
  }                                                                             \
  template <class Self>                                                         \
  static void assignOwnedFields(Self& to, const Self& from) {                   \
    TABLE(ZELK_FIELD_ASSIGN_OWNED)                                              \
  }

namespace zelkbattle {
namespace fields {

// ---- assignment ----
//
// The compiler's assignment of a table copies its plain members one by one
// (and, vectorised, gathers them lane by lane), which in the tables of
// fifty integers between a few containers is most of a copy's work.
// `assign(to, from)` gives the same values with each run of neighbouring
// plain members (trivially copyable: their bytes are their value) moved as
// one block of bytes, padding between them included, and every other
// member assigned as the compiler would.

struct Slot {
  size_t offset = 0;
  size_t size = 0;
  bool plain = false;  // the end marker is not
};
struct Span {
  size_t offset = 0;
  size_t size = 0;
};

template <class... S>
constexpr std::array<Slot, sizeof...(S)> slotsOf(S... slots) {
  return {slots...};
}

template <size_t N>
constexpr size_t spanCount(const std::array<Slot, N>& slots) {
  size_t n = 0;
  for (size_t i = 0; i < N; ++i)
    if (slots[i].plain && (i == 0 || !slots[i - 1].plain)) ++n;
  return n;
}

template <size_t Count, size_t N>
constexpr std::array<Span, Count> spansOf(const std::array<Slot, N>& slots) {
  std::array<Span, Count> spans{};
  size_t n = 0;
  for (size_t i = 0; i < N; ++i) {
    if (!slots[i].plain) continue;
    if (i == 0 || !slots[i - 1].plain) spans[n++].offset = slots[i].offset;
    spans[n - 1].size = slots[i].offset + slots[i].size - spans[n - 1].offset;
  }
  return spans;
}

template <class S>
struct FieldSpans {
  static constexpr auto kSlots = S::template fieldSlots<S>();
  static constexpr size_t kCount = spanCount(kSlots);
  static constexpr std::array<Span, kCount> kSpans = spansOf<kCount>(kSlots);

  template <size_t... I>
  static void copy(char* to, const char* from, std::index_sequence<I...>) {
    (std::memcpy(to + kSpans[I].offset, from + kSpans[I].offset, kSpans[I].size), ...);
  }
};

// A member that is not plain bytes, assigned by its own type (the step
// containers take an empty source first, which most of them are).
template <class T>
void assignOwned(T& to, const T& from) {
  if constexpr (!std::is_trivially_copyable_v<T>) to = from;
}

// `to = from` for a struct declared by ZELK_FIELDS (a struct of members
// only: no base, nothing virtual).
template <class S>
void assign(S& to, const S& from) {
  static_assert(!std::is_polymorphic_v<S>, "a field table in a class with virtual members");
  if (&to == &from) return;
  FieldSpans<S>::copy(reinterpret_cast<char*>(&to), reinterpret_cast<const char*>(&from),
                      std::make_index_sequence<FieldSpans<S>::kCount>{});
  S::assignOwnedFields(to, from);
}

// FNV-1a, 64 bits.
class Hasher {
 public:
  void bytes(const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) {
      h_ ^= p[i];
      h_ *= 1099511628211ull;
    }
  }
  void word(uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      h_ ^= (v >> (8 * i)) & 0xFFu;
      h_ *= 1099511628211ull;
    }
  }
  uint64_t value() const { return h_; }

 private:
  uint64_t h_ = 14695981039346656037ull;
};

struct AnyFieldVisitor {
  template <class V>
  void operator()(const char*, const V&) const {}
};
template <class T, class = void>
struct HasFields : std::false_type {};
template <class T>
struct HasFields<T, std::void_t<decltype(std::declval<const T&>().forEachField(AnyFieldVisitor{}))>>
    : std::true_type {};

template <class T, class = void>
struct IsRange : std::false_type {};
template <class T>
struct IsRange<T, std::void_t<decltype(std::begin(std::declval<const T&>())),
                              decltype(std::end(std::declval<const T&>())), decltype(std::declval<const T&>().size())>>
    : std::true_type {};

template <class T, class = void>
struct IsMapLike : std::false_type {};
template <class T>
struct IsMapLike<T, std::void_t<typename T::key_type, typename T::mapped_type>> : std::true_type {};

template <class T, class = void>
struct HasPushBack : std::false_type {};
template <class T>
struct HasPushBack<T, std::void_t<decltype(std::declval<T&>().push_back(std::declval<typename T::value_type>()))>>
    : std::true_type {};

template <class T>
struct IsPair : std::false_type {};
template <class A, class B>
struct IsPair<std::pair<A, B>> : std::true_type {};

template <class T>
struct IsShared : std::false_type {};
template <class T>
struct IsShared<SharedRecord<T>> : std::true_type {
  using Value = T;
};
template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {
  using Value = std::remove_const_t<T>;
};
template <class T>
struct IsCow : std::false_type {};
template <class T>
struct IsCow<Cow<T>> : std::true_type {
  using Value = T;
};

// A record that keeps schema attributes as plain values and answers their
// message form (a Property): digested and dumped as that message, exactly
// as when the record was the message itself.
template <class T, class = void>
struct HasAttributeMessage : std::false_type {};
template <class T>
struct HasAttributeMessage<T, std::void_t<decltype(std::declval<const T&>().attributeMessage())>> : std::true_type {};

template <class>
constexpr bool kAlwaysFalse = false;

// ---- digest ----

template <class T>
void digestValue(Hasher& h, const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    h.word(v ? 1 : 0);
  } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
    h.word(static_cast<uint64_t>(static_cast<int64_t>(v)));
  } else if constexpr (std::is_pointer_v<T>) {
    h.word(v != nullptr ? 1 : 0);
  } else if constexpr (std::is_same_v<T, std::string>) {
    h.word(v.size());
    h.bytes(v.data(), v.size());
  } else if constexpr (IsShared<T>::value || IsCow<T>::value || IsSharedPtr<T>::value) {
    h.word(v ? 1 : 0);
    if (v) digestValue(h, *v);
  } else if constexpr (HasFields<T>::value) {
    if constexpr (std::is_base_of_v<google::protobuf::MessageLite, T>) {
      digestValue(h, static_cast<const google::protobuf::MessageLite&>(v));
    } else if constexpr (HasAttributeMessage<T>::value) {
      digestValue(h, static_cast<const google::protobuf::MessageLite&>(v.attributeMessage()));
    }
    v.forEachField([&h](const char*, const auto& member) { digestValue(h, member); });
  } else if constexpr (HasAttributeMessage<T>::value) {
    digestValue(h, static_cast<const google::protobuf::MessageLite&>(v.attributeMessage()));
  } else if constexpr (std::is_base_of_v<google::protobuf::MessageLite, T>) {
    const std::string bytes = v.SerializePartialAsString();
    digestValue(h, bytes);
  } else if constexpr (IsPair<T>::value) {
    digestValue(h, v.first);
    digestValue(h, v.second);
  } else if constexpr (IsRange<T>::value) {
    h.word(v.size());
    for (const auto& e : v) digestValue(h, e);
  } else if constexpr (std::is_array_v<T>) {
    for (const auto& e : v) digestValue(h, e);
  } else if constexpr (std::has_unique_object_representations_v<T>) {
    h.bytes(&v, sizeof v);
  } else {
    static_assert(kAlwaysFalse<T>, "a field type the digest cannot see: give it forEachField");
  }
}

template <class T>
uint64_t digestOf(const T& v) {
  Hasher h;
  digestValue(h, v);
  return h.value();
}

// ---- readable dump ----

template <class T>
void dumpValue(std::string& out, const T& v) {
  char buf[32];
  if constexpr (std::is_same_v<T, bool>) {
    out += v ? "true" : "false";
  } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
    std::snprintf(buf, sizeof buf, "%" PRId64, static_cast<int64_t>(v));
    out += buf;
  } else if constexpr (std::is_pointer_v<T>) {
    out += v != nullptr ? "set" : "null";
  } else if constexpr (std::is_same_v<T, std::string>) {
    out += '"';
    out += v;
    out += '"';
  } else if constexpr (IsShared<T>::value || IsCow<T>::value || IsSharedPtr<T>::value) {
    if (!v) {
      out += "none";
    } else {
      dumpValue(out, *v);
    }
  } else if constexpr (HasFields<T>::value) {
    out += '{';
    if constexpr (std::is_base_of_v<google::protobuf::MessageLite, T>) {
      std::snprintf(buf, sizeof buf, "message#%016" PRIx64 " ",
                    digestOf(static_cast<const google::protobuf::MessageLite&>(v)));
      out += buf;
    } else if constexpr (HasAttributeMessage<T>::value) {
      std::snprintf(buf, sizeof buf, "message#%016" PRIx64 " ",
                    digestOf(static_cast<const google::protobuf::MessageLite&>(v.attributeMessage())));
      out += buf;
    }
    bool first = true;
    v.forEachField([&](const char* name, const auto& member) {
      if (!first) out += ' ';
      first = false;
      out += name;
      out += '=';
      dumpValue(out, member);
    });
    out += '}';
  } else if constexpr (HasAttributeMessage<T>::value) {
    dumpValue(out, v.attributeMessage());
  } else if constexpr (std::is_base_of_v<google::protobuf::Message, T>) {
    out += '{' + v.ShortDebugString() + '}';
  } else if constexpr (std::is_base_of_v<google::protobuf::MessageLite, T>) {
    std::snprintf(buf, sizeof buf, "message#%016" PRIx64, digestOf(v));
    out += buf;
  } else if constexpr (IsPair<T>::value) {
    out += '(';
    dumpValue(out, v.first);
    out += ',';
    dumpValue(out, v.second);
    out += ')';
  } else if constexpr (IsRange<T>::value || std::is_array_v<T>) {
    out += '[';
    bool first = true;
    for (const auto& e : v) {
      if (!first) out += ' ';
      first = false;
      dumpValue(out, e);
    }
    out += ']';
  } else if constexpr (std::has_unique_object_representations_v<T> && sizeof(T) % 4 == 0) {
    // Structs of 32-bit words (instructions, shop items): their words.
    int32_t words[sizeof(T) / 4];
    std::memcpy(words, &v, sizeof v);
    dumpValue(out, words);
  } else {
    static_assert(kAlwaysFalse<T>, "a field type the dump cannot show: give it forEachField");
  }
}

template <class T>
std::string dumpOf(const T& v) {
  std::string out;
  dumpValue(out, v);
  return out;
}

// ---- test filler: a value unlike the default and unlike any other field ----

template <class T>
void fillValue(T& v, int32_t& seed) {
  ++seed;
  if constexpr (std::is_same_v<T, bool>) {
    v = !v;
  } else if constexpr (std::is_integral_v<T>) {
    v = static_cast<T>(seed * 7 + 3);
  } else if constexpr (std::is_enum_v<T>) {
    v = static_cast<T>(static_cast<std::underlying_type_t<T>>(v) + 1);
  } else if constexpr (std::is_pointer_v<T>) {
    // Borrowed records are only compared for presence; never dereferenced
    // by a copy.
    using Pointee = std::remove_cv_t<std::remove_pointer_t<T>>;
    static Pointee* fake = static_cast<Pointee*>(::operator new(sizeof(Pointee)));
    v = fake;
  } else if constexpr (std::is_same_v<T, std::string>) {
    v = "f" + std::to_string(seed);
  } else if constexpr (IsShared<T>::value) {
    typename IsShared<T>::Value value{};
    fillValue(value, seed);
    v = T::make(value);
  } else if constexpr (IsSharedPtr<T>::value) {
    auto value = std::make_shared<typename IsSharedPtr<T>::Value>();
    fillValue(*value, seed);
    v = std::move(value);
  } else if constexpr (IsCow<T>::value) {
    fillValue(v.write(), seed);
  } else if constexpr (HasFields<T>::value) {
    v.forEachField([&seed](const char*, auto& member) { fillValue(member, seed); });
  } else if constexpr (std::is_base_of_v<google::protobuf::MessageLite, T>) {
    // Messages copy themselves; a default one stays default.
  } else if constexpr (IsPair<T>::value) {
    fillValue(const_cast<std::remove_const_t<typename T::first_type>&>(v.first), seed);
    fillValue(v.second, seed);
  } else if constexpr (IsMapLike<T>::value) {
    std::remove_const_t<typename T::key_type> key{};
    typename T::mapped_type value{};
    fillValue(key, seed);
    fillValue(value, seed);
    v.emplace(key, value);
  } else if constexpr (HasPushBack<T>::value) {
    typename T::value_type value{};
    fillValue(value, seed);
    v.push_back(value);
  } else if constexpr (std::is_array_v<T>) {
    for (auto& e : v) fillValue(e, seed);
  } else if constexpr (std::has_unique_object_representations_v<T> && sizeof(T) % 4 == 0) {
    int32_t words[sizeof(T) / 4];
    for (auto& w : words) w = ++seed * 11 + 5;
    std::memcpy(&v, words, sizeof v);
  } else {
    static_assert(kAlwaysFalse<T>, "a field type the filler cannot set: give it forEachField");
  }
}

// A class derived from T may place its first member in T's tail padding
// (the bytes between T's last member and its size), so a class and its
// shape can have one size and differ by a member: their data sizes (the
// size less that padding) differ.
template <class T, size_t N>
struct TailFill : T {
  char fill[N];
};
template <class T, size_t N = 1>
constexpr size_t tailPadding() {
  if constexpr (N >= alignof(T)) {
    return N - 1;
  } else if constexpr (sizeof(TailFill<T, N>) > sizeof(T)) {
    return N - 1;
  } else {
    return tailPadding<T, N + 1>();
  }
}
template <class T>
constexpr size_t kDataSize = sizeof(T) - tailPadding<T>();
template <class... Ts>
constexpr bool endsWithoutPadding() {
  return ((kDataSize<Ts> == sizeof(Ts)) && ...);
}

}  // namespace fields

// Stops the build when `Class` holds a data member beyond `Shape`: a struct
// with the class's bases, in their order, and only the members the class
// keeps outside its tables on purpose (each with the reason), in their
// order. The sizes and the data sizes must match, so a member added after
// the last base or member shows even where it would fill tail padding. The
// optional arguments name the bases that members follow: none of them may
// end in padding, where a small member would hide between the base and the
// members without changing either size. The listed members themselves are
// ordered without gaps.
#define ZELK_ASSERT_SHAPE(Class, Shape, ...)                                                                  \
  static_assert(sizeof(Class) == sizeof(Shape) &&                                                            \
                    ::zelkbattle::fields::kDataSize<Class> == ::zelkbattle::fields::kDataSize<Shape>,        \
                #Class " holds a data member outside its field table: declare it in the table, or list it "   \
                       "in " #Shape " with the reason");                                                      \
  static_assert(::zelkbattle::fields::endsWithoutPadding<__VA_ARGS__>(),                                     \
                "a base of " #Shape " that members follow ends in padding where a member of " #Class         \
                " could hide")

// Collects the fields of a world, object by object, into one digest and,
// when asked, one record per field for finding the first difference.
class FieldRecorder {
 public:
  struct Record {
    std::string object;
    std::string field;
    uint64_t digest;
    std::string value;
  };

  explicit FieldRecorder(bool keepRecords = false) : keep_(keepRecords) {}

  // Names the object whose fields follow ("unit 3", "unit 3 skill 1001").
  void object(std::string label) {
    fields::digestValue(total_, label);
    if (keep_) label_ = std::move(label);
  }
  template <class T>
  void field(const char* name, const T& v) {
    const uint64_t d = fields::digestOf(v);
    total_.word(d);
    if (keep_) records_.push_back(Record{label_, name, d, fields::dumpOf(v)});
  }
  // Every field of a table struct.
  template <class S>
  void table(const S& s) {
    s.forEachField([this](const char* name, const auto& v) { field(name, v); });
  }

  uint64_t digest() const { return total_.value(); }
  const std::vector<Record>& records() const { return records_; }

 private:
  bool keep_;
  fields::Hasher total_;
  std::string label_;
  std::vector<Record> records_;
};

}  // namespace zelkbattle
