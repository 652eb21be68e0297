# Two entry points for a newcomer on Debian 12:
#   make run   - installs what is needed, builds and starts the standalone application
#   make test  - installs what is needed, builds everything and runs every test
BUILD    ?= build
TSAN     ?= build-tsan
JOBS     ?= 2

.PHONY: run test setup build build-tsan test-tsan check-plugins

setup:
	bash scripts/setup.sh

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

build: setup $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j$(JOBS)

run: build
	$(BUILD)/Gloamweaver_artefacts/Release/Standalone/Gloamweaver

test: build check-plugins test-tsan
	cd $(BUILD) && ctest --output-on-failure -j1

# The parameter hand-over under ThreadSanitizer: two writer threads and an audio thread.
$(TSAN)/CMakeCache.txt:
	CC=clang CXX=clang++ cmake -S . -B $(TSAN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGW_TSAN=ON -DGW_PLUGINS=OFF

build-tsan: setup $(TSAN)/CMakeCache.txt
	cmake --build $(TSAN) -j$(JOBS) --target gloamweaver_tests

test-tsan: build-tsan
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" $(TSAN)/tests/gloamweaver_tests --gtest_filter='ParameterHandover*:ProcessorThreads*'

check-plugins: build
	bash scripts/check_plugins.sh $(BUILD)
