#pragma once
// Native classes: a fixed table of their specifications (name, module qualification, docstring with
// text signature, flags) and, per class, the implementation that its own file registers at load time
// (object size and slots). A type object is created from both on first use and kept for the process.

#include <Python.h>

#include <cstdint>
#include <string_view>

namespace qvx::py {

enum class ClassId : std::uint8_t {
  Graph,
  MultiGraph,
  EdgeAttrWatch,
  NodeIterator,
  GuardedEdgeIter,
  NodeView,
  EdgeView,
  DegreeView,
  AdjacencyView,
  AtlasView,
  MultiGraphNodeView,
  MultiAdjacencyLenView,
  MultiGraphEdgeView,
  MultiGraphDegreeView,
  MultiAtlasView,
  MultiKeyDictView,
  DiGraph,
  MultiDiGraph,
  DiNodeView,
  DiEdgeView,
  DiDegreeView,
  DiAdjacencyView,
  MultiDiAdjacencyLenView,
  DiAtlasView,
  DiViewIterator,
  DiGraphGuardedEdgeListIter,
  DiGraphGuardedEdgeStreamIter,
  MultiDiGraphNodeView,
  MultiDiGraphEdgeView,
  MultiDiGraphDegreeView,
  MultiDiGraphGuardedEdgeListIter,
  MultiDiAtlasView,
  MultiDiKeyDictView,
  TopologicalGenerationsState,
  LouvainPartitionStepper,
  SpanningTreeIterator,
  ArborescenceIterator,
  TieBreakPolicy,
  ComplexityWitness,
  NodeViewIterator,
  AdjacencySnapshotDict,
  EdgeSnapshotIterator,
  Count,
};

enum ClassFlags : unsigned {
  kSubclassable = 1u << 0,
  kInstanceDict = 1u << 1,
  kWeakRefs = 1u << 2,
  kMapping = 1u << 3,
};

struct ClassSpec {
  const char* name;       // class name, as added to the module
  const char* qualifier;  // module written before the name in the type's name, or nullptr
  const char* signature;  // text signature, or nullptr
  const char* doc;        // docstring after the signature
  unsigned flags;
};

// What a class's own file provides. `slots` ends with {0, nullptr}; it must not carry Py_tp_doc.
// With kInstanceDict / kWeakRefs the object struct reserves the two pointer fields at the offsets given.
struct ClassImpl {
  int basicsize;
  int itemsize;
  unsigned tp_flags;  // extra Py_TPFLAGS_* (GC and so on)
  PyType_Slot* slots;
  Py_ssize_t dict_offset = 0;
  Py_ssize_t weaklist_offset = 0;
};

const ClassSpec& class_spec(ClassId id);
ClassId class_id_by_name(std::string_view name);  // ClassId::Count when unknown

// Called from static initialisers of the class files.
bool register_class_impl(ClassId id, const ClassImpl* impl) noexcept;
bool class_implemented(ClassId id) noexcept;

// The type object, created on first use. A creation failure throws ErrorAlreadySet.
PyTypeObject* type_object(ClassId id);

}  // namespace qvx::py
