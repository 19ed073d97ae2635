# make build: install what is missing and build the package into .venv
# make test:  build, then run the C++ tests (CTest) and the Python tests (pytest)
# make demo:  build, then run examples/quickstart.py
# make bench: build, then run every benchmark under bench/
# make sanitize: build with ASan+UBSan into build/sanitize, run the C++ and Python suites under them
# make fuzz-wnb: build the .wnb reader fuzzer with sanitizers, run it FUZZ_SECONDS (not in test)
# make fuzz-wn: fuzz the .wn reader and writer for FUZZ_SECONDS (not part of make test)

VENV      := .venv
PYTHON    := $(VENV)/bin/python
BUILD_DIR := build/py
STAMP     := $(VENV)/.setup-stamp
JOBS      ?= $(shell nproc)

export CMAKE_BUILD_PARALLEL_LEVEL := $(JOBS)

.PHONY: setup build build-with-tests test demo bench sanitize fuzz-wn fuzz-wnb clean

setup: $(STAMP)

$(STAMP): scripts/setup.sh requirements.txt
	scripts/setup.sh
	touch $@

define install_package
	$(PYTHON) -m pip install -q --no-build-isolation --no-deps \
	  -Cbuild-dir=$(BUILD_DIR) -Ccmake.define.QV_BUILD_TESTS=$(1) .
endef

build: setup
	$(call install_package,OFF)

build-with-tests: setup
	$(call install_package,ON)

test: build-with-tests
	$(PYTHON) scripts/check_layers.py
	cd $(BUILD_DIR) && ../../$(VENV)/bin/ctest --output-on-failure -j $(JOBS)
	$(PYTHON) -m pytest -q tests/python

demo: build
	$(PYTHON) examples/quickstart.py

bench: build
	@for script in bench/*.py; do echo "== $$script"; $(PYTHON) $$script || exit 1; done

sanitize: setup
	JOBS=$(JOBS) scripts/sanitize.sh

FUZZ_SECONDS ?= 600
FUZZ_DIR     := build/fuzz

fuzz-wnb: setup
	cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_BUILD_FUZZ=ON \
	  -DPython_EXECUTABLE=$(abspath $(PYTHON)) \
	  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target wnb_reader_fuzz
	ARROW_DEFAULT_MEMORY_POOL=system ASAN_OPTIONS=detect_leaks=0 \
	  $(FUZZ_DIR)/tests/fuzz/wnb_reader_fuzz $(FUZZ_SECONDS) $(FUZZ_DIR)/findings

fuzz-wn: setup
	scripts/fuzz_wn.sh $(FUZZ_SECONDS)

clean:
	rm -rf build
