#!/bin/sh
# Runs a compile through ccache. A precompiled header is compiled from a file that includes its
# own header, so GCC would take an older .gch of it, left by an earlier build, into the
# preprocessed text that ccache hashes: the same header would then have another key here than
# in a fresh clone. The old one is removed first, as the compile replaces it anyway.
# Arguments: ccache, then the compiler's command.
ccache=$1
shift
previous=
for argument in "$@"; do
  if [ "$previous" = "-o" ]; then
    case "$argument" in
      *.gch | *.pch) rm -f "$argument" ;;
    esac
  fi
  previous=$argument
done
exec "$ccache" "$@"
