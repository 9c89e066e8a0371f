#pragma once
// Sequence arguments: the items of a list, a tuple and the like, in order.

#include <Python.h>

#include <vector>

#include "python/py/extract.hpp"
#include "python/py/ref.hpp"

namespace qvx::py {

// A str is refused ("Can't extract `str` to `Vec`"), and so is an object that is not a sequence,
// each as the argument error naming `name`; an error raised while reading an item likewise. `none`
// words the refusal of None (extract.hpp).
std::vector<Ref> arg_sequence_items(PyObject* o, const char* name, NoneReason none = NoneReason::AsObject);

}  // namespace qvx::py
