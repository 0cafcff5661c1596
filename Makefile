# The commands of the README: `make run`, `make test`, `make tsan` and `make bench`.
JOBS ?= $(shell nproc)
BUILD_TEST := build/test
BUILD_RUN := build/release
BUILD_TSAN := build/tsan

.PHONY: run test tsan bench deps clean

# `make run URL=...` downloads that URL instead of the generated demo file.
URL ?=
PIPES ?= 6

deps:
	@bash scripts/install-deps.sh

run: deps
	cmake -S . -B $(BUILD_RUN) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVOD_TESTS=OFF
	cmake --build $(BUILD_RUN) -j $(JOBS)
	bash scripts/run_download.sh $(BUILD_RUN) "$(URL)" $(PIPES)

test: deps
	cmake -S . -B $(BUILD_TEST) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVOD_SANITIZE=ON
	cmake --build $(BUILD_TEST) -j $(JOBS)
	cd $(BUILD_TEST) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) --repeat until-pass:2

# Every test again under ThreadSanitizer.
tsan: deps
	cmake -S . -B $(BUILD_TSAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVOD_TSAN=ON
	cmake --build $(BUILD_TSAN) -j $(JOBS)
	cd $(BUILD_TSAN) && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf build

# Engine against aria2c and curl on a 1 GiB file from loopback nginx (tmpfs).
bench: deps
	cmake -S . -B $(BUILD_RUN) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVOD_TESTS=OFF
	cmake --build $(BUILD_RUN) -j $(JOBS)
	bash bench/http_download.sh $(BUILD_RUN)
