#!/usr/bin/env bash
# Builds the release preset and writes examples/blocks3d.w3d with make_blocks3d: a conductive and a
# resistive block under a 10 x 8 grid of surface electrodes, data computed by quarvelin64 with 2 %
# noise (secondary scheme).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build release
build/release/app/make_blocks3d examples/blocks3d.w3d
