#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer above its own.

Layers point one way: python -> connect, io, display, lazy, algo -> core, and inside the core
query -> graph -> table, schema -> base. A test file may include what the code it tests may
include, plus test helpers of its own tree.
"""
import re
import sys
from pathlib import Path

# Each layer and the layers it may include (its own included).
ALLOWED = {
    "core/base": set(),
    "core/schema": {"core/base"},
    "core/table": {"core/base"},
    "core/graph": {"core/base", "core/table", "core/schema"},
    "core/query": {"core/base", "core/table", "core/schema", "core/graph"},
}
CORE = set(ALLOWED)
for top in ("algo", "lazy", "io", "connect"):
    ALLOWED[top] = set(CORE)
ALLOWED["display"] = CORE | {"algo"}
ALLOWED["python"] = set(ALLOWED) | {"display"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def layer_of(path: str) -> str | None:
    """The layer a path below src/ (or tests/cpp/) belongs to."""
    parts = path.split("/")
    if parts[0] == "core" and len(parts) > 2:
        return f"core/{parts[1]}"
    if parts[0] in ALLOWED:
        return parts[0]
    return None


def main() -> int:
    root = Path(__file__).resolve().parent.parent
    faults = []
    for base in (root / "src", root / "tests" / "cpp"):
        for source in sorted(base.rglob("*")):
            if source.suffix not in (".h", ".cc"):
                continue
            own = layer_of(source.relative_to(base).as_posix())
            if own is None:
                continue
            for header in INCLUDE.findall(source.read_text()):
                target = layer_of(header)
                if target is None:
                    continue
                if base.name == "cpp" and (base / header).exists():
                    continue  # a test helper of the test tree
                if target != own and target not in ALLOWED[own]:
                    faults.append(f"{source.relative_to(root)}: {own} includes {header} ({target})")
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
