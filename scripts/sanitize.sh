#!/usr/bin/env bash
# Builds ostrel and ostrel_core with AddressSanitizer and UndefinedBehaviorSanitizer
# (NDEBUG kept, so messages stay as they are) into a virtual environment of
# their own, and runs the test suite under them. Any report fails the run.
#   scripts/sanitize.sh [pytest arguments]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${OSTREL_SANITIZE_DIR:-$root/build/sanitize}
python=${PYTHON:-python3}

"$python" -m venv "$work/venv"
pip="$work/venv/bin/pip"
"$pip" install -q --upgrade pip
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
"$pip" install -q "$root[test]" \
  -Cbuild-dir="$work/build" \
  -Ccmake.define.CMAKE_CXX_FLAGS="$flags" \
  -Ccmake.define.CMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined"

# The interpreter is not instrumented: the ASan runtime must load first, and
# CPython's own allocations at exit are not leaks of ours. libstdc++ loads with it
# so that the runtime finds the C++ exception functions it intercepts.
export LD_PRELOAD="$(g++ -print-file-name=libasan.so):$(g++ -print-file-name=libstdc++.so)"
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:strict_init_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export OSTREL_SANITIZED=1
cd "$root"
# Reports go to standard error, which pytest must not capture away.
exec "$work/venv/bin/python" -m pytest -p no:cacheprovider --capture=sys "$@"
