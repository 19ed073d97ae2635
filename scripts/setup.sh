#!/usr/bin/env bash
# Brings every dependency onto a fresh Debian machine: the system libraries the C++ core links
# against, and the project .venv with the pinned Python packages (pyarrow ships Arrow C++).
set -euo pipefail
cd "$(dirname "$0")/.."

APT_PACKAGES=(g++ make python3-venv python3-dev libtbb-dev libzstd-dev liblz4-dev nlohmann-json3-dev
              tao-pegtl-dev libabsl-dev libgtest-dev)

missing=()
for pkg in "${APT_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
# python3-venv/python3-dev are only needed when the interpreter comes from Debian.
if command -v python3 >/dev/null && python3 -c 'import venv, sysconfig, os, sys; sys.exit(0 if os.path.exists(os.path.join(sysconfig.get_paths()["include"], "Python.h")) else 1)'; then
  filtered=()
  for pkg in "${missing[@]}"; do
    [[ "$pkg" == python3-venv || "$pkg" == python3-dev ]] || filtered+=("$pkg")
  done
  missing=("${filtered[@]+"${filtered[@]}"}")
fi
if ((${#missing[@]})); then
  SUDO=""
  [[ $(id -u) -eq 0 ]] || SUDO="sudo"
  $SUDO apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi

if [[ ! -x .venv/bin/python ]]; then
  python3 -m venv .venv
fi
.venv/bin/python -m pip install -q -r requirements.txt
