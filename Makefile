# make        install what is missing (as root), build every plug-in for both hosts
# make test   build, then run every test (unit, sanitized unit, Octave)
# make bench  build, then print the benchmark table
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all build test bench deps clean

all: build

deps:
	@bash tools/install-deps

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	@bash tools/install-deps bench
	@bash bench/run $(BUILD)

clean:
	rm -rf $(BUILD)
