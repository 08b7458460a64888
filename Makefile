# make run: installs what is missing, builds and starts the application.
# make test: installs what is missing, builds and runs every test.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)

.PHONY: run test build deps bench clean

deps:
	bash scripts/install-deps

build: deps
	cmake -G Ninja -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/gym

test: build
	cmake -G Ninja -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DGYM_SANITIZE=ON -DGYM_WITH_WEB=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target gym_tests
	ASAN_OPTIONS=detect_leaks=1 ctest --test-dir $(ASAN_BUILD) -j $(JOBS) --output-on-failure -L core
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure

bench: build
	bash bench/run.sh

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
