"""Sphinx configuration: the API reference from the package's docstrings
(Google style, read by napoleon) and the pages beside it."""
project = "ostrel"
copyright = "2026, The ostrel developers"
author = "The ostrel developers"

extensions = ["sphinx.ext.autodoc", "sphinx.ext.napoleon", "sphinxarg.ext", "sphinx.ext.mathjax"]
napoleon_google_docstring = True
napoleon_numpy_docstring = False
autodoc_member_order = "bysource"
autodoc_typehints = "description"
exclude_patterns = ["_build"]
html_theme = "furo"
# Options such as --history stay as typed, not turned into dashes.
smartquotes_action = "qe"
