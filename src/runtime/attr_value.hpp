#pragma once
// CgseValue: the native form of one attribute value. Sixteen bytes: the payload in the first
// fifteen (strings of up to 15 bytes inline, a nested map as one pointer) and the tag in the last.
// Const members never write, so values may be read from any number of threads without locks.

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/detail/compact_text.hpp"

namespace qvx::runtime {

class AttrMap;

// The kind numbers are fixed: they are also the order in which the JSON reader tries the kinds.
enum class CgseKind : std::uint8_t { Bool = 0, Int = 1, Float = 2, String = 3, Map = 4 };

class CgseValue {
 public:
  CgseValue() noexcept { set_scalar(CgseKind::Bool, std::uint64_t{0}); }
  static CgseValue from_bool(bool b) noexcept;
  static CgseValue from_int(std::int64_t i) noexcept;
  static CgseValue from_float(double f) noexcept;
  static CgseValue from_string(std::string_view s);
  static CgseValue from_map(AttrMap map) noexcept;

  CgseValue(const CgseValue& o);
  CgseValue(CgseValue&& o) noexcept;
  CgseValue& operator=(const CgseValue& o);
  CgseValue& operator=(CgseValue&& o) noexcept;
  ~CgseValue() { destroy(); }

  CgseKind kind() const noexcept {
    std::uint8_t t = raw_[15];
    return detail::CompactText::is_text_tag(t) ? CgseKind::String : static_cast<CgseKind>(t);
  }
  bool is_bool() const noexcept { return kind() == CgseKind::Bool; }
  bool is_int() const noexcept { return kind() == CgseKind::Int; }
  bool is_float() const noexcept { return kind() == CgseKind::Float; }
  bool is_string() const noexcept { return kind() == CgseKind::String; }
  bool is_map() const noexcept { return kind() == CgseKind::Map; }

  // Accessors require the matching kind (checked in debug builds).
  bool as_bool() const noexcept;
  std::int64_t as_int() const noexcept;
  double as_float() const noexcept;
  std::string_view as_string() const noexcept;
  const AttrMap& as_map() const noexcept;
  AttrMap& as_map_mut() noexcept;

  // Int, then Bool (true/false in any ASCII case), then Float, else the text itself. Never fails.
  static CgseValue parse_text(std::string_view text);
  // Bool as true/false, Int in decimal, Float positional (never an exponent), String as is, Map as
  // its compact JSON object text ("{}" should that fail).
  std::string to_text() const;

 private:
  void set_scalar(CgseKind k, std::uint64_t bits) noexcept;
  std::uint64_t bits() const noexcept;
  void copy_from(const CgseValue& o);
  void move_from(CgseValue& o) noexcept;
  void destroy() noexcept;

  alignas(8) unsigned char raw_[16];
};

static_assert(sizeof(CgseValue) == 16);

// Kinds never compare equal across (Int 1 is not Float 1.0, Bool true is not Int 1); floats compare
// as IEEE doubles (NaN equals nothing, 0.0 equals -0.0); nested maps by content, order aside.
bool operator==(const CgseValue& a, const CgseValue& b);

// Bool, Int and Float; a String whose whole text has the float syntax ("inf" and "nan" count).
bool cgse_value_is_numeric(const CgseValue& value) noexcept;

}  // namespace qvx::runtime
