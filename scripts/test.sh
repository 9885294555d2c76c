#!/usr/bin/env bash
# Sets up the machine, checks the formatting and runs clang-tidy, then builds and runs every test:
# the debug build, the address and undefined-behaviour sanitizer build, and the thread tests under
# the thread sanitizer. Then the release build (the optimizer warns of things the others do not,
# and the benchmarks live there) with a short random-fault soak, its Debian package, unpacked and
# run, the web build with its tests in Chromium, the Windows programs with their tests under
# Wine, and a short libFuzzer run of every fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

echo "== format check"
git ls-files -- '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
echo "== layer check"
bash scripts/check_layers.sh

jobs=$(nproc)
# Five builds of one tree share most of their objects' inputs; a second run on the same machine
# then rebuilds only what changed, in this clone or another (debug builds would otherwise key their
# objects on the clone's folder).
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1 CMAKE_CXX_COMPILER_LAUNCHER=ccache

echo "== clang-tidy"
# A clang build's compile database is all it needs: configured, not built. The product's own
# sources only: not the tests, the test kit, the fuzz targets or the code Qt generates. No compiler
# launcher in its compile commands, where clang-tidy would take it for the compiler.
env -u CMAKE_CXX_COMPILER_LAUNCHER cmake --preset tidy >/dev/null
run-clang-tidy -p build/tidy -j "$jobs" -quiet \
    "^$PWD/(app|cli|download|firmware|platform|protocol|serial|sim)/" >build/tidy/findings.txt 2>&1 ||
    { cat build/tidy/findings.txt; echo "clang-tidy found the above"; exit 1; }

for preset in dev asan tsan; do
    echo "== $preset: build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    echo "== $preset: test"
    ctest --preset "$preset" -j "$jobs"
done

echo "== release: build"
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
echo "== release: random-fault soak"
# 40 downloads to simulated devices with random faults, from a fixed seed; the release build only.
ctest --preset soak
echo "== release: Debian package"
bash scripts/package_test.sh

# The core in WebAssembly, tested in headless Chromium against the release build's simulated
# device through a bridge to its pseudo-terminal; then the figure of its paced download.
echo "== web: build"
cmake --preset web >/dev/null
cmake --build --preset web -j "$jobs"
echo "== web: release zip"
cmake --build --preset web --target package
echo "== web: clang-tidy"
# The browser's folders build only with emscripten: clang-tidy reads them as emcc compiles them.
sysroot=/usr/share/emscripten/cache/sysroot
run-clang-tidy -p build/web -j "$jobs" -quiet -extra-arg=--target=wasm32-unknown-emscripten \
    -extra-arg=--sysroot=$sysroot -extra-arg=-isystem$sysroot/include/compat \
    -extra-arg=-D__EMSCRIPTEN__ -extra-arg=-D_LIBCPP_ABI_VERSION=2 \
    "^$PWD/(app/web|platform/web)/" >build/web/tidy-findings.txt 2>&1 ||
    { cat build/web/tidy-findings.txt; echo "clang-tidy found the above"; exit 1; }
echo "== web: test in Chromium"
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
node tests/web/run_tests.mjs
echo "== web: benchmark"
node tests/web/download_bench.mjs
node tests/web/page_figures.mjs

# The Windows programs, cross-built, and their tests under Wine against the simulated device.
echo "== windows: build"
# The release build's vantel-sim and vantel stand on the Linux side of the tests.
cmake --preset windows -DVANTEL_HOST_BIN="$PWD/build/release/bin" >/dev/null
cmake --build --preset windows -j "$jobs"
echo "== windows: test"
# One at a time. A wineserver has one desktop process, which takes the X display of whichever
# Wine program starts it; started by a test without one (any but the window tests), it makes the
# window tests' dialogs fail to open ("Invalid argument" is a join of the thread the dialog never
# started). Alone, a window test starts a desktop of its own once the last one has gone idle.
# The whole set takes about two minutes this way.
ctest --preset windows -j 1

echo "== fuzz: build"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
echo "== fuzz: run"
root=$PWD
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for corpus in fuzz/corpus/*/; do
    target=$(basename "$corpus")
    mkdir -p "$scratch/$target"
    # New inputs go to the scratch folder; the corpus in the repository stays as it is.
    if ! (cd "$scratch" && "$root/build/fuzz/bin/$target" -max_total_time=15 \
        -print_final_stats=1 -artifact_prefix="$root/build/fuzz/$target-" \
        "$target" "$root/$corpus" >"$target.log" 2>&1); then
        cat "$scratch/$target.log"
        echo "$target found a fault; the input that caused it is in build/fuzz"
        exit 1
    fi
    echo "$target: $(grep -h '^stat::number_of_executed_units' "$scratch/$target.log")"
done
