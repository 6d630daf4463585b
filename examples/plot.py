#!/usr/bin/python3
"""Reads the example resonance sweep through the Python module zabs and
plots the magnitude against the frequency into a PNG, marking the labelled
points, as examples/plot.sh does with the program and gnuplot.

  examples/plot.py [OUTPUT.png]

OUTPUT.png defaults to build/resonance-python.png. Needs the module (see
README.md) and matplotlib (Debian: python3-matplotlib)."""
import pathlib
import sys

import matplotlib

matplotlib.use("Agg")  # a file, no display
import matplotlib.pyplot as plt  # noqa: E402

import zabs  # noqa: E402

here = pathlib.Path(__file__).resolve().parent
output = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else here.parent / "build" / "resonance-python.png"
output.parent.mkdir(parents=True, exist_ok=True)

frequency, magnitude, labels = zabs.read(here / "resonance.dat")
figure, axes = plt.subplots(figsize=(8, 5))
axes.plot(frequency, magnitude, marker="o", markersize=3, label="magnitude")
for f, m, label in zip(frequency, magnitude, labels):
    if label:
        axes.plot(f, m, "o", markersize=10, fillstyle="none", color="C1")
        axes.annotate(label, (f, m), textcoords="offset points", xytext=(0, 10), ha="center")
axes.set_title("Damped resonator, f0 = 1000 Hz, Q = 25: magnitude computed by zabs")
axes.set_xlabel("frequency / Hz")
axes.set_ylabel("|H(f)|")
axes.set_ylim(0, 29)
axes.grid(True)
axes.legend(loc="upper left")
figure.savefig(output, dpi=100)
print(f"wrote {output}")
