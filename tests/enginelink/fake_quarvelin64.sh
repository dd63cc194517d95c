#!/bin/sh
# Stands in for quarvelin64 in tests: prints the processor report the engine prints at start, then
# idles until "term.bin" appears in its folder, deletes it and ends. QV_FAKE_ENGINE picks a
# misbehaviour; QV_FAKE_ENGINE_LOG, when set, gets a line "<pid> <current folder>" at start, and
# QV_FAKE_ENGINE_QUIT_LOG a line "<pid>" when the engine leaves through "term.bin". Nothing here
# waits for a time: the loops wait for the program's files ("term.bin", and in the "slow" mode the
# file named by QV_FAKE_ENGINE_GO, before the report), polling for them.
if [ "$1" = "--folder" ]; then cd "$2" || exit 3; fi
if [ -n "$QV_FAKE_ENGINE_LOG" ]; then echo "$$ $(pwd)" >> "$QV_FAKE_ENGINE_LOG"; fi
case "${QV_FAKE_ENGINE:-ok}" in
  silent-exit) exit 0 ;;
  slow) while [ ! -e "${QV_FAKE_ENGINE_GO:-go}" ]; do sleep 0.01; done
        echo "[[status]AVX"; echo "[[status]AVXyes" ;;
  crash-in-test) echo "[[status]AVX"; exit 1 ;;
  no-avx) echo "[[status]AVX"; echo "[[status]AVXno" ;;
  silent-hang) trap '' TERM; while :; do sleep 1; done ;;
  deaf) echo "[[status]AVX"; echo "[[status]AVXyes"; trap '' TERM; while :; do sleep 1; done ;;
  *) echo "[[status]AVX"; echo "[[status]AVXyes" ;;
esac
while [ ! -e term.bin ]; do sleep 0.02; done
rm -f term.bin
if [ -n "$QV_FAKE_ENGINE_QUIT_LOG" ]; then echo "$$" >> "$QV_FAKE_ENGINE_QUIT_LOG"; fi
exit 0
