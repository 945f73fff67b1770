# make        install what is missing (as root), build every plug-in for both hosts
# make test   build, then run every test (unit, sanitized unit, Octave)
# make bench  build, then print the benchmark table
# make bench-learner[-full]  the metric learner against scikit-learn's NCA
# make demo   build, then learn a metric for k-nearest-neighbour classification
#             on the shipped wine data (demo/metricdemo.m): progress, error rates, PNG
# make package  write dist/<name>-<version>.tar.gz, the package pkg install takes
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all build test bench bench-learner bench-learner-full demo package deps clean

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

# The metric learner against scikit-learn's NCA (bench/metriclearn_bench.py).
bench-learner: build
	@bash tools/install-deps bench
	/usr/bin/python3 bench/metriclearn_bench.py $(BUILD)

bench-learner-full: build
	@bash tools/install-deps bench
	/usr/bin/python3 bench/metriclearn_bench.py --full $(BUILD)

demo: build
	octave-cli --no-gui --norc --quiet --eval 'addpath ("$(BUILD)/octave", "demo"); metricdemo ("png", "$(BUILD)/metricdemo.png");'

package:
	@bash tools/package dist

clean:
	rm -rf $(BUILD) dist
