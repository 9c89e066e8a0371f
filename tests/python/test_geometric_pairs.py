"""geometric_pairs_grid: the in-radius pairs the geometric generators draw over, in (i, j) order."""

import itertools
import math
import random

import pytest

import quorvex._qvx as q


def _c_pow(x, y):
    # C's pow: a negative base with a fractional exponent gives NaN, which never compares true.
    try:
        return math.pow(x, y)
    except ValueError:
        return math.nan


def scan(points, radius, p):
    """The all-pairs reference, written the way the predicate is defined."""
    out = []
    for i, j in itertools.combinations(range(len(points)), 2):
        a, b = points[i], points[j]
        if p == math.inf:
            ok = max(abs(x - y) for x, y in zip(a, b)) <= radius
        elif p == 2.0:
            s = 0.0
            for x, y in zip(a, b):
                s += (x - y) * (x - y)
            ok = s <= radius * radius
        else:
            s = 0.0
            for x, y in zip(a, b):
                s += math.pow(abs(x - y), p)
            ok = s <= _c_pow(radius, p)
        if ok:
            out.append((i, j))
    return out


@pytest.mark.parametrize(
    "points",
    [[], [(0.0, 0.0)], [(0, math.nan), (1, 1)], [(0, math.inf), (1, 1)], [(), (1,)], [(0, 0), (1,)]],
)
def test_trivial_and_unusable_inputs(points):
    got = q.geometric_pairs_grid(points, 1.0, 2.0)
    assert got == ([] if len(points) < 2 else None)


@pytest.mark.parametrize("p", [1.0, 1.5, 2.0, 3.0, math.inf, 0.5])
@pytest.mark.parametrize("radius", [0.15, 0.4, 0.0, -0.3])
def test_matches_the_all_pairs_scan(radius, p):
    rng = random.Random(11)
    pts = [(rng.uniform(0, 1), rng.choice([0.0, 0.15, 0.3, rng.random()])) for _ in range(120)]
    assert q.geometric_pairs_grid(pts, radius, p) == scan(pts, radius, p)


def test_arguments():
    assert q.geometric_pairs_grid(positions=[[0], [1]], radius=1, p=1) == [(0, 1)]
    assert q.geometric_pairs_grid(iter([iter([0, 0]), (3, 4)]), 5, 2) == [(0, 1)]
    with pytest.raises(TypeError, match=r"^argument 'radius': must be real number, not str$"):
        q.geometric_pairs_grid([], "1", 2)
    with pytest.raises(TypeError):
        q.geometric_pairs_grid([["x"], [1]], 1.0, 2.0)
    with pytest.raises(TypeError, match="missing 1 required positional argument: 'p'"):
        q.geometric_pairs_grid([], 1.0)


@pytest.mark.parametrize("p", [1.0, 2.0, math.inf])
def test_many_dimensions_stay_fast_and_exact(p):
    # 3^40 neighbouring cells per point: the grid must not walk them
    rng = random.Random(5)
    centres = [[rng.uniform(0, 2) for _ in range(40)] for _ in range(3)]
    pts = []
    for _ in range(30):
        pt = list(rng.choice(centres))
        for k in rng.sample(range(40), 2):
            pt[k] += rng.choice([0.05, 0.2, 0.5])
        pts.append(tuple(pt))
    got = q.geometric_pairs_grid(pts, 0.3, p)
    assert got == scan(pts, 0.3, p)
    assert got  # some pairs qualify, so the comparison means something


def test_points_on_a_line():
    # (0, 1) at exactly the radius; (1, 2) at twice it
    assert q.geometric_pairs_grid([(0.0, 0.0), (1.0, 0.0), (3.0, 0.0)], 1.0, 1.0) == [(0, 1)]
    assert q.geometric_pairs_grid([(0.0, 0.0), (1.0, math.nan), (3.0, 0.0)], 1.0, 1.0) is None
