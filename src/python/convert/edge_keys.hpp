#pragma once
// Edge key texts of multigraphs: two key objects name the same parallel edge exactly when their
// texts are equal ("str:k", "int:3", "float:2.5", or the type's name + ":" + repr).

#include <Python.h>

#include <string>

namespace qvx::python {

std::string edge_key_to_string(PyObject* obj);
// The float layout of edge keys: shortest round-trip digits, positional for 1e-4 <= |x| < 1e16
// (at least one digit after the point), else exponent form without "+" or leading zeros.
std::string edge_key_float_text(double x);

}  // namespace qvx::python
