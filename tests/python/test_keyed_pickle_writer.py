"""The keyed classes' pickle writer held against the writer it replaced: for a table of graphs
(holes in the node table, removed and re-added pairs whose rows no longer follow the edge store,
non-int keys, str and tuple nodes whose texts share long prefixes or differ only past them, texts
whose order is not the node order, self-loops, attributes on nodes, edges and the graph, live dicts
with edits the store has not seen, rows that show objects of their own), pickle.dumps gives the same
bytes as the earlier writer gave (embedded below; only the policy's record times differ), and the
graphs they load to match item by item."""

import base64
import lzma
import pickle
import random
import re

import pytest

from node_helpers import typed
from pickle_spelling import plain_dumps
from quorvex import _qvx

MultiGraph, MultiDiGraph = _qvx.MultiGraph, _qvx.MultiDiGraph
CLASSES = (MultiGraph, MultiDiGraph)


def _texts(cls):
    """Nodes whose texts share their first eight bytes or differ only by length or a NUL, and ints
    whose texts sort apart from their values (10 before 9)."""
    G = cls()
    names = ["node_000002", "node_000001", "node_0000010", "a", "a\x00b", "a\x00", (1, "node_0"), (1, "node_"),
             9, 10, 100, -3]
    G.add_nodes_from(names)
    for i, u in enumerate(names):
        G.add_edge(u, names[(i + 1) % len(names)])
        G.add_edge(names[(i + 5) % len(names)], u, w=i)
    G.add_edge("a", "a")
    G.add_edge(10, 9, key="k")
    G.add_edge(9, 10)
    return G


def _churned(cls, seed, live):
    """Random edges, then removals and re-adds: rows list their members in an order the edge store
    no longer follows, and the store holds pairs moved by removals."""
    rnd = random.Random(seed)
    G = cls()
    G.add_nodes_from((i, {"x": i}) for i in range(40))
    for _ in range(240):
        u, v = rnd.randrange(40), rnd.randrange(40)
        r = rnd.random()
        if r < 0.5:
            G.add_edge(u, v, weight=rnd.choice([0.5, 1.25, 2.0]))
        elif r < 0.6:
            G.add_edge(u, v, key=rnd.choice(["s", (3, "t"), 2.5]), c=[1])
        else:
            G.add_edge(u, v)
    for u, v, k in rnd.sample(list(G.edges(keys=True)), 60):
        G.remove_edge(u, v, key=k)
    G.remove_nodes_from([7, 21, 33])
    for _ in range(40):
        u, v = rnd.randrange(40), rnd.randrange(40)
        if u not in (7, 21, 33) and v not in (7, 21, 33):
            G.add_edge(u, v, weight=1.0)
    G.add_node(7)  # back, with a new slot
    G.add_edge(7, 3)
    if live:
        for _, _, d in G.edges(data=True):
            pass
        G.get_edge_data(7, 3, 0)["w"] = 5
        for u, v, k, d in list(G.edges(keys=True, data=True))[::9]:
            d["z"] = (u, k)
    G.graph.update(name="churned", seed=seed)
    return G


def _shown(cls):
    """Rows that show an object of their own (1.0 for the node 1), beside plain rows."""
    G = cls()
    G.add_edges_from([(1, 2), (2, 3), (3, 1)])
    G.add_edge(2, 1.0, w=1)
    G.add_edge(4, 1.0, w=2)  # a new pair: 4's row shows 1.0
    G.add_edge(5, True)
    G.add_edge("x", (2,), key=0.5)
    return G


def _ints(cls):
    G = cls()
    G.add_nodes_from(range(30))
    G.add_edges_from([(i, (7 * i + 3) % 30) for i in range(30)] + [(i, (7 * i + 3) % 30) for i in range(0, 30, 3)])
    G.add_edge(5, 5)
    for _ in G.edges:
        pass
    return G


def _plain_dicts(cls):
    """Edges without stored attributes, some with live dicts edited behind the store's back."""
    G = cls()
    G.add_edges_from([(i, (5 * i + 2) % 17) for i in range(17)] + [(4, 6), (4, 6)])
    G.get_edge_data(4, 6, 1)["t"] = 1
    G.get_edge_data(0, 2, 0)
    return G


BUILDS = {
    "texts": _texts,
    "churned": lambda cls: _churned(cls, 1, False),
    "churned live": lambda cls: _churned(cls, 2, True),
    "shown": _shown,
    "ints": _ints,
    "plain dicts": _plain_dicts,
}
CASES = [(name, cls) for name in BUILDS for cls in CLASSES]
PROTOCOLS = (0, 5)


def key(name, cls, protocol):
    return f"{name}/{cls.__name__}/{protocol}"


POLICY = re.compile(rb'\{"mode":"[a-z_]+","allowlist".*?"loss_matrix":\{[^}]*\}\}')


def normal(data):
    """A pickle with the serialised policy (its records carry their times) blanked to as many
    bytes: what the edge and row walks write stays as it is, byte for byte."""
    out, n = POLICY.subn(lambda m: b"#" * len(m.group(0)), data)
    assert n == 1
    return out


def made_now():
    return {key(name, cls, p): normal(pickle.dumps(BUILDS[name](cls), p)) for name, cls in CASES for p in PROTOCOLS}


# The earlier writer's pickles of every case: pickle.dumps(made_now()), lzma-compressed, in base64.
EARLIER = (
    "/Td6WFoAAATm1rRGAgAhARwAAAAQz1jM9wZGTj5dAEABDm53BYtDXN1qrpZForpw5yUNpqOMD2qcyVMtf1eIPMoJhbLzR3DIpIEbag2zzVxe2S"
    "l8ynP+AiYys562RY0Lravotul2KaCgWyTXJQ6Z0fxKSkH8GqZcwyqVrzWhTUm2lI1r8RX4YAKc5z4eEjOdaMEpBMeN7gQTpLt4JiOaXOLrIv5O"
    "1rPhrRKBGwP/f+DhG+CIVSsQCp1MQxvlCeDrmwL0xe737EKwGPken/WNA2iMO626v/TQ5KBj27+BcVmlFjgvW8K3TbzLmSmXWOdpo1vxDVQSJY"
    "OKodp2zyS5t+S8wzDkXVpcsvfnZ7vrD/ckB4Use1OROmUDOC6W/oPZy12lwVgb2vSJAaPTDdMXnw/PwqioCKOx/CwOd/5wANpslpLmuleSLRnp"
    "Xla8xpVNVss4GJVAmEywXlb0LVDSyCNztqv6whpgCeIgOl9fpq/xtTDL9tGbMuU3BMO61IcIQThNtlOd+xY97+mt3ThFFeUtYtyKo0iwAxmcm1"
    "L8JKk1CsBTCu3cV/2P+4McvBwVSMRsBUdDkqxnQTzeQFPK9hWotQXVgD+lVVQEwQ7nMjPMHeOwX3G6TmXBzGSitfMICJrfkb8iYxO8d+b61pYl"
    "tMuIsQRfHDA3M4RXS2D7tzM4tfo7Vwwc+Bs4fR5J8ZZ3lhqDZBaFoesc6+6yaFFk6CdsxnU8M+ZmtjyRxSZUJcKvuYrjOWf/EMQR/UeUj2e8Xy"
    "G9zt7+h/+bAMfRgm4mzkk6TW1V3HIOSOdRPosEmlkMnvnahlVIuY1xIbAXu8mQELMtBAc1kyuLMGceNP4k9kr7XBpyIJjzBF5u+59eFi1owGN3"
    "t9YJro4jLc72NAi+HXVHFEBIYn7H+GWJZszwwco8wHcYkIjuGGup2I1RfLiMvX9Oifs2KyBtkUqoszcOyKKH1kortCUHuMyrdOqQDG5adZ0ADS"
    "vMhWFVlSec32lgr5KIFX3NnOpzU8RD3eFmubTJHv9VFzVwDHdsEXOSU2bVDkeW+zPOyzjao7S99GVWhjT3jNOFW0QVB1+1/tAq9ieeCj62pejI"
    "oQ9TCAcaExCfVJtf5oBb+WfD99fBwfatHUg6mnq3osZvNK3ngl1RlyQ7KTxqrI/A3biNpYK66GTT+InKTOK51PatwtOI93SWg1LWiCRv3Bp6B8"
    "j9n02Wg6B4KmaVrkucl1bbGcQfSxfYPNeT8K/Blqh6ZvF+J+oSlzB7n+Cj+5G6SM+d6CXXfkmHRLrFLDrVD59E9OUxzjjgeyj/rNEhzP5bb05l"
    "MfmHDp/e2SZNciuGiaKnPw2p6njFWQYgI7c/iPitmnqtYFR+1ylekcCLSWQ24AkoHHHqxBq2sYhlQ7rfmon0Ko2QCE8xMQ83hDBfNw+an0sx2Q"
    "gONmdaVFIeLpErJ8g/hgKZq7Jbw6qNMRoP1AAGZkdZHxfhv1S0NDRL/LvnQGg9iZfiQZqTUZn5td8Sz6fin99rLHrUFvrSN5xk5gGuYZSd2JK3"
    "qgZiQpIs0yJyxfsnPFCZTfM9I3S/EHs0/OXwvGNjlc+avVqY+YEawYzrylYwQzRqDd54niExYGS/ez4cejHLHPni3B8UZedVDfq6pMeBuz+gXu"
    "FYFxGMsi815hevpHf3PeSplCH17xry4FbziGAkh/Q89QVQHQT8h2sfPAFsJLR1ZQzKSIjepERMydES4mk+JHHoUd45AHHXsL7q7miYPJhc5757"
    "7VgosFsKL5/oKsQp5k6z0swr4WRRY5VEjqCmuh73MyhZQR1hnLqMU2Zmr5EuXzk0piuoD0uL2tMZCfMLCJAdy2Gc0HeotYB0hOE1OcQwRmaOzC"
    "Sl7saCFbUeHjjRCQ7AEnP+Avc5xK/XJLKUgjOmxxzFbKTlE6UWN+VNw5XmJ/S95CSkgfw7NErCDz61yNIda2JhVlLx7Rok526f2r5hMTULljH6"
    "uMbpjwMy9j81Gh+DzYmZ4ppT7uPv9i/4jq7tT/BV9xoNA2wcrbKqZAvX2MoGq3OT2nyPTpIyOte0ZTwkadjw+B2dpFj48ySxvS/Cnk0TVcgq1u"
    "cHDrMYugo93UF2bV5RlEbe6p+ZF2Qoh54nt0VUauvnxAflW6KvtlisSv7bMPPFO4WmoPvZTsGCznGNj2eXfD75uR0bV8uEXEa23X0spelrGfhD"
    "8ESAhmkKrUgLkQaUJzIDQYyESsNktZJognjY7jkTae2WIY8H++TuVbVXOv4+aupS4BGeDbxpeUIdDQkpdrBR/6s7nxu8t6ITXrSwSLA+9JxcsC"
    "NMdTh0dP+k3RdPcRJTp+NRNyMruYp3LDmF88xW3VnhwEG4NiZY/LfIUfRrNQ24LwqOAjIhaXoGRxomsg89fjAfkEK+3IGlF5+FxDNeu+uLt92n"
    "9m0fC7xkPdynLCQic+EJnNDXbhZuSF68UYtDCMZ+qodoWX0IEDB5bSLn4rs3g7RvJ/g4bzryyjj62EttaUInHMeuAx3ZzcscUkKngsj2WfXTLE"
    "8nGoYtotN/TDaHWoVQ0ZxqYyCyU0yBZ7oZ1jl7yJ0VL3hA49q/TwCbyPyKm0/D0o8dsn2qUO8S+DivuOHNlrVrB+0VyqXKPTF/OMqhxupPo9AS"
    "+dt36fSRNjEFpbCKfYnIFKsO8kYGOhm37QZb0RKHTevpgg3bn+w96d6kuemwfrDPerRZmNRHFifhY3nve1gBYY4YCO3nGfSE4vXw3HcZ4ATuZR"
    "jPA2SpiKyuHOcHPCwwtqB1BRgwT+KmEEP5L0SXvUJ/WY+Zn42xoTEYDQlQCNhJ1q1lYrHSgrZhBruP5Elqe0/IM4ZmkiGwBUSAKyh5669o9B11"
    "ijesQcdehHXzM1trzhlh6d/gWeWRAZNssqOjR2sghsLwmpkj44wk+BUHxlEIfInDAoTSnwyuOzcaZQTQsVrloE7k5o8vI/ISsI58nYrljAok3a"
    "MtinmpWIAUVju4sjMAsdqi+OIsOfESFk36zcNlrRUog7jX6FiUQDbItIk8SqfJT3Ln8S/uiv9w6E3BSAmvek85kuSY/Lwy7hOt9NgqNAfhpe4c"
    "pLiBU1dmmEupIABzXdn2nNuLS5xxMHMl0caahFap1RsiMKpw+YErv1EV7Fw3fbFl4ZlqldVTmy11jN40Mc9++fG0rDuhvJQBZn+d3+l0srHXD0"
    "5OLiINDEAkPcZpluRGzCrrun5YZ9fAp/sOqy/uKI0eSx7gqiiyRO+sPp16J7ZvnxVeLUJO0naoB8KNwG+yzMDnm4R495g4k0UEZpJRm6apbjBV"
    "TjCmmGWTu8fL+e2l/liV6gJg9oetRSAGGABR6pfgV5wfbl6UdYuPGfp4/N+YdVvxzkDHh/AjPy/3t3ils0SejTAzha4Lnji31NMdJIwa/uzA53"
    "t2Jw8E9JuJhscIi+ecQvSMorsO/cJ8Ch9ejZ5AerHtx+Rey7K21gP+02Lq8pl6gHpKsOmbf8pzPJghFv4mV8tgJ6GAGH+k8ScVTzhHaTJKief0"
    "S/GeE8FtT4LU4sR+a27hqt6cmKpoH5C70bbvfQ9nDO1fIiD2uQdP7sew+ISJnlpxyBJ8VnzUCM4J3bwPQz/xAoql5Zi0nDOVbMaU7dyFoWMyws"
    "VJjjTEU7kmGt7UfVBuvB3t5lU2Yp55Hlik4zKDXL3/x3KlMqxbXkLabF4msBYDema4QQOEwfRBonpWOPV7zNfbDufd/jW2CZR1v+dN1IFpcK/t"
    "2uO+kekLcEB/MwRrxFD0T15FKb4gtE6fG4hS5aXHIx8YoIRYZyTvHrMjluFpDnDd3I2DQdb0ktOJHp3zV1HtvvYAZQPpTnJSoAb/fpayREvbGL"
    "CSlfRHwiym5MxTdAhNmsuscMgR7cJZR1W0fvzf4QiiUz1Lz9aiIMZGfXy+IWvXW+apsJPwx3+0hM22JqUivqLOHhUVGgXUsDnDXyl3zkkaHMZ5"
    "ctS9S/I+8uoqvdsErQSScU+px/kMqi3hIxATRJ+gslG2jmKzt7pVr9q6+CeRfEyLG99usWDPkm3aQN73v9f+HtHoT/jFFzn4OWZCqbHbIBQU3t"
    "Fvbu6Q+889ncWSN/Zo2aLgUvHjyxYUCy2N4f2ahZGHgINysbkbb6S60KXHqzTynaAx0oqLFWIV4TQqGGZjaRYp/GLceS9QZmFl9l8N9OyZJSfk"
    "A+ju6SsMHJTX7sq8qt5B5YAzb4/qLsenSt6G/rTkr7parCvwpMkVVZBENRdZ124zmZ1ce68grjVatS8mnXg/0VYJN0jQG19/yZxULVOYIS5zs/"
    "XnMWsLoXboe7YVRCQWOs5uoMhz5AI3SVwSf6gFsDEt3WFr57O4zLefsU3Ddhtx4WK3fmV9QtqfVHf0gcXtDY8EJMHpy2mwK4dsEql0WwZXECNK"
    "kMeAhuUX2UPhR16JXkEh19y9G2CBogBliDziXIuDQHhXXwwu/4lJ5kaiRvtHTMGhQtd5EuLNn3igNwbCv3goT9oubBZU+mITJ/Trtt6n8d0tMV"
    "oeudW6I217iUv8oMrwoT8D9GIZ0yK//+PWlIrW0ov0ojorHOH+wRQ7tBXQ20rZAibObYQXb5unuQQXgE57uGYsudZ/o8OIyBezE1JB+cluI+ou"
    "rW5xHRpZ07NK8r6rAOj4b6arCWWWdnxMNBLcNETDNRtQ31yCePNBqyvlxFULKJXB3Q7F07f0QzOErgZCsvCaUHM/KCHK7tMkIJvOaaO/sOMYWU"
    "XIhheNQDFGEMjSVeOvZMtRD/mLnqfg8oLg8EhM+IQZS4Aai9n2yk5T2Vtv+fO0RiPx5fH7tboUfFKnqTR2aeh2dgCkGg+WJ9rYW7GbfWBfnSlM"
    "eQx6rB/IXsf7L/pp6cP0NzwqixpRLvYwsQF+d7aCQUI3i5iP65ymvcasl6ScfVFNLE13YL2W+83Q1pdDiS3xfTTGx5P4ZjvJTnOYlPjqTTQg7b"
    "ml5zr86MJyMYfqNx5R4K01jSlwrsu1npX9Ph1EbqCFuCY32RUguhvsRP/q1TDbif3XgTaF7X151tfamAflVqrnHmi53pPobk+Xx0+arzgiv1Yx"
    "5Cx2847w7Tx1mvvHh3N5NaEAt6N3cSHwxQ9Jw9DYWUNb1msNTiD6rRUeNpi1sD5/VS4SmW1g8In8JL2ELAUnGHgb81ElWSMqS5Y+p+ETOumtKn"
    "rgJWtyA9taGW1h8H7cVdTCJZ3qEYsx0S6Q9r3ak28U5QC9OvX1pvscppHe1b2oLvGFATcgf7AsKgkz5HaxxCVtDCq2bOGWfDYAcc8UCHCLw73q"
    "qFg7ISD30//Gr57B4HWqQ0RUkPow2WZWA/Dh2+pUgvVdlRT1vGv3HR0BHBNnfn8H9OV1nhfRC5RdDgbiKH1AEa7AKG2+DHBnAg9bI544pumjgW"
    "97wfe+mST9X7e1//8Ha3MSuDlmHolY7uZUmaE+qkvqRrnad2mw6j+h7RR/kWl6lcrRH+1jPEi9sznwg+1y7/H27yhInwvcLCT22h5r4hFup4Ou"
    "FJGER0HGIRMNxi39JE8IS8wSPIUjOUHenW7t3FWB627emMGRGcdyH83s5tWaKLmh+x6+HJAHHIDLBQpiauORgg+3lfugc8vq5SgPRjOID9bxTH"
    "kVt5QgslfNpg8EJWVdXA1oX58TjJ07lbEnGFxZhulmUli+t+uJ5st0pDCy8VQs/Pe5oEcKrJglqiC7Yk7fj5DwV+p09sH4L5SOz0pdtIWO4Mzz"
    "fx6vrjC5M0pZk7suzEyqKWEk1SOZv1AORJpwzhTWgTkk+i6wo6i3KKCbmcyfF+Omp9iUSpa+0Uf4wDXgXqSrjA/v6SlDD29zdAkF7ZtopNmRu8"
    "2kwho2P05n53cM6QZLrt7D0/r8/EGWcPPP97IICG+8UT6Z044uolNCpXY9Bik40DAV4TNB6S6LedoyJJvg8jGMN7pDDR7e47SdKq0W+w3ToKr3"
    "mtOM+8PCoZxIFbAQzIYu3e8+6iU9ausLP0+gk5jScymQkTyfWNKJcJC5LJsDEFjsw90OQ9PJKM4C5aIFw9nzrWi/cxcPFsfd9KWS22dvIrheX+"
    "OuYy0y0Km8VERH7UpdVzJBtZvFjvTJ/a8EX0NnzD7A/LE79xK13eusm3VjORx2UKdshjyRtKwGkdL3F58ky2x5LAs1QHBYMUU7z7dIgDwPaSFY"
    "z2UwUHl7ibfS5Vur7+Ch8KPBfy6699Wfhx3VBg1ENkTQL3R2kZFvlu7ZNmdoXrvjFPI6ZXpwN8ISUxv1MvYCAk5/8u+q+grBAAFuV+TxrzjC7z"
    "Jp/k/4N4uP8o0n0J6YdTd2RWXDaaTFsysCsUcxYjv+r6rw2XQOe4oopejOPZNCj1ujA5rx1B/ZSU8iByKv17lg7dAlD5SLQ3D2vUwS71JKQ0mb"
    "9r194MWS2fSR1P4Mra0AVC8ZJ61biSDUzUGVbVASF1Nj6b+5sm2DaDECDNqIEGc54KqYCLl+LsP7AqBHjGSHrWoOJJIkjYvDxXvzZP31u8J/ic"
    "SugQPfkmgCgocB5MRx2hTEihBlIToZJCjr0qgEfbEnHvGYY7At/Ms9nK1LiosCrPgcfc11I7yLiBJC9wUhBoCWl91n5kTnhqlV/MsbuQjn1MWi"
    "1iNb5T716iLFVcOuQETquoIf/mgVkM3CAG2gKAtHmraF3u7aPWhkIEuVm/NcRzmeM/pWSKBH1mSTr9XsErzTo9aghyggQO1mhAW3iM5C9onVij"
    "zulEYXS5LfG4Zk3/aWPF2Bgolm2+O9Jc0BXJdEZ2BGEUUFQ9pBN1izSI3wNjQ5KfDmD29kFc/EY1hB/ir00tJ2VYqmdlkFKOt3pP6lkYyY4cEC"
    "3LSEX/ra/pKCk/tUtglsxmPIcs/bYIVYrqVBUKVf768JvnisymCiP8AP6vpaGg8hevcDeVcf3YMyXdtRHdyTJ0nfVp1DE9r5Nkhb+pZA3OZlG8"
    "fJVe26FHw+5XRk4GEuxF1QLWl6+zeSmPsW5hkhmmMDQQ6GvQH4Wx2CsvxYDp5LtI2jBbNccDux7U4YxiILHg++3YoT0xxho1JGgxE2iyCzNhIl"
    "U5BCvMmLs/TAsMKhOMZtaPDs/BhZFkXVJFUF/U5TiT8ZBGGq9UJyfbL1uZp2yrd0YTDyYGOERzLZc8L8S28LEqgGrjQjcc78Y79S4rzlb+Zilo"
    "DiIeTrRhb3wwB3ApXsgMqtLlklEbHT/CHp62ZtWQTTMrM8ASQd5INkOTLU/bx53BT2ssDQnuW6rRHU+nYCXvnlRgTw8PQcGmWDyU2ZURJx2prV"
    "dy5lvUm9WA9D3j0fFEZ5e8TOSH40PXaNsI8Hw1Jo+sa4mdV31nqkGRlSpuvDWr5nN5uwYiS5YPtByTb6o7kHVPVe64XIWxx9UypQ5QKccgMjjS"
    "VtpTBjE/VGCRbpvAk9JVc0W2lzUloE5xEFl6Mh+kUQsnQzPhXwoo1XPFTq/LySffDymDEZQHLxLyHEJ22QTHfIitvjt6PcYU1QHUA1SZvXOz1d"
    "HH6YFhJ9wAN8qTCMaps7quQZg2CMMRRZA8dWtiJr+EQV1XlYvqL6jQAcJDh7eaYUQLRv1/Ky2eAadvdiOGv1y1qFlPbDygvHXrqxURzfFvdJSw"
    "QRqq1gHbrOsScYXPU5NMe4EVIfz+BXmZ0iQTkFpkNKLJ4x2ANonCAqKdM0+skteNjJvP+l+vf4pCilNSooO6vNi6HQPzrjMkoYU5zfplhwUHv0"
    "B/rtgnWKRpv3hspttlFCkAEWS341r7MDUTEXUIgBRWpTRdv+h7iFDCGn6t6j/FZk0zH6s5cVn4ZIbNNx8p4lZ+ud8tAXcER1Y84egxFOHnIFjg"
    "5Z9CF8UIcRkvkxGT1+4/ixDhC7ajNfUoGg2rbSRmkNNscgJCd5HpAa1wBaZzg2zr9G1nDCAedILlD0BjVpur1f/8+bBaeqg07hSzvaDG2rH7uI"
    "43tij+q6XLwBOPKRMI6nNWhe3WQxWfLjfpeLzKuLujtdJ4diBN7HDDkk+j5ExkySe05dsbNpxVoQXCHAFjlwCdzP03mua+TbTBgYX5E0NhTlgd"
    "fzedPQDtmH8PoegJHiT5Rsss+oEQPZ5GQ1wjYAUBA2aJEzIwKELWnQu/ICJIg/w8T0KwXa1+QZnifcmVGcbCpWV/W5Pzq/xaHYpJTGgUquwzWc"
    "rvxeCx+IU1gfPVmlSJFuMgctwTxLe8y4P2qqiCvWd98Led/j6B+VhGzgZnW7iW6eWV845o8HBP0f0AC8bPOeDjE3RyntynYuF/MlIgAYzpM62l"
    "S+negKl+1xYx7nHm4mFw44KWo536++Sq1ad+gcDdIbjKgcIqRt/FyOr3QzeEgTc5nOGJjCiTp+MdtSYs1oSPydIQ3jYvgO9kviz0zIq685OVaY"
    "Ac7Uv1C4JOVMfZXqMSeN9IU1Idoeblpt1SEMKJ2Jzn2Tnun/bWQ5v48LHcvJpGhkcjwqAtm6kWsqJqZCGnKDZk+nB3n5mEKc9YYIRWuO3PWTXQ"
    "oX9ZxNk+dgKRMYHebn8WRczKJAY6JLoyjnFRQsk61ySRXXZUTChBSQktnbpj1Hi7XMXkL2bn6h4v2ptXIzwuU6iTj4ZQNpAbAFWcBUY6XE01WE"
    "g9cuQZblHrBVwi0Fsbhom7k1ZiVec3Q44e7HDCbEP/ONoeG9LAW9oYS30XaNkrHqpcxgXuFzAt8Up4uyqtLE1vpQXbxXC57wewhBPA7Dgi/T+7"
    "jFBg57otsq6uJoBRlXxhJldpqKIyaBFPp+dkQOtmFU02tnj15a87gPbJgHSrbbp/nIaANiYauvlRgqqKDX0MiCjZRSYhTJ/x5evyZdhfDzyPay"
    "1y7iHgC5r/GVIXGMUcLAPz5myg8r3SmnF86r2wJPaVZg5pkn5mvsyWFEh6oB5oqfIoFvunkcr/Q3xjfQ9MunDwIxi21IdoI52SXEVZZx95KwzJ"
    "qIPDTV89PTWffQTzCFLNGRnpVMb0L1zN8lQ1ickLNhptcykTnoC7X+ptFgTomQPJP2Y6oz2H3CGqzndIUAu2ito/m4MgGnADA4X5epRDvObTCH"
    "/sXel8laj2X7YPV3A4us1P3WlSROruEBGOwzVEKDndHJTSMDOLP4InET7m0fphIx3dN8p5PKdpORp4/LYW5fCJEHGqciVek7AjryzfqG7QmHA8"
    "CsB1V0eux2SaYs11tlNs2995IpkjBsij/qOTu6Lv3xE271OUsjkzYsdr69nkGrU8CTD7A/kAMeyyqU3Glm2+PLp6PfQ0hUGYRmOwLceVLYspBh"
    "vLewgQpCeomrkbHT+c+e457DCmc5eIWNth7LHfItsVCpoTfxJIN/LpOi4227GyDPmbW6ZI7xACX4IqGPTrggAb+ja2K4xtUEHzOGny4G2ObwWU"
    "5+O75DSkzUV5WcKBSwn+Qq8QctdoLrnukQE/soBaToukF/SIkolm/N9/DKcK4ilvRIPKQKsonoeM0afGECMVcdb1KsHwntqW+j3t3z0keSJ0Zq"
    "Z+PAC6hViQyS10WCffo8CVuXmYemPxGVGAM+Upc/um65zimsL454yKex3o14vTfN5EjzqApcXbbgRLYmqcMd/WlymbG1XWXpCk3xQ4qkMqTUJb"
    "exea5NHFp4GZyBkjOubfqqLbjsiOgFdELibLRsfx0zaNtFWI6JIzESqe/q6zBeWJuGOHc3JZPx0LMHLKs0CPOTjFMl01KeuB24Xr4RClFChd+7"
    "ZC4QW5O0iLU9KhKDc1MM6piIlj3rvQGrWIXENVEwqaTyZbkpWa66taDvOAks8JwIK3IKtZTr3MVNpkAPCh3G/FYaJuf0f4kj99TPbaBx6eZDPO"
    "x1zf/BIwh92ztANotSHOHVCMPhsGOfUSfa82AUY2az40MqcMh8AegJn3EatvYdPwmwSCjaSbmIX5Rlq1NP2D9tL5xBtFGZBD4gM4bKyTCBZ6+S"
    "NT8nJ7tM9Vra5n3M0Lo9Aj0XQWeG4fY73Y51sOsMxt3nRPgKIAjNDXQiZ00vBNEPPJyo68TX/WNh8JkQXFEEntdFiAgGxBRRGTVd0qRd8uU0E7"
    "oUeYF9mdeZO2AXNvmKjGmw/wQbrBEZylW5lk1aHn4FQMuYjEzBEI1uctPGqxlBaxAcd4TWj01IbUO4UAdoGLdD5wFZBKib/G9sdQE7gtKNqBzV"
    "QXlVMXMXhgRAUY79jcoNEJynKvIoP/vckDM/F5w9yZwNiLT1QlTiPiLrIrionO7Li312IyUSFmPlVGvOFLpRcZIcA5YkkkMngYJ/goKt1J6e9T"
    "sXqlzxUoIJIx128Y6Ug9SWNmkAnCvO9X0i62rC5P7GZYMn0QZfhSwOFfBV1I6rPjAfYfwq5vzM2GCer3vThvuFHeVB6BB7AYQ3mFPIWE9ht2OZ"
    "8SaPWwv7t1b0nAE6CZEBrvnHm+znLWdHTTJ8uXZSoz6jZMY+1Q6tAqo3NWzMXCcQWG1/Ymj35RbzHsTKuBeldbMXz4F59DvY9/pX45gOVC5eT0"
    "kstbZLiwF9tma5lpBNO3MOMF5Mi2OmxyrpNs3abnQlz8F5YzhuVOcB706gw5U284wCm5FxqBZmavbJKpTQAl8aI9LrE5PbUl2GSuNqz6vgz+jv"
    "+EllYl6FliriXaaJtYyHWNgjLuuaHbrQ8vi+6s9HPBk2r5AMz9pBEFHzQvewv7fKw+a1IjgJiYN8BswUSH7p6AsXNC+5NeYv6LIBx3Yivt1qvt"
    "mEx37wCh1AtCm3hec0wdsN6pYQgvKAcfH5RglYyu4dgStP+RshZF/tipbF2Y5CWZrxdCTQ4Fk9acEuMTWrF/GbAISmT/FxSAzGB3ujvcZx8IG0"
    "z5k2bWT7295j74yIkiYgDm+onJxlcn2Ttl8csPCmfjOLGHIxT4DHsadZLxARwuj2IfJSWR/qUQhqdslp3a0Oq1nkEfWUsqgxU7IPmJZsibYOo3"
    "0MN7M/tZWjJfbx97RVDoPwoJiu6EmQ5bZBALsQJCnbKIFAl+6eQqTsbzPpVlzhWg++NJrGw4fqmi61DV+bFMJydYPrZdnMd/0K4YCHg42ZW7t5"
    "jI1Nw4pWGOXPiTGfvwO8YctPZf7EkEd+wDbb65qFcj5EnIu9T22yj4tZMyOE4AC+QgeMRGiVUN3cY4T+pIGTM8BXFov9GHHHQ18c88BVXcDd+x"
    "AiBrbJJhyh5JuflfrlbVLNurDemn5Wq1J0mL4mQSvEoznz+7PBtU+SUVfg4YhbK0gzNqsu8cnDZMb9La3v3bm1L0ZvUFYlXeMbwQUv0btLPaCZ"
    "+ad4CjXJEAb1ok/11A+B8Bb4bdebyfXcY7Rw4ll8ZZDltV2WIxn4WoUSreZSYfQad19i9o5HxC4Kof0XfQ7scTvVaIwb4dlxejHQSk+gw7PC49"
    "cS1ftFYNayLy7rQbkcTYkueUcNpqIY05C62tPU0Ezq7x8vn5iPIuA9vS1v73LQ1Oo+EzIlaN8+LxrI8PqmS5vHUfobPYKEDAu/fsEt2rMY1PnS"
    "aYCeQBL4EM/528DMxA061wXC9ldiReIquliq7+HXhom76odPmVJn3m3nYqppRunYCLxusIBNFhxGjU1ba2A/M3HynMDmgafDveqodO1jf2hY1x"
    "3w3GbtCkfw+5JTHfeaIGhFsV9bzd9U6qKkudeUxa/FuXeCXC4G50wA/kn8xlyaPw+3vF4yiqkR2X6aF01kYOurgIDSC8O6FVBLeS9Y8rBQLqpS"
    "x+NPIAg8s5nzhzy3WXxZkQA/SyUs6slo+qNE8GAyLnbSMTwEaoXZm0XmAp0GkAxKLQ4pLstL1FN1ry0QiPWfh6Gtx7hj/ypyYxnrHeeNxflzO7"
    "fgHE7SWg1LZZy23APDyfPTE8m31LXYFwkmiK0dPJdjnjyBaRSBRnEY8P1uPLdnYqoaWZsV0t5jLiIzwpuh0D20lgTTU1SaTAn/Mvc/dfvYut19"
    "fJOhi0BF1xCsPwI2Az9rXaC8sQUa4VT6dGcGAP8WcYWuNOX0DoiY7+efc7+G1lYy1f9JhbePFHBEhbpQX9errjM9MfwlbTDUih94mI7hBGDd6q"
    "WdjeaKjVOMiC7vsBVR7s6K7XZJ08pFuv7K/EeqX7Ih55ZNhFVYmQySh6W26R1FHXnN5l0ZCR0nl5usYxSpi/Z9nhzbSvOW5pVNBNX6b6QFrBeu"
    "bwzde99WBWC4HlV5hiuYKR6D15sYWU6nL9/zL94ih9veGgr8x7XJIQr9Bv0jbyj0+/G7plOP/LWB/8Cl43tuMt7i/f/thrTdkcYP29/qivR7lf"
    "H6U78VrkCM1EBOgtsrwj5Yc9auGxDnH1+PNeLkiw+oLRkUvGgzIObuCKXujdSuBtXEC8J4S5yP03jtJOJ+qBevv7YS56jzSPPs10JPbdgVuhj3"
    "nZz1HQDt1cwpmMNvqiAxdcADX8lwOxTAMjeiqhNuWycWxPuaHiKhViSiSilUEmSI+TR1x+r7lOnsDLWv9HT8DLIuQQbHdDhSC51q531/+zYCiM"
    "PaPKpLEwGdwFhUueQcacRXw/BUw/rrjCwIXnNI8mBRAYLgszu7r5OKQgvA1Uo4X8+/VBpwJWuD9YAFnmCLUKkSmbhCnTAmnY5IG2xXwVAWjTs6"
    "8ibX6vcW1ZEYJaQKA15L7/8n0EaqGtJcl544SiAKALiLERFujBCZNcr4i9wP7XmCwWkaap2puxkmjTRgRw2DQoRAcXbv1AyDpLGE3/cF0lAvZf"
    "0O6w0NiybOGtWhXhzGYuLnPSvWR17RAMe4iNwG5pTLSWgX+CzR1UmdMK98hvAEdjIVPHZ0lgRE8rCrUGC8Jmx1cqAsVgI1NiprEgSOSJeZ+IJx"
    "1waM86iXfcZunQniDZ42VLuCrsHGdiQkuh6haAiOE8XW6nap1XKOdaI5daUGeOnHXoadx2BNMn0OVSZkPr9V4VIkFRwVpdGxMGCQd7vHIPYXlq"
    "OXZcNdD60rSp3Z77v9q0F3XXIN8NfG4+gLunYC3xf9eNy9OS+UvXdzWu+Gx0OerqJs0TgubVK/uBQLQlTvaBzDh5Qox9z0zJ62Ss5h/LPiAgF5"
    "iHtHxQIIsGKtc1RrusGqIylwl1r4MW4g4eGBKv8Rj/4uhbwgWbMUfwEc+CNfl54fT9Fyi1jcMo5BHQBZFtFkIEsrhEy/lUf3e9/djQaumiLTKj"
    "jWZHf9H/37MFG76HvI7voRV5kSFhxkr4RMFG/9ZHS9DUg3nrNdJuP8zShqFbmhxCOlIKd0RTP75mIU/K+48bsWut8cvJY0bfIR+UsOJSNuGP0G"
    "TIrwt7koTebDf48a4kVcWVlBuaKPFPpAAF6DyZcg4ATZ8uqjNdjgRwT7198U4yQsrcanUtEF+hS/KkfaYuMq6+aBaaNeojE4oQ5hkUKCVcwYFa"
    "VVF/H+PNV8+BL31UnrtzU8Hf525epJ8gAflxLBMPwu32KV3vIwADAlvlzrJiQu4oIDIiR9cySMPVCdc/NfnvI3igCcZmUa21VT6sl+tnivSSxx"
    "my+9xw2dAu+c4BfFGVqDHNy4/4ReQQYEo4t6pKT6knJjqJt825iGEuC39hlNgzuHJazcrP+4lVo0IWWoYfh4l1Oo8dVQ9dFf9WtxM1q+7U04XV"
    "TBRSmmy51bYBNzV8ruCTixMUxNj03t/p1By0H5gYTK6PjNeJalN5PEUnCd3geUy2GnMfcR8jqoPGvMCIXqJGEcLMFThWO3v24bg6V9x0KtQPAm"
    "0FryitTjAR7ND3K3GK0VmII53FXiTZcDNhixzYcc0yQ5F9UVbqH5Wr7PsI8snwUOjb23uxLQLqMhMTZuU8tE25HMBvLDbMAqu78qkyOHN2tjpr"
    "volUL7NnYNMnpTRRHv6wOH3EfMQWEv8NrMOJa6C4C2zLFUNfVS6aWhxxVQgXE4k0f4F+zNYaBCuRVTSUGAibRk3oFgaoFSQOaCgB/9VK9vf0cU"
    "Unq76JvFFahTpiHzNU9N8t+ALWa1ymPhI9ad8X6VprLEF+GUh4xx8PBbm4qlg/txgAXN5rAkGW1auENirwmjZ47vk9npeCIFSGKpSKCwGPGh9h"
    "n1bHYbdzUKoOs51lYP+7df+WrtYnb6hZkqEQerUbduwXCId2WHYBURaBgcDfydWww+sR+fDmDf/nBzLOocpf2AE0IyWv95f+6pTGXsI6NIQG1t"
    "zpELyuGcbjj1klSijL0NhXLmJPoB0o7lxP7arU6QjSUU0mjzQblgixeC9dnRpryKUJ0drwRrMJ9Shcv7CDJWDpb7aw8HrhxZYINlXG2CGIrXpq"
    "wCsmuymlxWc564Y3YF/LlJc1oAW77CJOehqv8vmhdbQlDbjjXAan6yqGMxKfJADL/w3cQ+jsIPxP+xUQTp2sApbxdr2FnDrgmSiQSUZLcUa3GM"
    "bRIzHcfZUy2jGr+d1wqyer6GPXcLUvEus/kkVrPiujP944fXuqLABib2W1xh1jNk3uV34lkgA+t1oMgR8udfrreh7SLft3frKM4T+xqUZ+9qFV"
    "6RNfg9dyv0AAMswOazgVw/xbdWHpCLh41qTIcONp1Wl5RgMOYsmTqEU0xvVGB09uZj0I5927/eCQOiiEi+WbxMwQoNx8BLOr3b5J4TsXG0TBSP"
    "a1a40L6wpx2+nPcKs1ZQCRATA6T0MzZl7hNlc/fxBJ6icfXGfDa63o1joURP3TySQuJUxzY6BSxVvLr9ahju/FboYayFAPkcbb2enpm3vDnQ5D"
    "wJjmrGvWzoxX1vq7Zt4+J7PorhDdgl/CLabzY/sZv3uk7K474GI8DAD+x6zxTqXUPXS4ZtzeypmYrOvcC84hKqJTp4+eYuKc5jPrbO1Ywm1zXl"
    "x342JNY0wwQAmWgqxIrDRe4NoGPUfAKTFXHd1tng8mDAHhCLQC5oEEVqPQYOM/TddNJqskkxqFbM1BdCwoNk6oWWUmY44ZX2MiokuKE0VwJpxI"
    "3WOgo7DMYgks05WKaV3TN+ZfNyKGMSRRydWezSY4FG3m7lxWC10Gto1JvVDnIgeP+Ndr48E7HIMTCXNlGigUfS0jiMTDPBERQ2aD9cL58ObtUb"
    "CO/Gs/WnzO2W3iEPAtIERA9auIZbR/LgSk6b+HAXcd1PIHRYaiy9zF7AcVMBH04UFTKSBMYS1xZ646hpM/HhrhneWSJGXUUc32HAbu6hjl9nfw"
    "9RqYoJ/6p1oMmZ5uu4C6jNYHmKiSRQdCpW33/n7HrytyZUZ6hZ18Qb7vpV0mh/buKyy8y9bcGNQEmy/oPOtd7uWNjOoGSXb22lVJFcdXqAhLou"
    "pO1nckBSWL7pgo0RZHDgjQ7LK3cDD/4bVBJocv0OKasp+JFlPSrN3xNICu8CJHBN4rN89VeYPUsHAstfClHoFqtgbIjKKBjlag5DE6vNEhpoVI"
    "oJCKP44a+YQL4wbMKrissfPZNLKPdNs/u5H5I3TQs3AgaChjMWd8FU0qcKIWHQBOozReXzmXq5r+skeKxiK44bqhKDbM0PW86xpW5xvUbXD5XX"
    "kJrDUX9azkhiImcXrczBYYX5CbyNR0BOlXcn5Bn3i7qEjk93dWA3DxRDz5WK+iGmYRxIdwRt7Yn1eow5vhKhdheQYaboJvQbXjeIbeRdxee4gC"
    "Wxk2+CPsfcoNB4s0uitzNzVVE16bg5ncL3P0hGJ2SpeCwnJOSvZP7Lcd9Vacj0gO1ZOkIqW0MEeg7YFDhyXdDP8NRAtMTRFLplOt68MT9QiQgT"
    "RytK37CZphiyj6It5rF000tQvZ+ngSbhQe9lq7ocVr2Pz+RxqqJpuG615AYXNRTvVAIYcEySZ4KRTPaKtFlRkbPmf5TtV28Qrs/eTlrcN7rrC7"
    "VabQoRMvObP+BvRSkC9mqQrXlhBFSbTxMHS2dy0x+q7MTEkEBNPQiWvUqdpciVxGuh3OIzVw7uKICFWr1twkAP+aEOqra0EjI3puYFGjnl6Ar7"
    "B0j1OOKCxz/fAHfGxFcP8PFg+V1uGClJ4kxYbFxIPIDjW22t+IGIxDcRKzbowstqGsEvx9hbqT5+82e6rd9OSdjTzk1MuTWPS25mZ9J2fxctZV"
    "LO9u03oZTBZjyRBh+JEu/sZeLjEqnBHs7+z6xVfOO5z86mgmV/+SYCjWENrPHR6zFfycbXM8FQqTErjhAQAq9m2/8+mU0YBTcjiE5BG0Melv28"
    "sL488evMzD09zBIFN88ngAnET0PMsoYBjg/96RAY4EQFF3gvIO9q8PBqoPB3qBoIlOpeHcA/3zjjMDAE2G86NWkIqpUUY4saLmenj4I2qfNqcj"
    "zuvifXdo438zckhxZ8g60pq+RFb+r0v2bv6/rfnEI5J7FpNBjkM6sTHRf8Q1DWNu1XJPfLq/2OP9UuU55GGgn6ccVmNww0DIgYVVM2Osgm9mMf"
    "pG29h+DXzpL/rSqBEzIPM2lH37ID12G+pPoxlGYqGs90MalvjHZAO7ODXkofHf09In33Mqr90hvPPm4DjGsMVhMl+GfcxTiGBj0SdxJ5/fWqW8"
    "VuEmRRWqg69EOWH2KTv2TKL7xhi988bZfXKPvZceUO0q15SaqTffeTbqaAd0qSYnbHHcIlHnsQW6VsRHHVE91gjvs+9OyTEArA72ApPZNVIRpu"
    "1+aPF6WE1AsB0fv1v6X2BADAzk27FCkTj2Te6Jnt1M3X1Pdp2hUvp3Bcu+iN/zjf0zvHknMByxfz8lntTIekdzJ9gbPqS7YUkXZfB3aCkJPlS+"
    "KKawbm2np4KeTPizlXTwsN9EuKe+qHJHmOvrjh8l63e6RIopODyARZZelyFGsg9nVfbyWUTTOJyh1KZ6favLe4m63WMd0hIUBGobNs8ghe1w7F"
    "enFJCz9OSwoCowmCYmqm1QjoA1g4zuov53iXKpolcgp+V9OCV8ZGnnCfPq+DfZ6Xp3JhfOV6+OWbT+dIoqCJzX1+HBJMsixW0FIGVFUgl2Evtn"
    "YnF6FWarQ/M4JFPw7SMch1FoXMaVMe0Sie8yk9qoKdtRG6la/d2Cm6eMBGe7fBzYikoBVVMIWAnNNPkuw+7SqENhBPLNKlgQ8Fn5HaqZZoa1S6"
    "SLiNJFiH8bpW50yJKkG3vMr/XXLQ2EXqmhfb0D9OeZUqihyCDMwagpp9JO+d8WvqUDc2fU+KVlB1/e8HJNk6/M9EThm7JuSxXlvAREV4kGPOph"
    "EtCSBNNCNbxtJbm/06hSbugLtvZ0FmY1ZOp/1jwMgfIzeoI8igstFgLWiYw0Izo+153GJEU1aE+Zpw7Dk+MGxvtneR92QAeVyTVG58QlWCtCaN"
    "Mq/Cud//ifmsd5Hay5v2FJ3Ls9BFOPk7+aKn2IBXmrYYNz2my6Yu/BJRYb7QW33LLI85MI+5dt9we06VIboQsTRtjeAPPD/SH8qS3tgTogPi6D"
    "7ZHEL0b30QUzEGniMfB8E1fc+fqCV7vUSPnpyF6o1dGPuABm8CYF/tfNjPP+UHnSEKYlJvQYhEPHzos+B1J3Vl7khS3JsOGnKgQNPNMKdKjB5M"
    "xmZMreW4E5ZzWeNdaxm97kWaXnm0ITWsoxYrb3PwFyDHgRhgi/FS+asLOJtmS4SfpZ9R3cOhSHjiVvG1s0GEXI5fmFuS34cPOp2DiMbRPjaldO"
    "FrppVB86po2GTiE1rQwO6qc/h1+ulcseT53LkiF5+2reicZ1kfOGNMYD47Cie5DQvXGSMh/rqfDP5MwTtODOGWL7KcwGN1hh84xo16gfZjHfVh"
    "Vbfqe+yeA9+qgIyJs/1zXG9DN+C50Xkuyw98IChrthszLB3z2ezZvi+zMfoHt7WvPVRijBoqEpApe9bOkQhUcIJt67FaBkmeHpgMpS8jmWzb+T"
    "8ZDL5Jm2CAzLpO0OSt1QPuZFw8x0MWynX/Bp92h+v/Mlqn7JNlneDlvfOYvK4nW7EB252yshZrdoEuVLe2lDimn3RdfvRZuOQCxStZ/1MnLJV+"
    "ilutYC4tcKXAmwqy+FW1mmcwS0Mhyp0Kz8GMcGHSmxYRwudNZKXBLAf6gRn+qHWW7t/hQJCkKDXi/AJEWmaj1gJdND/pPrRk6tLqExD8rmOTXb"
    "xZNbbACKe4FwcHez5Zypjl9n8k9R7CPtizFNmRnTqo7Oz/SPjD5LNBUyUDkI3orePjP5+uB8CnBXCM6//NNQ+rY8DLKgxkQYonuKN/ITOClhqH"
    "AzScQ70SBMV2RJnn6M3FqwAUu2k13WBlVdMObpNss4dwinmJd3ql83Yu0OoXC6zZT2FZYkE5/GoJxBzJ+vC4Tod77xhGsuki+p5SSbTXW/UXIz"
    "2eLVfK6GQ7nbGr3K9ccotxuqJFhr0MK4fomdezuDZVudQi/B9ME+Nwh9OW+AD82ae55Lkj6XfxA0qk8C7wx2/7/IcSy+sE7TTj3ZCwwGQyaGe8"
    "qjopBGCeCPyT1If8Nin9o1LNy3RwZvdRPGbf2H7DnHhVOGx47oT4ZmL8vWDrlYadR7UMPv5VBaUa4X54TR1JzooyXHO6Khk36a21IfOF/FprT5"
    "r07hKXzEvgIOHxxKkhqrIy9ySe1onHkEqjci2YSMigCohwfY37yLiesWttFTze/NQa/t+7fPSRBOPvjwKuSmaiVLyeJhvlR9pXKlD1VgZlhjlf"
    "bpgw9a5xdhdDzJsZbjFuLGWcer5mZXzyDRHrHXUQGAFivN/ugs8+QjB+c9dNnVYobcaQRniiHKqVh+Ki21HVV54jzZbWFIY8lmdpYKMXzsaZXG"
    "2WPDfpmw59jueM5pX7p9azKl7ERgdX9MXIE5eN1yhVY4LLo+yi0iDAAneI6EiHpoAz9IrOKQVoPTljBTLgdeNjG0s+W6TITbMbanxgID0JDmPy"
    "vE5Shu+7u9FXjXH5gTZkXbCV3Q8VODFAKe/N/GmfmRxwXMHMNa/T8v1iqsybZ7GeSovt1bgOgTRVDOrRn/LN2WB4vc8OP6ir5GSfRCDQ8hVnP8"
    "TYbqY1LGiAKamh7Ly9XMqnx5QBAJzyoel12AmmYQu4dsYGfeov0/o24cQdwxM5PfUVKvjH1OswiQQpSPpedl/7cw9l5hcVqfhpm8LT7pwel1Xb"
    "dbUsdtQbewSthad3irtLvCoxqf3GdHc5V+9ZoBDzPcY4M9F8txuFuK1iLjiYUd5em4ivxXen2izBoA40d+LVyMf/RfJYp3eMkm50Vk+G0/CjE8"
    "EE3c4XtYPfZMEyVk9yJg17lMs5eaIl1huamkocGjnHLtyGRunwEnxyI3tBsOPiPiSnnz1NKvyZeJWDzGOvX8J/O+DnHtV5c1geM00R7YFSxUVg"
    "az0wCAwDrCaPE//4su1YUus12HRoiJS29ta06lf9macqj6eGYq6LOfw/j3QOn7bDjsjrX7uJjYxWq6OFcwhmeYuhb6byT1Ha3OPY/NZMeDISEA"
    "1UnNztDACBG74bilVSw4MaJL184RvPoVQpvbIA13wArZcdgllyzl0HDLG7GzbfumKs5RF89su5OMefesDJy0BFevzUSrExCGtMWxZfXFcxv64j"
    "dqO+nqfK5agg27IOTNFxJzknyde14bWw8+3Pbx0uX7em5LHCiKMHqBNqsQvr3Sz5drW4ZEUNQho7uTYG7OjkUXClWfUivfPjKMiJ2pElmAUZaG"
    "4AJtW/bBYxMcfDVSZlST8fb+HKMYBlhWq1b2CoaFE0uX6oRl//ozn+rYnxfGO6dxqC56mX7epX3Oh8ZHUh6ncv4FYa2uHm0arAqh7z4ccwbcV3"
    "kt250mHsi7TjU5XEWcNfAdV4QnmYmvkcwpTtlqPktYqe43xkqvYJRqArEi7QxVWBvk2E7pWYOrTgXI6blQrRsDLr5Labz+ch6pTd+L/jFjUyTj"
    "TKgHFGWDhzf7zIL5uB9IHV9BBqDV5pT651xsvee/aJ3LKM4QpoKbYio+i+JVqkT/TE2p9SN+NzukCJPTgVuqgmuj6HWf59MEYs54oQdiaBvNEP"
    "O6j8evTNdlQTFxtnje/grpzutdmYOEABzr0A33zDgRRFH2XBNFCpZLy1DCnIjRG8pdZwoO97z2QJkVBj4rqSMv6W/pIgS5ujefm11/5SUcXPIp"
    "acwYeMNb7SAkkjZNrhWzfZ7pIWf1smbmCLpi3ryqjwagHOnBk/0as4LMQcX0xE9dk7oopIAvCUSvyQ11MzMS0Vg7n9frKxyPCCPcQxFFXY8xiQ"
    "UeRV3QggaqiXektDJm7WFr2l9EMl3nBGJy4iO2hbyORnj5YVfnVkjWqpq5Ps88sgRj+y9ZlL9XS8Rwb1riGk0XSyj2vuPp/A/AWeE5IibyijTi"
    "bySeT98hcVHGB9iN9lTaHBM0dlpjC05e0NLMWFqn8W083qcBHjuiv4bWr4vtXvptW0o6uTIb+o2kxo34/kj2lw/PuGtyHOj6H/MlOKK5GIBE+e"
    "GbdF70QxS3G06Usu5pwraP2b8BeqZwMrpDvFQzSSc9takfJDlKTZFX1K2FfBnuPT54I7eqY/HGOokZH5+WJNuFjGuL7LqaVf3KcJ7ifgZmuYg2"
    "9mpF/2jmhvgYmGH1bJnB0kkyPmAEZdMjAdq01CpODSvhgT9LV5x3Q0PjQoo/bDQwFuDz8b2UnqjYh2gPivrSU8uFe8noWscn+GwevdW40SL7Gj"
    "8U/BZYCW25ZHpsoXnb3gWv700DfbybeQZ3YMWMQpSoB61odYCPQzUjFC5r5kWLl1TdsC+jg+5cMZFfYEq2kVroe95v9OpiDOxdwHRMtLcoYLVO"
    "o54ZxWZvR4slluDdtOg5QyKUpmoBDIi6P9jvCKKhZegKEhocr5XLlKhmbdzVWEz/T7RVew9Wpmb5wtFCfoNS723VzD6d5fCy7jjNpuWiQcJwpm"
    "y6yxX5p78lccoDHpmgfIbk6Ck34iSVqEjldUaTm57s2wl4Qu18+plK7LgYEPxgz9TWfUtXdxiqOwY2Wo1cfq0kOurTXhUbs+47U5x8YD2lYggY"
    "GFchbzTBAyfimcIrRw9hMLP4J3wzoyw6XQzUOPUGNUnn979X8wyS7084JVcinJmBVWJSN6xArhI6FbO4SsZuypAQjC7EwAn/QZxj0uk7yQPOt9"
    "EFqoTG3f6dTMTEiM2c6MY1Hd+rZAxoec1DOfSrqFK/yrJXHGy9l0V6DdaRmdRfP8tXnQVCaL87AN5r1oqI2foU4dqVcrJ8eF6VD0jMYwkXf2Bm"
    "eMGphnoDgXG8OBKdeiUM90Wwd2k7KDVCEgqOFN35lxcsT6v83kyblcmIfZ8llAlzYhB4GZ4IWzUI8So1UhvewExVy0aneCqSRkywP5PePr1GFi"
    "CKs8/6Cj/+NVseDMb6X6ASsuIPJT6eQRcDN4YTWu0iyARPfNOAUtHg3/x476RHq6bkvJx/0O7RfrpZmR0Uw2RTGmuiGN3PvRDcml266BKplaCw"
    "iKh7csrT66Whr3elg+tC1D7KPUPL9r66IaXTwech+CA3382rDkedfTpqvzQGpRzJly548K59JIxnPSODudn5Mh6C1ABa33PVzc5n6pMvyJMCp8"
    "clSz+IzQlgGGdp6UhqfKaKv4ZN5TCgC8LBOZCu9lzIy+Z/KKiGK99xj4gFH/pWLslE/DCcWccpo06Ijx+qzm8fpEvgPEc9/dKp9+FDvafxoHEa"
    "q7+vo+PXyViXrHmoQxXFirzuHXq/ame37O4qRXWHNfFDTsdwfQUU8Eu+WNHkGbbxYZe6kR9M30JWPfIbBNyFpg5ko0s6DM9YCpDQACtPXxYJWZ"
    "5KyhgyNhJklwmdh1sChyBbRube5G/kRuZhbnkS0KhOU6d2rhYtB/nTGAFutqvf60bPusg3tXM4HsbsQrnVCftl3ZDZsXQ8VY5edCeKfBL1uthu"
    "LgkphYQRVtY+VmjM+N9bOmQrJ7nDpKT6nFEdmhllDDAoesXFyBAaW7RzJZQRhJqGRocBU4WH7+2JPlYUeipIUnraKZDL/ej3p6qSGtvZYQE/DH"
    "EJy+J6btlyb0BOLf6Po8Q6ynwQ6NfxwSJ51eIYdokluxhj4po6TuHY+W0x5DYYK4vcsZ5GlR3Cour99bylWBZzK1WPyyo3lRMEDR39M3jVelq2"
    "3RtlkIdGdlN+ttPUVTn7gZWvasr0rpPBub6FHIhy5IVefzQstZ8ffEaEJZXH8CplRBtipXpoxRXCpGpgb09tmoCY/W90rxkjGISXD4cFwa/A90"
    "vrzFr333YNcWgSv9Ud8AHklR0h+/yZeIyhyceOkbHVDE1/UhUZPlIcnVVWXTP0TPKayBvNoRjDPN4i7qTVrbuHUUdnt5/10NL5Ls5bc8TNew6b"
    "qlk10PtK2tkzA5Jfv/ftuhMVKLG7Tm0B/7U4ElMsvni5NG7wpf7oTL2zZcNa0rvUOw13pqH6DGY9VnT6Rt5MG4wTGux28t7edPLFGAny0B1Bsy"
    "uy+GY92TUu/mbuJETMMCRdKT89H6qnLk5kpCpETQ/OieU3fNDGro+Hh8tQN0h93QPNWUPfFynLl1YFlDRv368HPGfxk7IpQBEpZRqgeGbiaWBI"
    "y0l7WRto+8YsuDrXnfkRuMPrvsaKVJPar2y38AsTUV7vEva3NKIzNJj4aYxDHe9wMp3ABmfyZRybpx8b20Kv9euvm3uwf64jUACXtowQiLHGJA"
    "6uvG9ybkfeyJxvwnmgzHkUYeGJ+EciIQmKJIQza7o1yncF4JQkyZy3wQv54Mcn9BepsQhGfU5IWhMtUpMXC61x4hDt4nXlWz506vRWHNLiIm8Z"
    "qy69KVWnljJZ4zULF94ugzTR1z3nSp3QZ6/cncYOk0OADHtYdK+MzYbhN+i8mFH2rV5m2SZu0xQx16Tvuc9cxa2zKtr2fWk94DG9WaCuVGhBJJ"
    "ghXbvYsrD6NAkUcwjqVgDIOB0Mt2k+6z+T+tNducP1lEY6c7ldKSNyCRMdAu23nhFlmi/CxDraKqFUsXg+EMHSSld0EQxCy+WX4BshDAmZkwJ5"
    "fK+Julk4XV6P1axC0HOLzL5H3O7QsD6vq7rAUkvt8nTnVijILIrEhq5H/dYvvjZdJLsK7k/6lMwCM6t7Jy2XNiOYHlgQqG9uGOWJ/s7DU6jZ10"
    "fqNo8In1/OTSBnxmwUgg8r2gFkdduVSQwIBKKVrV3R+XqbfPGBBtDF5LFUP92zKgXcKPcLesdAMymtmT0PSQVoEr+pVN9mBjO2wdcEyJkiN77l"
    "l8GCgEkLbb0tR+2hBh56zsqx4+ztU7fBOGoNKBkVpSMNWm3+DrWV1BxzHO7roeXWzCeMGUbp9ctycKe7EBZE4M3DggsDSz0HuegSgumaAElEu0"
    "GgvevYgo19xTRcOIES/qvoUWpiuVn8WWuFAZuPzZvqQcehBrFv8OrJ5x0ocbcBvHvZzHouQn3tFTeZ8RDvGNcrKDU1VIfBLyKohtcPyuN2nr6r"
    "S7ozSCrSOtF+eYkDXrQq8TuAG8rXSfuRcsTyQeKiZgyxNHyNKuxCh1NV3/3xrawFKLNmQPceHbTvpr261v9w584h3OEyGqwFd7dyfTTKX6VS8Y"
    "8WM8WLQR3PNMhdbV7CLa17B57GpZu81QWGTKe/meKZbkWKDqcUV9LXeTvgVO9ZNUOMEwYw67TA8g3NmXSx/Q121Xt9B0NoEnPbd2eC8VnstMSC"
    "WeF4us3fNJv5O8RwRBLohcAha4dUT7HKceNTJAhd0pXWgPfN7fFieDxyXetpisqfp4GmjUGZ2PYV8o0RwGu+XkDspXuvm+IxgT/JriYgh747MD"
    "yFJo3IrQcjRYWBRFrputC5nwFL7bTV2b1LZD66PjVZPnmLz9KpU71uCgTBxWcA5cDETpvRnDdJ4O+xmPf/j/Q+ULhisUG5IWIlmtYNdBtGyEUU"
    "kMF+YN7ysy0JyvrLno0rlzKlHxC/ZUUJnNETwTvSF50TPjZYRjigGoRMm/8UeDIIXuMcIzwadkKEs6QKumKUruaELUL03C+XCWAChEil143zNd"
    "VqEW5k5mO88TLyZdCrQAm9bM4vDbbJ6PPiv76eAM4EPm4oZKeNG5OiVtBtRAf++BAnwh5jmT4+QRd3Bz0CA8JkWqyprjvTl8zABxJuQZAOR2KD"
    "9PTQCMVIcORWB2SIKpYM+CLGWoY7RiQ/7mYHXeUbFGRq/8bEf2wUEPWIkQuqL0VSfp87t2KxzlpGQBGwaRT7nociWUjbuttfVh/Wc8H5o6Thgp"
    "+58zUqRSQcqMG22MlNvUBSDeLeiQXbadSeLvUD01ggp3xrZTYBgraZkhBf/RPJbWQRSNXDMnva2JYtUHLcIM9sFEcW+hCC4JstMtiepR3cj1ZD"
    "hfWb1/bbSQ5MJgfmX87s9RLEdj+y8FPwua0c0dPPtS2XJxQ4DsVeiqIyLOYoLBe1KJpagtHAI0tLEViopDxlEb7uei+JANZe2TiMHn+1vecpMX"
    "gJBouk3yCDQf+nVJkk/N25O8m/e5HkiGvhkBKOSvkomi7Tn9YRS7jZV1yrOdyav2Fsd45mu7VBSfnGBLNSTke6R8rpcpmif6K2pEJd9JGQVtOi"
    "ZumIWhlWEy7r1+l/exWzbGGAWvWcYvuKiJ8auxnuE2B6h4LDBEsoi5D1BzgWl4e3em0zJWl7izBE4lon38xOz/hyum3/wiaP/namw5KXdsx2jL"
    "BHn/sL3iMq9mX6H7MBzn1fHyVpBlRTowugpIMYyZYJUQp94YvlZBYL4JSzuIx9ekaAZbqyOGoHNvQAfku21Ys/7w2xvajrsKYaGAvzAGjN1wxi"
    "GoY8STHy/wKzUcO+HnXGDBRmEMYhvQ1JoSQKoSn4o6TAJWb7AZAPZxn7cH95La5gMLOQw+xp4b85sakXJ0qAuX4GACI6xe4Ad1cHBTGPvq6mFK"
    "JsNX845Rdh0/EHDMNsFavWzlsb5dJ+o2kIbChKVpy1nJUDDGLcGQ8yFzSesyrpKSsaoEkXqnA+nrkrOC5UIp3hlCm4KZZm4GKn7ATFO19Ck9EW"
    "iDId//+2BX6gHy9T1ZCep9+6OIZisHOct0nuCzjSe2o8Pj0rJBzravBt7ULAxZXWNLtmlFiCrN5mGwwTLHVzsuQLIzN9/b9VAiLNtlleSHIyf6"
    "4IWbYPbHCOAhNpfsqmqhEU5jCzGZvI+a5BxWA3eGqCCQKnu8vPOkclsMYr1PR9eUYDymTorNVb+cgTF6W/CnapK4cKmuJNOFQYi9mtvAm+3v+d"
    "yUnqU9UeLgI8mROj1QN1o765Gmzz0A9LyFHrC8FZG+LGlyWit8eXO6ZLI9oL8dLwUphC4RMfUXlEbWuBBuJtkFa0a9yQi93fQsyYA+hjaDNWgz"
    "vX9uRxdqKdhs4Rw903fiKgfwk994nKnWbYk53TKqiJ4qO4/5e2DVZG1mQX5lxwFtRJxH+62oMxf+45JDTSrGP2utgVuPHESQhasPf7+nVP6/cd"
    "k8rz3wk+IzOSXfeTs8J9YErGhMFG4A0c/XKtv6WpOlQPDcszhu36TaJU0tvDQfDjzUcye3a9OMyeQ/0Uy1Q4NS42l4iNJsTqpOpcgujVZJoB6t"
    "M/Zd3g6shDARJ336u46Gh5M3gSZRRD2/eYPxQAoU7q0GJoQUMpYQaf9i7npT7C+CMWnCAZP+8aLrIuyUtWnrWccxSQLAxbcsNZgekZE/9qsLhj"
    "1zmzna8PagL/VowyRGYC7WiJWxGWX6OL/LlfPrnYA5NrYyBneCjE6vzqn+npg/ZkGOCdEmFFTPhFhjXYIdkZ7YdoaaUPRf3ryuwHoJh+/CEtZ/"
    "saa8h1BjPdTebre06ixK32T9YjGtROdDzb2DZgMBDBbHBZuRXj4Bx6uRX8h+c8Vdjkx9VtivoezwDjNB4ay79g1SQ5ZVXa1a25mWbhLBZ7P+ib"
    "x2xSxO4Z0kMeh02lSpk9XwgNCTXS8VtofqNavS3zaNVjCjZoyiziKuSSnD7P8j4VE7FKFm2MnlShFokNSCxu6atQF7p4u4mEHphIZqFWlkF2dr"
    "d1pkSUvyOTI8vy1Uo+OkJwiJRO/qdfFTJjnHsU+U7FG0D3tjy/BDS31yhUBIqL0egIGMgwbI78TdzbkniZy4mjzTcGfNghczIJvwumfVNqQoVH"
    "ngysUWyhhOIawTc4MIPXdvAq9KMGTqKo1Okk0fK9/gC8/Ama/lYxCLuYsV9LoxUlGwu9nwpqusNuZMVa5bMqomc+JO6KssnPYJytpQ5NRET5fo"
    "xy0HJjeVh3d0e0GOiPqBfh5AZ2oB+IL7BVMHvxYoiLwMOEGSdwbOdUyICDw6gDcyxal7xHuWUDUStsydxcQchKRLy2FloTj8nl0ZVwkcK4zVYn"
    "MOExdyMH0OSExz0NLJxXtqJewipXtqkTGhAFAu9G+CXCSlcqnf0fmGP3SCCzoBwH0af6Kr99NqwSamkP4+9uLNiI3tkKoC4LWWUVmW5UtH79dG"
    "xpmO7HsMJ5oabISzicrB96psaOBYQvcKuJxHtN6E3xiXv7KFHX2XWZF+1YnUxYCyCUGvArSSfcPMrL5fGGPn4FyLhDUkt0Did0yDZ13dsTYg7H"
    "C/8MH8kdxt4eyM8AyGotyYl15kF1aoydu6cCgOGPW5X9vQdocoCPNzZgq7HeeQ56tyAyT5jmjyetSffuJeSGLHBi35GhJcY8grsrhfXHI/4drV"
    "JRjNBZI510LtADFAYkoRJs/xwAbPwxwPmaTgp5CmY+a14s32hj/wWeky+zvMYK5q+Myp8m703dgoldfv7HlIqa1BEupcrRSRr0etYMOq6GWzsq"
    "HbmBwwBqs8llLszkx5WVpB17fd0DUcXwR5oADx6cYFf0I/Y2b2dtVaWA3V+qaDrfeM1UzkKolsKfCjpRjgoZHY7MNZJoaBv6KzBAOkLr6AeXNE"
    "p3rc5eKEXFkKSJO5gxyLAKqzdNQ7O/mJ0xXmXvSfP+rsCmDOUVJSFOlKU3lkUE0xr3J632NW5vGP8ftIhnTcIfayqRNX4pf5DUUttfb73uqmiJ"
    "KAoYGm5Bh30Ii5RVi7AAAAwgPHHPrlXBYAAdqcAceMXL0Msb2xxGf7AgAAAAAEWVo="
)


def earlier():
    return pickle.loads(lzma.decompress(base64.b64decode(EARLIER)))


def picture(G):
    directed = G.is_directed()
    return (
        [(typed(n), d) for n, d in G.nodes(data=True)],
        [(typed(u), typed(v), typed(k), d) for u, v, k, d in G.edges(keys=True, data=True)],
        [(typed(n), [(typed(x), [typed(k) for k in G.adj[n][x]]) for x in G.adj[n]]) for n in G],
        [(typed(n), [typed(x) for x in G.pred[n]]) for n in G] if directed else None,
        dict(G.graph),
    )


@pytest.mark.parametrize("name,cls", CASES, ids=[f"{n}-{c.__name__}" for n, c in CASES])
def test_pickles_are_the_earlier_writers_bytes(name, cls):
    old = earlier()
    G = BUILDS[name](cls)
    # All written before any picture: handing out live dicts changes which objects the next pickle
    # holds (and so its memo), not what it loads to.
    written = {p: pickle.dumps(G, p) for p in PROTOCOLS}
    for p in PROTOCOLS:
        assert normal(plain_dumps(G, p)) == old[key(name, cls, p)], (name, p)
    for data in written.values():
        assert picture(pickle.loads(data)) == picture(G)


@pytest.mark.parametrize("cls", CLASSES)
def test_the_state_and_the_reduced_state_agree(cls):
    """__getstate__ (a new dict per entry) and __reduce_ex__'s state (one shared empty dict) hold
    equal entries, and the restored graphs match item by item."""
    for name, build in BUILDS.items():
        G = build(cls)
        reduced = G.__reduce_ex__(5)[2]
        assert reduced == G.__getstate__(), name
        H = cls.__new__(cls)
        H.__setstate__(reduced)
        assert picture(H) == picture(G), name


# ---- edge lists between int nodes, restored whole: endpoints found by value ----

def _int_nodes(cls, nodes, extra=()):
    G = cls()
    G.add_nodes_from(nodes)
    nodes = list(G)
    rnd = random.Random(len(nodes))
    G.add_edges_from([(rnd.choice(nodes), rnd.choice(nodes)) for _ in range(4 * len(nodes))])
    G.add_edges_from([(nodes[0], nodes[-1], {"w": 1.5}), (nodes[-1], nodes[-1])])
    G.add_edges_from(extra)
    return G


BIG = 2**63 - 1
INT_NODES = {
    "a run from 0": list(range(40)),
    "a run from 5": list(range(5, 45)),
    "a run across 0": list(range(-20, 20)),
    "a run up to the largest 64-bit int": list(range(BIG - 39, BIG + 1)),
    "a run with a hole": [i for i in range(41) if i != 17],
    "a reversed run": list(range(40, 0, -1)),
    "ints past 64 bits": list(range(BIG - 20, BIG + 20)),
    "a run and a str": list(range(40)) + ["s"],
}


def restore_both(hooks, cls, state):
    fast, slow = cls.__new__(cls), cls.__new__(cls)
    fast.__setstate__(state)
    hooks.keyed_restore_general(slow, state)
    assert picture(fast) == picture(slow)
    assert re.sub(r'"ts_unix_ms":\d+', "", fast.__getstate__()["runtime_policy"]) == re.sub(
        r'"ts_unix_ms":\d+', "", slow.__getstate__()["runtime_policy"])
    return fast


@pytest.mark.parametrize("cls", CLASSES)
@pytest.mark.parametrize("nodes", sorted(INT_NODES))
def test_int_endpoints_restore_as_the_general_paths(cls, nodes, hooks):
    G = _int_nodes(cls, INT_NODES[nodes])
    state = G.__getstate__()
    for st in (state, pickle.loads(pickle.dumps(state, 5))):
        assert picture(restore_both(hooks, cls, st)) == picture(G)
    # Endpoints just outside the nodes, equal to a node but of another type, or past 64 bits: the
    # whole-list reading declines them and the general paths add what they add.
    ints = [x for x in INT_NODES[nodes] if type(x) is int]
    first, last = ints[0], ints[-1]
    outside = [first - 1, last + 1, 2**64, -(2**63) - 1, True, float(first)]
    for x in outside:
        st = dict(state)
        st["edges"] = list(state["edges"]) + [(first, x, 9, {}), (x, last, 9, {"c": 1})]
        restore_both(hooks, cls, st)
