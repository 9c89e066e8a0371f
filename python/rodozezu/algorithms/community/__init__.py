"""Community modules of the stand-in package."""
