#!/usr/bin/env bash
# Fuzzes the .wn reader and writer with libFuzzer for a bounded time:
#   scripts/fuzz_wn.sh [SECONDS]   (default 600; `make fuzz-wn FUZZ_SECONDS=...`)
# Builds the target and the core and .wn sources with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer into build/fuzz-wn (installing Debian's clang 19 when it is missing), then
# runs on one core from the seeds in tests/fuzz/wn_seeds plus the corpus kept from earlier runs.
# A crashing input is written to build/fuzz-wn/artifacts/; add it as a case to the reader's tests in
# tests/cpp/io/wn/ and as a seed in tests/fuzz/wn_seeds/.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_TO_RUN="${1:-600}"

# The code needs clang 17 or later (C++20 captures of structured bindings, aggregate deduction).
CXX=clang++-19
if ! command -v $CXX >/dev/null || [[ ! -e /usr/lib/llvm-19/lib/clang/19/lib/linux/libclang_rt.fuzzer-x86_64.a ]]; then
  SUDO=""
  [[ $(id -u) -eq 0 ]] || SUDO="sudo"
  $SUDO apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang-19 libclang-rt-19-dev
fi

PYTHON=.venv/bin/python
[[ -x $PYTHON ]] || scripts/setup.sh
ARROW_INCLUDE=$($PYTHON -c 'import pyarrow as pa; print(pa.get_include())')
ARROW_LIBS=$($PYTHON -c 'import pyarrow as pa; pa.create_library_symlinks(); print(pa.get_library_dirs()[0])')

OUT=build/fuzz-wn
mkdir -p "$OUT/corpus" "$OUT/artifacts"
FLAGS="-std=c++20 -O1 -g -fsanitize=address,undefined -fno-sanitize-recover=undefined -D_GLIBCXX_USE_CXX11_ABI=1"
make -s -j2 -f - <<MAKE
SOURCES := \$(shell find src/core src/io/wn -name '*.cc') tests/fuzz/wn_fuzz.cc
OBJECTS := \$(patsubst %.cc,$OUT/obj/%.o,\$(SOURCES))
$OUT/wn_fuzz: \$(OBJECTS)
	$CXX $FLAGS -fsanitize=fuzzer \$^ -L$ARROW_LIBS -larrow_compute -larrow -ltbb -Wl,-rpath,$ARROW_LIBS \
	  \$(shell pkg-config --libs absl_hash absl_raw_hash_set 2>/dev/null) -o \$@
$OUT/obj/%.o: %.cc
	@mkdir -p \$(dir \$@)
	$CXX $FLAGS -fsanitize=fuzzer-no-link -MMD -Isrc -isystem $ARROW_INCLUDE -c \$< -o \$@
-include \$(OBJECTS:.o=.d)
MAKE

exec nice "$OUT/wn_fuzz" -max_total_time="$SECONDS_TO_RUN" -max_len=8192 -timeout=10 -rss_limit_mb=4096 \
  -artifact_prefix="$OUT/artifacts/" -print_final_stats=1 "$OUT/corpus" tests/fuzz/wn_seeds
