#pragma once
// The Python object that stands for a node no Python graph has seen (a kernel made it): chosen from
// its canonical key text alone.

#include <Python.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "python/py/ref.hpp"

namespace qvx::python {

// The value of a whole text that is an optionally signed decimal integer (leading zeros allowed)
// fitting a signed 64-bit integer; none otherwise (also for "", "+" and "-").
std::optional<std::int64_t> signed_decimal_key_value(std::string_view key) noexcept;

// A new object for the key: an `int` for a signed 64-bit decimal text ("007" and "+7" give 7); the
// `str` a string node's key was made from ("str:1:a" gives 'a'); the tuple of ints an int-tuple key
// was made from ("(0, 1)" gives (0, 1)); otherwise a `str` of the key text itself. The last two
// rules keep generated nodes reachable by the objects the graph hands out. Failing to make the
// object is an internal failure.
py::Ref decoded_display_object(std::string_view key);

// Whether the key of decoded_display_object(key) is `key` itself, decided from the text alone for
// the plain forms (a decimal int, a str key of ASCII text, a tuple of decimal ints, each written as
// the key writer writes it); false for every other text, whatever its object's key would be.
bool decodes_to_own_key(std::string_view key) noexcept;

}  // namespace qvx::python
