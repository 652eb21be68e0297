# Two entry points for a newcomer on Debian 12:
#   make run   - installs what is needed, builds and starts the standalone application
#   make test  - installs what is needed, builds everything and runs every test
BUILD     ?= build
TSAN      ?= build-tsan
ASAN      ?= build-asan
FUZZ      ?= build-fuzz
JOBS      ?= 2
FUZZ_TIME ?= 60

# Lets ccache share compiled objects between clones of the repository in other folders.
export CCACHE_BASEDIR := $(CURDIR)

.PHONY: install uninstall run test test-hosts setup build build-tsan test-tsan build-asan test-asan build-fuzz fuzz check-plugins test-gui-leaks screenshot soak

setup:
	bash scripts/setup.sh

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

build: setup $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j$(JOBS)

run: build
	$(BUILD)/Gloamweaver_artefacts/Release/Standalone/Gloamweaver

test: build
	cd $(BUILD) && ctest --output-on-failure -j1
	$(MAKE) check-plugins test-gui-leaks test-tsan test-asan fuzz

check-plugins: build
	bash scripts/check_plugins.sh $(BUILD)

# The plugins in a real host: Ardour 7, headless on its dummy engine (tests/hosts/ardour_test.sh).
# Not part of `make test`: it installs Ardour, and Ardour 7.3's headless tools sometimes abort
# while closing or write a garbage sample into an export (the test judges the exports).
test-hosts: build
	bash scripts/setup.sh hosts
	bash tests/hosts/ardour_test.sh $(BUILD)

# Editors opened and closed 50 times while the audio thread runs, under valgrind: nothing may
# leak (the test itself checks that no probe stays enabled).
test-gui-leaks: build
	xvfb-run -a valgrind --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect \
	    --show-leak-kinds=definite,indirect --undef-value-errors=no \
	    $(BUILD)/tests/gloamweaver_gui_tests --gtest_filter='EditorShell.OpeningAndClosing*'

# The editor in the standalone application, as build/screenshots/editor.png and editor-advanced.png.
screenshot: build
	bash scripts/screenshot.sh $(BUILD)/Gloamweaver_artefacts/Release/Standalone/Gloamweaver $(BUILD)/screenshots

# The thread-crossing tests under ThreadSanitizer: writer threads, state loads and the audio
# thread (10^5 blocks), then the editor opened and closed 100 times while they run.
$(TSAN)/CMakeCache.txt:
	CC=clang CXX=clang++ cmake -S . -B $(TSAN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGW_TSAN=ON -DGW_PLUGINS=OFF

build-tsan: setup $(TSAN)/CMakeCache.txt
	cmake --build $(TSAN) -j$(JOBS) --target gloamweaver_tests gloamweaver_gui_tests

test-tsan: build-tsan
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
	    $(TSAN)/tests/gloamweaver_tests --gtest_filter='ParameterHandover*:ProcessorThreads*:ProcessorInstances*'
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
	    xvfb-run -a $(TSAN)/tests/gloamweaver_gui_tests --gtest_filter='EditorStorm*:EditorInstances*'

# What hosts send that they should not (non-finite transport values, moves to a lower sample
# rate, MIDI outside the block), the delay line's tests, the delay-time computer's clamp and
# every parameter moved while audio plays (the crossfades and glides), under AddressSanitizer
# and UndefinedBehaviorSanitizer: any report fails the run.
$(ASAN)/CMakeCache.txt:
	CC=clang CXX=clang++ cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGW_ASAN=ON -DGW_PLUGINS=OFF

build-asan: setup $(ASAN)/CMakeCache.txt
	cmake --build $(ASAN) -j$(JOBS) --target gloamweaver_tests

test-asan: build-asan
	ASAN_OPTIONS="detect_leaks=1 halt_on_error=1" UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1" \
	    $(ASAN)/tests/gloamweaver_tests --gtest_filter='*Host*:*StereoDelay*:TimeComputer.Clamp*:TimeComputer.TempoSync*:EveryParameter/ParameterMoves.*'

# The fuzzers (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer), each run for a bounded
# time (FUZZ_TIME seconds) from its seed corpus: the state fuzzer from real state blobs, the
# stream fuzzer from short streams of host and editor operations, and the boundary fuzzer
# from streams of host operations on the LV2 and VST3 plugins built here with the same
# sanitizers. Run longer by hand with FUZZ_TIME=600.
$(FUZZ)/CMakeCache.txt:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGW_FUZZ=ON -DGW_PLUGINS=ON

# The LV2 bundle's description is written by a helper program that loads the sanitized plugin:
# JUCE's objects that live until exit are not leaks.
build-fuzz: setup $(FUZZ)/CMakeCache.txt
	grep -q '^GW_PLUGINS:BOOL=ON' $(FUZZ)/CMakeCache.txt || cmake -S . -B $(FUZZ) -DGW_PLUGINS=ON
	ASAN_OPTIONS="detect_leaks=0" cmake --build $(FUZZ) -j$(JOBS) --target gw_state_fuzzer gw_stream_fuzzer gw_boundary_fuzzer

fuzz: build-fuzz
	rm -rf $(FUZZ)/corpus && mkdir -p $(FUZZ)/corpus && cp tests/fuzz/corpus/* $(FUZZ)/corpus/
	ASAN_OPTIONS="detect_leaks=0" UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1" \
	    $(FUZZ)/tests/gw_state_fuzzer -max_total_time=$(FUZZ_TIME) -max_len=8192 -timeout=10 \
	    -seed=1 -artifact_prefix=$(FUZZ)/ -print_final_stats=1 $(FUZZ)/corpus
	rm -rf $(FUZZ)/stream-corpus && mkdir -p $(FUZZ)/stream-corpus && cp tests/fuzz/stream-corpus/* $(FUZZ)/stream-corpus/
	ASAN_OPTIONS="detect_leaks=0" UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1" \
	    $(FUZZ)/tests/gw_stream_fuzzer -max_total_time=$(FUZZ_TIME) -max_len=4096 -timeout=20 \
	    -seed=1 -artifact_prefix=$(FUZZ)/stream- -print_final_stats=1 $(FUZZ)/stream-corpus
	rm -rf $(FUZZ)/boundary-corpus && mkdir -p $(FUZZ)/boundary-corpus && cp tests/fuzz/boundary-corpus/* $(FUZZ)/boundary-corpus/
	ASAN_OPTIONS="detect_leaks=0" UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1" \
	    $(FUZZ)/tests/gw_boundary_fuzzer_artefacts/RelWithDebInfo/gw_boundary_fuzzer -max_total_time=$(FUZZ_TIME) -max_len=4096 \
	    -timeout=30 -seed=1 -artifact_prefix=$(FUZZ)/boundary- -print_final_stats=1 $(FUZZ)/boundary-corpus

# An hour of 48 kHz audio through the processor, faster than real time, with programs that stress
# it; prints the figures per minute and checks them (tests/soak/Soak.cpp). Not part of `make test`.
# SOAK_MINUTES=10 for a shorter run.
SOAK_MINUTES ?= 60
soak: setup $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j$(JOBS) --target gloamweaver_soak
	$(BUILD)/tests/gloamweaver_soak $(SOAK_MINUTES)

# Optional: install for the current user (no root), and remove exactly that again.
install: build
	bash scripts/install.sh install $(BUILD)

uninstall:
	bash scripts/install.sh uninstall
