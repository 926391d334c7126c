"""The package's modules import one way: each belongs to a wing, and imports
only from its own wing or lower ones; no import circle; no private name taken
from another module; the curve engine's binding imported by engine.py alone.
The imports are read from the sources (every import, a function's own too),
so a lazy import that goes back up is found like any other."""
import ast
import pathlib
from typing import Iterator, NamedTuple, Optional

import pytest

import ostrel_curves

PACKAGE = "ostrel_curves"
ENGINE_BINDING = f"{PACKAGE}._engine"
ENGINE_GATEWAY = f"{PACKAGE}.engine"
# The wings, lowest first. A module is in the wing of its folder, or of its
# own name for the modules on the top level; `public` is what users import.
WINGS = ("model", "engine", "curve", "pricing", "batch", "io", "cli", "public")
TOP_LEVEL = {"engine": "engine", "curve": "curve", "saved": "curve", "view": "curve", "cli": "cli",
             "__init__": "public", "dates": "public"}
FOLDERS = ("model", "pricing", "batch", "io")


class Import(NamedTuple):
    importer: str
    target: str  # a module of the package
    names: tuple[str, ...]  # the names taken from it (none for `import x`)
    line: int


def wing_of(module: str) -> Optional[str]:
    """The wing of a module of the package (ostrel_curves.model.dates: model), None for one in no wing."""
    parts = module.split(".")[1:]
    if not parts:
        return "public"
    if len(parts) == 1 and parts[0] in TOP_LEVEL:
        return TOP_LEVEL[parts[0]]
    return parts[0] if parts[0] in FOLDERS else None


def modules(root: pathlib.Path, package: str = PACKAGE) -> dict[str, pathlib.Path]:
    """Each module of the package under `root` by its dotted name (a folder's __init__ by the folder's)."""
    found = {}
    for path in sorted(root.rglob("*.py")):
        parts = [package, *path.relative_to(root).with_suffix("").parts]
        if parts[-1] == "__init__":
            parts.pop()
        found[".".join(parts)] = path
    return found


def imports(root: pathlib.Path, package: str = PACKAGE) -> Iterator[Import]:
    """Every import of a module of the package by a module of the package."""
    known = modules(root, package)
    for module, path in known.items():
        is_package = path.name == "__init__.py"
        for node in ast.walk(ast.parse(path.read_text(), str(path))):
            if isinstance(node, ast.Import):
                for alias in node.names:
                    if alias.name == package or alias.name.startswith(package + "."):
                        yield Import(module, alias.name, (), node.lineno)
            elif isinstance(node, ast.ImportFrom):
                base = node.module or ""
                if node.level:  # relative: from the importer's package
                    anchor = module.split(".")[:len(module.split(".")) - node.level + is_package]
                    base = ".".join([*anchor, *([base] if base else [])])
                if base != package and not base.startswith(package + "."):
                    continue
                taken = []
                for alias in node.names:
                    # `from pkg import module` imports that module
                    if f"{base}.{alias.name}" in known or f"{base}.{alias.name}" == ENGINE_BINDING:
                        yield Import(module, f"{base}.{alias.name}", (), node.lineno)
                    else:
                        taken.append(alias.name)
                if taken:
                    yield Import(module, base, tuple(taken), node.lineno)


def cycles(edges: dict[str, set[str]]) -> list[list[str]]:
    """Each import circle found by a depth-first walk, as the modules around it."""
    found, state, path = [], {}, []

    def visit(module: str) -> None:
        state[module] = "open"
        path.append(module)
        for target in sorted(edges.get(module, ())):
            if state.get(target) == "open":
                found.append(path[path.index(target):] + [target])
            elif target not in state:
                visit(target)
        path.pop()
        state[module] = "done"

    for module in sorted(edges):
        if module not in state:
            visit(module)
    return found


def faults(root: pathlib.Path, package: str = PACKAGE) -> list[str]:
    """Every breach of the layout in the package under `root`, in words."""
    known = modules(root, package)
    found = []
    edges: dict[str, set[str]] = {}
    for module in known:
        if wing_of(module) is None:
            found.append(f"{module} is in no wing: place it in one of {', '.join(WINGS)}")
    for item in imports(root, package):
        where = f"{item.importer}, line {item.line}"
        if item.target == ENGINE_BINDING and item.importer != ENGINE_GATEWAY:
            found.append(f"{where}: imports the engine's binding, which engine.py alone imports")
        private = [name for name in item.names if name.startswith("_")]
        if private and item.target != item.importer:
            found.append(f"{where}: imports the private {', '.join(private)} of {item.target}")
        if item.target == ENGINE_BINDING:
            continue  # not a module of the sources: the binding is native
        target_wing, importer_wing = wing_of(item.target), wing_of(item.importer)
        if target_wing and importer_wing and WINGS.index(target_wing) > WINGS.index(importer_wing):
            found.append(f"{where}: imports {item.target}, of the {target_wing} wing above its own {importer_wing}")
        if item.target != item.importer:
            edges.setdefault(item.importer, set()).add(item.target)
    found += [f"import circle: {' -> '.join(circle)}" for circle in cycles(edges)]
    return found


def test_the_package_imports_one_way():
    assert faults(pathlib.Path(ostrel_curves.__file__).parent) == []


def test_every_wing_holds_a_module():
    # A wing emptied by a move would make its rule hold for nothing.
    held = {wing_of(module) for module in modules(pathlib.Path(ostrel_curves.__file__).parent)}
    assert held == set(WINGS)


def write(root: pathlib.Path, files: dict[str, str]) -> pathlib.Path:
    for name, text in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    return root


# A small package of the same wings, each case breaking one rule.
BASE = {"__init__.py": "from ostrel_curves.curve import build\n", "model/__init__.py": "",
        "model/dates.py": "X = 1\n", "engine.py": "from ostrel_curves import _engine\n",
        "curve.py": "from ostrel_curves.model.dates import X\nfrom ostrel_curves.engine import call\n"}


@pytest.mark.parametrize("files, fault", [
    ({}, None),
    ({"model/quotes.py": "from ostrel_curves.curve import build\n"},
     "ostrel_curves.model.quotes, line 1: imports ostrel_curves.curve, of the curve wing above its own model"),
    ({"model/dates.py": "def late():\n    from ostrel_curves import engine\n"},
     "ostrel_curves.model.dates, line 2: imports ostrel_curves.engine, of the engine wing above its own model"),
    ({"model/quotes.py": "from .dates import X\n", "model/dates.py": "from ostrel_curves.model import quotes\n"},
     "import circle: ostrel_curves.model.dates -> ostrel_curves.model.quotes -> ostrel_curves.model.dates"),
    ({"curve.py": "from ostrel_curves.model.dates import _X\n"},
     "ostrel_curves.curve, line 1: imports the private _X of ostrel_curves.model.dates"),
    ({"saved.py": "from ostrel_curves._engine import Curve\n"},
     "ostrel_curves.saved, line 1: imports the engine's binding, which engine.py alone imports"),
    ({"saved.py": "import ostrel_curves._engine\n"},
     "ostrel_curves.saved, line 1: imports the engine's binding, which engine.py alone imports"),
    ({"helpers.py": ""}, "ostrel_curves.helpers is in no wing"),
    ({"pricing/__init__.py": "", "pricing/trades.py": "import ostrel_curves\n"},
     "ostrel_curves.pricing.trades, line 1: imports ostrel_curves, of the public wing above its own pricing"),
])
def test_the_layout_check_finds_each_fault(tmp_path, files, fault):
    found = faults(write(tmp_path, {**BASE, **files}))
    if fault is None:
        assert found == []
    else:
        assert len(found) == 1 and found[0].startswith(fault), found
