"""The licence the installed distribution declares, and the text it ships."""
import importlib.metadata
import pathlib

ROOT = pathlib.Path(__file__).resolve().parent.parent


def test_installed_metadata_declares_apache_2():
    metadata = importlib.metadata.metadata("ostrel")
    assert metadata["License-Expression"] == "Apache-2.0"
    shipped = [f for f in importlib.metadata.distribution("ostrel").files or [] if f.name == "LICENSE"]
    assert shipped, "the wheel carries no LICENSE file"
    text = shipped[0].read_text(encoding="utf-8")
    assert text == (ROOT / "LICENSE").read_text(encoding="utf-8")
    assert text.startswith("Copyright 2026 The ostrel developers\n")
    assert "Apache License\n" in text and "Version 2.0, January 2004" in text
    assert "END OF TERMS AND CONDITIONS" in text
