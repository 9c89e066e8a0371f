#pragma once
// The common shape of the graph-level views: a strong graph reference and a data request.

#include <Python.h>

#include <string>
#include <vector>

#include "python/py/ref.hpp"
#include "python/py/types.hpp"

namespace qvx::python::views {

enum class DataKind { NoData, AllData, Attr };

struct ViewObject {
  PyObject_HEAD PyObject* graph;
  DataKind kind;
  PyObject* attr;          // attribute name (str) for Attr
  PyObject* deflt;         // default for Attr, or nullptr (None)
  PyObject* adj_override;  // EdgeView: the Python layer's replacement adjacency, fixed at creation
};

// A new view of class `id` over `graph`.
py::Ref new_view(py::ClassId id, PyObject* graph, DataKind kind = DataKind::NoData, PyObject* attr = nullptr,
                 PyObject* deflt = nullptr);
ViewObject* as_view(PyObject* o, py::ClassId id);
// data=: None/False -> NoData, True -> AllData (numpy booleans alike), a str encodable as UTF-8 -> Attr;
// else the TypeError of the views.
DataKind parse_view_data_arg(PyObject* data);
// The arguments of an edge view's call form, view(data=False, nbunch=None, default=None); a None
// nbunch is none.
struct EdgeCallArgs {
  PyObject* data = nullptr;
  PyObject* nbunch = nullptr;
  PyObject* deflt = nullptr;
};
EdgeCallArgs parse_edge_call(PyObject* args, PyObject* kwargs);
// The canonical key of a node object; an unhashable one is the dict lookup's TypeError.
std::string hashable_node_key(PyObject* o);
// The canonical keys of the nbunch's items in order (items that name no node are kept and match
// nothing); with `refuse_unhashable` an unhashable item is the dict lookup's TypeError, else it is
// kept like any other item that names no node.
std::vector<std::string> nbunch_keys(PyObject* nbunch, bool refuse_unhashable);
// `v` with the data form `data` asks for, a default only with an attribute name; borrowed references.
ViewObject with_data_form(const ViewObject& v, PyObject* data, PyObject* deflt);
// Slots every view class shares.
void view_dealloc(PyObject* self);
int view_traverse(PyObject* self, visitproc visit, void* arg);
int view_clear(PyObject* self);

}  // namespace qvx::python::views
