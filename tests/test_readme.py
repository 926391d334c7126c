"""The README's Python example runs as written."""
import re
from pathlib import Path

README = Path(__file__).parent.parent / "README.md"


def test_readme_example_runs(capsys):
    blocks = re.findall(r"```python\n(.*?)```", README.read_text(), re.DOTALL)
    assert blocks, "the README has a Python example"
    for block in blocks:
        exec(compile(block, str(README), "exec"), {})
    assert re.match(r"^2029-01-02: discount factor 0\.8\d{9}, zero rate 4\.\d{6}%$", capsys.readouterr().out.strip())
