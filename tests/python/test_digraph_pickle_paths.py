"""Pickling of DiGraph held against the paths its restore shortcuts: pickles made by the earlier
writer still load as they did (and what is written now loads to the same graph), and a restore
that skips a row side its replay already built gives what reading and applying every row list
gives, for a table of graphs and for crafted states the skip must leave to the general reading."""

import pickle
import re

import pytest

from node_helpers import typed
from quorvex import _qvx
from state_helpers import check_earlier_pickles, sharing

DiGraph = _qvx.DiGraph


def attributed():
    G = DiGraph()
    G.add_nodes_from([("z", {"c": 1}), 3, 1, (0, 1)])
    G.add_edge(3, 1, w=1.5)
    G.add_edge(1, 3, tags=[1, 2])
    G.add_edge(1, "z")
    G.add_edge(2, 1.0)  # 2's row shows 1.0
    G.add_edge(2, 2, w=0)  # a self-loop
    G.add_edge((0, 1), "z", k=(5, "k"))
    G.add_edge("a", "b")
    G.remove_node("a")  # a hole in the node table
    G.add_edge("b", 3)
    shared = [9]
    G.add_edge("z", 3, tags=shared)
    G.add_edge("z", "b", tags=shared)
    G[3][1]["w"] = 2.5  # an edit the store has not seen yet
    G.nodes[1]["x"] = {"deep": [1]}
    G.graph["name"] = "g"
    return G


def _ints(walked):
    G = DiGraph()
    G.add_nodes_from(range(16))
    # Sources out of node order: predecessor rows differ from the order a walk by source makes.
    G.add_edges_from([((7 * i + 2) % 16, i) for i in range(16)] + [(i, (3 * i + 1) % 16) for i in range(16)])
    G.add_edges_from([(i, (5 * i + 3) % 16, {"w": i}) for i in range(8)])
    G.add_edge(4, 4)
    G.remove_edge(2, 0)
    if walked:
        for _ in G.edges(data=True):
            pass
        G[0][1]["w"] = -1
    return G


def ints():
    return _ints(False)


def walked():
    return _ints(True)


def holes():
    G = DiGraph()
    G.add_nodes_from(range(12))
    G.add_edges_from([(i, (i * 5 + 1) % 12) for i in range(12)] + [(i, (i + 4) % 12) for i in range(12)])
    G.remove_nodes_from([0, 7])
    G.remove_edge(3, 4)
    G.add_edge(3, 4)  # back at the end of both rows
    G.add_edge(20, 3)
    return G


def texts():
    G = DiGraph()
    names = [f"n{i}" for i in range(12)] + [("t", 1), 2.5, frozenset({1})]
    G.add_nodes_from(names)
    G.add_edges_from([(names[i], names[(5 * i + 3) % 15]) for i in range(15)] + [(names[i], names[i]) for i in (0, 4)])
    G.add_edge("n1", ("t", 1), w=2)
    return G


def reordered():
    """Rows whose order is not the order their edges were added in (set through a state)."""
    G = ints()
    state = G.__getstate__()
    for name in ("succ_rows", "pred_rows"):
        state[name] = [(owner, members[::-1]) for owner, members in state[name]]
    H = DiGraph.__new__(DiGraph)
    H.__setstate__(state)
    return H


BUILDERS = [attributed, ints, walked, holes, texts, reordered]

# pickle.dumps([b() for b in BUILDERS], protocol), zlib-compressed and in base64, as the writer
# before the row-side skip made it.
OLD_PICKLES = {
    2: (
        "eNrtXQd4G8USlk/ulR46wTQFTJDkbgMOBBLg6NWUQ8jyxSfFsbwrOZWjY9F7773GgQQCIUDovZdHIPReQu+dtzOzJzlO3nv5+MiD95jw"
        "fb75Z2dnd/8Zy9ize3uYYQlfICb6knKiPbl0m/hYGe11SkXeiMOF4Qp/oD3f5/NNSHbaIr+9UImptIzH0qKgvVIB2deTjk+wI73J7nhs"
        "iihsn76GzzetGsyrW6rJtLqmOtrdnZzUHU+lq1v2t2qqO+1YPBVP9kS6k13VLdOqpR1Lys6UapxWnU5F+nrikyMTFAw1NjfW1TeHm5pr"
        "6+trqpO9toymVT/lOtrZGemBUWoWHyzm2cCoShHviSUn9KqeHfHueHpKpFcmO6IkV7cERwZrqslttBv8RGXXhHjPcHtyrx1L253Du5Op"
        "1PDkRFsOn4YOa8b1dXdHJka7453RtF0zLhrvjsSUkd3pqrHsifFOuydm41pS8S7lVPmEmaphbXuy4iDe06UMkx0pWzHeCZ76YNxx0e4U"
        "LEdxEumOj7e7404y2RnBqVW3bFo7MujWDHIZTadlKhJLqgAsyVvoX3sKKU8W+GKq/xCqg0w1U81U/3uq7c6uP4TqpmXPdcruHqd+MiV7"
        "fwfJwZH1i5AMy44A07/rkzo8JGSpZJ+MKX996WRM2mpBnb9jiqGR4UXnmFYk2uk/wisnBScFJ8UyS4ogJwUnxTJPirTs+1vlRDj8J+fE"
        "vyecf3jw58RfMin+bp8T/LPjT8qJpXDKKcH/j8lJwb+NclJwUvyupLBUeOx0XKqO2WJUEHXReI9SxqK90RjGsinUHHZrqnuTqbQt40kJ"
        "9av/FPyGxlBduKne+1pbUx1L9ozzYhgc2Vjb4M0cc0ST3hKqc2HiqVRkQlRl3mQYC9MjgquK9Nhdyn6i8hEK4p+hvYRRDqDWFq7Hv03b"
        "CZVkuouad5y6NKgeriuK2gt8Ph/8fTklii1REmjPU3iqKHVFGYoxUW7mpfpFhel3RWW/qDLzXLEcNk0Wy7tiBSwQdtp2r1jREiuZedGU"
        "sl7Z9DnKeBXTgMcw02fm9YtVQV4Nu3aI1QGsYePwkG4psaYl1go4pTDO2ug0He1KiXUsMdwsiaYyYl2n1FndFdXOOs5wBdcz/TCV9dHf"
        "JLHB2FHQByqUGbGhmQduNnJU70BAAcNW2hFmnnJRmREbm4YSlbCJEgxX1DgbmNBtU2dVRy18JLocLzYzC5zN+kVQtYSc1U0/9AjTjLug"
        "SipqXVGHM+2JTrBFPXbrEg2p9hKYRl8sFpHJSSnRaImmQHsRFU9bQi1TRbMlWojpWtE6qKVDbG73iy2cVktsic0h0RbtF6OcNktsFXBa"
        "nWbVvDW2BMVoS2zTL7ZFFBZjLDE24LQ5Y5TFdlipDQRrhodGiO0tsYPTrLyYzuaW2NFpVeJONk6xFxMeprizJXYJOGpau4KP7ZWP3WAS"
        "uwPaHEfdA+awJ8wBRtjLUaPv3S/2cdS47c4Y5XNfR420X7/YH4Y5AEe07PZyj4neKZHx9pSUONASEWeM0za27XMKV0YcFO3rcKDgHHVF"
        "R8BZpM4ccwrbd1uTi8pcfmOqmWqmmqlmqplqppqpZqqZaqaaqWaqmWqmmqlmqplqppqp/vtQbU9O2z1Uo4QO9BdvLIP9DzDfEU3HHJz7"
        "v+aqNsxkLTVZjX/JExv/f9srg1z4XtrCdyhU39jUXNdY29BUFw4F6xerfDeE65Zc+W5e9pXvTqfYEnbA9LliXL/oMvMc9XBMAx5x0w+P"
        "hJkPj/FmATy6zUJ4TDCL4NFjFsMjaZbAo9cshYcwy+AhzXJ4pMwKeKTNSnj0mVXwmGg7a1pikhoXhsqIyVAbB2GKEvyumKpr0dPMPHCd"
        "EQcrIR8EVwnFrjhEGeQpg0NNA2aSEYcpocIVhyu9ofRHmH7SH6mEUhCOUoLhiqOVgV8Z9Jv5MKOMyCihAoRjlFDkimOVQb4yOE5BHPF4"
        "swCWnhEnKMEHwolKKHfFScqyQFmebBbCUjPiFCX4QThVCXmuOE0ZFCqD080i0p+hhEJXnKn0RUp/lllMcztbCbjMc8wS4uFcJaDP88xS"
        "4DgjzldCFQgXmGUkXKgEZO8isxyikhEXKwGneolZQYu6VAnY/TKzkpZzuRLKQLjCrCLhSiUgFVfZTq0rrnYaLXFNAGrb1wagSO202v3i"
        "Oqh8X0/l+mYxHZ91YgCfTWKGsrgBquA3kkWjmNluQOW+VsxSTTdBGf3mgKOVQTEb6+e3OAOWuDVAyjoxx5nlzHQGVMNt6KRezLXE7QFn"
        "rjOaTMLiDtV4JzY2iHmWuCvg3OG0Om1Ke7cz0xL3QGV+nkL3OjMscV/Ame1MV+h+Z7olHoAqPvR/0JltiYcCzgxyWi8eVspHCITEo5Z4"
        "LOA8jPN73LnDEk8EnHnOXIWedGZZ4qmAmiSs9mlnjiWeCTgDzqMKPes8bInnAs6jzhyFnrednS3xD6TwBWdutF/MB/ZeDDjTndE4v5eA"
        "qwXKQPUAdl8Ggl5RBKmxRiv8KjDzWsCZo+YMhLzuKCreACpgBW86au1vwdpnKvQ2rPwd3JOAtu/C2t+Dtc9CZt6H1X8Aq4d5fwir/0it"
        "Hsdd6Kj1fgzrhXl/Auv9FNY7HVf8Gaz4c1jxAPLxBaz5S1gzUPYVrPlrWPNshb6x9faFb13x3ZDtC9/z9gX+JYepZqqZaqaaqWaqmWqm"
        "mqlmqplqppqpZqqZaqaaqWaqmWqmmrcv8PYF3r7A2xd4+wJvX/iP2xd+gO0LP+L2hZ/6xc9mnqMev5gGPH41/fD4zcxXD+nL8/nMApDy"
        "QCoEyQCpCCQ/SMUg5YNUAlIBSKUgFYJUBlIRSOUgFYNUAVIJSJUglYJUBVKZkmCLgyxXAu5ycGWFEjOyEmx8Zp4rq5REx/blcuqxw2/q"
        "XyojlycDvytXUBLtg5ArgjLPLHHlSuhlZcL5rlwF8TDCxa5clTrlqU6rgdIwi1y5OhqtQbjClWuSkaGM1gKlH4zWRqN1CJe6cjjidQmr"
        "+VdTJ7/qtB4o881KV66PRhsQVp43RLwRYeU0QJ3yVacRpFRz3hiNNsGImAWurEG8KWGfK0ci3oxwuSuD5KRAOQlh8EAZRqNawoqtOsT1"
        "hBW9DdSpUHVqxDiDURMaNRMudGULGRUpo1ZMAVj45mi0BWFF+ZaI2zAxwPMoxFsRVjPZGvFoTBcIwTaItyVc5coxiMdiEgHeDvH2hBWx"
        "OyA2MbVgUjsi3omwomdnxLtgwgHHuyLejbAab3fEe2AaAr17It6LcJkr90a8DyYn4HbE+xJWMdwP8f6YsrWuPAA4abSkBanrjLbkgSjo"
        "jSAyAs1tljwItdOdAdhWIKOgHWPJDtR6mz9kDJz2y05obbWkPbg1KMdhJ9XeBcKAJR1o19tBZFyBBDigTSEyAeJcS45HJ7lNIbKbBpkA"
        "7fMs2QPtiW4cEjZAyCT6sGQvdsQNIlKAboYlJRrjRKYrdQoFS6bRtC2hXffBVMDIkhOxxds7IieRwWT4XqYdJHIK2k1Fx5O8FU4DD93Y"
        "cjB6wD0l0vXWaMlDsAOuFwg9FFri2HIYdhhITKGxDoeWSdhyBPaZ4pmqxiMxijtb8igvekcjbdF+2a8Dl9GBw50o8hgduGPJHp1hnI/T"
        "MTueYkYbU+QJOlIn4shxdInROUlH52SKjsfcKToop+aCMlOpT9MhOV2HBHeuyDN0UM7MBoX4gCCepSNzNkUGOTonF5ZzKSw48/NATVE4"
        "PxsFj6ALcoG4UAcCN7vIi3KhuDgXCtz4Ii/JBeNSHQwd+Mtywbg8F4xx1HgFPGhbjLxSya68CnsP3hwjr4ZhCttPGsb7Y/i3aKaaqWaq"
        "mWqmmqlmqplqppqpZqqZaqaaqWaquYy4lGXEcB1fXMdXBfBb4flKkb96cTnYsOi/pX4rfP0yLy7La+Av88WWvBZruHmuvE4J/fJ6LKMm"
        "CEzH8qgGA1jh1GAGli81uAHLkhrciJVFDWZiGVGDWVgz1OAmLBBqcDOAlTSY7VWXb6GZac8ZeSuVgQs0nEMF3zINbyPoGc+lym6+hrdT"
        "ebZEwzsIFmt4JxVjDQ3nEfSM76Kqa6mGd1Pp1JvGPVQp9Vrv1YVUDe+jOqlfw/sJegM9QFVSbxoPEvSMH0JWsvBhr4T5iC5hPkrFIks+"
        "Nqjm9riueD2RKzaG5JNYp1KtT+my19NY/Yn2y2d0xetZXTaDwtNzutj1vK6MQunwH7rS9UK2FBiU85WsXLyo61oveaW4BbqY9TKWjOZ7"
        "Na5XoHY0H4tJr3qFMaV+DdRPovr1QWWuN7yBwkH5Jra+hXNX/t/2qoDveAS8iyOqpvf06t/Xdbr5VKr6QC/7w+yMcMTEm9T8kSZhoTfC"
        "x5qBT/SEYPqfagY+0yU6mPvneulfoF9kGSp9X2oCvqJqGsbl69zqv9FcQ0C+za3+O5y7Gv17b2qW/AG/I34cVGn7CSttPy9eafuFKm2f"
        "tXKljX93YqqZaqaaqWaqmWqmmqlmqplqppqpZqqZaqaaqWaqmWqm+i9BNRcaufrMScFJwUnBSfHnJQW/BIFzgj8oOCk4KTgpOCk4KTgp"
        "OCk4KTgpOCk4KTgpOCk4KTgpOCn4jBXnBH9QcFJwUnDlgysfnBOcE/zD43/4h0eI3xO/tEf56xtqF/lvqY/y19Yu+6P8v+qj/L9lz3z3"
        "BKXPgIPCeQYcIDYMfZi6JyT96pkgdX5WHZYFOXVhVl0ri3Lq4qy6Tpbk1KVZdb0sy6nLs+oGWZFTV2bVjbIqp14uq26Sy+fUK2TVzXLF"
        "nHolUPtxOUG5ck6/Sk4fksNy+lUN/S76tFwtp11dfR07Kt+H/7RuDfU1Fol09MW70/GeSKR0nExOtXtSdrpUrmnAiey1DHgJQfRoubYS"
        "dpfr5PwNB3E1bO6X6+b01YZ+n8F6BpwSh7gksrRm5Pog+rJfSLkBiBip5XPKDbPKdTG2GxnZ99wHQFuw2IIyckR2tEFDbgxiyRDvm2SV"
        "JTllDYhlS/C7KTRUDPE7EsSqIX438/BQF0FoWHGIixCIKw9xEQZx2BJc1C6iG9SjDsR1ltCj3qNv8KANhn6zQqNBb1Zogki1F9Ph+pZw"
        "i/p2asbotwxtqJWt4Ada7X65OSTaoNaQ3AK7bTm0W5Ns80wDG6U3qhkeGiFHkY+thvgIy63Rx2gvucMj6+U2Br56YVsYuxWbx3iiUo8d"
        "4qJOboc222MCwsiJ7WiwHYZY1ksTLXcEGz3ITkNsGuTOaLPLoBF3HWLTKHdDm93Bpo1s9vBkS+45yP1eQ7o2y73RZp9B7uEzoL1E29S2"
        "wLf9vmi03yD/+w81CskD0MgaNNqBYFSkjUIt6qcjmhyE36lRz9CSHYMcx6BPpeqT/TAITAu5I2QnWtqDvI8DeRSquwZN3zH0CyviGABK"
        "pYSXN8pgPMiUKt04kwmgoLj3oCKZi3Rv1gkqEhCNxN7eyPD2fy/AlpSeqAZJgUzhTaPPPq+3JSeiYhIoKHCTUTElF7KpOOoWnj80S+zr"
        "rR3uAPCmYcmDsbPrWVjyEFQcCgoKyWGoOBwUFIAjUHFkLgBH4Xhbe3OmrIXOiU4a72hPtmQ/ds7kyD/G41Mt+1gj9/KM4/Bz83hjsZdn"
        "nGDgyzMqa/nlGXyagalmqplqppqpZqqZaqaaqWaqmWqmmqlmqplqppqpZqqZaqaarxT5v7lSpDbMZC01WY1/yRfg8J6t/9U9Ww38uf7f"
        "+lxnqplqppqpZqqZaqaaqWaqmWqmmqlmqplqppqpZqqZaqaaqWaql+1x0mBDuKm+MVSX/Tr0OGnDYjdHL+ls6X/hmugTDTpbehIcmjF9"
        "rjwZD9ucguccEwRONfDOaAKnGXhnNIHTDbwzmsAZBt4ZTeBMA++MJnAWgCINzjbwAmkC5xh4gTSBcw28QJrAeQZeIE3gfADlGlwAoEKD"
        "CwFUanARgCoNLvbOZV5CSzP9rryUjlT6Uhl5Gdh6a8zIywkaGl6B6zeLXXkldclTXa4iZb62uZpgiYbXIEtmhSuvzR3cvI6URdrmeiTP"
        "NFw5nWz8ymaAlKXaZgZBr8sNSHF20BsJFrlyJnnIVx5mkbJC29xEsFLDmzEuZrkrZ1OXAtXlFlL6tM2tBAs0nIPRg1vDb6MuharLXFL6"
        "tc3tBMs1vANjbBa68k7qUqS6zCOl1+UuDH2WsbsJegu/B3Mh6/BeQ9+0TfA+TA4d3Yy8n2Cxhg9gtmTD9yBBz/ghTJ/s6h4mWKjhI5hP"
        "WVePEvTIfAwTTGdiRj5O0AvHE5hxWaqfJOgZP+UdPH1aHzx9Bo+mjbbkswbdkE33TD8HzW2WfN6g+6gH6E5ugy67fsHIXvVdK+eDcqZq"
        "fdGgO69fwj5jvEu7F3jtLxt06fUrBl1SPTMx3zttHaqTr9Ihu9cMugj79dwQYfkGKEfjrdZvGnQp9lsGXYrdmniDOr6Nw1jyHYOuJocr"
        "vd816Lbs91A3PbGATN836LbsD/DEHzqH+7Y/hDN8C/A430e50evlQvSiDD7OTjckP0G7T2mpiYXk+DPw8Aa2fI4tc/HK7S9APR/VXxKf"
        "iFTLV9DyKrZ8jZP5xNA3en8DLQux5VtsAStsVo3fecc7v/ei94Ohr0L/UQfuJ03DaAzczzpwv1CQaZjRquFXHbPfyJHqAJHy+SlSeX6K"
        "VFtCR8fwU3T8/ixzEJR8PwWlAO1neiEp9FNIirSbMRiUYj8FpQS1bUiFF5lSP0WmzJ+7Br3cnw1LhZ9yFIJR6dd8WLLKnyVIB2I5fzYQ"
        "y/spEHT7+Qr+bChW9NNl8wNeMFbyZ4OxMnpc6AVjFX82GMOwZcGgYKzqx+Oe9sh/AuXp9RU="
    ),
    5: (
        "eNrtnd1rG1cWwDWjb1uyu7RL2W0prl6agNdo9OEPJU5rsiaiQ6H7UAgUrxhLE19NZEmrkRM7wbD7kryIwrKz/0WxAg4Egil5Ln3oU6Gw"
        "0Id9K4Xdf0Ds3nPuvTMjWW5NNknTzUnp3DNnzj333p9O5cbn3Ll/jv+9++8I/tnyLgySf9rr9G7Z+94g+fvmtZ7VZd7fvIt/8Q75s9hu"
        "p2F7g4Tb7zXrfW8w19tr95u7dq3baTXrB971z9+KRO7mwCpXyQmr3GLOarU6t1tNt5+rfLq1mGvY9abb7LRrrc5OrnI317PrnV7D5Q/v"
        "5vpuba/d3K/t8ltjZW2lVF4rrK4Vl/OLuU7X7ll93o+7thqNWhtGWTw9WF3ZwKhc0WzXO7td3nO72Wr2D2rdXmfbEnKukl/inoVbqwV+"
        "rN7ObrO9YO937Xrfbiy0Oq670Lll9xbuosPFG3utVu2W1Wo2rL69eMNqtmp1bmQ3DvlY9q1mw27XbVyL29zhTrlPmCkf1rb3OYNme4cb"
        "drZdm1NugKc9GPeG1XJhOZxJrdW8abearNNp1HBqucrvikv5w8WQS6vf77m1eofzn+bNONuTwT1tgS9C/UxQ5wk1oSbUP47abuw8E9Sr"
        "z5+1a7du8J9Mne5TQM4vlccgw7JrQPqpvqkLEx+Z29nr1bm/vX6n3rP5ghpPMUVjqTA+xz6HaPefhVcKCgoKCornFhR5CgoKiuceFP3e"
        "3isVE4XCzxwTPw6cfnjQ98RLGRSv2vcE/ez4mWLiHE4pJOj/MSko6G+jFBQUFE8VFFv847H7zR7v6Cej8qizmm2urFtdq46f5aqxVjhc"
        "zHU7bt/uNTs9yF/91Ie/vGKUCqtldS0u5uqd9g31GeaXVorLauYYIxJ6xSgdwsRdt7Zr8cjbh7EwPGq4qlrb3uH2t7gPI4+/hlYBwx1A"
        "rq1Qxt9N2w4PMtmFz7spuizzHoeH3iAOv1t2Pcj8aXc8rtDqnqm59zwzeujxqwaqfXgQa9h2lxuamuXC8wh7jV91vEZM7Z4H0kDbxtYe"
        "xCGI0DHLgK9BrG/twL2Zttz7Hsuwtw899i7L8RszKsa57V37ICZSkaDVoB97l7vgom6jivd7jbc6l0Src5P3TLBnv2UZ8HLTM+PMuOeB"
        "6m0zCnZ8OjuYyoR5tK1dm5vteO4g7e7V67Ve57YgkOT/hVeMyh2Bo+gpxbZn8+Wtb/FehmdxcQOWtc4u2bDiPDeHtoCL3WBV0CYu5BcX"
        "jItcxS5BjytcWLcATLqLcSbHZJdEJ1OOAPIVdKwGAXdsE4ZgVe6kCt5MvL0induDDK6je1C7aR+AW1ZlG9fel1nd+561t82iIofLEn76"
        "lqWu/+FtytdSZotQE2pCTagJNaEm1ISaUBNqQk2oCTWhJtSEmlATakJNqF8d1PZ+326L9B90EL/xxgzTL4D8ttWvM5z72ayKBYJ1blgr"
        "L+VmiP+/ysU85ZTPm1M2jPLK6lpppbi8WioY+fKppPJyoTQ9qbz2/JPKbAZSthGRP2YMs8RwjeI1htc4XhN4TeI1hdc0XmfwOovXDF6z"
        "eJ3D6zxcbfYOjgK+72MGWrZRPyFsauAO25hsU/hQczF1nESlbmZRqYtEtFBGYQrYivxyFB7GYHxss7JN4sOYeCjGiMPSsI3INoNGcTBK"
        "wGqwjcpWw4cJeJiUyqSZQGUSlCk5kZRcSlquMy09zQA3bOexnfVbwSUDjLEV08rKuWdlvzk57Tmgzdt5v8W12qzM57IGmehNuFTZBltX"
        "yemBtuYNtBL/dxUT5FXUrXgD3Sh6fj77mN/mPZHGHoKFbpQ89pAdsyGmz8uYBj9hm/xBwUPVMqq+YOtsA3odi0T4E5AfgPyIHYF8JNLl"
        "X4D8COQH3EUZXeiGgT6+FON+AfITdgLyQ5AfsgcgPwZ5yL4C+UuQv2KPbYitj+WK2Ymf7j9im2IKVXzGTdeDNXLnm2qB7DGfFKyNnYiV"
        "4QSfiCUdhxZUFVZySQ/FYuWiHgSLEuN8JZbzOLSco7EFDcVS5ZK+DC3pESyJSgDoLwqEmlATakJNqAk1oSbUhJpQE2pCTagJNaEm1ISa"
        "UBNqQk2oqQSAYFEJAJUAUAnAsygBGGEJwAhLAEZYAjDCEoARlgCMsARghCUAIywBGGEJwAhLAEZYAjDCEoARlgCMsARgFC4BOPRECYDY"
        "RP7hf/gfd0oxAJppZky248UAqJwsBkBl1JyR7XgxACpj0GNKMQAq42ZcthHZjhcDoDIBs5xSDIDKyWIAVKbkUtLQQxQDYDsDSxLFANjO"
        "+q0glAFnohgA26yce1b2m5PTnjNnsZ33W1zrjxYDsCM2FFnrqsr6/1QRgGNrkYisA1C5cr8KABPmThsszigDcBg8DFUCoDW/xQdT6wGc"
        "A+gCs0DboCoApwIGOCVYhnNTGgydu9LtgbSBe3x8zlIB7HBWtQA6Gi8YUOsIITijbABXKuY8WTwQQMCRcQ6KgJp8CMLRFAyioiAE4mAa"
        "CCZBnFVg8NmbVGBAfw0h1ISaUBNqQk2oCTWhJtSEmlATakJNqAk15WHOmYcplOhgKnoVOL31mY4MeNmzc/nl8T/nfutz+UVl5zTMzunO"
        "51okAqk5JcSUEFdCQgkpJaSVMKOEWSW8IQWZndNkb8y4xZWoS3sUfYOoHBszaOlATCkxLqeLom+QkLPAzJg/RDrQpk1NiTNynSj6zmaD"
        "IWYDgzd8MZT52ghtJa2KTJbhiWzP+pbHhpbaBXoksmEnIlN2JPM5mAezRPpGZIwgZ+N8q1I4KAUvfna+HsviDPQCvG1avElaZJ74fNiR"
        "pXJNJ9hfZZrwBl04/5Tqoewt5vVApI2eBC+uFmmlrzH942eUhiI5pKZ2hMuVU8MXUqN7eCf1mVmgf12iLBD9fz2hJtSEmlATakJNqAk1"
        "oSbUhJpQE2pCTagJNaEm1IT6pUBNSTDKjFJQUFBQUFBQ/HxBQTucKSboi4KCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgvb/"
        "UEzQFwUFBQUFZT4o80ExQTFBPzx+wT88DHoJ9Hm3mZeXi2P/nHubebH4graZD/R23oOd5lwwPCeqw95wLhdCcjEkl0JyOSQvh+SVkLwa"
        "ktd8Odo28uGbYGStr8RrH8Qi+EfeXzC1v6pnzlu8MbV76l5sZnd0fuOkddnlvicUekgRB/n1ScUCv/jvlXaS/G58cK5MT7qenfSEitmQ"
        "IjvNz/ykn19N+nl9WrdfT3Z7c7Lbb6Z0C+7Dlu9MG2BhYoBgS/0gxb/8KoVKG7a2B3c8KFZ13LTuq4wxg1X+4MJ7/fcWF4yLXtiswM0G"
        "0cJSGTbaOxUdtqZjY4WMSvg+6CswoWsTw8CJ1M7VCXs4k/qUkxVQXhFKbKd0XAt3TIOyWIHoDHoGWiM8chK0RqXvwcZ61Ia6zN3ode7Y"
        "bdfuX7hrHF4M9XPeH1uweE0AotwSRMHmsi726zsbShCYhCHeOB/B5RO4vC8AIagt0YCTD1Xfj5TwsRKuSG+XFV985FyHy1Xp7RNlfF0J"
        "nyrhj0q4Kv3ANHE88YmBoVOXfurKWC78slz4Wa8imCvSqwioNpxQE2pCTagJNaEm1ISaUBNqQk2oCTWhJtSEmlATakJNqOnwADrxmk68"
        "phOvqQLmf6uAMeh7/UV9rxNqQk2oCTWhJtSEmlATakJNqAk1oSbUhJpQE2pCTagJNaF+vpvz8suF1fKKUfKvk5vzlk+dETttp94LOxA2"
        "ggfCas5nuOXN1JUQVUJMCXElJJSQVEJKCWklzChhVgkZJWSVMKeEeSnI02MjZhT3zUXc+x6/EXNDUVeiZqbQRHPxJhbo00rUzay/+47f"
        "JJU+auqoj7p4MxPofZNY4DBmJtE65uJNNtDPKTFuZtAk7uJNJNDHlZiAc3e5ScLFm2igzygxaSbQJOnijW+SClaUCiabDjqmA0AzkiSK"
        "KSXOBthmA4NMMLuM/ES5mA26ZYPFzslPEUUfzXyAYN43CB2auylOtJVHzG6Io2eH4lBceYhu0WPH6txaVsVjcoViKE6gPXa+4V65vuSp"
        "Y3X5TcFjm+IsXnmG7brzndgWxo7FQb3r6lBbduR8Kx/hkbtgJ4/cFZvMuLuyh4f24pm+OA/ne7nJ7Dthw07E2bffyNsHKIHmH3Kn2g+6"
        "PDoXu4IGnqDa9g/t3VSH/8rThDcDFHwF6GLTh7HJDcIkNtCjgiDWESA4HgcwZNUQgg2c7hgHeQawgsA/JSCAc/AnfxrC0TiGKhueAvH9"
        "KRDfhkHsbdtL/wWVTuk6"
    ),
}


def picture(G):
    return (
        [(typed(n), d) for n, d in G.nodes(data=True)],
        [(typed(u), typed(v), d) for u, v, d in G.edges(data=True)],
        [(typed(n), [typed(x) for x in G.succ[n]]) for n in G],
        [(typed(n), [typed(x) for x in G.pred[n]]) for n in G],
        dict(G.graph),
        sharing(d for *_, d in G.edges(data=True)),
    )


@pytest.mark.parametrize("protocol", sorted(OLD_PICKLES))
def test_pickles_of_the_earlier_writer_load_as_before(protocol):
    check_earlier_pickles(OLD_PICKLES[protocol], protocol, BUILDERS, picture)


def restored(state):
    H = DiGraph.__new__(DiGraph)
    H.__setstate__(state)
    return H


def general(hooks, state):
    H = DiGraph.__new__(DiGraph)
    hooks.digraph_restore_general(H, state)
    return H


def item_by_item(state):
    """The same state in a form only the item-by-item restore reads: tuples, not lists."""
    out = dict(state)
    out["edges"] = tuple(state["edges"])
    for name in ("succ_rows", "pred_rows"):
        if name in state:
            out[name] = tuple((owner, tuple(members)) for owner, members in state[name])
    return out


def records(G):
    return re.sub(r'"ts_unix_ms":\d+', "", G.__getstate__()["runtime_policy"])


def same_restores(hooks, state):
    """The state restored with the row-side skip and by the general paths, held item by item."""
    fast, slow = restored(state), general(hooks, state)
    assert picture(fast) == picture(slow)
    assert hooks.digraph_state(fast) == hooks.digraph_state(slow)
    assert records(fast) == records(slow)
    return fast


def same_outcome(hooks, state):
    """As same_restores, or the same error from both paths (as (type name, text))."""
    outcomes = []
    for restore in (restored, lambda st: general(hooks, st)):
        try:
            restore(state)
            outcomes.append(None)
        except Exception as e:  # noqa: BLE001 - the two paths must raise alike
            outcomes.append((type(e).__name__, str(e)))
    assert outcomes[0] == outcomes[1]
    return outcomes[0] if outcomes[0] else same_restores(hooks, state)


@pytest.mark.parametrize("build", BUILDERS, ids=[b.__name__ for b in BUILDERS])
def test_restore_by_the_shortcuts_matches_the_paths_they_replace(build, hooks):
    G = build()
    state = G.__getstate__()
    assert picture(same_restores(hooks, state)) == picture(G)
    # through a pickle: texts shared by the memo, ints made anew
    assert picture(same_restores(hooks, pickle.loads(pickle.dumps(state, 4)))) == picture(G)
    assert picture(restored(item_by_item(state))) == picture(G)
    # a restored graph's own rows are those of the original, in both directions
    assert hooks.digraph_state(restored(state))["succ"] == hooks.digraph_state(G)["succ"]
    assert hooks.digraph_state(restored(state))["pred"] == hooks.digraph_state(G)["pred"]


def crafted(G, change, side):
    state = dict(G.__getstate__())
    rows = list(state[side])
    if change == "members reversed":
        rows = [(owner, members[::-1]) for owner, members in rows]
    elif change == "two rows swapped":
        i, j = [k for k, (_, m) in enumerate(rows) if m][:2]
        rows[i], rows[j] = rows[j], rows[i]
    elif change == "a row listed twice":
        owner, members = next((o, m) for o, m in rows if len(m) > 1)
        rows = [(owner, members[::-1])] + rows
    elif change == "owners rotated":  # each member list under the next node's text
        rows = [(rows[(k + 1) % len(rows)][0], members) for k, (_, members) in enumerate(rows)]
    elif change == "a row left out":
        rows = rows[1:]
    elif change == "two members swapped":
        k = next(k for k, (_, m) in enumerate(rows) if len(m) > 1)
        owner, members = rows[k]
        rows[k] = (owner, [members[1], members[0]] + members[2:])
    elif change == "a member listed twice":
        k = next(k for k, (_, m) in enumerate(rows) if len(m) > 1)
        owner, members = rows[k]
        rows[k] = (owner, [members[0], members[0]] + members[2:])
    elif change == "a row of no node":
        rows = rows + [("str:4:nope", [rows[0][0]])]
    elif change == "texts not shared":
        rows = [("".join(owner), ["".join(m) for m in members]) for owner, members in rows]
    elif change == "tuples, not lists":
        rows = [(owner, tuple(members)) for owner, members in rows]
    elif change == "a text subclass":
        class Text(str):
            pass
        rows = [(Text(owner), [Text(m) for m in members]) for owner, members in rows]
    state[side] = rows
    return state


CHANGES = ["members reversed", "two rows swapped", "owners rotated", "a row listed twice", "a row left out",
           "two members swapped", "a member listed twice", "a row of no node", "texts not shared", "tuples, not lists", "a text subclass"]


@pytest.mark.parametrize("side", ["succ_rows", "pred_rows"])
@pytest.mark.parametrize("change", CHANGES)
@pytest.mark.parametrize("build", [ints, holes, texts])
def test_states_the_shortcuts_decline_restore_as_the_general_paths(build, change, side, hooks):
    G = build()
    state = crafted(G, change, side)
    fast = same_outcome(hooks, state)
    if isinstance(fast, tuple):  # refused by both alike
        return
    assert picture(fast) == picture(restored(item_by_item(state)))
    rows = (lambda H: [list(H.succ[n]) for n in H]) if side == "succ_rows" else (lambda H: [list(H.pred[n]) for n in H])
    if change == "members reversed":
        assert rows(fast) != rows(G)
        assert rows(fast) == [r[::-1] for r in rows(G)]


@pytest.mark.parametrize("entry", ["succ_rows", "pred_rows"])
def test_a_state_without_a_row_side_restores_as_the_general_paths(entry, hooks):
    state = dict(ints().__getstate__())
    del state[entry]
    same_restores(hooks, state)
