#!/usr/bin/env bash
# Re-creates docs/main-window.png and docs/betting-screen.png: the terminal logged on as demo
# against a fresh reference server, grabbed from a virtual X display.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
stakora_install_deps
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target stakora-screenshots
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1100x720x24" build/tests/stakora-screenshots docs
