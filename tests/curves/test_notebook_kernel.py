"""A small notebook run in a fresh Jupyter kernel: BuiltCurve.plot shows as a
picture, once, whether or not pyplot has drawn before, and the curve, history
and risk tables show as HTML."""
import base64
import struct
import sys

import nbformat
import pytest
from nbclient import NotebookClient

CELLS = {
    "setup": """
import datetime as dt
import sys
from ostrel_curves import CurveSettings, build_curve, build_history, quote_risk, sample_history, sample_quotes
settings = CurveSettings(today=dt.date(2024, 1, 2))
built = build_curve(sample_quotes(), settings)
sys.prefix""",
    # The first thing drawn in the kernel: pyplot is not loaded, so nothing but
    # the figure itself can make it a picture.
    "first plot": "built.plot()",
    "pyplot untouched": "'matplotlib.pyplot' in sys.modules",
    "risk": "quote_risk(sample_quotes()[:8], settings, [dt.date(2024, 6, 3)])",
    "curve": "built",
    "history": "build_history(sample_history(settings.today, 3), settings)",
    # Now pyplot with its inline backend, which draws its own figures at the end of a cell.
    "pyplot draws": "import matplotlib.pyplot as plt\nplt.plot([0, 1], [1, 0]);",
    "plot after pyplot": "built.plot()",
    "figures pyplot holds": "len(plt.get_fignums())",
}


@pytest.fixture(scope="module")
def outputs():
    notebook = nbformat.v4.new_notebook()
    notebook.cells = [nbformat.v4.new_code_cell(source.strip()) for source in CELLS.values()]
    # "python3" is ipykernel's kernel, whose command ("python") the client runs as this interpreter, unless
    # a kernel of that name installed elsewhere names another: the first cell's sys.prefix says which ran.
    NotebookClient(notebook, timeout=120, kernel_name="python3", allow_errors=False).execute()
    return {name: cell.outputs for name, cell in zip(CELLS, notebook.cells)}


def data(cell_outputs):
    """The mime bundles a cell displayed or returned, in order."""
    return [output["data"] for output in cell_outputs if "data" in output]


def result(cell_outputs):
    (bundle,) = data(cell_outputs)
    return bundle["text/plain"]


def png_size(encoded):
    image = base64.b64decode(encoded)
    assert image[:8] == b"\x89PNG\r\n\x1a\n"
    return struct.unpack(">II", image[16:24])


def test_the_kernel_runs_this_interpreter(outputs):
    assert result(outputs["setup"]) == repr(sys.prefix), \
        "the python3 kernel is not this interpreter's: `jupyter kernelspec list` shows which kernel.json won"


@pytest.mark.parametrize("cell", ["first plot", "plot after pyplot"])
def test_the_plot_shows_once_as_a_picture(outputs, cell):
    (bundle,) = data(outputs[cell])  # one output: not also drawn by pyplot at the end of the cell
    width, height = png_size(bundle["image/png"])
    assert width > 400 and height > width  # the four panels, stacked
    assert "Figure size 900x1100 with 4 Axes>" in bundle["text/plain"]


def test_the_first_plot_was_drawn_without_pyplot(outputs):
    assert result(outputs["pyplot untouched"]) == "False"


def test_pyplot_keeps_none_of_the_curves_figures(outputs):
    (pyplot_figure,) = data(outputs["pyplot draws"])  # pyplot's own figure is shown and closed by the kernel
    assert "image/png" in pyplot_figure
    assert result(outputs["figures pyplot holds"]) == "0"


@pytest.mark.parametrize("cell, caption", [
    ("risk", "quote risk of the curve of 2024-01-02"),
    ("curve", "&lt;BuiltCurve of 2024-01-02: 30 pillars"),
    ("history", "history of 3 curves, 0 failed"),
])
def test_the_tables_show_as_html(outputs, cell, caption):
    (bundle,) = data(outputs[cell])
    assert "<table" in bundle["text/html"] and caption in bundle["text/html"]
