"""The package as numpy and pandas users meet it: every kind of source, the
named records and their text forms, DataFrames, and magnitudes of complex
and float32 arrays into out=."""
import gzip
import io
import mmap
import os
import pickle
import socket
import subprocess
import sys
import threading

import numpy as np
import pytest

import zabs

# Comments, blanks, carried parts, texts with bytes that are not UTF-8,
# carriage returns: over a megabyte, which read converts on threads.
DATA = b"".join(b"; sweep %d\n%d.25 %d -%d.5 ch%d\xff\r\n\n7\n" % (i, i, i % 97, i % 13, i % 3)
                for i in range(40000))


class ReadOnly:
    """A file object with read alone, giving short blocks."""

    def __init__(self, data):
        self.data, self.at = data, 0

    def read(self, size):
        piece = self.data[self.at:self.at + min(size, 70000)]
        self.at += len(piece)
        return piece


def socket_file(data):
    """The reading end of a socket pair, its data written by a thread."""
    reader, writer = socket.socketpair()

    def write():
        with writer:
            writer.sendall(data)

    threading.Thread(target=write, daemon=True).start()
    file = reader.makefile("rb")
    reader.close()
    return file


def sources(path):
    """Each kind of source of DATA, by name."""
    mapped = mmap.mmap(-1, len(DATA))
    mapped.write(DATA)
    with gzip.open(path.with_suffix(".gz"), "wb") as packed:
        packed.write(DATA)
    return {
        "str path": lambda: str(path),
        "PathLike": lambda: path,
        "bytes": lambda: DATA,
        "bytearray": lambda: bytearray(DATA),
        "memoryview": lambda: memoryview(DATA),
        "mmap": lambda: mapped,
        "numpy bytes": lambda: np.frombuffer(DATA, dtype=np.uint8),
        "open rb": lambda: open(path, "rb"),
        "BytesIO": lambda: io.BytesIO(DATA),
        "gzip": lambda: gzip.open(path.with_suffix(".gz"), "rb"),
        "socket": lambda: socket_file(DATA),
        "read only": lambda: ReadOnly(DATA),
        "StringIO": lambda: io.StringIO(DATA.decode("utf-8", "surrogateescape")),
    }


def test_every_kind_of_source_reads_and_converts_alike(tmp_path):
    path = tmp_path / "sweep.dat"
    path.write_bytes(DATA)
    expected_output = zabs.convert_file(path)
    expected = zabs.read(path, comments=True)
    assert len(expected.line) == 80000 and len(expected.comments) == 40000
    for name, source in sources(path).items():
        got = zabs.read(source(), comments=True)
        assert got.abscissa.tobytes() == expected.abscissa.tobytes(), name
        assert got.magnitude.tobytes() == expected.magnitude.tobytes(), name
        assert np.array_equal(got.line, expected.line), name
        assert got.text == expected.text and got.comments == expected.comments, name
        if name not in ("str path", "PathLike"):
            assert zabs.convert(source()) == expected_output, name
    # A str is data to convert, and a file name to read.
    assert zabs.convert("1 3 4\n") == zabs.convert(b"1 3 4\n")
    with pytest.raises(FileNotFoundError):
        zabs.read("1 3 4\n")


def test_a_file_object_is_read_in_bounded_memory():
    code = """
import resource, zabs
class Blanks:
    left = 300
    def readinto(self, block):
        if self.left == 0:
            return 0
        self.left -= 1
        block[:] = b"\\n" * len(block)
        return len(block)
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
assert zabs.convert(Blanks()) == b""
assert len(zabs.read(Blanks()).line) == 0
print((resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before) // 1024)
"""
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    assert int(done.stdout) < 100  # MiB, for 600 MiB read


def test_records_have_names_and_their_texts_a_chosen_form():
    data = b"; head\n1 3 4 peak\n\n2 6 8\n3 1 0 a\xffb\n"
    records = zabs.read(data, comments=True)
    x, m, t = records
    assert x is records.abscissa and m is records.magnitude and t is records.text
    assert records.line.dtype == np.int64 and records.line.tolist() == [2, 4, 5]
    assert m.tolist() == [5, 10, 1] and t == ["peak", "", "a\udcffb"]
    assert records.comments == [(1, "; head")] and zabs.read(data).comments is None
    again = pickle.loads(pickle.dumps(records))
    assert isinstance(again, zabs.Records) and again.comments == records.comments
    assert np.array_equal(again.line, records.line) and again.text == t
    assert repr(records) == "zabs.Records(3 records)"

    assert zabs.read(data, text=False).text is None
    compact = zabs.read(data, text="compact").text
    assert isinstance(compact, zabs.Texts) and len(compact) == 3
    assert list(compact) == t and compact[-1] == t[-1] and compact[1:] == t[1:]
    assert compact.bytes_of(2) == b"a\xffb" and compact.bytes_of(-3) == b"peak"
    assert pickle.loads(pickle.dumps(compact)) == compact
    for wrong in ("list", None, 2):
        with pytest.raises(ValueError):
            zabs.read(data, text=wrong)
    # A stop keeps the records before it, named.
    with pytest.raises(zabs.FloatingPointStop) as stop:
        zabs.read(b"1 3 4\n; c\n2 -NAN 0\n", comments=True)
    assert isinstance(stop.value.records, zabs.Records) and stop.value.line == 3
    assert stop.value.records.line.tolist() == [1] and stop.value.records.comments == [(2, "; c")]


def test_data_frames():
    pandas = pytest.importorskip("pandas")
    data = b"1 3 4 peak\n; c\n2 6 8\n"
    frame = zabs.read_frame(data)
    assert list(frame.columns) == ["line", "abscissa", "magnitude", "text"]
    assert frame["line"].dtype == np.int64 and frame["magnitude"].dtype == np.float64
    assert frame["line"].tolist() == [1, 3] and frame["text"].tolist() == ["peak", ""]
    pandas.testing.assert_frame_equal(frame, zabs.read(data).to_pandas())
    assert list(zabs.read_frame(data, text=False).columns) == ["line", "abscissa", "magnitude"]
    assert zabs.read_frame(b"").shape == (0, 4)


def test_magnitude_of_complex_and_float32_arrays_into_out():
    rng = np.random.default_rng(28)
    real, imag = rng.standard_normal(1000) * 1e3, rng.standard_normal(1000)
    expected = zabs.magnitude(real, imag)
    assert np.array_equal(zabs.magnitude(real + 1j * imag), expected)
    values64 = (real + 1j * imag).astype(np.complex64)
    assert np.array_equal(zabs.magnitude(values64),
                          zabs.magnitude(values64.real.astype(np.float64), values64.imag.astype(np.float64)))
    assert np.array_equal(zabs.magnitude(real.astype(np.float32), imag.astype(np.float32)),
                          zabs.magnitude(real.astype(np.float32).astype(np.float64),
                                         imag.astype(np.float32).astype(np.float64)))
    # out: returned, also when it is an input or overlaps one.
    out = np.empty(1000)
    assert zabs.magnitude(real, imag, out=out) is out and np.array_equal(out, expected)
    inplace = real.copy()
    zabs.magnitude(inplace, imag, out=inplace)
    assert np.array_equal(inplace, expected)
    shifted = np.concatenate([real, [0.0]])
    zabs.magnitude(shifted[:-1], imag, out=shifted[1:])
    assert np.array_equal(shifted[1:], expected)
    grid = np.empty((2, 1000))
    zabs.magnitude(real, imag, out=grid)
    assert np.array_equal(grid[1], expected)
    with pytest.raises(ValueError):
        zabs.magnitude(real, imag, out=np.empty(999))
    readonly = np.empty(1000)
    readonly.setflags(write=False)
    with pytest.raises(ValueError):
        zabs.magnitude(real, imag, out=readonly)
    with pytest.raises(TypeError):
        zabs.magnitude(real, imag, out=np.empty(1000, dtype=np.float32))
    # The program's stop for a sum of squares beyond the double range, where
    # numpy gives the magnitude; the elements before it are written.
    out = np.zeros(3)
    with pytest.raises(zabs.FloatingPointStop) as stop:
        zabs.magnitude(np.array([3 + 4j, 1e300 + 1e300j, 1 + 0j]), out=out)
    assert stop.value.kind == "Overflow" and stop.value.index == 1 and out.tolist() == [5, 0, 0]
    assert np.abs(np.array([1e300 + 1e300j]))[0] == pytest.approx(1.4142135623730951e300)
