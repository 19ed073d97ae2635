#!/usr/bin/env bash
# Builds the C++ tests and the extension module with AddressSanitizer and UndefinedBehaviorSanitizer
# into build/sanitize, then runs the C++ suite and the Python suite under them. Any report fails the
# run. The interpreter itself is not instrumented, so the Python run preloads the sanitizer runtime
# (and libstdc++, so that exceptions cross the preloaded runtime correctly), and the sanitizers write
# their reports to files beside the build instead of into pytest's captured output.
set -euo pipefail
cd "$(dirname "$0")/.."

export PATH="$PWD/.venv/bin:$PATH"  # cmake and ninja come with the build requirements
JOBS=${JOBS:-2}
BUILD=build/sanitize
PYTHON=.venv/bin/python
# GCC warns of maybe-uninitialized variant storage only when instrumenting; the warning is noise here.
FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all"

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_BUILD_TESTS=ON \
  -DPython_EXECUTABLE="$PWD/$PYTHON" \
  -DCMAKE_CXX_FLAGS="$FLAGS -Wno-maybe-uninitialized" -DCMAKE_EXE_LINKER_FLAGS="$FLAGS" -DCMAKE_MODULE_LINKER_FLAGS="$FLAGS" \
  -DCMAKE_SHARED_LINKER_FLAGS="$FLAGS" >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target quivel_tests _quivel

LOGS="$PWD/$BUILD/reports"
rm -rf "$LOGS" && mkdir -p "$LOGS"
# CPython keeps its interned objects until exit, so leak reports are meaningful only for C++.
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$LOGS/ubsan"
status=0

echo "== C++ suite under ASan+UBSan"
ASAN_OPTIONS="detect_leaks=1:log_path=$LOGS/asan-cpp" "$BUILD/tests/cpp/quivel_tests" --gtest_brief=1 || status=1

echo "== Python suite under ASan+UBSan"
STAGE="$PWD/$BUILD/python"
mkdir -p "$STAGE"
ln -sfn "$PWD/python/quivel" "$STAGE/quivel"
cp "$BUILD"/_quivel*.so "$STAGE/"
PRELOAD="$(readlink -f "$(g++ -print-file-name=libasan.so)") $(readlink -f "$(g++ -print-file-name=libstdc++.so)")"
LD_PRELOAD="$PRELOAD" PYTHONPATH="$STAGE" ASAN_OPTIONS="detect_leaks=0:log_path=$LOGS/asan-py" \
  "$PYTHON" -c 'import _quivel, sys; sys.exit(0 if _quivel.__file__.startswith(sys.argv[1]) else 1)' "$STAGE" \
  || { echo "the sanitized module was not the one imported"; exit 1; }
LD_PRELOAD="$PRELOAD" PYTHONPATH="$STAGE" ASAN_OPTIONS="detect_leaks=0:log_path=$LOGS/asan-py" \
  "$PYTHON" -m pytest -q -p no:cacheprovider tests/python || status=1

if compgen -G "$LOGS/*" >/dev/null; then
  echo "== sanitizer reports"
  cat "$LOGS"/*
  status=1
fi
exit $status
