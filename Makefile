# The two commands a new machine needs:
#   make run   - installs what is missing, builds, starts Kuvra Work
#   make run-till - the same, started as installed beside the Head, so it starts as a till
#   make test  - installs what is missing, builds, runs every test (unit, loopback, screens, fuzz)
# All are safe to run again; the build is incremental.

BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: setup build run run-till test test-sanitize bench clean

setup:
	@bash scripts/setup.sh

build: setup
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@bash scripts/run-app.sh $(BUILD)

run-till: build
	@bash scripts/run-app.sh $(BUILD) till

test: setup
	@bash scripts/run-tests.sh

test-sanitize: setup
	@KUVRA_TEST_MODE=sanitize bash scripts/run-tests.sh

bench: build
	@$(BUILD)/bench/kuvra_bench
	@$(BUILD)/bench/kuvra_pos_bench
	@$(BUILD)/bench/kuvra_catalog_screens_bench
	@$(BUILD)/bench/kuvra_people_screens_bench

clean:
	rm -rf build build-fuzz build-sanitize
