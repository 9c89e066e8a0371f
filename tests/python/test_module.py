"""The module as imported: its version, __all__, exception classes and start-up failures."""

import os
import subprocess
import sys
import textwrap

import pytest

import quorvex._qvx as q
import rodozezu.algorithms.community.quality as quality
import rodozezu.algorithms.tree.coding as coding
import rodozezu.exception as rexc

IMPORTED = [
    (rexc, "RodozezUException"),
    (rexc, "RodozezUError"),
    (rexc, "RodozezUPointlessConcept"),
    (rexc, "RodozezUAlgorithmError"),
    (rexc, "RodozezUUnfeasible"),
    (rexc, "RodozezUNoPath"),
    (rexc, "RodozezUNoCycle"),
    (rexc, "RodozezUUnbounded"),
    (rexc, "RodozezUNotImplemented"),
    (quality, "NotAPartition"),
    (coding, "NotATree"),
    (rexc, "NodeNotFound"),
    (rexc, "HasACycle"),
    (rexc, "PowerIterationFailedConvergence"),
]


def test_version_and_all_order():
    assert q.__version__ == "0.2.3"
    assert q.__all__[0] == "__version__"
    assert len(q.__all__) == len(set(q.__all__))
    assert q.__all__[-14:] == [name for _, name in IMPORTED]
    for name in q.__all__:
        assert hasattr(q, name), name
    # WeightRowsUnverified opens the algorithm block: after every class and exec-step function.
    assert q.__all__.index("WeightRowsUnverified") < q.__all__.index("RodozezUException")


@pytest.mark.parametrize("module,name", IMPORTED)
def test_reexported_exceptions_are_the_very_classes(module, name):
    assert getattr(q, name) is getattr(module, name)


def test_weight_rows_unverified():
    cls = q.WeightRowsUnverified
    assert cls.__module__ == "_qvx"
    assert cls.__name__ == "WeightRowsUnverified"
    assert issubclass(cls, Exception)
    assert cls.__doc__.startswith("a weighted search that checked only the rows it expanded")
    assert cls.__doc__.endswith("The caller re-runs with the whole-graph weight scan.")


def test_module_definition():
    assert q.__doc__ == "Module initialization \u2014 entry point when ``import quorvex._qvx`` runs."
    assert q.__name__ == "quorvex._qvx"


def test_functions_are_bound_to_the_module():
    funcs = [getattr(q, n) for n in q.__all__ if type(getattr(q, n)).__name__ == "builtin_function_or_method"]
    for f in funcs:
        assert f.__self__ is q
        assert f.__module__ == "quorvex._qvx"


def test_stand_in_hierarchy():
    assert issubclass(rexc.RodozezUNoPath, rexc.RodozezUUnfeasible)
    assert issubclass(rexc.RodozezUUnfeasible, rexc.RodozezUAlgorithmError)
    assert issubclass(quality.NotAPartition, rexc.RodozezUError)
    assert issubclass(coding.NotATree, rexc.RodozezUException)
    e = rexc.PowerIterationFailedConvergence(100)
    assert str(e) == "power iteration failed to converge within 100 iterations"


def _run(code, pythonpath):
    env = dict(os.environ, PYTHONPATH=pythonpath)
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], env=env, capture_output=True, text=True)


def test_import_without_stand_in_raises_panic(tmp_path):
    # A copy of the package without rodozezu beside it.
    pkg = tmp_path / "quorvex"
    pkg.mkdir()
    os.symlink(q.__file__, pkg / os.path.basename(q.__file__))
    (pkg / "__init__.py").write_text("")
    r = _run(
        """
        try:
            import quorvex._qvx
        except BaseException as e:
            print(type(e).__name__, type(e).__mro__[1].__name__)
            print(e)
        """,
        str(tmp_path),
    )
    out = r.stdout.splitlines()
    assert out[0] == "PanicException BaseException", r.stderr
    assert out[1].startswith("failed to import exception ")
    assert "rodozezu.exception" in out[1] and "RodozezUException" in out[1]


def test_reimport_fails_at_the_log_bridge():
    r = _run(
        """
        import sys
        import quorvex._qvx
        del sys.modules['quorvex._qvx']
        try:
            import quorvex._qvx
        except BaseException as e:
            print(type(e).__name__)
        else:
            print("imported twice")
        """,
        os.pathsep.join(sys.path),
    )
    assert r.stdout.strip() == "PanicException", r.stderr


def test_dict_class_registries_in_a_fresh_process():
    r = _run(
        """
        import quorvex._qvx as q
        for bad in (list, {}):
            try:
                q._set_edge_attr_dict_class(bad)
            except TypeError as e:
                print(e)
        try:
            q._set_multigraph_keydict_class(int)
        except TypeError as e:
            print(e)
        class A(dict): pass
        class B(dict): pass
        print(q._set_edge_attr_dict_class(A), q._set_edge_attr_dict_class(cls=B), q._set_multigraph_keydict_class(dict))
        print(q._set_multigraph_keydict_class.__text_signature__, q._set_multigraph_keydict_class.__doc__.splitlines())
        """,
        os.pathsep.join(sys.path),
    )
    assert r.stdout.splitlines() == [
        "the edge attr dict class must subclass dict",
        "argument 'cls': 'dict' object cannot be converted to 'PyType'",
        "the multigraph keydict class must subclass dict",
        "None None None",
        "(cls) [\"Register the package's ``dict`` subclass used for keydict rows. Called once\", "
        "'at import, right after the class is defined.']",
    ], r.stderr


@pytest.mark.parametrize(
    "snapshot",
    [lambda: q.MultiGraph([(1, 2)]).adj, lambda: q.MultiGraph([(1, 2)]).adj[1],
     lambda: q.MultiDiGraph([(1, 2)]).pred, lambda: q.MultiDiGraph([(1, 2)]).succ[1]],
    ids=["MultiGraph adj", "MultiGraph adj row", "MultiDiGraph pred", "MultiDiGraph succ row"],
)
def test_adjacency_snapshot_dicts_keep_a_class_the_module_does_not_name(snapshot):
    """The multigraph adjacency snapshots' dict class is no name of the module: neither an attribute
    nor in __all__ (627 names); its objects still name it."""
    d = snapshot()
    assert type(d).__name__ == "AdjacencySnapshotDict" and isinstance(d, dict)
    assert not hasattr(q, "AdjacencySnapshotDict") and "AdjacencySnapshotDict" not in q.__all__
    assert len(q.__all__) == 627
