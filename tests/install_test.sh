#!/bin/sh
# Installs the build in $1 (of build type $2, major version $3) into a temporary prefix,
# checks the files a package needs and runs the installed zabs. The version
# that the man page and the changelog name is version_check.cmake's check.
set -eu
build=$1
config=$2
major=$3
prefix=$(mktemp -d "${TMPDIR:-/tmp}/zabs-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/zabs"
test -f "$prefix/share/man/man1/zabs.1.gz"
test -f "$prefix/share/doc/zabs/README.md"
test -f "$prefix/share/doc/zabs/copyright"
test -f "$prefix/share/doc/zabs/changelog.gz"
# An optimised build installs a stripped program without a .comment section.
case $config in
  Release | MinSizeRel)
    if readelf -S "$prefix/bin/zabs" | grep -q -E ' \.(symtab|comment) '; then
      echo "installed zabs is not stripped"
      exit 1
    fi ;;
esac
got=$(printf '1 3 4 peak\n' | "$prefix/bin/zabs")
expected=$(printf '; zabs\n              1               5 peak')
if [ "$got" != "$expected" ]; then
  echo "installed zabs printed: $got"
  exit 1
fi
gzip -dc "$prefix/share/man/man1/zabs.1.gz" | grep -q '^\.TH ZABS 1'
# The library: its header, both libraries and both package files; the
# shared one, of SONAME libzabs.so.MAJOR, exports the C interface alone.
if [ -f "$build/src/library/libzabs.a" ]; then
  test -f "$prefix/include/zabs/zabs.h"
  lib=$(dirname "$(find "$prefix" -name libzabs.a)")
  test -f "$lib/pkgconfig/zabs.pc"
  test -f "$lib/cmake/zabs/zabsConfig.cmake"
  readelf -d "$lib/libzabs.so" | grep -q "SONAME.*\[libzabs\.so\.$major\]"
  exported=$(nm -D --defined-only "$lib/libzabs.so" | awk '{print $3}' | grep -v -E '^(zabs_[a-z_]+@@ZABS_1|ZABS_1)$' || true)
  if [ -n "$exported" ]; then
    echo "libzabs.so exports more than the interface: $exported"
    exit 1
  fi
fi
echo "installed and ran $prefix/bin/zabs"
