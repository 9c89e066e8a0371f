#pragma once
// The common shape of the graph-level views: a strong graph reference and a data request.

#include <Python.h>

#include <string>

#include "python/py/ref.hpp"
#include "python/py/types.hpp"

namespace qvx::python::views {

enum class DataKind { NoData, AllData, Attr };

struct ViewObject {
  PyObject_HEAD PyObject* graph;
  DataKind kind;
  PyObject* attr;     // attribute name (str) for Attr
  PyObject* deflt;    // default for Attr, or nullptr (None)
  PyObject* adj_override;  // EdgeView: the Python layer's replacement adjacency, fixed at creation
};

// A new view of class `id` over `graph`.
py::Ref new_view(py::ClassId id, PyObject* graph, DataKind kind = DataKind::NoData, PyObject* attr = nullptr,
                 PyObject* deflt = nullptr);
ViewObject* as_view(PyObject* o, py::ClassId id);
// data=: None/False -> NoData, True -> AllData (numpy booleans alike), a str encodable as UTF-8 -> Attr;
// else the TypeError of the views.
DataKind parse_view_data_arg(PyObject* data);
// Slots every view class shares.
void view_dealloc(PyObject* self);
int view_traverse(PyObject* self, visitproc visit, void* arg);
int view_clear(PyObject* self);

}  // namespace qvx::python::views
