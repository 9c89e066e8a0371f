"""The boundary helpers the generators and readers share: warnings issued from a kernel's texts and
the RuntimeError made from a store refusal."""

import warnings

import pytest



@pytest.mark.parametrize("texts", [[], ["one"], ["first", "second", "third"], ["ünïcode ✓"]])
def test_texts_become_runtime_warnings_in_order(hooks, texts):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        assert hooks.emit_runtime_warnings(texts) is None
    assert [(w.category, str(w.message)) for w in caught] == [(RuntimeWarning, t) for t in texts]


@pytest.mark.parametrize(
    "texts, issued, position",
    [(["a\0b"], 0, 1), (["ok", "\0"], 1, 0), (["ok", "ab\0c\0", "never"], 1, 2), (["é\0"], 0, 2)],
)
def test_nul_byte_stops_with_value_error(hooks, texts, issued, position):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        with pytest.raises(ValueError) as e:
            hooks.emit_runtime_warnings(texts)
    assert str(e.value) == f"nul byte found in provided data at position: {position}"
    assert [str(w.message) for w in caught] == texts[:issued]


def test_filter_turning_warnings_into_errors_stops_the_rest(hooks):
    issued = []
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(RuntimeWarning, match="^first$"):
            hooks.emit_runtime_warnings(["first", "second"])
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        warnings.filterwarnings("error", message="second")
        with pytest.raises(RuntimeWarning, match="^second$"):
            hooks.emit_runtime_warnings(["first", "second", "third"])
        issued = [str(w.message) for w in caught]
    assert issued == ["first"]


@pytest.mark.parametrize(
    "operation, reason",
    [("add_edge", "incompatible edge metadata"), ("read_edgelist", 'a "quoted" reason')],
)
def test_refusal_becomes_runtime_error(hooks, operation, reason):
    with pytest.raises(RuntimeError) as e:
        hooks.raise_runtime_error_from_string(operation, reason)
    assert type(e.value) is RuntimeError
    assert str(e.value) == f"failed to import edge: operation `{operation}` failed closed: {reason}"
