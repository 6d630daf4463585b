"""Figures of the Python module zabs, printed, never asserted:

- zabs.magnitude on 10^7 pairs beside numpy.hypot on the same arrays;
- zabs.read of the measurement file beside numpy.loadtxt of its three
  number columns;
- zabs.convert of the file's bytes and zabs.convert_file into a file,
  beside the program `zabs FILE OUT`.

  python_bench.py DATA ZABS REPEAT [PAIRS]

Each figure is the median of REPEAT runs, the commands of a table taking
turns so that a change in the machine's load falls on all of them alike."""
import os
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

import zabs


def medians(repeat, commands):
    times = {name: [] for name, _ in commands}
    for _ in range(repeat):
        for name, command in commands:
            start = time.perf_counter()
            command()
            times[name].append(time.perf_counter() - start)
    return {name: statistics.median(values) for name, values in times.items()}


def table(title, results, reference):
    print(title)
    print(f"  {'command':40} {'median s':>9} {'vs ' + reference:>14}")
    for name, seconds in results.items():
        print(f"  {name:40} {seconds:9.4f} {seconds / results[reference]:13.2f}x")
    print()


def main():
    data, program, repeat = sys.argv[1], sys.argv[2], int(sys.argv[3])
    pairs = int(sys.argv[4]) if len(sys.argv) > 4 else 10_000_000
    random = np.random.default_rng(1)
    real = random.standard_normal(pairs) * 1e3
    imag = random.standard_normal(pairs) * 1e3
    results = medians(repeat, [("numpy.hypot(real, imag)", lambda: np.hypot(real, imag)),
                               ("zabs.magnitude(real, imag)", lambda: zabs.magnitude(real, imag))])
    table(f"magnitudes of {pairs} pairs (float64 arrays):", results, "numpy.hypot(real, imag)")

    size = os.path.getsize(data)
    results = medians(max(1, repeat // 2), [
        ("numpy.loadtxt(FILE, usecols=(0, 1, 2))",
         lambda: np.loadtxt(data, comments=";", usecols=(0, 1, 2))),
        ("zabs.read(FILE)", lambda: zabs.read(data))])
    table(f"reading the measurement file ({size / 1e6:.1f} MB) into arrays:", results,
          "numpy.loadtxt(FILE, usecols=(0, 1, 2))")

    with tempfile.TemporaryDirectory() as work:
        out = os.path.join(work, "out.dat")
        with open(data, "rb") as f:
            text = f.read()
        results = medians(repeat, [
            ("zabs FILE OUT (the program)",
             lambda: subprocess.run([program, data, out], check=True, stdout=subprocess.DEVNULL)),
            ("zabs.convert(bytes of FILE)", lambda: zabs.convert(text)),
            ("zabs.convert_file(FILE, OUT)", lambda: zabs.convert_file(data, out))])
        table(f"converting the measurement file on {len(os.sched_getaffinity(0))} processors:", results,
              "zabs FILE OUT (the program)")


if __name__ == "__main__":
    main()
