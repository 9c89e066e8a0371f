"""Tree modules of the stand-in package."""
