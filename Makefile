# make        install what is missing (as root), build every plug-in for both hosts
# make test   build, then run every test (unit, sanitized unit, Octave)
# make bench  build, then print the benchmark table
# make demo   build, then learn a metric for k-nearest-neighbour classification
#             on the shipped wine data (demo/metricdemo.m): progress, error rates, PNG
# make package  write dist/<name>-<version>.tar.gz, the package pkg install takes
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all build test bench demo package deps clean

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

demo: build
	octave-cli --no-gui --norc --quiet --eval 'addpath ("$(BUILD)/octave", "demo"); metricdemo ("png", "$(BUILD)/metricdemo.png");'

package:
	@bash tools/package dist

clean:
	rm -rf $(BUILD) dist
