/*
 * Builds the extension's Python types on demand from two halves: a constant table of names,
 * docstrings and flags, and implementation records with slots and sizes that are registered at run
 * time. An id's record must be registered before type_object is first asked for that id;
 * type_object then runs create through a once-cell and hands out the same type from then on. The
 * tables and the cells are all indexed by ClassId, and type_object needs the interpreter lock.
 */
#include "python/py/types.hpp"

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <structmember.h>

#include "python/py/errors.hpp"
#include "python/py/once.hpp"

namespace qvx::py {

namespace {

// Count doubles as the table size and as the "no such class" answer of class_id_by_name.
constexpr std::size_t kCount = static_cast<std::size_t>(ClassId::Count);
constexpr unsigned S = kSubclassable, D = kInstanceDict, W = kWeakRefs, M = kMapping;

constexpr const char* kAdjacencyViewDoc =
    "A view of the graph's adjacency structure. ``G.adj[n]`` returns a dict of neighbors.\n\n"
    "Subclassable so that the package's Python ``AdjacencyView`` can inherit from it and ``len(G.adj)``\n"
    "resolves to this class's length slot; everything else comes from the Python class, which stands\n"
    "after this one in the method resolution order.";

// Row i describes the class whose ClassId is i, so rows must follow the enumerators' order; two
// swapped rows would still compile and give each class the other's name and flags. The columns are
// name, qualifier, call signature, docstring and flags. A null qualifier makes the class show
// under its bare name, and a null signature leaves the docstring without a signature line.
const std::array<ClassSpec, kCount> kSpecs{{
    {"Graph", "quorvex", "Graph(incoming_graph_data=None, **attr)", "", S | D | W},
    {"MultiGraph", "quorvex", "MultiGraph(incoming_graph_data=None, multigraph_input=None, **attr)", "", S | D | W},
    {"EdgeAttrWatch", "quorvex", nullptr,
     "The cell an edge attribute dictionary reports its writes to.\n\n"
     "The dictionary's mutators call ``note(self)`` after writing, so the graph learns which of its\n"
     "handed-out dictionaries changed without looking at any of them. It keeps a set of addresses, not a\n"
     "queue: repeated writes to one dictionary add nothing to it.",
     0},
    {"NodeIterator", nullptr, nullptr, "", 0},
    {"GuardedEdgeIter", nullptr, nullptr,
     "The fail-fast guard of a materialised edge view.\n\n"
     "Items come out of its source while the graph's revisions stand still. When they move, without an\n"
     "``on_move`` callback it raises the \"dictionary changed size during iteration\" error; with one, the\n"
     "callback, given the previous revisions, the items already emitted and whether the source is at its\n"
     "end, decides: raise, return None to carry on, or return the rows still owed, which replace the rest\n"
     "of the source, the item in hand included. In that mode the source's end is tested as well.",
     0},
    {"NodeView", "quorvex", nullptr, "", 0},
    {"EdgeView", "quorvex", nullptr, "A view of the graph's edges. Supports ``len``, ``in``, iteration, and ``[]``.", 0},
    {"DegreeView", "quorvex", nullptr, "A view of node degrees. Supports ``len``, ``in``, iteration, and ``[n]``.", 0},
    {"AdjacencyView", "quorvex", "AdjacencyView(graph)", kAdjacencyViewDoc, S},
    {"AtlasView", "quorvex", "AtlasView(graph, node, pred=False)", "", S | M},
    {"MultiGraphNodeView", nullptr, nullptr,
     "NodeView for MultiGraph \u2014 supports ``len``, ``in``, iteration, and ``G.nodes(data=True)``.", 0},
    // The __len__ provider for MultiGraph.adj: the package's Python MultiAdjacencyView inherits
    // from it and takes only __len__ and __bool__ from it. The count is the raw node count of the
    // store, so that len(view) agrees with len(list(view)) even where the owner's node count is
    // shadowed by private storage. Its docstring is its call form alone, after the text signature.
    {"MultiAdjacencyLenView", "quorvex", "MultiAdjacencyLenView(graph)", "MultiAdjacencyLenView(graph)", S},
    {"MultiGraphEdgeView", nullptr, nullptr,
     "EdgeView for MultiGraph \u2014 supports ``len``, iteration, and ``G.edges(data=True, keys=True)``.", 0},
    {"MultiGraphDegreeView", nullptr, nullptr,
     "DegreeView for MultiGraph \u2014 supports ``len``, ``__getitem__``, iteration.", 0},
    {"MultiAtlasView", "quorvex", nullptr, "", M},
    {"MultiKeyDictView", "quorvex", nullptr, "", M},
    {"DiGraph", "quorvex", "DiGraph(incoming_graph_data=None, **attr)", "A directed graph.", S | D | W},
    {"MultiDiGraph", "quorvex", "MultiDiGraph(incoming_graph_data=None, multigraph_input=None, **attr)", "",
     S | D | W},
    {"DiNodeView", "quorvex", nullptr, "", 0},
    {"DiEdgeView", "quorvex", nullptr, "", 0},
    {"DiDegreeView", "quorvex", nullptr, "", 0},
    // Mirrors AdjacencyView for directed graphs; subclassable so that the package's Python
    // AdjacencyView can inherit from it and len(G.adj) on a DiGraph resolves to its length slot. Its
    // docstring is its call form alone, after the text signature.
    {"DiAdjacencyView", "quorvex", "DiAdjacencyView(graph)", "DiAdjacencyView(graph)", S},
    {"MultiDiAdjacencyLenView", "quorvex", "MultiDiAdjacencyLenView(graph)",
     "The ``__len__`` provider for ``MultiDiGraph.adj``.\n\n"
     "The package's Python ``MultiAdjacencyView`` inherits from it and takes only ``__len__`` and\n"
     "``__bool__`` from it. The count is the raw node count of the store, so that ``len(view)`` agrees with\n"
     "``len(list(view))`` even where the owner's node count is shadowed by private storage.",
     S},
    {"DiAtlasView", "quorvex", nullptr, "", M},
    {"DiViewIterator", nullptr, nullptr, "", 0},
    {"DiGraphGuardedEdgeListIter", nullptr, nullptr, "", 0},
    {"DiGraphGuardedEdgeStreamIter", nullptr, nullptr, "", 0},
    {"MultiDiGraphNodeView", nullptr, nullptr, "", 0},
    {"MultiDiGraphEdgeView", nullptr, nullptr, "", 0},
    {"MultiDiGraphDegreeView", nullptr, nullptr, "", 0},
    {"MultiDiGraphGuardedEdgeListIter", nullptr, nullptr, "", 0},
    {"MultiDiAtlasView", "quorvex", nullptr, "", M},
    {"MultiDiKeyDictView", "quorvex", nullptr, "", M},
    {"TopologicalGenerationsState", nullptr, nullptr,
     "The in-degree map at every generation boundary of one ``topological_generations_state`` call.\n\n"
     "A lazy Python loop can continue the algorithm on the live graph after the caller mutates it.\n"
     "In-degrees count parallel edges.",
     0},
    {"LouvainPartitionStepper", nullptr, nullptr,
     "A Louvain partition generator held between two resumes.\n\n"
     "It keeps the level state, the graph's node objects in position order and, for an integer seed, the\n"
     "one ``random.Random(seed)`` used for the whole run.",
     0},
    {"spanning_tree_iterator_rust", nullptr,
     "spanning_tree_iterator_rust(g, weight=\"weight\", minimum=True, max_count=100)", "", 0},
    {"arborescence_iterator_rust", nullptr,
     "arborescence_iterator_rust(g, weight=\"weight\", minimum=True, max_count=100, init_partition=None)", "", 0},
    {"TieBreakPolicy", nullptr, nullptr, "One of the thirteen canonical tie-break orderings.", 0},
    {"ComplexityWitness", nullptr, nullptr, "A per-execution record emitted by CGSE-instrumented algorithms.", 0},
    {"NodeViewIterator", nullptr, nullptr, "", 0},
    {"AdjacencySnapshotDict", "quorvex", nullptr,
     "A dict of a multigraph's adjacency snapshot.\n\n"
     "A key it lacks is also looked for by its node's key text, so that a node, or a neighbour a row shows\n"
     "by an object other than its node's own, is found by any object of its key, as the row views find it.\n"
     "Copies and pickles are plain dicts.",
     M},
    {"EdgeSnapshotIterator", nullptr, nullptr, "", 0},
}};

// Being a local static, the array is constructed on the first call, so a registration made during
// static initialisation of another source file finds it ready. It starts out all null, and null
// means not registered.
std::array<const ClassImpl*, kCount>& impls() {
  static std::array<const ClassImpl*, kCount> a{};
  return a;
}

// Holds the strong reference that type creation returned. The cell does not release it, so the
// type lives as long as the process.
struct Created {
  PyTypeObject* type;
};
std::array<OnceCell<Created>, kCount> g_types;

// Joins the table row and the registered record into a PyType_Spec and makes the type from it. A
// missing record is an internal failure; an error from the interpreter stays set and is thrown on.
// The indexing is unchecked because type_object has already checked the id.
PyTypeObject* create(ClassId id) {
  const ClassSpec& spec = kSpecs[static_cast<std::size_t>(id)];
  const ClassImpl* impl = impls()[static_cast<std::size_t>(id)];
  if (impl == nullptr) qvx::internal_failure(std::string("class ") + spec.name + " has no implementation");

  // Names and docstrings live as long as the type: the interpreter keeps pointers into them.
  // An unqualified class is named like a built-in one: its repr shows the bare name, and the
  // interpreter does not warn about a missing module.
  auto* name = new std::string(std::string(spec.qualifier ? spec.qualifier : "builtins") + "." + spec.name);
  auto* doc = new std::string();
  // The interpreter splits the text at the "--" line: for "AtlasView(graph, node, pred=False)" the
  // parenthesised part becomes `__text_signature__` and what follows becomes `__doc__`. This works
  // only if the signature starts with the class's own name.
  if (spec.signature != nullptr) *doc = std::string(spec.signature) + "\n--\n\n";
  *doc += spec.doc;

  // A type made from a spec learns where its instances keep their dict and weak reference list
  // from members with these special names. The offsets must therefore be those of the real fields
  // in the implementation's instance struct.
  auto* members = new std::vector<PyMemberDef>();
  if (spec.flags & kInstanceDict)
    members->push_back({"__dictoffset__", T_PYSSIZET, impl->dict_offset, READONLY, nullptr});
  if (spec.flags & kWeakRefs)
    members->push_back({"__weaklistoffset__", T_PYSSIZET, impl->weaklist_offset, READONLY, nullptr});
  // The zeroed entry ends the array for the interpreter. It also makes the size 1 when no member
  // was added, which is why the slot below is added only for a size above 1.
  members->push_back({nullptr, 0, 0, 0, nullptr});

  auto* slots = new std::vector<PyType_Slot>();
  // Copies up to, but not including, the record's zero terminator, so that more slots can follow;
  // a null slot array counts as empty.
  for (PyType_Slot* s = impl->slots; s != nullptr && s->slot != 0; ++s) slots->push_back(*s);
  // The string must be complete by now, since growing it later could move the text this pointer
  // refers to. The cast only fits the slot's non-const pointer type.
  slots->push_back({Py_tp_doc, const_cast<char*>(doc->c_str())});
  // Taken after the last push_back for the same reason: a reallocation would leave the slot
  // pointing at freed memory.
  if (members->size() > 1) slots->push_back({Py_tp_members, members->data()});
  slots->push_back({0, nullptr});

  // Anything beyond the two flags below, such as support for the cycle collector, has to come from
  // the record's tp_flags.
  unsigned flags = Py_TPFLAGS_DEFAULT | impl->tp_flags;
  if (spec.flags & kSubclassable) flags |= Py_TPFLAGS_BASETYPE;
  // Lets instances match mapping patterns in a Python match statement.
  if (spec.flags & kMapping) flags |= Py_TPFLAGS_MAPPING;

  auto* type_spec = new PyType_Spec{name->c_str(), impl->basicsize, impl->itemsize, flags, slots->data()};
  PyObject* t = PyType_FromSpec(type_spec);
  if (t == nullptr) throw_already_set();
  auto* type = reinterpret_cast<PyTypeObject*>(t);
  // Skips the 9 characters of "builtins.", so "builtins.NodeIterator" reads as "NodeIterator" in
  // messages that print tp_name. It has to follow the type's creation, which takes the module from
  // the dotted name.
  if (spec.qualifier == nullptr) type->tp_name = name->c_str() + std::strlen("builtins.");
  return type;
}

}  // namespace

// An id outside the table, ClassId::Count included, throws std::out_of_range.
const ClassSpec& class_spec(ClassId id) { return kSpecs.at(static_cast<std::size_t>(id)); }

// Compares bare names, so "Graph" is found and "quorvex.Graph" is not. Callers must test for
// ClassId::Count before using the result as an index.
ClassId class_id_by_name(std::string_view name) {
  for (std::size_t i = 0; i < kCount; ++i)
    if (name == kSpecs[i].name) return static_cast<ClassId>(i);
  return ClassId::Count;
}

// The first registration wins: a second one for the same id changes nothing and returns false.
// Only the pointer is stored, so the record must still exist when the type is created. The id is
// not range-checked and must name a real class.
bool register_class_impl(ClassId id, const ClassImpl* impl) noexcept {
  auto& slot = impls()[static_cast<std::size_t>(id)];
  if (slot != nullptr) return false;
  slot = impl;
  return true;
}

// Tells whether create would find a record, without creating the type; the id must be in range
// here too.
bool class_implemented(ClassId id) noexcept { return impls()[static_cast<std::size_t>(id)] != nullptr; }

PyTypeObject* type_object(ClassId id) {
  // The result is borrowed from the cell. If creation throws, the cell stays empty and the next
  // call tries again; asking for the same id from within its own creation is an internal failure.
  return g_types.at(static_cast<std::size_t>(id)).get_or_init([id] { return Created{create(id)}; }).type;
}

}  // namespace qvx::py
