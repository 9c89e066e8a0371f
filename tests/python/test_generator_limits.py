"""Generators and readers against sizes, seeds and signals that used to hold the process: a size
beyond the machine's memory is refused at once, a seed whose stream can only draw zeros is refused
where it is read, and a pending signal ends a long build with KeyboardInterrupt, nothing changed."""

import io
import random
import re
import signal
import threading
import time

import pytest

from quorvex import _qvx

HUGE = 10**18


@pytest.mark.parametrize(
    "call, what",
    [
        (lambda: _qvx.scale_free_graph(HUGE, seed=1), "build the scale-free graph"),
        (lambda: _qvx.scale_free_graph(10**9, seed=1), "build the scale-free graph"),
        (lambda: _qvx.paley_graph(10**9 + 7), "build the Paley graph"),
        # Few nodes, but some 2.5 * 10^9 edges: refused before the quadratic walk.
        (lambda: _qvx.paley_graph(100003), "build the Paley graph"),
        (lambda: _qvx.kneser_graph_native(200, 100), "build the Kneser graph"),
        (lambda: _qvx.kneser_graph_native(30, 10), "build the Kneser graph"),
        (lambda: _qvx.kneser_graph(30, 10), "build the Kneser graph"),
        (lambda: _qvx.complete_graph(10**5), "build the complete graph"),
        (lambda: _qvx.gnm_random_graph(10**7, 10**15, 1), "build the complete graph"),
        (lambda: _qvx.turan_graph(10**5, 2), "build the Turán graph"),
        (lambda: _qvx.gnm_random_graph(10**7, 10**12, 1), "hold the sampled edges"),
        (lambda: _qvx.path_graph(HUGE), "hold the nodes"),
    ],
)
def test_size_beyond_memory_is_refused_at_once(call, what):
    start = time.monotonic()
    with pytest.raises(MemoryError, match="^not enough memory to " + re.escape(what) + "$"):
        call()
    assert time.monotonic() - start < 5.0


# ---- a seed stream that draws only zeros ----

ZERO_WORDS = (0,) * 624


class FixedState(random.Random):
    """A random.Random whose getstate reports the given words and position; setstate is recorded."""

    def __init__(self, words, position):
        super().__init__(0)
        self.reported = (3, tuple(words) + (position,), None)
        self.set_calls = 0

    def getstate(self):
        return self.reported

    def setstate(self, state):
        self.set_calls += 1
        super().setstate(state)


GENERATORS_WITH_SEED = [
    lambda s: _qvx.barabasi_albert_graph(30, 3, s),
    lambda s: _qvx.random_regular_graph(3, 20, s),
    lambda s: _qvx.gnm_random_graph(10, 8, s),
    lambda s: _qvx.powerlaw_cluster_graph(30, 3, 0.5, s),
    lambda s: _qvx.watts_strogatz_graph(20, 4, 0.5, s),
    lambda s: _qvx.scale_free_graph(30, seed=s),
    lambda s: _qvx.random_lobster_graph_lazy_int(10, 0.5, 0.5, s),
]


@pytest.mark.parametrize("call", GENERATORS_WITH_SEED)
@pytest.mark.parametrize(
    "words, position",
    [
        (ZERO_WORDS, 624),
        (ZERO_WORDS, 0),
        # Only the top bit of word 0 belongs to the state: these lower bits are drawn once at most.
        ((0x7FFFFFFF,) + ZERO_WORDS[1:], 0),
    ],
)
def test_all_zero_twister_state_is_refused(call, words, position):
    seed = FixedState(words, position)
    with pytest.raises(ValueError, match=r"^seed must be an int or a random\.Random \(getstate\(\) is the all-zero"):
        call(seed)
    assert seed.set_calls == 0


@pytest.mark.parametrize("call", GENERATORS_WITH_SEED)
def test_least_state_that_is_not_zero_is_taken(call):
    # Word 0's top bit alone is a full-period state (the one seeding leaves in word 0).
    seed = FixedState((0x80000000,) + ZERO_WORDS[1:], 624)
    g = call(seed)
    assert g.number_of_nodes() > 0
    assert seed.set_calls == 1


# ---- pending signals ----


@pytest.fixture
def sigint_from_a_thread():
    """Arms a helper thread that sends SIGINT to the main thread after `delay` seconds; `arm` returns
    a dict that gets the times the signal was sent and its handler ran. The helper thread needs the
    interpreter lock to send it, so a native loop that holds the lock must let it in."""
    if threading.current_thread() is not threading.main_thread():
        pytest.skip("signal handlers run in the main thread only")
    times = {}

    def handler(signum, frame):
        times["handled"] = time.monotonic()
        raise KeyboardInterrupt

    def fire():
        times["sent"] = time.monotonic()
        signal.pthread_kill(threading.main_thread().ident, signal.SIGINT)

    previous = signal.signal(signal.SIGINT, handler)
    timers = []

    def arm(delay):
        t = threading.Timer(delay, fire)
        timers.append(t)
        t.start()
        return times

    try:
        yield arm
    finally:
        # A build that ended before its timer fired must not meet the signal later, in the test
        # runner: the timers are stopped under a handler that drops a late signal, and a signal
        # already pending runs that handler at the next check.
        signal.signal(signal.SIGINT, lambda signum, frame: None)
        for t in timers:
            t.cancel()
            t.join()
        signal.signal(signal.SIGINT, previous)


def edge_set(g):
    return sorted(g.edges(keys=True) if g.is_multigraph() else g.edges())


# Each runs for seconds without the signal (n^2 draws, 10^6 sources, 3 * 10^5 steps).
LONG_BUILDS = [
    lambda: _qvx.gnp_random_graph(60000, 1e-7, 1),
    lambda: _qvx.barabasi_albert_graph(2 * 10**6, 3, 1),
    lambda: _qvx.stochastic_block_model([40000, 40000], [[1e-9, 1e-9], [1e-9, 1e-9]], 1),
]


@pytest.mark.parametrize("build", LONG_BUILDS)
def test_signal_ends_a_long_generator_build(sigint_from_a_thread, build):
    start = time.monotonic()
    with pytest.raises(KeyboardInterrupt):
        times = sigint_from_a_thread(0.2)  # armed inside the block: an early signal is still the test's
        build()
    assert time.monotonic() - start < 5.0
    # Handled within the build, not once it was done (each runs for a second or more after the signal).
    assert times["handled"] - times["sent"] < 0.5


def test_signal_ends_a_scale_free_build_and_leaves_its_inputs(sigint_from_a_thread):
    initial = _qvx.MultiDiGraph([(0, 1), (1, 2), (2, 0), (2, 0)])
    before = (list(initial.nodes()), edge_set(initial))
    seed = random.Random(7)
    start = time.monotonic()
    with pytest.raises(KeyboardInterrupt):
        times = sigint_from_a_thread(0.2)
        _qvx.scale_free_graph(10**6, seed=seed, initial_graph=initial)
    assert time.monotonic() - start < 5.0
    assert times["handled"] - times["sent"] < 0.5
    assert (list(initial.nodes()), edge_set(initial)) == before
    # The seed advanced as on any failed build, and is usable.
    assert 0.0 <= seed.random() < 1.0


def test_signal_ends_a_reader_build(sigint_from_a_thread, tmp_path):
    path = tmp_path / "adj.txt"
    path.write_text("".join(f"{i} {i + 1} {i + 2}\n" for i in range(10**6)))
    start = time.monotonic()
    with pytest.raises(KeyboardInterrupt):
        sigint_from_a_thread(0.1)
        _qvx.read_adjlist_simple(str(path))
    assert time.monotonic() - start < 1.5


# Texts whose parse runs for a few hundred milliseconds and builds at most one node: the readers parse
# without the interpreter lock (read_json_graph with it), and a pending signal must end the parse itself,
# not wait for it.
LONG_PARSES = {
    "read_adjlist": (lambda: _qvx.read_adjlist, lambda: "a\n" * 16_000_000),
    "read_edgelist": (lambda: _qvx.read_edgelist, lambda: "#\n" * 24_000_000),
    "read_graphml": (lambda: _qvx.read_graphml,
                     lambda: '<graphml><graph edgedefault="undirected">' + '<node id="a"/>' * 2_500_000 + "</graph></graphml>"),
    "read_gexf": (lambda: _qvx.read_gexf,
                  lambda: "<gexf><graph><nodes>" + '<node id="a"/>' * 2_500_000 + "</nodes></graph></gexf>"),
    "read_gml": (lambda: _qvx.read_gml, lambda: "graph [\n" + "x 1\n" * 1_000_000 + "]\n"),
    # Parsed with the lock held, and read twice (the flag scan, then the document).
    "read_json_graph": (lambda: _qvx.read_json_graph,
                        lambda: '{"mode": "strict", "nodes": [' + '"a",' * 3_000_000 + '"a"], "edges": []}'),
    "read_json_graph_edges": (lambda: _qvx.read_json_graph,
                              lambda: '{"mode": "strict", "nodes": [], "edges": ['
                              + '{"left": "a", "right": "a", "attrs": {}},' * 600_000
                              + '{"left": "a", "right": "a", "attrs": {}}]}'),
}


@pytest.mark.parametrize("reader, text", LONG_PARSES.values(), ids=LONG_PARSES.keys())
def test_signal_ends_a_reader_parse(sigint_from_a_thread, reader, text):
    read, doc = reader(), text()
    start = time.monotonic()
    G = read(io.StringIO(doc))
    whole = time.monotonic() - start
    assert G.number_of_nodes() <= 1
    del G
    # On a loaded machine the timer thread may not run until the parse is over: such a try shows nothing
    # either way and is made again. The handler raises only while the parse runs, so a late signal never
    # reaches the test runner.
    for _ in range(3):
        seen, state = {}, {"parsing": False}

        def handler(signum, frame):
            seen["handled"] = time.monotonic()
            if state["parsing"]:
                raise KeyboardInterrupt
            seen["outside"] = True

        def fire():
            seen["sent"] = time.monotonic()
            signal.pthread_kill(threading.main_thread().ident, signal.SIGINT)

        signal.signal(signal.SIGINT, handler)  # the fixture puts the previous handler back
        source = io.StringIO(doc)
        timer = threading.Timer(0.02, fire)
        interrupted = late = False
        try:
            try:
                # The timer starts inside the try: a loaded machine may run it, and the handler, before
                # the parse begins (the handler then only notes it).
                timer.start()
                state["parsing"] = True
                read(source)
            except KeyboardInterrupt:
                interrupted = True
            ended = time.monotonic()
            state["parsing"] = False
        except KeyboardInterrupt:
            # The one signal of this try was handled after the parse returned but before the flag came
            # down: nothing to learn from it, and it must not reach the test runner.
            ended, late = time.monotonic(), True
            state["parsing"] = False
        finally:
            state["parsing"] = False
            timer.cancel()
            timer.join()
        if interrupted:
            break
        if late or seen.get("outside"):
            continue
        # A signal sent while the parse ran is handled at the latest right after it returns, inside the try.
        assert "sent" not in seen or seen["sent"] >= ended
    else:
        pytest.skip("the timer thread did not run during the parse in three tries")
    # Without a poll in the parse the handler would run only once the text was parsed.
    assert seen["handled"] - seen["sent"] < 0.25 * whole
