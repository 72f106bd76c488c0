#!/usr/bin/env bash
# Re-creates the screenshots: the terminal against a fresh reference server, grabbed from a
# virtual X display of 1024x700.
#   docs/make-screenshots.sh                 docs/main-window.png and docs/betting-screen.png
#   docs/make-screenshots.sh DIR SCENE...    the named scenes into DIR ("all" for every one;
#                                            build/tests/stakora-screenshots --help lists them)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
stakora_install_deps
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target stakora-screenshots
out=${1:-docs}
[ $# -gt 0 ] && shift
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x700x24" build/tests/stakora-screenshots "$out" "$@"
