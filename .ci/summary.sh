#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sourced by the CI scripts that run several checks in turn: a line for each
# check, "NAME: passed", "NAME: skipped: WHY" or "NAME: failed (status N)",
# with the time it took ("NAME: passed in 1m05s"), and the end of the run.
#
# usage: . .ci/summary.sh DIR    (DIR: a scratch directory of the script's
#                                 own, which it removes, for the checks' logs)
summary_logs=$1
summary=()
summary_failed=()
summary_skipped=()

# usage: summary_add NAME STATUS [WHY [SECONDS]]
summary_add() {
  local took=""
  [ -z "${4:-}" ] || printf -v took ' in %dm%02ds' $(($4 / 60)) $(($4 % 60))
  case $2 in
  0) summary+=("$1: passed$took") ;;
  77)
    summary+=("$1: skipped$took: ${3:-it exited 77 without saying why}")
    summary_skipped+=("$1")
    ;;
  *)
    summary+=("$1: failed (status $2)$took")
    summary_failed+=("$1")
    ;;
  esac
}

# usage: summary_run NAME TITLE COMMAND...
#
# Runs COMMAND, a function among them, in a subshell with set -e, under the
# heading "== NAME: TITLE", and adds NAME's line; summary_status is then its
# status. A COMMAND that exits 77 says why on its last line that holds
# "skipped: WHY". Its own summary, the lines beneath a "== NAME: summary" of
# its output, goes beneath NAME's line.
summary_run() {
  local name=$1 title=$2 log line start=$SECONDS
  shift 2
  log=$summary_logs/$name.log
  printf '\n== %s: %s\n' "$name" "$title"
  set +e
  (
    set -e
    "$@"
  ) 2>&1 | tee "$log"
  summary_status=${PIPESTATUS[0]}
  set -e
  summary_add "$name" "$summary_status" "$(grep -o 'skipped: .*' "$log" | tail -n 1 | cut -c 10-)" \
    $((SECONDS - start))
  while IFS= read -r line; do
    summary+=("  $line")
  done < <(sed -n "/^== $name: summary\$/,\$p" "$log" | sed 1d | grep -v "^$name: " || true)
}

# usage: summary_print HEADING
summary_print() {
  printf '\n== %s\n' "$1"
  printf '%s\n' "${summary[@]}"
}

# usage: summary_end NAME
#
# Prints the lines under "== NAME: summary" and exits: 1 when a check
# failed, else 77, saying which were skipped, when one was, else 0.
summary_end() {
  local skipped
  summary_print "$1: summary"
  ((${#summary_failed[@]} == 0)) || exit 1
  if ((${#summary_skipped[@]})); then
    printf -v skipped '%s, ' "${summary_skipped[@]}"
    echo "$1: skipped: ${skipped%, }, each for the reason on its line"
    exit 77
  fi
  exit 0
}
