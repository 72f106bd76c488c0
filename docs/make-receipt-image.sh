#!/usr/bin/env bash
# Re-creates docs/receipt.png: a till-roll bet receipt printed by the bet placement test
# (a bet of three fixtures, stake 10, placed and confirmed against a fresh reference
# server) on the built-in PDF printer, rendered with pdftoppm.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
stakora_install_deps
build="${BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target gui_bet_placement
pdf="$(mktemp --suffix=.pdf)"
trap 'rm -f "$pdf"' EXIT
QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 STAKORA_RECEIPT_COPY="$pdf" \
  "$build"/tests/gui_bet_placement --gtest_filter='PlaceBetTest.PlacesConfirmsAndPrintsWithAndWithoutTax' >/dev/null
pdftoppm -png -r 150 -singlefile "$pdf" docs/receipt
echo docs/receipt.png
