#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sourced by the CI scripts that ask apt: whether a package is offered,
# what an install would change, an install that changes nothing else, and
# an apt of the script's own, with lists, state and cache in a directory of
# its own, so that this machine's are left as they were.
#
# usage: . .ci/apt.sh

# This machine's apt is one for every run on it, as another CI run's may be
# at the same moment; apt refuses to wait for the lock on its lists.
apt_lock=/run/lock/nspr-timefmt-check-ci.apt

# usage: apt_machine COMMAND...: COMMAND, with this machine's apt to itself.
apt_machine() {
  flock -w 1800 "$apt_lock" "$@"
}

# usage: apt_offered PACKAGE [APT_OPTION...]
# Whether apt, with those options, has a candidate for PACKAGE.
apt_offered() {
  local package=$1
  shift
  apt-cache "$@" policy "$package" | sed -n 's/^  Candidate: //p' | grep -qvx '(none)'
}

# usage: apt_changes PACKAGE...
# This machine's packages that installing PACKAGE... would upgrade or
# remove, on one line; none, an empty one.
apt_changes() {
  apt-get install -s -q --no-install-recommends "$@" | sed -n 's/^\(Inst [^ ]* \[\|Remv \)//p' |
    awk '{ print $1 }' | paste -sd ' '
}

# usage: apt_install_alone PACKAGE...
# Installs PACKAGE..., as root, or skips where that would upgrade or remove
# any of this machine's packages.
apt_install_alone() {
  local changes
  changes=$(apt_changes "$@")
  [ -z "$changes" ] ||
    skip "installing $* would upgrade or remove $changes of this machine's packages (apt-get upgrade first)"
  DEBIAN_FRONTEND=noninteractive apt_machine apt-get install -y -q --no-install-recommends --no-remove \
    -o DPkg::Lock::Timeout=600 "$@" >/dev/null || skip "apt-get install $* failed"
}

# usage: apt_private DIR
# Makes DIR an apt's lists, state and cache, and sets apt_private_options,
# the options that give apt-get and apt-cache those; a caller adds the
# architectures, and the sources if not this machine's.
apt_private() {
  local dir=$1
  mkdir -p "$dir/lists/partial" "$dir/archives/partial"
  : >"$dir/status"
  if [ "$(id -u)" = 0 ]; then
    chown -R _apt "$dir/lists"  # apt downloads as _apt, not as root
  fi
  # shellcheck disable=SC2034 # for the caller
  apt_private_options=(-o Dir::State::Lists="$dir/lists" -o Dir::State::status="$dir/status"
                       -o Dir::Cache="$dir" -o Dir::Cache::archives="$dir/archives" -o Debug::NoLocking=1)
}

# The scripts' checks run through summary_run, which shellcheck cannot see.
# shellcheck disable=SC2317
skip() {
  echo "skipped: $*"
  exit 77
}
