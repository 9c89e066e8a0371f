"""quorvex: graphs for Python with a native core."""

from quorvex import _qvx

# Graph classes are re-exported here so that their pickles resolve `quorvex.<Class>`.
for _name in ("Graph", "DiGraph", "MultiGraph", "MultiDiGraph"):
    if hasattr(_qvx, _name):
        globals()[_name] = getattr(_qvx, _name)
del _name
