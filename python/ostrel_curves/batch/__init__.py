"""Histories: a curve per date, built in chunks on threads or worker
processes, a history file cut into byte ranges, and the history's CSV."""
