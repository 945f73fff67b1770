# make          the Octave plug-ins, into build/octave (ready to addpath), one line per plug-in
# make build/octave/pairgap.mex   one plug-in (any name from plugins/list.txt)
# make test     everything the tests need (both hosts, the sanitizer builds, the
#               benchmark plug-ins), then every test (ctest)
# make bench    the plug-ins the benchmarks call, then the benchmark table
# make bench-learner[-full]  the metric learner against scikit-learn's NCA
# make demo     the Octave plug-ins, then learn a metric for k-nearest-neighbour
#               classification on the shipped wine data (demo/metricdemo.m)
# make package  write dist/<name>-<version>.tar.gz, the package pkg install takes
#
# Each goal first checks, once, that the machine has what it needs
# (tools/install-deps, which installs it when run as root); a stamp in the
# build folder remembers the check until tools/install-deps changes, and
# `make deps` repeats it. CMake configures the build folder once, with Ninja
# where it is installed; after that the build itself re-runs CMake when a
# CMakeLists.txt or plugins/list.txt changes. So a `make` with nothing to do
# costs one look of Ninja at the files.
BUILD ?= build
JOBS ?= $(shell nproc)
GENERATOR ?= $(if $(shell command -v ninja),Ninja,Unix Makefiles)
# Ninja's --quiet keeps its status lines off the screen: what remains are the
# plug-ins' own lines, warnings and errors. Where make runs the build instead,
# its rule, target and folder lines are turned off to the same end.
QUIET = $(if $(wildcard $(BUILD)/build.ninja),--quiet,--no-print-directory)
MAKE_QUIET = $(if $(filter Ninja,$(GENERATOR)),,-DCMAKE_RULE_MESSAGES=OFF -DCMAKE_TARGET_MESSAGES=OFF)
# Ninja 1.11 still says "ninja: no work to do." under --quiet: that line is
# dropped too (bash's pipefail keeps the build's own exit status).
SHELL := /bin/bash
# $(call build_target,T): build target T of the build folder, quietly.
build_target = set -o pipefail; cmake --build $(BUILD) -j $(JOBS) --target $(1) -- $(QUIET) \
  | sed -u '/^ninja: no work to do\.$$/d'

.PHONY: all octave test bench bench-learner bench-learner-full demo package deps clean FORCE
.PRECIOUS: $(BUILD)/stamps/deps-% $(BUILD)/stamps/configured-%

all: octave

# $(BUILD)/stamps/deps-<level>: tools/install-deps <level> found nothing missing.
# $(BUILD)/stamps/configured-<level>: CMake has configured the build folder
# since that check (a test configure finds GoogleTest and clang, which a plain
# `make` does not need).
$(BUILD)/stamps/deps-%: tools/install-deps
	@mkdir -p $(@D)
	@bash tools/install-deps $*
	@touch $@

$(BUILD)/stamps/configured-%: $(BUILD)/stamps/deps-%
	@echo "configuring $(BUILD)/ (log: $(BUILD)/configure.log)"
	@if [ -f $(BUILD)/CMakeCache.txt ]; then cmake $(BUILD); \
	 else cmake -S . -B $(BUILD) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=Release $(MAKE_QUIET); fi \
	   > $(BUILD)/configure.log 2>&1 || { cat $(BUILD)/configure.log; exit 1; }
	@touch $@

octave: $(BUILD)/stamps/configured-build
	@$(call build_target,octave-plugins)
	@echo 'Octave plug-ins in $(BUILD)/octave: addpath ("$(abspath $(BUILD))/octave") in Octave'

$(BUILD)/octave/%.mex: $(BUILD)/stamps/configured-build FORCE
	@$(call build_target,$*-octave)

test: $(BUILD)/stamps/configured-test
	@$(call build_target,all)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: $(BUILD)/stamps/configured-bench
	@$(call build_target,benchmarks)
	@bash bench/run $(BUILD)

demo: $(BUILD)/stamps/configured-demo
	@$(call build_target,octave-plugins)
	octave-cli --no-gui --norc --quiet --eval 'addpath ("$(abspath $(BUILD))/octave", "$(CURDIR)/learner", "$(CURDIR)/demo"); metricdemo ("png", "$(BUILD)/metricdemo.png");'

# The metric learner against scikit-learn's NCA (bench/metriclearn_bench.py).
bench-learner bench-learner-full: $(BUILD)/stamps/configured-bench
	@$(call build_target,octave-plugins)
	/usr/bin/python3 bench/metriclearn_bench.py $(if $(filter %-full,$@),--full) $(BUILD)

package:
	@bash tools/package dist

deps:
	@rm -f $(BUILD)/stamps/deps-*
	@bash tools/install-deps test

clean:
	rm -rf $(BUILD) dist

FORCE:
