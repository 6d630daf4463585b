#!/bin/sh
# Converts the example resonance sweep with zabs and plots the magnitude
# against the frequency into a PNG, marking the labelled points.
#
#   examples/plot.sh [OUTPUT.png]
#
# OUTPUT.png defaults to build/resonance.png; the checked-in
# examples/resonance.png is the picture the README shows.
# ZABS names the zabs binary (default: build/zabs, then zabs on PATH).
# Needs gnuplot (Debian: gnuplot-nox); installs nothing.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
if [ $# -gt 0 ]; then
  output=$1
else
  mkdir -p "$here/../build"
  output=$(cd "$here/../build" && pwd)/resonance.png
fi

if ! command -v gnuplot >/dev/null 2>&1; then
  echo "plot.sh: gnuplot is not installed (on Debian: sudo apt-get install gnuplot-nox)" >&2
  exit 1
fi
zabs=${ZABS:-"$here/../build/zabs"}
if [ ! -x "$zabs" ]; then
  zabs=$(command -v zabs) || {
    echo "plot.sh: no zabs binary; build it first (see README.md) or set ZABS" >&2
    exit 1
  }
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/zabs-plot.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$zabs" "$here/resonance.dat" "$work/magnitude.dat" >/dev/null
# Records with a label: the two numbers and the whole label, quoted so that
# gnuplot takes it as one column (a double quote in it becomes a single one).
awk '!/^;/ && NF > 2 { label = substr($0, 33); gsub(/"/, "\047", label); printf "%s %s \"%s\"\n", $1, $2, label }' \
  "$work/magnitude.dat" > "$work/labels.dat"

gnuplot <<PLOT
set terminal png size 800,500
set output "$output"
set datafile commentschars ";"
set title "Damped resonator, f0 = 1000 Hz, Q = 25: magnitude computed by zabs"
set xlabel "frequency / Hz"
set ylabel "|H(f)|"
set grid
set key top left
set yrange [0:29]
plot "$work/magnitude.dat" using 1:2 with linespoints pointtype 7 pointsize 0.6 title "magnitude", \
     "$work/labels.dat" using 1:2:3 with labels offset 0,1.2 notitle, \
     "$work/labels.dat" using 1:2 with points pointtype 6 pointsize 2 title "labelled points"
PLOT
echo "wrote $output"
