#!/bin/sh
# Installs the build in $1 into a temporary prefix, builds
# examples/c-api/convert.c against it once with find_package(zabs) and once
# with pkg-config (against the shared and, with --static, the static
# library), and compares each program's output with zabs's on the examples
# and on generated lines of every field form, with and without -a.
set -eu
build=$1
source=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/zabs-c-api.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(cd "$prefix" && dirname "$(find . -name libzabs.a | head -1)" | sed 's|^\./||')

cmake -S "$source/examples/c-api" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
cc=${CC:-cc}
# shellcheck disable=SC2046 # the flags are words
$cc -Wall -Wextra -Werror "$source/examples/c-api/convert.c" $(pkg-config --cflags --libs zabs) -o "$work/convert-pc"
# shellcheck disable=SC2046
$cc "$source/examples/c-api/convert.c" $(pkg-config --cflags zabs) "$prefix/$libdir/libzabs.a" \
  $(pkg-config --static --libs-only-l zabs | sed 's/-lzabs//') -o "$work/convert-static"

"$build/tests/generate_field_forms" 20000 21 > "$work/forms.dat"
"$build/tests/generate_field_forms" 20000 21 --auto > "$work/forms-auto.dat"
for program in "$work/cmake-build/convert" "$work/convert-pc" "$work/convert-static"; do
  for input in "$source/examples/resonance.dat" "$work/forms.dat"; do
    "$build/zabs" "$input" "$work/expected" >/dev/null
    LD_LIBRARY_PATH="$prefix/$libdir" "$program" "$input" > "$work/got"
    cmp "$work/expected" "$work/got"
  done
  for input in "$source/examples/resonance-auto.dat" "$work/forms-auto.dat"; do
    "$build/zabs" "$input" "$work/expected" -a 4 900 >/dev/null
    LD_LIBRARY_PATH="$prefix/$libdir" "$program" "$input" -a 4 900 > "$work/got"
    cmp "$work/expected" "$work/got"
  done
done
# The program built with find_package runs against the installed library.
LD_LIBRARY_PATH="$prefix/$libdir" ldd "$work/cmake-build/convert" | grep -q "$prefix/$libdir/libzabs.so.1"
echo "examples/c-api/convert.c, built with find_package and pkg-config, writes zabs's records"
