// `LouvainPartitionStepper`, made only by `louvain_partitions_start`: one Louvain level per `step`,
// so the package's Python layer can hand levels out lazily. It keeps its own run and node objects,
// never the graph. `step` holds the object exclusively (it resumes the run without the lock),
// `node_keys` shares it.

#include <Python.h>

#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "python/algorithms/community_entry.hpp"
#include "python/py/args.hpp"
#include "python/py/borrow.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/gil.hpp"
#include "python/py/types.hpp"

namespace qvx::python::community {

namespace algo = qvx::algo::community;

namespace {

struct StepperObject {
  PyObject_HEAD
  py::BorrowFlag borrow;
  // Seeded by the first integer seed given to `step`, then used for the whole run.
  std::optional<qvx::runtime::PythonRandom> random;
  std::optional<algo::LouvainLevels> levels;
  std::vector<py::Ref> nodes;  // by position
};

StepperObject* stepper_of(PyObject* self) { return reinterpret_cast<StepperObject*>(self); }

// ---- methods ----

const py::Signature kStepSig("LouvainPartitionStepper.step", {{"seed", true}});

PyObject* step(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(kStepSig, args, nargs, kwnames, a);
    StepperObject* s = stepper_of(self);
    py::ExclusiveBorrow held(s->borrow);
    PyObject* seed = a[0];
    bool produced = false;
    if (PyLong_Check(seed)) {
      if (!s->random) s->random.emplace(stream_of_int(seed));
      py::ReleaseGil nogil;
      produced = s->levels->resume(&*s->random);
    } else {
      TakenStream stream = take_stream(seed);
      try {
        py::ReleaseGil nogil;
        produced = s->levels->resume(&stream.rng);
      } catch (...) {
        write_back(stream);
        throw;
      }
      write_back(stream);
    }
    if (!produced) Py_RETURN_NONE;
    return move_list(s->levels->moves()).release();
  });
}

PyObject* node_keys(PyObject* self, PyObject*) {
  return py::guarded_object([&]() -> PyObject* {
    StepperObject* s = stepper_of(self);
    py::SharedBorrow held(s->borrow);
    py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(s->nodes.size())));
    for (std::size_t i = 0; i < s->nodes.size(); ++i)
      PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(i), Py_NewRef(s->nodes[i].get()));
    return out.release();
  });
}

// ---- collector support ----

int stepper_traverse(PyObject* self, visitproc visit, void* arg) {
  for (const py::Ref& r : stepper_of(self)->nodes) Py_VISIT(r.get());
  Py_VISIT(Py_TYPE(self));
  return 0;
}

int stepper_clear(PyObject* self) {
  // The references go only after the vector is empty, so a finaliser they run sees no dead entry.
  std::vector<py::Ref> gone = std::move(stepper_of(self)->nodes);
  stepper_of(self)->nodes.clear();
  return 0;
}

void stepper_dealloc(PyObject* self) {
  PyTypeObject* tp = Py_TYPE(self);
  PyObject_GC_UnTrack(self);
  stepper_clear(self);
  stepper_of(self)->~StepperObject();
  tp->tp_free(self);
  Py_DECREF(tp);
}

// ---- tables ----

PyMethodDef g_methods[] = {
    {"step", py::as_cfunction(&step), METH_FASTCALL | METH_KEYWORDS,
     "step(seed)\n--\n\nThe moves (node, from, to) of the next level, or None once the run is exhausted. An int "
     "seed seeds the stepper's own stream once; a random.Random is read and advanced."},
    {"node_keys", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&node_keys)), METH_NOARGS,
     "node_keys()\n--\n\nThe node objects that the first level's positions stand for."},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot g_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(&stepper_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void*>(&stepper_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(&stepper_clear)},
    {Py_tp_methods, g_methods},
    {0, nullptr},
};

const py::ClassImpl g_impl{static_cast<int>(sizeof(StepperObject)), 0,
                           Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_DISALLOW_INSTANTIATION, g_slots};
const bool g_registered = py::register_class_impl(py::ClassId::LouvainPartitionStepper, &g_impl);

}  // namespace

py::Ref new_louvain_stepper(algo::LouvainLevels&& levels, std::vector<py::Ref>&& nodes) {
  PyTypeObject* tp = py::type_object(py::ClassId::LouvainPartitionStepper);
  PyObject* o = tp->tp_alloc(tp, 0);
  if (o == nullptr) py::throw_already_set();
  StepperObject* s = stepper_of(o);
  new (&s->borrow) py::BorrowFlag();
  new (&s->random) std::optional<qvx::runtime::PythonRandom>();
  new (&s->levels) std::optional<algo::LouvainLevels>(std::move(levels));
  new (&s->nodes) std::vector<py::Ref>(std::move(nodes));
  return py::Ref::steal(o);
}

}  // namespace qvx::python::community
