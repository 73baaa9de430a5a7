#!/bin/sh
# The command line without a display: --version and --help work, and a start
# without any display says so in one line that names xvfb-run, with a
# non-zero status, instead of aborting.
# Usage: no_display.sh PATH-TO-ORVANE
set -u
program="$1"
fail() { echo "FAIL: $*"; exit 1; }
run() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" "$@"; }

out="$(run --version 2>&1)" || fail "--version ended with $?"
case "$out" in orvane\ [0-9]*) ;; *) fail "--version printed: $out" ;; esac
out="$(run --help 2>&1)" || fail "--help ended with $?"
case "$out" in Usage:\ orvane*) ;; *) fail "--help printed: $out" ;; esac

err="$(run 2>&1 >/dev/null)"; status=$?
[ "$status" -ne 0 ] || fail "started without a display and ended with status 0"
[ "$status" -lt 128 ] || fail "aborted (status $status): $err"
[ "$(printf '%s\n' "$err" | wc -l)" -eq 1 ] || fail "more than one line: $err"
case "$err" in *xvfb-run*) ;; *) fail "no mention of xvfb-run: $err" ;; esac
echo "ok"
