#pragma once
// How a multigraph export reads each edge's weight without a sync: every edge through its live dict
// when the mirror holds one (the node-list live member), or only while the graph may hold edits its
// store lacks (the default-order members: a clean graph is read from the store alone; a MultiDiGraph's
// watched writes are drained first so its flag is current, and while it notes its written edges one
// by one only those are read live, from a copy of the notes taken once per call). A clean edge's live
// dict says what its stored map says, so reading it live gives the same weight.

#include <Python.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <type_traits>
#include <unordered_set>

#include "python/algorithms/live_weights.hpp"
#include "python/classes/multidigraph/py_multidigraph.hpp"
#include "python/classes/multigraph/py_multigraph.hpp"
#include "python/py/errors.hpp"
#include "python/py/ref.hpp"

namespace qvx::python {

template <class State>
class MultiLiveReader {
 public:
  enum class When : std::uint8_t { Always, WhileDirty };
  MultiLiveReader(State& s, std::string_view name, double dflt, When when)
      : s_(&s),
        name_(name),
        dflt_(dflt),
        name_obj_(py::checked(PyUnicode_FromStringAndSize(name.data(), static_cast<Py_ssize_t>(name.size())))) {
    if (when == When::Always) {
      live_ = true;
    } else if constexpr (std::is_same_v<State, PyMultiDiGraph>) {
      s.drain_edge_attr_watch();
      const auto state = s.dirty_state();
      live_ = state != State::DirtyState::Clean;
      if (state == State::DirtyState::Partly) {
        std::lock_guard<std::mutex> lk(s.dirty_lock);
        written_.emplace(s.dirty_edges.records);
        // No edge noted as written: every live dict says what its stored map says.
        if (written_->empty()) live_ = false;
      }
    } else {
      live_ = s.edges_dirty.load(std::memory_order_acquire);
    }
    live_ = live_ && !s.keys.edge_py_attrs.empty();
  }
  ResolvedWeight operator()(std::string_view u, std::string_view v, std::uint64_t k,
                            const qvx::runtime::AttrMap* attrs) const {
    if (!live_) return stored_weight_of(attrs, name_, dflt_);
    if (written_ && written_->find(s_->keys.record(u, v, k)) == written_->end())
      return stored_weight_of(attrs, name_, dflt_);
    PyObject* d = s_->keys.find(s_->keys.edge_py_attrs, u, v, k);
    return resolve_live_weight(d, name_obj_.get(), attrs, name_, dflt_);
  }

 private:
  State* s_;
  std::string_view name_;
  double dflt_;
  py::Ref name_obj_;
  bool live_ = false;
  // The edges noted as written, when the graph notes them one by one; none: every dict may be newer.
  std::optional<std::unordered_set<MultiEdgeRecord, MultiEdgeRecordHash, MultiEdgeRecordEq>> written_;
};

}  // namespace qvx::python
