#pragma once
// Which view and iterator classes serve each graph class, so that one view body serves every
// class: `ViewClasses<State>` names them.

#include <Python.h>

#include "python/classes/digraph/digraph_object.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/classes/multidigraph/multidigraph_object.hpp"
#include "python/classes/multigraph/multigraph_object.hpp"
#include "python/py/ref.hpp"
#include "python/py/types.hpp"
#include "python/views/graph_views.hpp"

namespace qvx::python::views {

template <class State>
struct ViewClasses;

template <>
struct ViewClasses<PyGraph> {
  static constexpr py::ClassId node_view = py::ClassId::NodeView;
  // Iteration over prebuilt items: data views, edge views, degree views.
  static constexpr py::ClassId view_iter = py::ClassId::NodeViewIterator;
};

template <>
struct ViewClasses<PyDiGraph> {
  static constexpr py::ClassId node_view = py::ClassId::DiNodeView;
  static constexpr py::ClassId view_iter = py::ClassId::DiViewIterator;
};

template <>
struct ViewClasses<PyMultiGraph> {
  static constexpr py::ClassId node_view = py::ClassId::MultiGraphNodeView;
  static constexpr py::ClassId view_iter = py::ClassId::NodeViewIterator;
};

template <>
struct ViewClasses<PyMultiDiGraph> {
  static constexpr py::ClassId node_view = py::ClassId::MultiDiGraphNodeView;
  static constexpr py::ClassId view_iter = py::ClassId::DiViewIterator;
};

}  // namespace qvx::python::views
