# The commands of the README: `make run`, `make download`, `make test`, `make tsan`, `make fuzz` and `make bench`.
JOBS ?= $(shell nproc)
BUILD_TEST := build/test
BUILD_RUN := build/release
BUILD_TSAN := build/tsan
BUILD_FUZZ := build/fuzz
BUILD_MEMCHECK := build/memcheck
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= $(JOBS)

.PHONY: run download test tsan memcheck fuzz bench wifi deps clean

# `make download URL=...` downloads that URL instead of the generated demo
# file (MIRRORS="URL ..." adds further URLs of the same file); SOURCES is the
# number of URLs under which the demo file is served and fetched.
URL ?=
MIRRORS ?=
SOURCES ?= 6

deps:
	@bash scripts/install-deps.sh

# The app over its own sample service on loopback, from an empty data root:
# in an SDL window with a display, else (or with WALK=1) walked headless by
# its screen script, which writes a frame and a dump of each step into
# build/release/run and tells what each step expected and saw.
RUN_DATA := $(BUILD_RUN)/app_data
WALK ?=
run: deps
	cmake -S . -B $(BUILD_RUN) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVOD_TESTS=OFF
	cmake --build $(BUILD_RUN) -j $(JOBS) --target vod_client
	rm -rf $(RUN_DATA) $(BUILD_RUN)/run
	$(BUILD_RUN)/iVistelUI-HD/vod_client --dir $(RUN_DATA) --out $(BUILD_RUN)/run $(if $(WALK),--walk)

# The download demo: a loopback origin and the engine's driver.
download: deps
	cmake -S . -B $(BUILD_RUN) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVOD_TESTS=OFF
	cmake --build $(BUILD_RUN) -j $(JOBS)
	bash scripts/run_download.sh $(BUILD_RUN) "$(URL)" $(SOURCES) $(MIRRORS)

test: deps
	cmake -S . -B $(BUILD_TEST) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVOD_SANITIZE=ON
	cmake --build $(BUILD_TEST) -j $(JOBS)
	cd $(BUILD_TEST) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

# Every test again under ThreadSanitizer.
tsan: deps
	cmake -S . -B $(BUILD_TSAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVOD_TSAN=ON
	cmake --build $(BUILD_TSAN) -j $(JOBS)
	cd $(BUILD_TSAN) && TSAN_OPTIONS="halt_on_error=1 suppressions=$(CURDIR)/scripts/tsan.supp" ctest --output-on-failure -j $(JOBS)

# The player engine's decode and playback tests (label memcheck) under
# valgrind's memcheck in a plain Debug build: a read of memory never written,
# or an invalid access, fails the run. scripts/valgrind.supp holds the reports
# that lie wholly inside system libraries, each with its reason.
VALGRIND := valgrind;-q;--error-exitcode=1;--track-origins=yes;--num-callers=40;--suppressions=$(CURDIR)/scripts/valgrind.supp
memcheck: deps
	cmake -S . -B $(BUILD_MEMCHECK) -G Ninja -DCMAKE_BUILD_TYPE=Debug "-DVOD_TEST_LAUNCHER=$(VALGRIND)"
	cmake --build $(BUILD_MEMCHECK) -j $(JOBS) --target memcheck_tests
	cd $(BUILD_MEMCHECK) && ctest --output-on-failure -j $(JOBS) -L memcheck

# Every fuzz target of tests/fuzz for FUZZ_SECONDS (clang, ASan, UBSan), FUZZ_JOBS
# of them at once; fails on a crash.
fuzz: deps
	cmake -S . -B $(BUILD_FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOD_FUZZ=ON \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(BUILD_FUZZ) -j $(JOBS)
	bash scripts/run_fuzz.sh $(BUILD_FUZZ) $(FUZZ_SECONDS) $(FUZZ_JOBS)

clean:
	rm -rf build

# Engine against aria2c and curl on a 1 GiB file from loopback nginx (tmpfs);
# the transfer web server's raw upload against nginx's WebDAV PUT; the
# network reader's throughput and seek latency against curl; the player's
# decode against ffmpeg; its drawing on Mesa's software rasteriser against
# ffmpeg's decode alone; the app's start, tab switches, scrolling, first
# picture and memory against Cairo drawing the same screens' pictures.
bench: deps
	cmake -S . -B $(BUILD_RUN) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVOD_TESTS=OFF
	cmake --build $(BUILD_RUN) -j $(JOBS)
	bash bench/http_download.sh $(BUILD_RUN)
	bash bench/http_upload.sh $(BUILD_RUN)
	bash bench/vod_read.sh $(BUILD_RUN)
	bash bench/player_decode.sh $(BUILD_RUN)
	bash bench/player_render.sh $(BUILD_RUN)
	bash bench/app_speed.sh $(BUILD_RUN)

# Receives files from a browser on the local network into build/release/wifi:
# prints the address to open and its short code, then every arriving file.
# WIFI_IF=name picks the interface (default: the one of the default route).
WIFI_IF ?=
wifi: deps
	cmake -S . -B $(BUILD_RUN) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVOD_TESTS=OFF
	cmake --build $(BUILD_RUN) -j $(JOBS) --target wifi_receive
	$(BUILD_RUN)/tools/wifi_receive $(if $(WIFI_IF),--interface $(WIFI_IF)) $(BUILD_RUN)/wifi
