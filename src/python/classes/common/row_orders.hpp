#pragma once
// Rows between Python and a store, for every class: row orders given as rows of node objects, read
// into rows of dense node indices; and a store's rows as the (key text, [member key texts]) pairs a
// pickled state keeps, written and read back.

#include <Python.h>

#include <optional>
#include <string>
#include <vector>

#include "classes/node_table.hpp"
#include "classes/row_table.hpp"
#include "python/py/ref.hpp"

namespace qvx::python {

// Iterates `rows` and each of its items; each element becomes the dense index of the node its
// canonical key names. None, at once, for an element that names no node (nothing further is read);
// errors of either iteration and of key conversion are raised. Rows may have any length; whether
// each is a permutation of the stored row is the store's check.
std::optional<std::vector<qvx_classes::Row>> collect_index_rows(PyObject* rows, const qvx_classes::NodeTable& nodes);

// The key text of every live node, in node order.
std::vector<py::Ref> node_key_texts(const qvx_classes::NodeTable& nodes);

// One (key text, [member key texts]) tuple per live node in node order, the members in row order;
// each node's text is one object for every row that lists it (`texts`, from node_key_texts, may
// be shared by several such lists).
py::Ref state_rows_list(const qvx_classes::NodeTable& nodes, const qvx_classes::RowTable& rows);
py::Ref state_rows_list(const qvx_classes::NodeTable& nodes, const qvx_classes::RowTable& rows,
                        const std::vector<py::Ref>& texts);

// Such a list read back into slots of `nodes` (kNoSlot for a text that names no node); `what` names
// the entry in the errors. Every part must be a sequence other than a text, every pair hold two
// items, every key be a str. A state's texts are shared objects (one per node, however many rows
// list it), so each object is looked up by name once and by identity after.
qvx_classes::SlotRowOrders read_state_rows(PyObject* rows, const std::string& what, const qvx_classes::NodeTable& nodes);

}  // namespace qvx::python
