#!/bin/sh
# Compares the symbols that a shared libzabs exports with the checked-in
# list src/library/zabs.symbols, and the names of a Debian symbols file
# with the same list when there is one:
#
#   tests/exported_symbols.sh LIBRARY LIST NM OBJDUMP [DEBIAN-SYMBOLS]
#
# LIBRARY is an ELF libzabs.so (read with NM -D: each symbol must be in
# version ZABS_1) or a zabs.dll (its export table, read with OBJDUMP -p).
set -eu
library=$1
list=$2
nm=$3
objdump=$4
debian=${5-}
work=$(mktemp -d "${TMPDIR:-/tmp}/zabs-symbols.XXXXXX")
trap 'rm -rf "$work"' EXIT
grep -v -e '^#' -e '^$' "$list" | sort > "$work/listed"

case $library in
  *.dll)
    # The export table's name list: "[ordinal] name" after its heading.
    "$objdump" -p "$library" |
      awk '/^\[Ordinal\/Name Pointer\] Table/ {on = 1; next} on && /^\t\[/ {print $NF; next} on {on = 0}' |
      sort > "$work/exported" ;;
  *)
    # The version's own symbol is ZABS_1 (llvm-nm: ZABS_1@@ZABS_1).
    "$nm" -D --defined-only "$library" | awk '$3 != "ZABS_1" && $3 != "ZABS_1@@ZABS_1" {print $3}' > "$work/versioned"
    if grep -v '@@ZABS_1$' "$work/versioned" > "$work/unversioned"; then
      echo "$library exports symbols outside version ZABS_1 (src/library/zabs.map):"
      cat "$work/unversioned"
      exit 1
    fi
    sed 's/@@ZABS_1$//' "$work/versioned" | sort > "$work/exported" ;;
esac

# same WHAT FILE: FILE names the listed symbols, or says what differs.
same() {
  if ! cmp -s "$work/listed" "$2"; then
    echo "$1 differs from $list:"
    comm -13 "$work/listed" "$2" | sed 's/^/  not in the list: /'
    comm -23 "$work/listed" "$2" | sed 's/^/  missing here:    /'
    echo "To export a new interface function, add its name to $list (and to"
    echo "debian/libzabs1.symbols); any other exported name lacks hidden visibility."
    exit 1
  fi
}
same "the export table of $library" "$work/exported"
if [ -n "$debian" ] && [ -f "$debian" ]; then
  # " zabs_name@ZABS_1 VERSION" lines; the rest are its headers.
  sed -n 's/^ \(zabs_[A-Za-z0-9_]*\)@ZABS_1 .*/\1/p' "$debian" | sort > "$work/debian"
  same "$debian" "$work/debian"
fi
echo "$library exports the $(wc -l < "$work/listed") symbols of $list"
