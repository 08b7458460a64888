# make run: installs what is missing, builds and starts the application.
# make test: installs what is missing, builds and runs every test.
# make package: build/gym_<version>_<arch>.deb from the program the build made.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)
# make fuzz: libFuzzer targets built with clang in their own folder (fuzz/run.sh).
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 600
FUZZ_JOBS ?= 2

.PHONY: run test build deps package bench clean fuzz fuzz-build fuzz-ci

deps:
	bash scripts/install-deps

build: deps
	cmake -G Ninja -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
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
	cmake -G Ninja -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DGYM_SANITIZE=ON -DGYM_WITH_WEB=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target gym_tests gym_fuzz_replay gym_fuzz_replay_loopback
	ASAN_OPTIONS=detect_leaks=1 ctest --test-dir $(ASAN_BUILD) -j $(JOBS) --output-on-failure -L core
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure
	$(MAKE) fuzz-ci

fuzz-build: deps
	CC=clang CXX=clang++ cmake -G Ninja -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGYM_FUZZ=ON -DGYM_WITH_WEB=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target gym_fuzz_commands gym_fuzz_loopback

# FUZZ_SECONDS=1800 make fuzz: a longer hunt; FUZZ_JOBS=1 runs without worker processes.
fuzz: fuzz-build
	bash fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_JOBS)

# The short fixed run of CI: the same inputs every time (seed 1), fails on any finding.
fuzz-ci: fuzz-build
	bash fuzz/ci.sh $(FUZZ_BUILD)

bench: build
	bash bench/run.sh

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
