import importlib
import sys

import pytest

import _quivel
import quivel

MARKERS = ["String", "Int", "Float", "Bool", "Date", "DateTime", "Duration", "Any"]


def test_version_and_markers_lead_all_in_order():
    assert quivel.__version__ == "1.3.3"
    assert isinstance(quivel.__version__, str)
    assert _quivel.__all__[:9] == ["__version__", *MARKERS]


@pytest.mark.parametrize("name", MARKERS)
def test_type_marker_is_its_own_name(name):
    value = getattr(quivel, name)
    assert type(value) is str
    assert value == name


def test_every_exported_name_is_an_attribute():
    for name in _quivel.__all__:
        assert getattr(_quivel, name) is getattr(quivel, name)


def test_reimport_yields_the_same_module():
    first = sys.modules.pop("_quivel")
    try:
        again = importlib.import_module("_quivel")
        assert again is first
    finally:
        sys.modules["_quivel"] = first


def test_module_identity():
    assert _quivel.__name__ == "_quivel"
    assert _quivel.__doc__ == ""
