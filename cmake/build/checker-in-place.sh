#!/bin/sh
# SPDX-License-Identifier: MIT
# usage: sh checker-in-place.sh CMAKE CHECK LINK-COMMAND...
#
# The checker's link, as the one step that puts it in place: the link
# writes a private file beside the checker (the same directory, for
# $ORIGIN), CMAKE runs CHECK (loader-check.cmake, with its settings) on
# it, quietly, and only then is it renamed to the checker's path. Killed or
# refused at any point, the build leaves no checker there, and the next
# one links again. The checker is the last -o word of LINK-COMMAND.
# --enable-new-dtags goes last, after the packager's flags (a
# --disable-new-dtags in CMAKE_CXX_STANDARD_LIBRARIES or the link rule,
# say), as each linker takes the last: the run path is a RUNPATH, which
# LD_LIBRARY_PATH outranks, as the manual page says.
set -eu
cmake=$1
check=$2
shift 2
last=0 at=0
for word do
  at=$((at + 1))
  if [ "$word" = -o ]; then
    last=$at
  fi
done
if [ "$last" -eq 0 ] || [ "$last" -eq $# ]; then
  echo "checker-in-place.sh: the link command names no output file (-o): $*" >&2
  exit 1
fi
at=0
checker=''
private=''
for word do
  shift
  at=$((at + 1))
  if [ "$at" -eq $((last + 1)) ]; then
    checker=$word
    case $checker in
      */*) private=${checker%/*}/.unchecked-${checker##*/} ;;
      *) private=.unchecked-$checker ;;
    esac
    word=$private
  fi
  set -- "$@" "$word"
done
case $private in
  /*) ;;
  *) private=$PWD/$private ;;
esac
rm -f -- "$checker"
"$@" -Xlinker --enable-new-dtags
"$cmake" -Dquiet=1 "-Dchecker=$private" -P "$check"
mv -f -- "$private" "$checker"
