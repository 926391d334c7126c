import sys
from pathlib import Path

# The QuantLib peer curve lives with the tests.
sys.path.insert(0, str(Path(__file__).parent.parent / "tests"))
