"""Stand-in for the graph package whose exception classes quorvex re-exports.

It carries only those classes, in the modules where quorvex looks them up.
"""
