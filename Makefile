# The project's commands. Everything runs inside the isolated .venv made by scripts/setup.
BUILD_DIR ?= build
ASAN_DIR ?= build-asan
VENV := $(CURDIR)/.venv
PY := $(VENV)/bin/python
JOBS ?= $(shell nproc)
# The Python tests run in parallel worker processes (pytest-xdist); PYTEST_WORKERS=0 runs them in one.
PYTEST_WORKERS ?= auto
export PYTHONPATH := $(CURDIR)/python
export PYTHONNOUSERSITE := 1

.PHONY: all setup build test test-native test-python demo bench asan-test clean

all: build

setup:
	@scripts/setup

build: setup
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test-native: build
	@cd $(BUILD_DIR) && ctest -j $(JOBS) --output-on-failure | tail -n 25

test-python: build
	@$(PY) -m pytest -q -p no:cacheprovider -n $(PYTEST_WORKERS) tests/python

test: build
	@set -e; \
	cd $(BUILD_DIR) && ctest -j $(JOBS) --output-on-failure > ctest.log 2>&1 || { cat ctest.log; exit 1; }; \
	grep -E "tests passed|tests failed" ctest.log; cd $(CURDIR); \
	$(PY) -m pytest -q -p no:cacheprovider -n $(PYTEST_WORKERS) tests/python; rc=$$?; \
	if [ $$rc -eq 5 ]; then echo "pytest collected no tests"; exit 1; fi; exit $$rc

demo: build
	@$(PY) examples/quickstart.py

bench: build
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target qvx_benches
	@$(PY) bench/run.py

# AddressSanitizer and UBSan over the native tests and the Python tests.
asan-test: setup
	@if [ ! -f $(ASAN_DIR)/build.ninja ]; then \
	  cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQVX_SANITIZE=ON \
	    -DPython3_EXECUTABLE=$(PY) -DQVX_MODULE_DIR=$(CURDIR)/$(ASAN_DIR)/python/quorvex >/dev/null; fi
	@cmake --build $(ASAN_DIR) -j $(JOBS)
	@cd $(ASAN_DIR) && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest -j $(JOBS) --output-on-failure | tail -n 5
	@cp -r python/rodozezu $(ASAN_DIR)/python/ && cp python/quorvex/*.py $(ASAN_DIR)/python/quorvex/
	@PYTHONPATH=$(CURDIR)/$(ASAN_DIR)/python QVX_PROBE_DIR=$(CURDIR)/$(ASAN_DIR)/probe \
	  LD_PRELOAD="$$(g++ -print-file-name=libasan.so) $$(g++ -print-file-name=libubsan.so)" \
	  ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  $(PY) -m pytest -q -p no:cacheprovider -n $(PYTEST_WORKERS) tests/python

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) python/quorvex/_qvx*.so
