"""Algorithm modules of the stand-in package (exception classes only)."""
