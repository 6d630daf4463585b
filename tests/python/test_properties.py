"""Random arguments, buffers and NaN bit patterns against the module's
invariants: the program's bytes for the same input, whatever object holds
it; a caller's NaN is data (a NaN of its sign; only a -NAN part stops, with
Domain), whatever its payload, quiet or signalling."""
import math
import mmap
import random
import struct

import numpy as np
import pytest

import zabs
from test_zabs import run_program, switches_of

FIELDS = ["0", "-0", "3", "4.5", "-7e-3", "1e300", "-1e300", "2.5e-320", "1e4000", "+INF", "-INF", "+NAN", "-NAN",
          ".5", "5.", "12345678901234567890", "1e-400", "0x10", "abc", ""]


def random_data(generator):
    lines = []
    for _ in range(generator.randint(0, 40)):
        kind = generator.random()
        if kind < 0.1:
            lines.append("; a comment " + generator.choice(FIELDS))
        elif kind < 0.15:
            lines.append("")
        else:
            fields = [generator.choice(FIELDS) for _ in range(generator.randint(1, 4))]
            lines.append(generator.choice([" ", "\t", "  "]).join(fields) + generator.choice(["", " tail", " \xe9"]))
    return ("\n".join(lines) + generator.choice(["", "\n", "\r\n"])).encode("latin-1")


def as_buffer(data, generator):
    """`data` in an object of a random kind with a contiguous byte buffer."""
    kind = generator.randrange(5)
    if kind == 1:
        return bytearray(data)
    if kind == 2:
        return memoryview(bytearray(data))
    if kind == 3:
        return np.frombuffer(data, dtype=generator.choice([np.uint8, np.int8])).copy()
    if kind == 4 and data:
        mapped = mmap.mmap(-1, len(data))
        mapped.write(data)
        return mapped
    return data


@pytest.mark.parametrize("seed", range(40))
def test_random_lines_give_the_programs_bytes_from_any_buffer(seed, tmp_path):
    generator = random.Random(seed)
    data = random_data(generator)
    auto = generator.random() < 0.3
    step, start = (generator.choice([0.5, -3.0, 1e308, 2.0 ** -1074]), generator.uniform(-1e3, 1e3)) if auto else (0.0, 0.0)
    infile, outfile = tmp_path / "in.dat", tmp_path / "out.dat"
    infile.write_bytes(data)
    status, _ = run_program(infile, outfile, *switches_of(auto, step, start))
    expected = outfile.read_bytes()
    assert status in (0, 3)
    try:
        got = zabs.convert(as_buffer(data, generator), auto, step, start)
    except zabs.FloatingPointStop as stop:
        assert status == 3 and stop.records == expected
        records = stop.records
    else:
        assert status == 0 and got == expected
        records = got
    # read gives the unrounded records of the same lines.
    try:
        abscissas, magnitudes, texts = zabs.read(as_buffer(data, generator), auto, step, start)
    except zabs.FloatingPointStop as stop:
        assert status == 3
        abscissas, magnitudes, texts = stop.records
    lines = [line for line in records.split(b"\n")[:-1] if not line.startswith(b";")]
    assert len(lines) == len(abscissas)
    for line, x, m, text in zip(lines, abscissas, magnitudes, texts):
        assert line == f"{zabs.format_number(x)} {zabs.format_number(m)} ".encode() + text.encode("utf-8", "surrogateescape")


def nan_of(bits):
    return struct.unpack("<d", struct.pack("<Q", bits))[0]


def random_nans(seed, count):
    """NaN bit patterns of both signs, quiet and signalling, random payloads."""
    generator = random.Random(seed)
    patterns = []
    while len(patterns) < count:
        payload = generator.getrandbits(51) | (0 if generator.random() < 0.5 else 1 << 51)
        if payload == 0:
            continue  # an infinity
        patterns.append((generator.getrandbits(1) << 63) | 0x7FF0_0000_0000_0000 | payload)
    return patterns


def check_nan_is_data(bits):
    x = nan_of(bits)
    negative = bits >> 63 == 1
    plain = math.copysign(math.nan, -1.0 if negative else 1.0)
    for real, imag in ((x, 1.0), (2.0, x), (x, x)):
        if negative:
            with pytest.raises(zabs.FloatingPointStop) as stop:
                zabs.magnitude(real, imag)
            assert stop.value.kind == "Domain" and str(stop.value) == "Floating point error: Domain."
        else:
            result = zabs.magnitude(real, imag)
            assert math.isnan(result) and math.copysign(1.0, result) == 1.0
    assert math.isnan(zabs.next_abscissa(x, 1.0)) and math.isnan(zabs.next_abscissa(1.0, x))
    # As step and start, on one thread and on many: the plain NaN's output.
    for data in (b"3 4\n", b"3 4\n" * 100000):
        assert zabs.convert(data, True, x, 0.0) == zabs.convert(data, True, plain, 0.0)
        assert zabs.convert(data, True, 1.0, x) == zabs.convert(data, True, 1.0, plain)
    abscissa = zabs.read(b"3 4\n", True, 1.0, x)[0][0]
    assert math.isnan(abscissa) and math.copysign(1.0, abscissa) == math.copysign(1.0, plain)


# The NaNs that the library itself uses as fault marks inside (with the
# fault's code), quiet and signalling, both signs.
MARKED_NANS = [0x7FF8_FA17_0000_0000 | code for code in (0, 1, 4, 5, 15)] + [
    0x7FF0_FA17_0000_0004, 0xFFF8_FA17_0000_0004, 0xFFF0_FA17_0000_0001]


@pytest.mark.parametrize("bits", random_nans(26, 24) + [0x7FF0_0000_0000_0001, 0xFFF0_0000_0000_0001,
                                                    0x7FF8_0000_0000_0BAD, 0xFFF8_0000_0000_0BAD], ids=hex)
def test_a_callers_nan_is_data(bits):
    check_nan_is_data(bits)


def test_a_stops_kind_is_the_librarys_word_for_its_code():
    # A -NAN part is a Domain stop, whatever its payload names (here the
    # fault code 0).
    with pytest.raises(zabs.FloatingPointStop) as stop:
        zabs.magnitude(nan_of(0xFFF8_FA17_0000_0000), 1.0)
    assert (stop.value.kind, str(stop.value)) == ("Domain", "Floating point error: Domain.")


@pytest.mark.parametrize("bits", MARKED_NANS, ids=hex)
def test_a_callers_nan_with_the_librarys_marks_is_data(bits):
    check_nan_is_data(bits)


@pytest.mark.parametrize("seed", range(20))
def test_random_arguments_raise_only_the_documented_errors(seed, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)  # where a random output name may be made
    generator = random.Random(seed)
    values = [None, 0, -1, 2 ** 70, 1.5, math.nan, "1 3 4\n", b"1 3 4\n", bytearray(b"2 6 8\n"), [1], {}, object(),
              np.arange(6.0), np.arange(6.0)[::2], memoryview(b"1 3 4\n")[::2], np.array(["x"])]
    calls = [zabs.convert, zabs.read, zabs.convert_file, zabs.magnitude, zabs.format_number, zabs.next_abscissa]
    for _ in range(50):
        call = generator.choice(calls)
        arguments = [generator.choice(values) for _ in range(generator.randint(0, 5))]
        try:
            call(*arguments)
        except (TypeError, ValueError, BufferError, OSError, zabs.FloatingPointStop):
            pass
