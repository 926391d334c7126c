"""Sphinx configuration: the API reference from the package's docstrings
(Google style, read by napoleon) and the pages beside it."""
import dataclasses
import inspect

project = "ostrel"
copyright = "2026, The ostrel developers"
author = "The ostrel developers"

extensions = ["sphinx.ext.autodoc", "sphinx.ext.napoleon", "sphinxarg.ext", "sphinx.ext.mathjax"]
napoleon_google_docstring = True
napoleon_numpy_docstring = False
autodoc_member_order = "bysource"
autodoc_typehints = "description"
exclude_patterns = ["_build"]
# Furo scrolls wide code blocks instead of cutting them off.
html_theme = "furo"
html_title = "ostrel curves"
# Options such as --history stay as typed, not turned into dashes.
smartquotes_action = "qe"


# -- What the signatures show ---------------------------------------------------------------------------
# A CurveSettings argument not given takes its market preset's value, or else
# its field's default: the signature shows the field's default (the plain
# market's), and the page tabulates the presets, both read from the package.

def _public_numpy_names(app, what, name, obj, options, signature, return_annotation):
    """numpy's public names for the array types that the recorded type hints
    spell out in numpy's private ones: ``ArrayLike`` and ``NDArray[...]``."""
    import re

    import numpy.typing as npt
    from sphinx.util.typing import stringify_annotation

    recorded = app.env.current_document.autodoc_annotations.get(name, {})
    array_like = stringify_annotation(npt.ArrayLike, "smart")
    for key, text in recorded.items():
        text = text.replace(array_like, "~numpy.typing.ArrayLike")
        recorded[key] = re.sub(r"~numpy\.ndarray\[tuple\[~?typing\.Any, \.\.\.\], ~numpy\.dtype\[([^\]]+)\]\]",
                               r"~numpy.typing.NDArray[\1]", text)


def _shown_signature(app, obj, bound_method):
    from ostrel_curves.model.settings import NOT_GIVEN, CurveSettings

    try:
        signature = inspect.signature(obj)
    except (TypeError, ValueError):
        return
    defaults = {field.name: field.default for field in dataclasses.fields(CurveSettings)}
    parameters = [parameter.replace(default=defaults[parameter.name]) if parameter.default is NOT_GIVEN
                  else parameter for parameter in signature.parameters.values()]
    shown = signature.replace(parameters=parameters)
    if shown != signature:
        try:
            obj.__signature__ = shown  # the documentation build's own copy of the package
        except (AttributeError, TypeError):
            pass


def _preset_table(app, what, name, obj, options, lines):
    """The market presets' values under CurveSettings's description."""
    if name != "ostrel_curves.CurveSettings":
        return
    from ostrel_curves.model.markets import PRESETS

    fields = sorted({field for preset in PRESETS.values() for field in preset})
    markets = [market for market in PRESETS if PRESETS[market]]
    table = ["", ".. list-table:: What each market preset sets (``plain`` sets nothing)", "   :header-rows: 1", "",
             "   * - field", *[f"     - ``{market}``" for market in markets]]
    for field in fields:
        table.append(f"   * - ``{field}``")
        table += [f"     - ``{PRESETS[market][field]}``" if field in PRESETS[market] else "     - (default)"
                  for market in markets]
    table.append("")
    # Before the example, beside the arguments it gives values to.
    at = next((i for i, line in enumerate(lines) if line.startswith(".. rubric:: Example")), len(lines))
    lines[at:at] = table


def _no_type_docstring(app, what, name, obj, options, lines):
    """A constant's entry without its type's docstring (str's, tuple's), which
    autodoc takes for the constant's own."""
    if what == "data" and not isinstance(obj, type) and lines:
        own = inspect.getdoc(type(obj)) or ""
        if own and "\n".join(lines).strip() == own.strip():
            lines.clear()


def _field_dashes(app, doctree, docname):
    """The dash between a parameter's name and its description, which
    Sphinx writes as ``--`` for the smartquotes that this site keeps off
    dashes (so that options read as typed)."""
    from docutils import nodes

    for node in list(doctree.findall(nodes.Text)):
        if str(node) == " -- " and node.parent is not None:
            node.parent.replace(node, nodes.Text(" \u2013 "))


def setup(app):
    app.connect("autodoc-before-process-signature", _shown_signature)
    app.connect("autodoc-process-signature", _public_numpy_names)  # after autodoc records the hints
    app.connect("autodoc-process-docstring", _preset_table)
    app.connect("autodoc-process-docstring", _no_type_docstring)
    app.connect("doctree-resolved", _field_dashes)
