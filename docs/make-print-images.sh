#!/usr/bin/env bash
# Re-creates docs/fixture-list.png and docs/report.png: the first page of a printed fixture
# list (the 520 fixtures of the demo's long league, printed by the fixture-list test) and the
# terminal report of the report test's worked example on a till roll, rendered from their
# PDFs with pdftoppm.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
stakora_install_deps
build="${BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target gui_report gui_fixture_lists
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 STAKORA_PRINT_COPY="$dir"
"$build"/tests/gui_report --gtest_filter='*WorkedExample*' >/dev/null
"$build"/tests/gui_fixture_lists --gtest_filter='*ALongList*' >/dev/null
pdftoppm -png -r 60 -f 1 -l 1 -singlefile "$dir/fixture-list.pdf" docs/fixture-list
pdftoppm -png -r 150 -singlefile "$dir/report-till.pdf" docs/report
echo docs/fixture-list.png docs/report.png
