#!/usr/bin/env bash
# Builds and runs every test. KUVRA_TEST_MODE=sanitize runs the suite again in an
# AddressSanitizer + UndefinedBehaviorSanitizer build instead.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
mode=${KUVRA_TEST_MODE:-normal}

# The tree builds without a warning, and a new one fails the run: KUVRA_WERROR makes it an error
# where a file is compiled, and the output is read for one the compiler cache replays from a
# compile without that option. The bundled SQLCipher's own warnings are not ours to mend.
build_checked() { # folder, extra build arguments...
  local folder=$1; shift
  cmake --build "$folder" -j "$jobs" "$@" 2>&1 | tee "$folder/build-output.log"
  if grep -E "warning:" "$folder/build-output.log" | grep -v "third_party/"; then
    echo "the build printed the warnings above" >&2
    exit 1
  fi
}

configure_and_build() { # folder, extra cmake arguments...
  local folder=$1; shift
  cmake -S . -B "$folder" -G Ninja -DKUVRA_WERROR=ON "$@" >/dev/null
  build_checked "$folder"
}

# Keychain tests talk to a Secret Service on a private session bus; nothing touches the
# user's own keyring.
in_private_session() {
  dbus-run-session -- bash -c '
    eval "$(printf "\n" | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
    export GNOME_KEYRING_CONTROL SSH_AUTH_SOCK
    "$@"' bash "$@"
}

started=$(date +%s)
if [ "$mode" = sanitize ]; then
  configure_and_build build-sanitize -DCMAKE_BUILD_TYPE=Debug -DKUVRA_SANITIZE=ON -DKUVRA_BENCH=OFF
  built=$(date +%s)
  # Chromium inside Qt WebEngine frees some objects through a base of another size; not ours to mend.
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:new_delete_type_mismatch=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  # Instrumented code runs several times slower on a loaded machine, so a program whose screens
  # wait on time gets a second run; a sanitizer report in any run still fails the pass.
  in_private_session ctest --test-dir build-sanitize --output-on-failure -j "$jobs" -LE slow \
    --repeat until-pass:2 --output-log build-sanitize/sanitize-tests.log
  if grep -nE "ERROR: AddressSanitizer|runtime error:" build-sanitize/sanitize-tests.log; then
    echo "the sanitizers reported the errors above" >&2
    exit 1
  fi
  echo "sanitize build: $((built - started)) s, tests: $(( $(date +%s) - built )) s"
  exit 0
fi

# Release: no debug information keeps compiling and linking quick; the sanitizer build has it.
configure_and_build build -DCMAKE_BUILD_TYPE=Release
built=$(date +%s)
in_private_session ctest --test-dir build --output-on-failure -j "$jobs"
tested=$(date +%s)

# Fuzz targets need clang; each runs a few seconds from its seed corpus.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Release -DKUVRA_FUZZ=ON \
  -DKUVRA_BENCH=OFF -DKUVRA_WERROR=ON >/dev/null
build_checked build-fuzz --target all_fuzz_targets
ctest --test-dir build-fuzz --output-on-failure -L fuzz -j "$jobs"
echo "build: $((built - started)) s, tests: $((tested - built)) s, fuzz: $(( $(date +%s) - tested )) s"
