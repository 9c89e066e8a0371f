"""Pickles of Graph and DiGraph written now are, byte for byte, what the earlier writer wrote for the
same graphs (the decision records' clock readings aside): rows long enough for the writer's
lookahead, edges with and without live dicts side by side, dicts changed by the user after they
were handed out, holes in the node table, str, tuple, float and mixed nodes, self-loops and
attributes. The state the pickler gets holds, entry by entry, what __getstate__ gives."""

import base64
import pickle
import re
import zlib

import pytest

from pickle_spelling import plain_dumps
from quorvex import _qvx

Graph, DiGraph = _qvx.Graph, _qvx.DiGraph


def _ring(cls, n, k):
    """n int nodes, each joined to the k nodes after it spread around the ring (rows of k and more)."""
    G = cls()
    G.add_nodes_from(range(n))
    G.add_edges_from([(i, (i * 7 + 3 * j + 1) % n) for i in range(n) for j in range(k) if i != (i * 7 + 3 * j + 1) % n])
    return G


def walked(cls):
    """Every edge dict handed out by a data pass, some changed afterwards, one edge re-added."""
    G = _ring(cls, 40, 9)
    G.add_edges_from([(i, (i * 11 + 5) % 40, {"weight": i / 4}) for i in range(0, 40, 3)])
    G.add_edge(5, 5, weight=-1.0)
    for _ in G.edges(data=True):
        pass
    u, v, _ = next(iter(G.edges(data=True)))
    G[u][v]["weight"] = 9.5  # changed after it was handed out
    G[3][(3 * 11 + 5) % 40].clear()
    G[6][(6 * 7 + 1) % 40]["tags"] = [1, "x"]
    G.remove_edge(9, (9 * 7 + 4) % 40)
    G.add_edge(9, (9 * 7 + 4) % 40, back=True)
    return G


def patchy(cls):
    """Live dicts on some edges only, between others read from the store alone; a hole in the nodes."""
    G = _ring(cls, 30, 8)
    G.add_edges_from([(i, (i * 13 + 2) % 30, {"w": i}) for i in range(0, 30, 2) if i != (i * 13 + 2) % 30])
    for u in range(0, 30, 4):
        for v in list(G[u])[::3]:
            G[u][v]  # hands out the dict
    G[8][list(G[8])[0]]["w"] = "changed"
    G.remove_node(17)
    G.add_node(17, back=1)
    G.add_edge(17, 2)
    G.nodes[4]["x"] = 1.5
    return G


def mixed(cls):
    """str, tuple, float and int nodes, row display objects, graph attributes, self-loops."""
    G = cls()
    names = [f"n{i}" for i in range(16)] + [("t", i) for i in range(6)] + [0.5, 7, -3]
    G.add_nodes_from((x, {"i": i}) for i, x in enumerate(names))
    G.add_edges_from([(names[i], names[(i * 5 + j * 3 + 1) % len(names)]) for i in range(len(names)) for j in range(8)])
    G.add_edge(7, 7.0)  # the row shows 7.0
    G.add_edge("n3", "n3", w=2)
    G.add_edge(("t", 1), "n2", k=(1, "a"))
    for _ in G.edges(data=True):
        pass
    G["n1"][next(iter(G["n1"]))]["late"] = None
    G.graph["name"] = "mixed"
    return G


BUILDERS = [walked, patchy, mixed]
CLASSES = [Graph, DiGraph]

# zlib-compressed base64 of pickle.dumps([b(cls) for b in BUILDERS], protocol), as the writer before
# the lookahead over live dicts and row texts wrote it.
EARLIER = {
    ("Graph", 5): (
        "eNrtnPtvXEWWx233+9122+32I4nTAQKSJ3K3n8kvww8rIa2l/XlWK2R17Ju4G8ftdXcgCFmakSAJoWESuOGNNPy6f8H+tj+sViMgPIY3K4KD"
        "GYuAiScR0WSxZLG36n6rzq3u252eETA7bIE4dapu1alzPnWquyNyz699F//98w7+z/3m3bXAv54srz5onDJrvvtWCyuL5jPmPb8x16wn3hPl"
        "BcOs+SvV1eJ81azFV08uV4snjLmV8lJx/mHzV8V7OzoeybJZ2SNZe1Z2NFtYWio/tFSsVLNH/uX+0eyCMV+sFMvLc0vl49kjj2RXjfny6kLF"
        "evhItlqZO7lcPDV3wurmpg9PT0yPTYwfnpyYHs2WV4zVQtVaZ5kuLCzMLbNdRhs3mxdz2K7WQHF5vnxixVp5tLhUrD48t7JaPlqw9eyRsUNj"
        "o1nbbGGJ2SmsHj9RXB4xTq0Y81VjYWSpXKmMlB80Vkce4QZHj51cWpp7sLBUXChUjdFjheLS3Lw1yVhYs/YyHiwuGMvzBo+lUjxuGbVsMk+t"
        "bQ3jlMWguHzcmlg+WjEsxgvM0km277HCUoWFYzGZWyo+YCwVF8vlhTnuWvbIL8YPja2NOkwWqtXVytx82eLvZm2suaWcZel+Zkuj1qg1ao1a"
        "o9aoNWqNWqPWqDVqjVqj1qg1ao1ao9aoNWqNWqPWqDVqjVqj1qg1ao1ao9aoNWqNWqPWqDVqjVqj1qg1ao1ao9aoNWqNWqPWqDVqjVqj1qg1"
        "ao1ao9aoNWobo3GqaiwvzBkLxw22wH7z0Vj4+yB/tFCdX+S+N2c1nstrWm3Tyv3At5jt9gPQyed/fDwVY+nY3FK5vOLGpbp6ssX1HTs0qVxf"
        "zpjd4Ragm1vL130YLBnHqnOFk9Xy/KphRbPwV3y+5A7lVQ9Xi8cXfxCjLRNi5kdLiLGZv3FC3IbN/+uMuN86G6NaXLUWyjfpx/hYobhsDc4X"
        "Vgrz/CBncofza6PZlXKlaqwWy6vs5fvbnfzY1EzO8a/1yTBfXj4mDnDs0PT4lPCcJwiIH5mYWGOOVypzJwpW2p1ie/HcmONRzS0bx635D1o2"
        "cmP881hki2WAFQrIT/IPaaNkZRiWWH4X7SVT1oq1NbPmYz8GKub95t2zHWvmaXO2czFqyS4uPVx6ufRx6ecywGWQyxCXYS4jXEa5jHEZ5zLB"
        "ZZLLbi57uExx2ctlH5dpLvu5zHA5wOUgl0NcDnO5h8u9XO7jcoTL/VxmuTzA5R1c3snlXVweZNKo+fjXoh37bKcFw/+QwZLKvO/eA3Yth8oZ"
        "03rkXTN5G0AbRhtDm0SbQptGO4DWgzaOthttH9phtCNoD6L1OV3q6CCXOmeDfErnbARtHG032l60/WgH0e5BO4LWizaBNo12P9o70d6xZi7+"
        "8333ZsmHLqzpmu1B24c2g3YI7V60+9HegfYgWh/aENok2l60/Wj3oc2ivYu3HvjsAW4PcHow34P5HsTimfVbWL3VwnH75DtrnadMo8KfhDEj"
        "jrYbbR/aEbQH0QoPemw6PUTHC9JerPHOHkB7F9oA2jDaGNoI2gTaNNpBtPvR2tH4QNMHn3zIDB/s+BCLD7H4QNUH2r7ZKNok2n60Q2izaO9C"
        "6+Ox/sd1itUPW37Y8sN3PzLDD35+ZIYftv2I3Q/f/Dg5P5j5wcyP2PzsRK29f/k/tHcANgLgF0AcAVzGAPgFkB0B7BFAdgQQXwC8AvA9AN8D"
        "4B7AeQbAPwifg+AZBLcg5gcxP4hYgoglCI5BMAuCWRB+B8EmCL+CbD+WWyO/ljGHGEc21tXhGLNvWQj+hZAXIbALgVMIfodwJiHwCMHPEPwM"
        "MT9q3qOF+QfMs2yDMICF4VgYCRhGAGEGjjkVJ6fCgBoGzDAOIww4YTgbAZQIDjECGBEcYgTrItgrAtgRwIog+Ah8iyLpoyxY5lOQfIriwKKw"
        "EcWBReFTFD5EASiKpI0CVBSAogAbQ8LEEGMM62JYF4OPMfgYQ8wxHFAMscWwfxwxxzEeR+LGsX8c5xBHrHGcQxzM4ogrjn3j2DeBOBPYJ4ED"
        "TyCeBM4ggQRJwP8E9k0g3gSzx5juJaZJxJRETEnMTcJWEmySiCmJmJLwpRvPu8GuG3t3g0U3YupGLN2IvQfPe2C3B3Z74HMPWPXAXg9i7YF/"
        "KeRCCvZTYJSCXykwSmFdCoxS2C+F/VKIuxf+92K/XpxBL/zuBadeOf8g2n60WbT2mfYhjj7E0YfnffJ5Bu0BtPia7qOzSeNZGr6n4XMaMabh"
        "S5r5ytYO0dp+8OiH//3Yvx/7ZxBfBs8ziC8DfzPYO8P2YrYzZHsAsQ1g7gBsD8D2APwbwBkMwM9BjA9ifBB7DCK+QfgyCDtD6A/BtyHYGQL7"
        "Iew/BDtDsDOM9cPYbxj7DWP9Htjdg3l78Xwv7OyF3b2wtw/778P6fdh/H9aNIP4R2BvB/P2wtx92smwdY3mAvhCysHkAa++Qrb3mTtnae95l"
        "t9YP4OO8OJn1SR8sLJTmVssP8d9Etc4xu8mZtc4J679ps9aVG2NinIkpJg5bIp9nYtKawccnmGBz8zkmZiwxzmaMW3M7J03jtFl6rYsXSCv9"
        "3mprnWxGLmeW3rN6pffZUFeebZNn5vJsm/xhs/QRe/o6f5qbNEvvcG2cTRlnm41PMcu1zjzzubRhz5sxSx/Y9phTeT5vzCx9wUxtMvExE59w"
        "L6wt3mK9z5hYt62zAMbZ0vEZ7ve78JttXvoDEx8ysc3En5j4IxN2VFNm6RLryai4K3YYfNvrTHxlCWb5dQeR0udiorWxFSqfyJCV3mCCW32T"
        "ictMsFBth64w8YVwg1n9BFYp1i+Z+FQuJud42NdsbHmgYBRKWzK46yI4bpfZ/xb23xWLS99Jl76SIX8tzVyS230oWfxZ+rYNq284Wbyuhsz9"
        "eluG7HYGl1UXrkiiX8D+p7D/mgjFQWBdXUIeXldDfEtFI0xfg+lvZdzfyEOpO4RP5ElcUjOkDs0WTF9qoPKGS+7xk/jW5TguSyDvNAC53ADk"
        "urpJU/7fqWnyjXCGWf3OyeKSGrJb8tWhf1PNnw+VXGH233QHcvn2aVh3JhIIs/peA4vvbp9y8trb/N9qpMJMb8D0l/KMiGvTlHtNje59FcjH"
        "TvtvOYEQi9bJR4fwlRqiAPJ+A5BP1Vvwe5e8c0P/tqSipMlXDVTelC5R8rW+91+rHyTvwvTb7kDek861e+9pz02Y/qwFlbdvn3J0EutKEjHT"
        "H7QA8tntk4/uPVERXr/jBPJuMypuyef2CSDTxI5JfFCtO9HUUaHkc/sEuKIkhwTydQOQay5U3K58HfptGZ1I7j+4AyEWdXnnhp4SRmC+4k5g"
        "Q70FbolGF/0bJ4Et95T4rOW3jNun7bZLXl/DJh86v8zrMHwgz5uyze1bppHF504WrzcDcqXZV03dbZdUeNjM/jdONNdc0Gy5ZFvT274t0WzA"
        "/nYDlUvN0LRx2z8S4Jjpj9zR1FH5ps0vHToO8bX+hTuat1z4bN/+m+eScJCZ/lMLKgTko2ZfOpddPnxFwvwZpt2AvKNS+cIlDd2+78U12nQC"
        "+aQZFQLi9n1D6K/LnV6D/T86qbgB+VC5Hq7fPG78xS+e6w1oLjfjI/8Y4EhIt98A4qvyY3c0blTozwJuGah+DFumjZNHFz122etFv6x4vRj8"
        "1bO5H6nE9Yz+Wzk/1d/K0ag1ao1ao9aoNWqNWqPWqDVqjVqj1qg1ao1ao9aoNWqNWqPWqDVqjVqj1qg1ao1ao9aoNWqNWqPWqDVqjVqj1qg1"
        "ao1ao/55o/7Zl+HKT2ha7dPSl/gnu8S5Hxa1rgb2V+S0rgbmrAaWH5/MH57I5aanrDybnJmZbLce2PhPUA9sMeyoBFb6B09HBysGJhSPULzW"
        "zH+jQjysPJh45BdKQChBoYSEEhZKRChRocSEEhdKQihJofQIJSWUXqH0CSUtlH6hZIQyIJRBoQwJZVgoe4TSLcvgzHZacRqLk7JcmFobjC9Q"
        "y4PRUNKy0vmQFUJFLRRGM7rWzNKK1ZlFzbEgpkRoSpzUXjztpyFR2Stob1ULzC8Wlo8bC6ZdMEza6SQ7jjJhNDRI6h5SPaT6SY2SmiC1j9QM"
        "qUNC7aK5XThKu3wYqbKCGA15SPWT6sXEAA2FSY2RmiQ1ReoAqcOCf5dd3KxbPPLQKXloAVUZ89JQgNQwqTFSg6RGSO0ltZ/UQVLlOXidqo/U"
        "IKmifFhcxBO3y5H1YtxPU0OkRkXRMRrqIzUjbHkrvASYtOEjG1RILEFDPaT2kZohdYjUAKkxUkVVshQNpUkdIHVYqH5a7qdj95MFP1nwkwU/"
        "ZcCwXdQsiKJjEZrSK6b47SmD9EgeTIDOM0DnGaC5AefcIKkRUkOkRkVZMhrqIbWP1Exd/TBpg5cYs92OVng/gSk9NCVGalLMDtqz0/RogFRR"
        "NkwmeohshIh7iLiHyFKILIUo7hB9MoWQryHCFiJsYVoTpjVhrAkT9TArYGQHM2gXJHPYkFTC9qMeetRHaoZUmawRmhuhuRGaG3HOjZGaJDVN"
        "qmQRdaqi3FiMhpKiuhkNyWJmNDRI6h6UFpMLYpScMVoTo3hiFE+MgohT+sVpbpzmxukzIlOxq4/RI1GYLEVDaVJlyAnCk6C5CZqbcM4VVcn6"
        "aWiQVHnMSZqQRDWrpPNpD6l9pA6J8mJiiFcYs+NLV+xKY/RomNR+UmXm9VTsUmPiUYpmpcjnFHmVIldSuNYp4ukoMkZDjqfS0d4K74sSYtLL"
        "Ptq/j/ZP02jaOZohVW7ST6P9zlG5RYbwZOBAhoxmZGkvOTRA0Q+QxUGyOORU5VwU5zJK/9nVYf1mLf2Xo6iD+n79G3Z9I/caVlQbiZejQiUr"
        "RyWqww21q+yXsB/3WuIcE08wUfPyilNTZulJr/PVaF5YiRevEqWxUJSKWf0SVp/2isJVz7DFJhMXvY2vWdN7+Y+yp48xcZqJM/buk6L0Vm5a"
        "qVzFYzzLJr7AxIvexhf9ySBFJwMrnWeCBdZQtYo7x0Oue9u/jg+9sH+BdVnEFKyzatXrXU1mP68ssflw11UMdXE6C1aRhy2X1JdmIBYKhjca"
        "MLjwcqXSMrCGWlV0Rm4p4WaLomtkIWpVkUstk8phoe5AFRZspcriWpM7Uo/mQpOjZVYf97pieLRZNrihcWHBTF/w1mNo42acbhUOs/pYA4a6"
        "M2p9R2pqYALDuQYM5FIbd4Q743KgzPTT3vqbwf061+b14HwaMZx2YnDL0jbuyDl3Fs+7O0xL2kjkFxUXmNUz7g4T0tY5zP1oTN8nWqTvY9Kv"
        "NnL4gvRf3OJnGjDUpVIbiXymAcPZFulLLFqn7/kGDDUnhtbH00Yic7cEBvN2GGpt5vCjDTn8gtdR1aXpJ63ZZiILFufdWbhl6bttfg8KFhdv"
        "dzMISBvX47UuB4sXG1i0Pqjbfw8yq0+2uB7kF7nUxh15Gg6/xE3zPQstatGERnUtmp/h/6fRqDVqjVqj1qg1ao1ao9aoNWqNWqPWqDVqjVqj"
        "1qg1ao1ao9aoNWqNWqPWqDVqjVqj1qg1ao1ao9ao//5R/+xfI89N5/9Pvt2cz/+N326urp7ULze7v9ysE+IHSYicTghd/+BnmhE/bv0DK8HG"
        "c2PjExMz+enJmancVLvlD/KHf6LyB7Wu5TGTvUVfNGdZbQOrn7P6pf/2dnTwIgDWQF4OdNkD43LAYw9MyAGvPTApB3z2wJQc8NsD03IgYA/M"
        "yIGgPXBYDoTYgGc5NyZHwhghXyMYIWejGCFvYxghd+MYIX8TbKSzatE4LceS1lgp5GNEaLBbDnbRYI8c9NBgSg56abBXDvposM8avO+XV+xK"
        "E2IwzUpOBESv3+r94+73338vBjKyUkPpY/46m5ctrXmXrGww/6lyxrSHN/mw6G0rvVtKr8Pn7IWVXsrZc3gqnm8olm4ovaRzLQvIUpmzpS0x"
        "jfduKr1dpef3OXtJpTfg7IGQeLauWLmq9LaV3i2lF1N2SDt7avBsg9KO19nz+Jw921Ktk5XWqHUWzNOsVIX9KO2cCC7rypGtK36uK8zWFWbr"
        "ypGtK0e2rlBaVyhtKOs2lHUbDdFu0FGXfiPqSNij0q8Nxa8N5Sw3lOTYUJJuQznZDUKyqbi/qbi/qRzrpmJ+UzmaTeVoNpVD3lQwbyrpsKkE"
        "sKkk46ZyipsNuK4qdq8qdq8qwV9VjuGqcgxX3e3eVCx5nLOJz5ZyNFvKui0lsi0lsi3lMLaUE9hq3OGGYmVH6XUoVsLOHg54W1m0rYSzrRzU"
        "tgJ8u87EtmLiltLbVXp+pwmV7Q3FyxvKSdxwny2J3lB2uqEEckOhdlMherPxmcRxU7FyU8FxU+F7U/H8pnKCNwnVLQXOLcXELcXELSX4Ww3B"
        "31JQ3lLOZkdBsaPM3FFc21FQ7CgodpTgd5TgdxTvdhq821XW7iprdxVfdwnOroJjV8Gxq7i9q7jNltBM3ks5e6pr/LlfmS2dYR6TXdYjHPyZ"
        "R5kZU3opZ0/d06946Fdm+91nSy/YMoo83PCMPAwrsbAewMYUZ2PKtFjdtJTzgepXTNktqcxONsxOKp6mGnpkKaU4lCKH0g1GBxQzA04zcqK9"
        "eDZgt/y5nCTqONS8y4UThlnznSieYgWsRF2HWtD6A+eR/BHr57mzlzOlOkHqtFkLMXX8CPuRTPq4NeXug9WDoyNj90h13FI91h/6aPk4qTNy"
        "Wv4e+5V//r6w33518TGrlVOnaNVhx555hz5pli7wJbbJSWvnrl84dsuTak193M9e3XTMz5HTE5Y3T/nxeia8YV7RXjnHvhNm6WVm7BW/eMvy"
        "LNP4BiYTF5moMfEkE88z8QLM/xbm6THbmMfOnzksPMvEeSaeYOKC2I6/XOxgxl2mXUovyXW/Y+JVJl6WHp6Tpp+TQYjYX4JVHs8ZdckTalBP"
        "STdfdYZnOui5xvOcDIUcflF1mHYS0T7eEO1LLuHRefDdzzYLWUR73hltu+ehRHvRPdrzLuG5OUyBKmd7zhntS/4m8bidhzxRZuZ3MPOiuvii"
        "dLPpeZCHTzp5Pdsi2qZHQRvXRfs8rD7REO05l8iappKI9tUW0T7b5v1Qon3OGa0pZ7dxCiKymjOy36o70+LnXCJzux+vOFPk5dtF+6p02O1q"
        "kK8iky+4R9v0Vqhc+Qvo7UfrFl6zBGKmX3FG+7jc+WX1ajQ7D17owhneWZU47UzrWn5UMYNP/YXRvuISo8tHlbMSjlu0T6luun1KCWgv/IUh"
        "u31enRcbWwaNWqSwUJpbeXjuAePhivWzwfafifvuHbZ/kpwxCyePGof+Fw5qeKs="
    ),
    ("DiGraph", 5): (
        "eNrtnG1oW2eWx/0my7Jl2ZYtWdaLX+S3pHESS7JsJ2FaT5lSiGE/LgNLMIqtxlIdy2vJbUoJzH7p7AfDfljtl2WYvg60004L04ZSphAIBAyB"
        "gCEQCAQMgQkEAoFA2C9L9z7P/T/33CNdyXLTaWe6T0vP89zn3nPv//zOuS9pq/Mb13+detwk/7pQPrbr/tedwvYb2SvlXfevcq9uZ7bWy/9Z"
        "Pv5v5avGvrbLhbVsebe9WNrOrZbKu77tnc1S7nJ2ZauwkVt9q/zrwlJT09txcVT8bNw8Kj4Tz2xsFN7cyBVL8bP/cmEmvpZdzRVzhc2VjcKl"
        "+Nm349vZ1cL2WtHY+Xa8VFzZ2cxdWblsbCYWzizMLczOpc6k0+mZeGEru50pGX7GqTNrayub4ioz1RdbVceIqxoLuc3VwuUtw/NibiNXemtl"
        "a7twMWPO42dnT83OxM3TZjbEeTLbly7nNkezV7ayq6Xs2uhGoVgcLbyR3R59W55w5rWdjY2VNzIbubVMKTvzWia3sbJqHJRdu2pcK/tGbi27"
        "uZqVsRRzl4yTGucUSo3LZrNXDAa5zUvGgYWLxaxBeU2caUdc97XMRlGEYzBZ2ci9nt3IrRcKaytSWvzsydSp2asztlNmSqXt4spqweDvdLbZ"
        "2mdKGGe6IM6lUWvUGrVGrVFr1Bq1Rq1Ra9QatUatUWvUGrVGrVFr1Bq1Rq1Ra9QatUatUWvUGrVGrVFr1Bq1Rq1Ra9QatUatUWvUGrVGrVFr"
        "1Bq1Rq1Ra9QatUatUWvUGrVGrVFr1Bq1iTF7pZTdXFvJrl3KCgfzl4/ZtX8M8hczpdV1qb02q1Q6qWk1TCvxA9/F4mo/AJ1k8m+Pp5jdeG1l"
        "o1DYcuJS2t6pc/vOnkqz21cyFvdwHdC1z5aseBgUCzvbq8b5dkqF1e2sEc/a93jCJE4lucaSwTBb+iHO+hPVxOziT1wTh7D5/14UF4z0ZEu5"
        "bcPR+j39rFzL5DaNxdXMVmZV5nIxcSZ5dSa+VSiWstu5wrb4Cf5hyZ+dX0zY/jaeD6uFzddUDmdPLaTmlXJZI4B+dm7uqhBeLK5czhiVd0Vc"
        "S5bHioxqZTN7yTj+DeMciVn5VFYFY5xAtAtIpuWjOps3igwuhu6c6TJveFy9Wt51iU+CYvlC+dhy09XyO+Xl5nWvYVukbZW2TVqXtO3SuqXt"
        "kNYjbae0XdJ6pe2W1idtj7S90vZJ65e2X9oBaQPSBqUdlDYk7ZC0YWkj0kaljUk7LO2ItKPSjkkbl3Zc2glpJ6WdknZa2OyuS74czdiXmw0Y"
        "7W9mc5fWS+VXl8bNng7F35aNXW1Xy3J0Y+zE2I2xF2M/xiDGIYwu+6mbmujUzcsd8pDm5S6MPox9GAcwDmIMY4xhHJVjy3IPRj/GAMYQxgjG"
        "YYxjGCcwTsuxFdJbIb11OYpxBGMc4yTGJoztGKfk2AZ9bdDXtjyOUe1vxujG2InRROqCLhd0uZZbMHZg7MLow9iHcQCjgXx9+dXrT4h1+3Kr"
        "kYa2UuaSmfHm3eYr5ay5xyO92pe9GHsw+jEGMIYwRjCOyKu89D90FTcicSMSN4rDjeJwg7AbhN0g7AZhNwh3IKIORNSBCuhABXSAcAcId4Bw"
        "Bwh3gLBHaDY0LrWQRg+qwIMq8IC2B7Q9oO0RFOXYgTEiCF7MrL5e/ndxok6I7oToTpRFJ8qiUyCXYztGD0YvRhN0F0R3QXQX7rgulEcXoHYB"
        "ahegdgFqF6B6IdgLwV6UiRdl4hVQBYwOguEFYC8AewHYC8Dd0NoNrd0oim4URTeKohtF0Q243YDbDbg+aPVBqw8F4EMB+MDSB5Y+sPSBpQ8s"
        "e6CvB/p6UAA9KIAesOwByx6w7AHLHsFSMPARg15o7YXWXhRCLwqhF1x7wbUXXHvBtRfF2getfdDah7z3Ie99YNkHln1g2QeWfWDph1Y/8u5H"
        "3v3Iux8s/WDpB0s/WPrB0i90iFj9FGs/NPdDcz/y34/894NvP/j2g28/+PaD7wA0D0DzAPI/gPwPgOkAmA6A6QCYDoBpAJoD0BxA/gPIfwBM"
        "A2AaANMAmAbANCCuI2INUKxBaA5CcxA1EURNBME5CM5BcA6CcxCcB6F5EJoHUQeDqINBMB0E00EwHQTLELSGoDWE/IeQ/xBYhsAwBIYhMAyJ"
        "XIjYQhTbEDQOQeMQamEIPIfAcwg8h8BzCDzDyHcYeQ4jz2EwC4NZGMzCYBYGswg0RqAxgjxHkOcImEXALAJmETCLgFlE6BaxRSi2KLRGoTWK"
        "3EeR+yh4RsEzCp5R8IyCZwyaY9AcQ55jyHMMDGNgGAPDGO6nGFgOQ/MwNA8jz8PI8zBYDiPfw2A6DKbDYDosdIpYhynWEWgegeYR3E8jqIUR"
        "cB4B5xFwHgHnEXAeheZRaB5F/keR/1EwHQXTUTAdBdNRMB2D5jFoHkMdjKEOxsB0DEzHwHQMTMfAdEzkW8Q6+hsr1jg0x6E5jtqIozbi4BwH"
        "5zg4x8E5Ds7j0DwOzeOog3HUwTiYjoPpOJiOg+k4mE5A8wQ0T6AOJlAHE2A6AaYTYDoBphNgOiHYiFjjlNdJaJ6E5knUxiRqYxKcJ8F5Epwn"
        "wXkSnKegeQqap1AHU6iDKTCdAtMpMJ0C0ykwnRaahcZxysc09E+jJqZRE9PgOw2+0+A7Db7TJl/jDxCXZIs346vIU9xZXV3ZLrwpPy53m2fN"
        "IVHebZ4z/lko77YkZoVJCTMvzBnDJJPCpI0j0uXsO+X8UKvZR655URyREGZOGOGfFP5J4Z8U/knhn0oKt93mpLxcSyItDha+SeGbFL5J4ZsS"
        "vinhmxK+qTOmW0q45UeNi+bHDGMcLHxTwjclfFML5fyg2NEsvRalxrCpMT8j3E5Kt1S6nH9ZbAr9+YgwUWFihhEucbgsisUzwpwWZlKYKWGm"
        "hTkmzHFh4vD7JfzOSQ0i4ESynE+IQ5LCpISZEyYtzItwi8DN0pAfFmZEGCvY/C+US/4l+E3Cj4S8IMwJYaxo868IY0Ur/M7DTyqZF2ZBmIpo"
        "41bIafhF4WeJyC8JI4jLkGX88uz5ZWES8JuCHyEPV3OviFn4LcMvXhc+j1n4xeBniXCkzwMXftPwqwu+Imbhl4BfXfAVMQu/YfjVp89jFn7H"
        "4FcXfEXMwi8Jv7rgK2NWQY7AuS79isCF33H41aVfEbjwS8GvLv3KwFUmR+FcNwUV0Qu/F+BXNwVm4CfgMgeXmvQrwlVFOga/Cvq1whUuJ+Dy"
        "QmN1JlzScGngLqcg1f33CzgffpdTuMJvBn6H3+VUbMJvHn6H3+W2wNVD5kU4H36rU/TC7yT8Dr/VKXDhtwC/w291W+CTcH4Jzoff7xS98HsF"
        "foff7xS48FuEX4MvFzNw9bpYgnODbxgZvfB7GX7pBl8zU/A7A78G3zAy8Kz496OeLflvxPFRI73U29hMBFFN8chPKk22jxrzqmGel4SF7YQV"
        "0JL9yXPa/s46b+EmdmlOWj0mz9kz6ySW61RBW183g7UkzjCd9q8bwugk0VJnntrpE8fU6STxFTvPSBXPKV60DmLtnzdDVplUKHYSu1DxjfNL"
        "B51zdcRGq8RGailmYqeqxDrpnK/K+3KVzlgtsUxnrI5OB4lV3zhOOkdqiLV/45y27sIKsQ46rcfPsF2sk84xZ7HHqsRO1lLMxCarxDrpfLEK"
        "6oizzulaYhcrvnGcdDpItO7EVB2dx2uItX/e0HPRSSzXaX3Fv2AXW6HzhLPOuSqd5x3EMoljzhJJHb0+Fis+byqEJRwoLlV83lQAJHYv8vfT"
        "+YovGydhKc6OSZyxSwzX0nmC6bQ+v+ftYs87iE1XK7Z/2ZzjXxVOii2xEob986ZCsZNY9pJYcBY7XEvxyxVfNk5inXSeqfiycZI4WkfnYtUX"
        "u5NYrtP6UF1y/kJw+jhgYl+uEjtVSzF9IZyr+LypUOwk1v6myO5cXG81W/Ovt1td+dc7fv3fCd2GX/9Pmhq1Rq1Ra9QatUatUWvUGrVGrVFr"
        "1Bq1Rq1Ra9QatUatUWvUGrVGrVFr1Bq1Rq1Ra9QatUatUWvUGrVGrVFr1Bq1Rq1Ra9S6seJP2CowOadpHaGxYlrfxT/WXZz4u+xh+TPsVzir"
        "+xU23K8wmUonz8wlEgvzRqmlFxfTjXYsTP0IHQvXO229CvN/bW1qEu0K1aRVTdqMIz+m1myigaHa1a4mbjXpUBOPmnSqSZeaeNWkW018atKj"
        "Jr1q4leTfjUZUJOAmgTVZFBNQmoypCZhNYmoSVRNYmrSZzVlW2424syup62Ghmb3Qnmg2cCQplYPQ1rqpanVyZCWWozLNL9pzNC4UO1pBiKz"
        "fSFNB2g6SNMwTWNq2gKAZgNDmgZoGqJphKZNNG2laTtNo1fL+UBbkyG+aHY3VLtagdjscUjTZpq20dRN006aWuSo22ELLblo2oG9XbTko+kA"
        "TUNKbltRNjG0InGhMOXUS9MemvppGqBpiKYWt3ZS3k45b0epymmQpkM0jdK0maZtNB1Q+tvNVohWaG4qATeVgJtKwE3o3ITOTVXmJnodsg2h"
        "UYq77tX1zOal7Fq5KJeb6IhWmrajH6KHlrw07cFePy31qig6zGaJVoAeKgQPFYKHcHoIp4dweginh3B2UkCdVA6dxKyTmHUSs05i1knMZENF"
        "U3RnUTZEtOLponLoonLoonLoIm5dxK2Liq+L0HnREMpLteClWvCiZZOXOHmJkxfNprwESfZpNGV7i7JXohVRN1VBN1VBN0HrJmjdBK2boPlI"
        "to8y7qN7xkeQfATJR5B8BMlHkHwiSlO0rygbKlrx9FDSeyjpPZT0HuLWQ9x6qMR6CF0vGmf1UvJ7Kfm21oy01EFTq0EjLTUp2b1Fs8ei2uWn"
        "JPmpmP0Ul5/i8lNcforLT3H5RZ8v8zp+9FtUu/opT/2Up36Kr5/i66dS6KcQbU0XaSlC0ybsbaWldpp6sNdLS0GldaBo9mJUuwKUngClJ0DQ"
        "AgQtQNACBC1A0IIUQZCSFKRiDhKkIEEKEqQgQQqK5mOm6GBRNlm04hmk4h6k4h6k4h4kboPEbZCKe5DQhfAREKKMhyjjIbSECxGnEHEKoTle"
        "iCCFRE87U3bI7N9oRTREaR+itA8RtCGCNkTQhghamGSHKeNhegKECVKYIIUJUpgghQlSWHwmmaLDRdms0YonQkmPUNIjlPQIcYsQtwiVWITQ"
        "RSnpUUp6FC3zosQnSnyiaHQXJTiyP6QpN1qU/RutSGKU7hilO0bcYsQtRtxixC1G3PosFdl8vzGKi9raE/Cfx0dkh7gaze+srkGqR8ykebTV"
        "+a666Z2tKUzNhncVDW5kXzt7U5hjLrmYLucXXdU9hibE2qSL94OZdVU32Dkh1maEOSnMvIv3g7EaO5ht61LimDlh0uro/IKLd4ERV81PCTMt"
        "jNCZPydMhc6TLt4KRl7/lJQoTC2x9i4w4tKOjYCWxA4SO+XiDWAcODkpFi7iANnHjXNy0rkElxNwceBUq3HUElycODnpVD2jJl2OvckcxMpO"
        "FS5bk58KRE46VdOmFPwaSKrqMTYFl8PzaepU7czmXLZ2dHWTY175NEKbhl/9DKmGRSdx9OHJMTEdw1XS8GsgQ9NwOeaq7FdYs5Lm4HIKLg1k"
        "SPWPmIfL4ckxdc7gUudU/RyaIfnIctlaY9S82UjnBPwW4NdAPlV/sUVXww8F1dVkFi4N5DNlCpNNSS+Yj+LMO8aL4D8q3gCn6yZt1v5oGXLu"
        "v0hsqh+Ypxt6GhEbeeotF+8NViHRgVdVR7Ca6SOJMxWvAZJYN33214BTIZ3kiVx0OTQDO3doXVX1AXNSV1FXSxVvgJq3I8OmHv5OwpzuydMV"
        "b4D6jwj2nlmqek7UfJSp22rSdUhSSeJCxRuAhNW/JxXulPN7Zsa52qbswuo/Jxbsb7O5w95mdKljFc/9ikvV+045eVhyiIEsHfV8SVepq/Uk"
        "tz/3nZJD6qh0TlY8/IcO/0RRt898w8LM+lGv9XMNPc75I8tZXc3H+VzFG+Dw7xSriBar1NV/H56ueA04pdfhqSpctqRLnXZK/hndTuln+F8a"
        "NWqNWqPWqDVqjVqj1qg1ao1ao9aoNWqNWqPWqDVqjVqj1qg1ao1ao9aoNWqNWqPWqDVqjVqj1qg16n981D//vhGzs3+Xv89PJn/i3+eXtnf0"
        "z/Nr/jxf18QPUhMJXRO6j8fPuij+tn08jBpLJWZTc3OLyYX04nxivtE2HskzP1Ibj92Wzdmy+DF/TvSVED8q2UwY2/mvXU1NspmFsZC0FlrM"
        "hZS10GouzFkLbeZC2lpwmQvz1kK7ubBgLbjNhUVrocNcOGMteMRC62Zi1lrpxApp7cIKifVihdR2Y4Xk+rBCenvESnPJoPGOtdZrrOX/KonQ"
        "Yp+12EKLfmuxlRb7rcU2WhywFl20GDAWX33pwOyYohaDonWKW20NGlvn//e7775TCyGr40j+mvjfwr9xNckfYZtbN9jWLbZ1h23dZ1sP2dYT"
        "+5ZNoLEiLpffk/t32zaMCiz/U1Et77vsB91jWw/Y1mO29cy+hWDVvm/VPjHJ32VbB2zrEdt6at8yfxxt7viGHXaDbVm8rjMm1xmT61VM5P5r"
        "7Ojrciv/z6oVirm6x47ZZ1sWrhsMyQ2G5AZDIrdusq3bbOsu2zpgWxaum4zKTUblJqNyk1XRTVZFNxmxm4zYzSpie4zGHqOxx2jsseLZY8Wz"
        "x0jtMVJ7jNQtRuMWo3GL0bjFiucWFc8thukWw3SLYbrNUNxmKG5XobjNiuc2FY/a2mNb+2zLwrTPUOwzFPsMxT4rmn1WNPsM0z7DtM8w3WE0"
        "7jAadxiNO6xo7rCiucNI3WGk7lSRusto3GU07jIad1nR3GVFc5eRustI3WWk7jEa9xiNe4zGPVY096ho7jFM9ximewzTfYbiPkNxvwrFfVY0"
        "91nR3GeY7jNM9xmmA4bigKE4YCgOWNEcsKI5YJgOGKYDhukBo/GA0XjAaDxgRfOAFc0DRuoBI/WgitRDRuMho/GQ0XjIiuYhK5qHjNRDRuoh"
        "I/WI0XjEaDxiNB6xonlERfOIYXrEMD1imB7RpXebRTey3eZM+R3RnElKJ0qPGaXHVZQes3p6zOrpMSP4mBF8zAg+YZSeMEpPGKUnrJ6esHp6"
        "wgg+YQSfMIJPGainDNRTBuopq6enrJ6eMlJPGamnVaSeMRrPGI1njMYzVk/PWD09Y6SeMVLP7KSsi1tEaOWgauVR1crTyhWzxuiAb6pcblSt"
        "KIzLbouTMX1iTRkhY881Oug6Tfdouk/Te9bUVCY5WGjkloXG3PetfZ9VRObWbbZ1l20dsC2FSvVT2W3bzFzOlnddl3NXRH8z1V9lt6NY2j6b"
        "PGv8scm+lShb0zmaLpR3PWKaOiv+8ELzlHHIsenS9Mzo7HFrmjKmrcafx2WflN+7+dXm6aRnbCdK2uZp60xJOmnamLacTJF3Up7+C5zeck7Y"
        "TjRneSfoRHPHzV+6S2X5d4V5z232IVCnTgki+Q/Fro+E+YMwvxPma2E+FuYTYf5oOsqzCJc/icXPhRG6rPOl6dSL5fyfxf4vhfkK7n+BO1eU"
        "f1+YD4ThUoTLx3DhWvKfCvOZMFyKcHkPLvz6+Wtu9dvcKiD5b+FyBBSfOKKQIcrTOYT//tHD//PRw//j0cP/4Ojhf3n08D89evgfHj38r44W"
        "vuX32dEZfHR0BteOzuBPR2fwh6OXgOqJ0WD4VuOdz4/MgNqe/A6+X1sHf2AFpc6Px6ophE5N1AgGxajQfVFFm6IgXRQyBaHy9XUDEt99Honq"
        "kfiuJexLS87nFc/A3/NkEF6qHCoIpe6951H3bQPqPnkede/b1f3F0vSpUmJ/Bn7B7xmqRapwKtzPK56G30vdBw2o+/J51LFH4seWpg+VEvsz"
        "kG5FurnouUGPg2v2CL56HnWfNaDuo+dRd82u7j1L01dOj78j38P2B+H3UqceibXUVT0Dv4/E7K63uLO6urL11srr2beKoj1URDUReXUpan6V"
        "/7ac2bmYPfV/EJ3Xzw=="
    ),
}

_CLOCK = re.compile(rb'"ts_unix_ms":\d+')


def _masked(data):
    return _CLOCK.sub(b'"ts_unix_ms":0', data)


def _loaded_states(data):
    """The states a pickle of graphs hands each graph's __setstate__, policies without the clock."""
    loaded = [G.__getstate__() for G in pickle.loads(data)]
    for state in loaded:
        state["runtime_policy"] = _CLOCK.sub(b'"ts_unix_ms":0', state["runtime_policy"].encode())
    return loaded


@pytest.mark.parametrize("protocol", [5])
@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_pickles_are_the_earlier_writers_bytes(cls, protocol):
    earlier = zlib.decompress(base64.b64decode(EARLIER[cls.__name__, protocol]))
    graphs = [build(cls) for build in BUILDERS]
    now = plain_dumps(graphs, protocol)
    assert _masked(now) == _masked(earlier)
    # The pickle as written (its lists in columns) loads to the same states as the earlier one.
    assert _loaded_states(pickle.dumps(graphs, protocol)) == _loaded_states(earlier)


@pytest.mark.parametrize("build", BUILDERS)
@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_state_for_the_pickler_holds_what_getstate_gives(cls, build):
    G = build(cls)
    given = G.__reduce_ex__(pickle.HIGHEST_PROTOCOL)[2]
    written = G.__getstate__()
    assert list(given) == list(written)
    for name in written:
        if name == "runtime_policy":
            continue
        assert given[name] == written[name], name
    # A live dict (the same object on every call) goes to the pickler itself; every other entry
    # without attributes gets the one shared empty dict.
    again = G.__getstate__()["edges"]
    live = [e is f for (*_, e), (*_, f) in zip(written["edges"], again)]
    assert any(live) or build is not walked
    shared = {id(d) for (*_, d), held in zip(given["edges"], live) if not held and not d}
    assert len(shared) <= 1
    for (*_, d), (*_, e), held in zip(given["edges"], written["edges"], live):
        if held and type(e) is dict:
            assert d is e
    restored = pickle.loads(pickle.dumps(G, pickle.HIGHEST_PROTOCOL))
    assert list(restored.edges(data=True)) == list(G.edges(data=True))
    assert [list(restored.adj[n]) for n in restored] == [list(G.adj[n]) for n in G]
