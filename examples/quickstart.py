"""A first look at quorvex's native core."""

import quorvex._qvx as qvx

print("quorvex native core", qvx.__version__)
if hasattr(qvx, "get_compatibility_mode"):
    print("compatibility mode:", qvx.get_compatibility_mode())
print("exported names:", len(qvx.__all__))
