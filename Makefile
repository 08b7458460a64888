# make run: installs what is missing, builds and starts the application.
# make test: installs what is missing, builds and runs every test.
# make package: build/gym_<version>_<arch>.deb from the program the build made.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)
# Compiler warnings stop the build (CI passes WERROR=ON; WERROR=OFF lets a warning through
# while you work). The three builds are configured with it, so make build and make test
# share one configuration of build/ and switching between them rebuilds nothing.
WERROR ?= ON
# make fuzz: libFuzzer targets built with clang in their own folder (fuzz/run.sh).
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 600
FUZZ_JOBS ?= 2
# make powercut-long: the power-cut tests POWERCUT_RUNS times, each on a random seed with
# POWERCUT_CUTS cut points per case (ctest -L powercut runs the fixed seeds, 35 each).
POWERCUT_RUNS ?= 10
POWERCUT_CUTS ?= 200

.PHONY: run test build deps package bench clean fuzz fuzz-build fuzz-ci powercut-long

deps:
	bash scripts/install-deps

build: deps
	cmake -G Ninja -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_COMPILE_WARNING_AS_ERROR=$(WERROR)
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/gym

# The changelog must name the version before the long build, not after it.
GYM_VERSION := $(shell sed -n 's/^project.gym VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
package: deps
	bash scripts/make-deb --check-changelog $(GYM_VERSION)
	$(MAKE) build
	cmake --build $(BUILD) --target package

test: build
	cmake -G Ninja -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DGYM_SANITIZE=ON -DGYM_WITH_WEB=OFF \
	  -DCMAKE_COMPILE_WARNING_AS_ERROR=$(WERROR)
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target gym_tests gym_fuzz_replay gym_fuzz_replay_loopback
	ASAN_OPTIONS=detect_leaks=1 ctest --test-dir $(ASAN_BUILD) -j $(JOBS) --output-on-failure -L core
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure
	$(MAKE) fuzz-ci

fuzz-build: deps
	CC=clang CXX=clang++ cmake -G Ninja -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGYM_FUZZ=ON -DGYM_WITH_WEB=OFF \
	  -DCMAKE_COMPILE_WARNING_AS_ERROR=$(WERROR)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target gym_fuzz_commands gym_fuzz_loopback

# FUZZ_SECONDS=1800 make fuzz: a longer hunt; FUZZ_JOBS=1 runs without worker processes.
fuzz: fuzz-build
	bash fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_JOBS)

# The short fixed run of CI: the same inputs every time (seed 1), fails on any finding.
fuzz-ci: fuzz-build
	bash fuzz/ci.sh $(FUZZ_BUILD)

bench: build
	bash bench/run.sh

# A failing run names its seed: the same GYM_POWERCUT_SEED and GYM_POWERCUT_CUTS with
# ctest -L powercut replay its cut points.
powercut-long: build
	@for i in $$(seq $(POWERCUT_RUNS)); do \
	  seed=$$(od -An -N4 -tu4 /dev/urandom | tr -d ' '); \
	  echo "powercut-long: run $$i of $(POWERCUT_RUNS), GYM_POWERCUT_SEED=$$seed"; \
	  GYM_POWERCUT_SEED=$$seed GYM_POWERCUT_CUTS=$(POWERCUT_CUTS) \
	    ctest --test-dir $(BUILD) -L powercut -j $(JOBS) --output-on-failure || \
	    { echo "powercut-long: failed with GYM_POWERCUT_SEED=$$seed GYM_POWERCUT_CUTS=$(POWERCUT_CUTS)"; exit 1; }; \
	done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
