#!/bin/sh
# Stands in for quarvelin64 in the run-loop tests. It prints the processor report, waits for a job
# ("calc64.bin"), deletes it and plays the scenario named by QV_FAKE_RUN; then it waits for the next
# job, or ends on "term.bin". Result files are prepared by the test as "prepared1.bin",
# "prepared2.bin", ... and handed over as the engine does: renamed to "resp64.bin".
if [ "$1" = "--folder" ]; then cd "$2" || exit 3; fi
echo "[[status]AVX"
echo "[[status]AVXyes"
hand() { mv "prepared$1.bin" resp64.bi1 && mv resp64.bi1 resp64.bin; }
while :; do
  while [ ! -e calc64.bin ] && [ ! -e term.bin ]; do sleep 0.02; done
  if [ -e term.bin ]; then rm -f term.bin; exit 0; fi
  rm -f calc64.bin
  case "${QV_FAKE_RUN:-forward}" in
    forward)
      printf '[[status]Data preparation \r\n[[step] 45 \r\n'
      hand 1
      printf '[[endcalculation]\r\n' ;;
    split)
      # Every message cut in two, with pauses so that the halves arrive in separate reads.
      printf '[[status]Solving '; sleep 0.15
      printf 'system \r\n[[st'; sleep 0.15
      printf 'ep] 30 \r\n[[step] 100 \r\n[[step] 20 30 \r\ndamping_fa'; sleep 0.15
      printf 'ctor  2.50000E-02    \r\n[[step] 60 \r\n'
      hand 1
      printf '[[mdup'; sleep 0.15
      printf 'date]\r\n[[step] 0 \r\n'
      hand 2
      printf '[[mdupdate]\r\n[[endcal'; sleep 0.15
      printf 'culation]\r\n' ;;
    crash)
      printf '[[status]Solving \r\n[[step] 10 \r\n'
      echo "Floating-point error in the solver" >&2
      exit 1 ;;
    signal)
      printf '[[step] 10 \r\n'
      kill -SEGV $$ ;;
    noresult)
      printf '[[step] 50 \r\n[[endcalculation]\r\n' ;;
    badresult)
      hand 1
      printf '[[endcalculation]\r\n' ;;
    hang)
      printf '[[status]Inversion iteration 1 \r\n[[step] 5 \r\n'
      while :; do sleep 0.05; done ;;
  esac
done
