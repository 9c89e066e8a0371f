/*
 * Defines the single throw behind the header's inline error helpers.
 */
#include "runtime/error.hpp"

namespace qvx {

void throw_error(ErrorKind kind, std::string message) { throw Error(kind, std::move(message)); }

}  // namespace qvx
