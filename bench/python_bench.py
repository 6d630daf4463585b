"""Figures of the Python module zabs, printed, never asserted:

- on 1, 2 and all the processors that the process may use: zabs.read of the
  measurement file beside zabs.convert_file, numpy.loadtxt + numpy.hypot
  and pandas.read_csv + numpy.hypot, these two with the largest relative
  difference of their magnitudes from zabs's correctly rounded ones;
- zabs.magnitude on 10^7 pairs beside numpy.hypot, and on complex128
  beside numpy.abs;
- zabs.convert and zabs.convert_file beside the program `zabs FILE OUT`;
- with dask and distributed: 1,000 files cut from the measurement file,
  read by zabs.dask.read on a LocalCluster of one worker process per
  processor beside a loop of zabs.read: all rows brought to the caller,
  and a reduction (each file's largest magnitude) computed where the
  files are read.

  python_bench.py DATA ZABS REPEAT [PAIRS]

Each figure is the median of REPEAT runs, the commands of a table taking
turns so that a change in the machine's load falls on all of them alike.
The processor counts are set by the affinity of a child process each."""
import json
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


def table(title, results, reference, notes=None):
    print(f"{title} (ratio: to {reference})")
    print(f"  {'command':52} {'median s':>9} {'ratio':>7}")
    for name, seconds in results.items():
        note = f"  {notes[name]}" if notes and name in notes else ""
        print(f"  {name:52} {seconds:9.4f} {seconds / results[reference]:6.2f}x{note}")
    print()


def largest_relative_difference(magnitudes, exact):
    """Over the finite, nonzero exact magnitudes; inf where a value differs
    in kind (a nan or an infinity that zabs does not give)."""
    if len(magnitudes) != len(exact):
        return float("nan")
    compared = np.isfinite(exact) & (exact != 0)
    return float(np.max(np.abs(magnitudes[compared] - exact[compared]) / exact[compared], initial=0.0))


def reading(data, repeat):
    """The reading table on this process's processors, as JSON."""
    exact = zabs.read(data, text=False).magnitude

    def loadtxt():
        columns = np.loadtxt(data, comments=";", usecols=(0, 1, 2))
        return np.hypot(columns[:, 1], columns[:, 2])

    def read_csv():
        import pandas

        frame = pandas.read_csv(data, sep=r"\s+", comment=";", header=None, usecols=[0, 1, 2])
        return np.hypot(frame[1].to_numpy(), frame[2].to_numpy())

    others = [("numpy.loadtxt + numpy.hypot", loadtxt)]
    try:
        import pandas  # noqa: F401

        others.append(("pandas.read_csv + numpy.hypot", read_csv))
    except ImportError:
        pass
    results = medians(repeat, [
        ("zabs.convert_file(FILE)", lambda: zabs.convert_file(data)),
        ("zabs.read(FILE)", lambda: zabs.read(data)),
        ("zabs.read(FILE, text=False)", lambda: zabs.read(data, text=False)),
        ("zabs.read(FILE, text='compact')", lambda: zabs.read(data, text="compact"))] + others)
    notes = {name: largest_relative_difference(command(), exact) for name, command in others}
    return {"results": results, "notes": notes}


def on_processors(count, data, repeat):
    """The reading table in a child process bound to `count` processors."""
    processors = sorted(os.sched_getaffinity(0))[:count]
    done = subprocess.run([sys.executable, __file__, "--reading", data, str(repeat)], check=True,
                          capture_output=True, text=True, preexec_fn=lambda: os.sched_setaffinity(0, processors))
    return json.loads(done.stdout)


def dask_figure(data, repeat):
    try:
        import distributed

        import zabs.dask
    except ImportError as missing:
        print(f"the Dask figure needs dask and distributed: {missing}\n")
        return
    with open(data, "rb") as f:
        lines = f.read().splitlines(keepends=True)
    per_file = max(1, len(lines) // 1000)
    processors = len(os.sched_getaffinity(0))
    with tempfile.TemporaryDirectory() as folder:
        names = []
        for i in range(1000):
            name = os.path.join(folder, f"sweep-{i:04d}.dat")
            with open(name, "wb") as f:
                f.writelines(lines[i * per_file:(i + 1) * per_file])
            names.append(name)
        with distributed.LocalCluster(n_workers=processors, threads_per_worker=1, processes=True,
                                      dashboard_address=None, silence_logs=40) as cluster, \
                distributed.Client(cluster):
            frame = zabs.dask.read(os.path.join(folder, "sweep-*.dat"))
            frame.compute()  # the workers import the module once
            largest = frame.groupby("file").magnitude.max()
            results = medians(repeat, [
                ("a loop of zabs.read", lambda: [zabs.read(name) for name in names]),
                (f"zabs.dask.read(...).compute(), {processors} workers", frame.compute),
                ("a loop of zabs.read, each file's largest magnitude",
                 lambda: {name: zabs.read(name, text=False).magnitude.max(initial=0.0) for name in names}),
                (f"zabs.dask.read(...).groupby('file').magnitude.max()", largest.compute)])
    table(f"1,000 files of {per_file} lines each, on {processors} processors:", results, "a loop of zabs.read")


def main():
    if sys.argv[1] == "--reading":
        print(json.dumps(reading(sys.argv[2], int(sys.argv[3]))))
        return
    data, program, repeat = sys.argv[1], sys.argv[2], int(sys.argv[3])
    pairs = int(sys.argv[4]) if len(sys.argv) > 4 else 10_000_000
    size = os.path.getsize(data)
    processors = len(os.sched_getaffinity(0))
    for count in sorted({1, min(2, processors), processors}):
        table_of = on_processors(count, data, max(1, repeat // 2))
        notes = {name: f"largest relative difference {difference:.3g}"
                 for name, difference in table_of["notes"].items()}
        table(f"reading the measurement file ({size / 1e6:.1f} MB) on {count} processor(s):", table_of["results"],
              "zabs.convert_file(FILE)", notes)

    random = np.random.default_rng(1)
    real = random.standard_normal(pairs) * 1e3
    imag = random.standard_normal(pairs) * 1e3
    values = real + 1j * imag
    results = medians(repeat, [("numpy.hypot(real, imag)", lambda: np.hypot(real, imag)),
                               ("zabs.magnitude(real, imag)", lambda: zabs.magnitude(real, imag)),
                               ("numpy.abs(complex128)", lambda: np.abs(values)),
                               ("zabs.magnitude(complex128)", lambda: zabs.magnitude(values))])
    table(f"magnitudes of {pairs} pairs:", results, "numpy.hypot(real, imag)")

    with tempfile.TemporaryDirectory() as work:
        out = os.path.join(work, "out.dat")
        with open(data, "rb") as f:
            text = f.read()
        results = medians(repeat, [
            ("zabs FILE OUT (the program)",
             lambda: subprocess.run([program, data, out], check=True, stdout=subprocess.DEVNULL)),
            ("zabs.convert(bytes of FILE)", lambda: zabs.convert(text)),
            ("zabs.convert_file(FILE, OUT)", lambda: zabs.convert_file(data, out))])
        table(f"converting the measurement file on {processors} processors:", results, "zabs FILE OUT (the program)")

    dask_figure(data, repeat)


if __name__ == "__main__":
    main()
