"""Running test code on other threads."""

import contextlib
import threading


def run_on_small_stack(fn, size):
    """Calls fn() on a new thread whose stack has `size` bytes, and waits for it: code that recursed
    once per element of a large input would end the process there."""
    old = threading.stack_size(size)
    try:
        t = threading.Thread(target=fn)
        t.start()
        t.join()
    finally:
        threading.stack_size(old)


@contextlib.contextmanager
def mutating(G, n):
    """While the block runs, another thread adds and removes the node -1 of G over and over; yields
    the list of outcomes ("ok", or the text of the RuntimeError a refused mutation raised)."""
    stop = threading.Event()
    outcomes = []

    def mutate():
        k = 0
        while not stop.is_set():
            try:
                G.add_edge(-1, k % n)
                G.remove_node(-1)
                outcomes.append("ok")
            except RuntimeError as e:
                outcomes.append(str(e))
            k += 1

    t = threading.Thread(target=mutate)
    t.start()
    try:
        yield outcomes
    finally:
        stop.set()
        t.join()
