"""The C++ sources include one way, from the numeric tools up to the bindings:
a folder includes only itself and the folders below it, so a builder can read
an instrument's terms but an instrument never knows how a curve is built."""
import re
from pathlib import Path

import pytest

SOURCES = Path(__file__).resolve().parent.parent / "src"

# Lowest first. The host module and its traitable objects sit beside the curve
# engine, on the numeric tools, conventions, interpolation and bootstrap objectives.
LAYERS = ["numeric", "conventions", "interpolation", "bootstrap", "scheduling", "instruments", "curves", "builders",
          "bindings"]
HOST = ["module", "traitable"]
# A file directly in src/ (numeric_core.cpp) compiles the numeric core that both stand on.
NUMERIC_CORE = set(LAYERS[:LAYERS.index("bootstrap") + 1])
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/', re.MULTILINE)


def allowed(folder: str) -> set[str]:
    if folder in HOST:
        return NUMERIC_CORE | set(HOST)
    return set(LAYERS[:LAYERS.index(folder) + 1])


def upward_includes(root: Path) -> list[str]:
    faults = []
    for path in sorted(root.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        parts = path.relative_to(root).parts
        folder = parts[0] + "/" if len(parts) > 1 else "the numeric core"
        if len(parts) == 1:
            permitted = NUMERIC_CORE
        elif parts[0] in LAYERS + HOST:
            permitted = allowed(parts[0])
        else:
            faults.append(f"{path.relative_to(root)}: in no layer")
            continue
        for included in INCLUDE.findall(path.read_text()):
            if included not in permitted:
                faults.append(f"{path.relative_to(root)} includes {included}/, above {folder}")
    return faults


def test_the_sources_include_one_way():
    assert upward_includes(SOURCES) == []


@pytest.mark.parametrize("folder, text, fault", [
    ("instruments", '#include "builders/curve_builder.h"\n', "includes builders/, above instruments/"),
    ("numeric", '#include "conventions/compounding.h"\n', "includes conventions/, above numeric/"),
    ("module", '#include "builders/curve_builder.h"\n', "includes builders/, above module/"),
    ("extras", "int x;\n", "in no layer"),
    ("", '#include "instruments/instrument.h"\n', "includes instruments/, above the numeric core"),
])
def test_the_check_finds_an_upward_include(tmp_path, folder, text, fault):
    (tmp_path / folder).mkdir(exist_ok=True)
    (tmp_path / folder / "a.h").write_text(text)
    (faults,) = upward_includes(tmp_path)
    assert fault in faults


def test_an_include_of_its_own_layer_or_below_is_allowed(tmp_path):
    (tmp_path / "builders").mkdir()
    (tmp_path / "builders" / "a.cpp").write_text(
        '#include "builders/b.h"\n#include "numeric/dual.h"\n#include <vector>\n')
    assert upward_includes(tmp_path) == []
