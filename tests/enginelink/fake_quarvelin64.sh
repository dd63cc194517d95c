#!/bin/sh
# Stands in for quarvelin64 in tests: prints the processor report the engine prints at start, then
# idles until "term.bin" appears in its folder, deletes it and ends. QV_FAKE_ENGINE picks a
# misbehaviour; QV_FAKE_ENGINE_LOG, when set, gets a line "<pid> <current folder>" at start.
if [ "$1" = "--folder" ]; then cd "$2" || exit 3; fi
if [ -n "$QV_FAKE_ENGINE_LOG" ]; then echo "$$ $(pwd)" >> "$QV_FAKE_ENGINE_LOG"; fi
case "${QV_FAKE_ENGINE:-ok}" in
  silent-exit) exit 0 ;;
  slow) sleep 1.5; echo "[[status]AVX"; echo "[[status]AVXyes" ;;
  crash-in-test) echo "[[status]AVX"; exit 1 ;;
  no-avx) echo "[[status]AVX"; echo "[[status]AVXno" ;;
  silent-hang) trap '' TERM; while :; do sleep 0.05; done ;;
  deaf) echo "[[status]AVX"; echo "[[status]AVXyes"; trap '' TERM; while :; do sleep 0.05; done ;;
  *) echo "[[status]AVX"; echo "[[status]AVXyes" ;;
esac
while [ ! -e term.bin ]; do sleep 0.05; done
rm -f term.bin
exit 0
