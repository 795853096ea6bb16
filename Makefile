# Quick start on a fresh Debian machine:
#   make demo   builds tmacut and runs it on a generated sample slide
#   make test   builds tmacut and runs every test
BUILD ?= build
# Building the programs and the demo needs only these; the tests, benchmarks
# and the workflow's checks need the rest. tmacut-map reads whole-slide scans
# where libvips-dev was installed when it was built (make test, make install).
PROGRAM_PACKAGES = g++ cmake make pkg-config libspng-dev libdeflate-dev libisal-dev nlohmann-json3-dev
SCAN_PACKAGES = libvips-dev libpugixml-dev
# The Python module (import tmacut), built beside tmacut-map where these are.
PYTHON_PACKAGES = python3-dev pybind11-dev python3-numpy
TEST_PACKAGES = $(PROGRAM_PACKAGES) $(SCAN_PACKAGES) $(PYTHON_PACKAGES) python3-pytest python3-pandas python3-pil time python3 python3-jsonschema libgtest-dev libbenchmark-dev \
  chromium snakemake libvips-tools man-db strace libclang-rt-14-dev python3-tifffile python3-skimage
PACKAGES ?= $(TEST_PACKAGES)
JOBS ?= $(shell nproc)

.PHONY: deps build programs test demo bench sweep install fuzz-build fuzz clean

deps:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y $$missing; \
	fi

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DTMACUT_BUILD_TESTS=ON -DTMACUT_BUILD_BENCH=ON \
	  -DTMACUT_SCANS=ON $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)

# The programs and the slide generator alone, with only what they need.
programs:
	$(MAKE) deps PACKAGES="$(PROGRAM_PACKAGES)"
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DTMACUT_BUILD_TESTS=OFF -DTMACUT_BUILD_BENCH=OFF $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS) --target tmacut tmacut-map make_slide

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --output-junit junit.xml
	@tools/skipped_reasons.sh $(BUILD)

demo: programs
	rm -rf demo && mkdir -p demo/input demo/output
	$(BUILD)/make_slide --width 3200 --height 2400 --rows 6 --cols 8 --missing 3 --seed 7 demo/input/demo_slide.png
	cd demo && $(abspath $(BUILD))/tmacut
	@echo "cell images of the demo slide: $$(ls demo/output | wc -l) files in $(CURDIR)/demo/output"

# Installs tmacut, tmacut-map (reading whole-slide scans), their man pages,
# the workflow and the Python module under PREFIX.
PREFIX ?= /usr/local
install:
	$(MAKE) programs PROGRAM_PACKAGES="$(PROGRAM_PACKAGES) $(SCAN_PACKAGES) $(PYTHON_PACKAGES)" \
	  CMAKE_ARGS="-DTMACUT_SCANS=ON -DTMACUT_PYTHON=ON $(CMAKE_ARGS)"
	cmake --build $(BUILD) -j $(JOBS)
	cmake --install $(BUILD) --prefix $(PREFIX)
	@echo "installed under $(PREFIX): the programs in $(PREFIX)/bin, the workflow in $(PREFIX)/share/tmacut;"
	@echo "man pages: man -M $(PREFIX)/share/man tmacut (or add $(PREFIX)/share/man to MANPATH)"
	@dir=$$(find "$(PREFIX)/lib" -maxdepth 4 -name 'tmacut.cpython-*.so' -printf '%h\n' 2> /dev/null | head -n 1); \
	if [ -z "$$dir" ]; then \
	  echo "the Python module was not built (python3-dev, pybind11-dev and python3-numpy build it)"; \
	elif /usr/bin/python3 -c 'import os, sys; sys.exit(os.path.realpath(sys.argv[1]) not in map(os.path.realpath, sys.path))' "$$dir"; then \
	  echo "the Python module: /usr/bin/python3 -c 'import tmacut; help(tmacut.map_slide)'"; \
	else \
	  echo "the Python module is in $$dir, where Debian's python3 does not look:"; \
	  echo "  PYTHONPATH=$$dir /usr/bin/python3 -c 'import tmacut; help(tmacut.map_slide)'"; \
	fi

# Whole-run speed and memory per workload (see bench/run_bench.sh), then the
# per-stage micro benchmarks. BENCH_WORKLOADS picks workloads (demo W1 W2 W3 real).
bench: build
	bench/run_bench.sh $(BUILD) $(BENCH_WORKLOADS)
	bench/python_bench.sh $(BUILD)
	$(BUILD)/bench/tmacut_benchmarks --benchmark_min_time=0.2

# Random painted slides within make_slide's ranges through the robust map:
# how many are named consistently, "check", not cut, and cut with a name
# wrong (each printed as the make_slide command that paints it again).
SWEEP_SLIDES ?= 200
sweep: build
	$(BUILD)/sweep_names --slides $(SWEEP_SLIDES)

# Builds the fuzzers with clang (the whole project instrumented, with ASan and
# UBSan) and runs each for FUZZ_SECONDS from a copy of its corpus.
FUZZ_SECONDS ?= 60
FUZZERS = decode_png_fuzzer detection_fuzzer cell_png_fuzzer
fuzz-build: deps
	@command -v clang++ > /dev/null || (apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y clang)
	CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTMACUT_BUILD_FUZZ=ON \
	  -DTMACUT_BUILD_TESTS=OFF -DTMACUT_BUILD_BENCH=OFF
	cmake --build build-fuzz -j $(JOBS) --target $(FUZZERS)

fuzz: fuzz-build
	for f in $(FUZZERS); do \
	  rm -rf build-fuzz/corpus/$$f && mkdir -p build-fuzz/corpus/$$f && \
	  cp fuzz/corpus/$$f/* build-fuzz/corpus/$$f/ 2>/dev/null; \
	  build-fuzz/fuzz/$$f -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=4096 -max_len=16384 build-fuzz/corpus/$$f || exit 1; \
	done

clean:
	rm -rf $(BUILD) build-sanitize build-fuzz demo
