# Two commands do everything on a fresh Debian 12 machine:
#   make run    build and start kestr.exe under Wine
#   make test   build and run every test under Wine
BUILD ?= build
JOBS ?= $(shell nproc)
MAKEFLAGS += --no-print-directory

.PHONY: run test build setup clean

setup:
	@tools/setup.sh
	@tools/wineprefix.sh

$(BUILD)/CMakeCache.txt: | setup
	cmake -S . -B $(BUILD) -DCMAKE_TOOLCHAIN_FILE=tools/mingw-i686.cmake >/dev/null

build: setup $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@tools/run-app.sh $(BUILD)

test: build
	@tools/run-tests.sh $(BUILD) $(JOBS)

clean:
	rm -rf $(BUILD)
