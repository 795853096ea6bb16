# Quick start on a fresh Debian machine:
#   make demo   builds tmacut and runs it on a generated sample slide
#   make test   builds tmacut and runs every test
BUILD ?= build
PACKAGES = g++ cmake make pkg-config libspng-dev libgtest-dev libbenchmark-dev
JOBS ?= $(shell nproc)

.PHONY: deps build test demo clean

deps:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y $$missing; \
	fi

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

demo: build
	rm -rf demo && mkdir -p demo/input demo/output
	$(BUILD)/make_slide --width 3200 --height 2400 --rows 6 --cols 8 --missing 3 --seed 7 demo/input/demo_slide.png
	cd demo && ../$(BUILD)/tmacut
	@echo "cell images of the demo slide: $$(ls demo/output | wc -l) files in $(CURDIR)/demo/output"

clean:
	rm -rf $(BUILD) demo
