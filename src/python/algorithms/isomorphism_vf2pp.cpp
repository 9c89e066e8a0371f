// The VF2++ mappings: the first or every isomorphism as dicts {node of g1: node of g2}, keys in
// g1's node order. Graphs of different directedness have none.

#include <Python.h>

#include <cstdint>
#include <vector>

#include "algorithms/isomorphism/isomorphism.hpp"
#include "python/algorithms/isomorphism_entry.hpp"
#include "python/algorithms/structure_entry.hpp"
#include "python/graph_ref/dense_display.hpp"
#include "python/py/boundary.hpp"
#include "python/py/gc_pause.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

using namespace structure;
using namespace isomorphism;

// The names here repeat the Python names in the table below; both graphs are required.
const py::Signature kFirstSig("vf2pp_isomorphism_rust", {{"g1", true}, {"g2", true}});
const py::Signature kAllSig("vf2pp_all_isomorphisms_rust", {{"g1", true}, {"g2", true}});

// Each result is a vector indexed by g1's dense node position that holds the dense position in g2.
// Mixed directedness gives an empty result, not the error is_isomorphic raises.
std::vector<algo::IsoMapping> mappings(GraphPair& p, bool first_only) {
  if (p.g1.is_directed() != p.g2.is_directed()) return {};
  if (p.g1.is_directed()) {
    const DirectedPicture a(p.g1), b(p.g2);
    // A multigraph on either side makes the other side keyed too, so both describe their edges in
    // the same terms.
    const bool keyed = a.multi != nullptr || b.multi != nullptr;
    // The sides are built and searched without the lock, so nothing inside this lambda may touch a
    // Python object.
    return without_gil([&] { return algo::mappings_of_sides(a.side(keyed), b.side(keyed), first_only); });
  }
  const UndirectedPicture a(p.g1), b(p.g2);
  const bool keyed = a.multi != nullptr || b.multi != nullptr;
  return without_gil([&] { return algo::mappings_of_sides(a.side(keyed), b.side(keyed), first_only); });
}

// An image of {2, 0, 1} maps g1's nodes 0, 1, 2 to g2's nodes 2, 0, 1. PyDict_SetItem takes its
// own references, so the displayed nodes are only lent, and a failed insert frees the partial dict
// through d.
py::Ref mapping_dict(const DenseDisplay& shown1, const DenseDisplay& shown2, const algo::IsoMapping& image) {
  py::Ref d = py::checked(PyDict_New());
  for (std::uint64_t i = 0; i < image.size(); ++i)
    if (PyDict_SetItem(d.get(), shown1.at(i), shown2.at(image[i])) < 0) py::throw_already_set();
  return d;
}

PyObject* vf2pp_isomorphism(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphPair p = graph_pair(kFirstSig, args, nargs, kwnames);
    const std::vector<algo::IsoMapping> found = mappings(p, true);
    // The node displays are made only after a mapping is found, so a failed search does not pay
    // for them.
    if (found.empty()) return Py_NewRef(Py_None);
    const DenseDisplay shown1(p.g1), shown2(p.g2);
    // The collector stays paused while the dict is filled, as the new entries would only give it
    // needless work.
    py::GcPause pause;
    return mapping_dict(shown1, shown2, found.front()).release();
  });
}

// The search finishes before any dict is made, so all the mappings are in memory together and time
// and space grow with their number.
PyObject* vf2pp_all_isomorphisms(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphPair p = graph_pair(kAllSig, args, nargs, kwnames);
    const std::vector<algo::IsoMapping> found = mappings(p, false);
    // The list is made at its final size with empty slots. If a later dict fails, out frees the
    // list and the dicts already stored.
    py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(found.size())));
    if (found.empty()) return out.release();
    const DenseDisplay shown1(p.g1), shown2(p.g2);
    py::GcPause pause;
    // PyList_SET_ITEM takes over the reference, hence release(). The order of the kernel's
    // mappings is kept.
    for (std::size_t k = 0; k < found.size(); ++k)
      PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(k), mapping_dict(shown1, shown2, found[k]).release());
    return out.release();
  });
}

PyMethodDef kIsomorphismVf2ppFunctions[] = {
    {"vf2pp_isomorphism_rust", py::as_cfunction(&vf2pp_isomorphism), METH_FASTCALL | METH_KEYWORDS,
     "vf2pp_isomorphism_rust(g1, g2)\n--\n\nThe first isomorphism from g1 onto g2 as a dict, or None."},
    {"vf2pp_all_isomorphisms_rust", py::as_cfunction(&vf2pp_all_isomorphisms), METH_FASTCALL | METH_KEYWORDS,
     "vf2pp_all_isomorphisms_rust(g1, g2)\n--\n\nEvery isomorphism from g1 onto g2 as dicts, in lexicographic "
     "order of their images."},
};

const FunctionTableRegistration kRegisterIsomorphismVf2pp(kIsomorphismVf2ppFunctions);

}  // namespace

}  // namespace qvx::python
