#!/bin/sh
# Installs the build in $1 into a temporary prefix and runs the installed zabs.
set -eu
build=$1
prefix=$(mktemp -d "${TMPDIR:-/tmp}/zabs-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/zabs"
test -f "$prefix/share/man/man1/zabs.1.gz"
test -f "$prefix/share/doc/zabs/README.md"
got=$(printf '1 3 4 peak\n' | "$prefix/bin/zabs")
expected=$(printf '; zabs\n              1               5 peak')
if [ "$got" != "$expected" ]; then
  echo "installed zabs printed: $got"
  exit 1
fi
gzip -dc "$prefix/share/man/man1/zabs.1.gz" | grep -q '^\.TH ZABS 1'
echo "installed and ran $prefix/bin/zabs"
