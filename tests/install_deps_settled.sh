#!/usr/bin/env bash
# The set-up script on a machine that has what it installs (CI runs it before the tests): it must
# install nothing and ask for no password. Stand-ins for apt-get and sudo note any call.
set -euo pipefail
script="$1"
# Not a Debian machine: the script is not for it.
command -v dpkg-query >/dev/null || exit 77
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for tool in apt-get sudo; do
  printf '#!/bin/sh\necho "%s $*" >>"%s/called"\nexit 1\n' "$tool" "$work" >"$work/$tool"
  chmod +x "$work/$tool"
done
status=0
PATH="$work:$PATH" bash "$script" >"$work/said" 2>&1 || status=$?
if [ -s "$work/called" ] || [ "$status" -ne 0 ]; then
  echo "the set-up script did not find everything installed (exit status $status):"
  cat "$work/said"
  cat "$work/called" 2>/dev/null || true
  exit 1
fi
