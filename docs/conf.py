"""Sphinx configuration: the API reference from the package's docstrings
(Google style, read by napoleon) and the pages beside it."""
import dataclasses
import inspect

project = "ostrel"
copyright = "2026, The ostrel developers"
author = "The ostrel developers"

extensions = ["sphinx.ext.autodoc", "sphinx.ext.napoleon", "sphinx.ext.mathjax", "sphinxarg.ext"]
napoleon_google_docstring = True
napoleon_numpy_docstring = False
# A property's first line is prose, not "type: text".
napoleon_attr_annotations = True
autodoc_member_order = "bysource"
autodoc_typehints = "description"
autodoc_typehints_format = "short"
# The public names of numpy's array types, not their private spellings.
autodoc_type_aliases = {
    "ArrayLike": "numpy.typing.ArrayLike",
    "NDArray": "numpy.typing.NDArray",
}
exclude_patterns = ["_build"]
# Furo scrolls wide code blocks instead of cutting them off.
html_theme = "furo"
html_title = "ostrel curves"
