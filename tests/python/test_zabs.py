"""The Python module zabs against the zabs program: the same bytes on the
examples and on generated files, with and without -a; every failure kind;
arguments of the wrong kind; magnitudes over non-contiguous and broadcast
arrays.

The program and the generator of field forms come from a build folder:
ZABS_BINARY and ZABS_GENERATE (default build/zabs and
build/tests/generate_field_forms)."""
import errno
import math
import os
import pathlib
import re
import subprocess
import threading

import numpy as np
import pytest

import zabs

ROOT = pathlib.Path(__file__).resolve().parents[2]
BINARY = os.environ.get("ZABS_BINARY", str(ROOT / "build" / "zabs"))
GENERATE = os.environ.get("ZABS_GENERATE", str(ROOT / "build" / "tests" / "generate_field_forms"))
EXAMPLES = ROOT / "examples"


def run_program(infile, outfile, *switches):
    """Runs zabs infile outfile switches; returns (status, stderr)."""
    done = subprocess.run([BINARY, str(infile), str(outfile), *switches], capture_output=True)
    return done.returncode, done.stderr.decode()


def switches_of(auto, step, start):
    return ["-a", repr(step), repr(start)] if auto else []


@pytest.fixture(scope="module")
def inputs(tmp_path_factory):
    """The examples and generated files of every field form, each with its settings."""
    folder = tmp_path_factory.mktemp("inputs")
    forms, forms_auto = folder / "forms.dat", folder / "forms-auto.dat"
    # Megabytes, which read converts in chunks on several threads.
    forms.write_bytes(subprocess.run([GENERATE, "90000", "7"], check=True, capture_output=True).stdout)
    forms_auto.write_bytes(subprocess.run([GENERATE, "90000", "7", "--auto"], check=True, capture_output=True).stdout)
    return [
        (EXAMPLES / "resonance.dat", False, 0.0, 0.0),
        (EXAMPLES / "resonance-auto.dat", True, 4.0, 900.0),
        (forms, False, 0.0, 0.0),
        (forms_auto, True, 0.1, -3.0),
    ]


def test_conversions_give_the_programs_bytes(inputs, tmp_path):
    for infile, auto, step, start in inputs:
        expected_file = tmp_path / "expected"
        assert run_program(infile, expected_file, *switches_of(auto, step, start)) == (0, "")
        expected = expected_file.read_bytes()
        settings = dict(auto_abscissa=auto, step=step, start=start)
        data = infile.read_bytes()
        assert zabs.convert(data, **settings) == expected, infile
        assert zabs.convert(data.decode("latin-1").encode("latin-1"), **settings) == expected
        assert zabs.convert_file(infile, **settings) == expected
        assert zabs.convert_file(str(infile), tmp_path / "got", **settings) is None
        assert (tmp_path / "got").read_bytes() == expected


def test_output_much_longer_than_its_input(tmp_path):
    data = b"1\n2 3 4\n" * 5000
    (tmp_path / "in.dat").write_bytes(data)
    assert run_program(tmp_path / "in.dat", tmp_path / "expected") == (0, "")
    assert zabs.convert(data) == zabs.convert_file(tmp_path / "in.dat") == (tmp_path / "expected").read_bytes()


def test_str_input_is_its_utf8():
    assert zabs.convert("1 3 4 café\n") == zabs.convert("1 3 4 café\n".encode())
    assert zabs.convert("3 4\n", True, 0.5, 10) == b"             10               5 \n"


def test_read_gives_the_unrounded_records(inputs, tmp_path):
    for infile, auto, step, start in inputs:
        abscissas, magnitudes, texts = records = zabs.read(infile, auto, step, start, comments=True)
        assert abscissas.dtype == np.float64 and magnitudes.dtype == np.float64
        assert run_program(infile, tmp_path / "expected", *switches_of(auto, step, start)) == (0, "")
        output = (tmp_path / "expected").read_bytes().decode("utf-8", "surrogateescape").split("\n")[:-1]
        lines = [line for line in output if not line.startswith(";")]
        assert len(lines) == len(abscissas) == len(magnitudes) == len(texts)
        for line, x, m, text in zip(lines, abscissas, magnitudes, texts):
            assert line == zabs.format_number(x) + " " + zabs.format_number(m) + " " + text
        assert [text for _, text in records.comments] == [line for line in output if line.startswith(";")]
        # Each record's and comment's input line.
        input_lines = infile.read_bytes().decode("utf-8", "surrogateescape").split("\n")
        assert all(input_lines[number - 1].startswith(text) for number, text in records.comments)
        assert np.all(np.diff(records.line) > 0) and len(set(records.line) & {n for n, _ in records.comments}) == 0
        # Bytes, a file object and a path read alike, bit for bit.
        with open(infile, "rb") as opened:
            for source in (infile.read_bytes(), opened):
                again = zabs.read(source, auto, step, start)
                assert again.abscissa.tobytes() == abscissas.tobytes()
                assert again.magnitude.tobytes() == magnitudes.tobytes()
                assert again.text == texts and np.array_equal(again.line, records.line)
    # Trailing texts keep bytes that are not UTF-8.
    x, m, t = zabs.read(b"1 3 4 a\xffb\n; c\n\n2 6 8\n")
    assert list(x) == [1, 2] and list(m) == [5, 10] and t == ["a\udcffb", ""]
    assert os.fsencode(t[0]) == b"a\xffb"


STOPS = [
    (b"; head\n1 3 4\n2 1e300 1e300 x\n3 1 1\n", "Overflow", 3),
    (b"1 3 4\n\n2 -NAN 1\n", "Domain", 3),
    (b"1 2 3\n2 2e4932 1\n", "Overflow", 2),
]


@pytest.mark.parametrize("data, kind, line", STOPS)
def test_a_floating_point_stop_carries_its_line_kind_and_what_came_before(data, kind, line, tmp_path):
    infile = tmp_path / "in.dat"
    infile.write_bytes(data)
    status, stderr = run_program(infile, tmp_path / "expected")
    assert status == 3 and stderr == f"Floating point error: {kind}.\nAbnormal program termination\n"
    before = (tmp_path / "expected").read_bytes()
    for call in (lambda: zabs.convert(data), lambda: zabs.convert_file(infile)):
        with pytest.raises(zabs.FloatingPointStop) as stop:
            call()
        assert (stop.value.line, stop.value.kind, stop.value.records) == (line, kind, before)
        assert str(stop.value) == f"Floating point error: {kind}."
        assert isinstance(stop.value, FloatingPointError)
    with pytest.raises(zabs.FloatingPointStop) as stop:
        zabs.convert_file(infile, tmp_path / "got")
    assert stop.value.line == line and (tmp_path / "got").read_bytes() == before
    with pytest.raises(zabs.FloatingPointStop) as stop:
        zabs.read(data)
    assert len(stop.value.records[0]) == before.count(b"\n") - before.count(b"\n;") - before.startswith(b";")


def test_file_failures_are_os_errors_with_the_programs_messages(tmp_path):
    infile = tmp_path / "in.dat"
    infile.write_bytes(b"1 3 4\n")
    missing = tmp_path / "missing.dat"
    with pytest.raises(FileNotFoundError) as error:
        zabs.convert_file(missing)
    assert error.value.strerror == f"file {missing} not found" and error.value.errno == errno.ENOENT
    with pytest.raises(FileNotFoundError):
        zabs.read(str(tmp_path))  # a directory counts as missing
    with pytest.raises(zabs.OutputIsInput) as error:
        zabs.convert_file(infile, infile)
    assert str(error.value) == f"output file {infile} is the input file"
    assert infile.read_bytes() == b"1 3 4\n"
    with pytest.raises(zabs.OutputNotOpened) as error:
        zabs.convert_file(infile, tmp_path)
    assert str(error.value) == "can't open output file" and isinstance(error.value, OSError)
    if os.path.exists("/dev/full"):
        status, stderr = run_program(infile, "/dev/full")
        with pytest.raises(OSError) as error:
            zabs.convert_file(infile, "/dev/full")
        assert status == 255 and error.value.errno == errno.ENOSPC
        assert str(error.value).endswith(stderr.rstrip("\n"))


@pytest.mark.parametrize("call, error", [
    (lambda: zabs.convert(5), TypeError),
    (lambda: zabs.convert([b"1 3 4"]), TypeError),
    (lambda: zabs.convert(b"1 3 4", step="1"), TypeError),
    (lambda: zabs.convert("\ud800"), ValueError),
    (lambda: zabs.convert_file(5), TypeError),
    (lambda: zabs.convert_file("a\0b"), ValueError),
    (lambda: zabs.read(3.5), TypeError),
    (lambda: zabs.magnitude(np.array(["a"]), 1.0), TypeError),
    (lambda: zabs.magnitude(np.ones(2), np.ones(3)), ValueError),
    (lambda: zabs.format_number("1"), TypeError),
])
def test_arguments_of_the_wrong_kind(call, error):
    with pytest.raises(error):
        call()


def test_magnitude_over_strides_and_broadcasts():
    random = np.random.default_rng(21)
    grid = random.standard_normal((6, 10)) * 10.0 ** random.integers(-300, 150, (6, 10))
    views = [grid, grid[:, ::3], grid[::-1, ::-2], grid.T, np.asfortranarray(grid), grid[2]]
    for real in views:
        for imag in (real[::-1], real * 0 + 2.5, np.float64(-3.0), real[..., :1]):
            got = zabs.magnitude(real, imag)
            pairs = zip(*(a.ravel() for a in np.broadcast_arrays(real, imag)))
            want = np.array([zabs.magnitude(float(r), float(i)) for r, i in pairs])
            assert got.shape == np.broadcast_shapes(real.shape, np.shape(imag))
            assert got.tobytes() == want.reshape(got.shape).tobytes()
    column, row = np.arange(4.0).reshape(4, 1), np.arange(3.0)
    assert zabs.magnitude(column, row).shape == (4, 3)
    assert zabs.magnitude(np.arange(3), np.array([4, 4, 4], dtype=np.int32)).tolist() == [4.0, math.sqrt(17), math.sqrt(20)]
    assert zabs.magnitude(3, 4) == 5.0 and zabs.magnitude(np.empty((0, 3)), 1.0).shape == (0, 3)


def test_magnitude_keeps_the_programs_nan_rules_and_stops():
    nan = float("nan")
    assert math.isnan(zabs.magnitude(nan, 1.0)) and math.copysign(1, zabs.magnitude(nan, 1.0)) == 1
    assert math.isnan(zabs.magnitude(nan, -np.copysign(nan, -1.0)))
    with pytest.raises(zabs.FloatingPointStop) as stop:
        zabs.magnitude(np.array([[1.0, 2.0], [3.0, -nan]]), 1.0)
    assert stop.value.kind == "Domain" and stop.value.index == 3
    with pytest.raises(zabs.FloatingPointStop) as stop:
        zabs.magnitude(np.array([1.0, 1e300]), 1e300)
    assert stop.value.kind == "Overflow" and stop.value.index == 0


def test_format_number_is_the_programs_column(tmp_path):
    values = [0.0, -0.0, 1.0, 2 / 3, 1e-5, 12345678.9, 1e300, 5e-324, float("inf"), -float("inf"), float("nan")]
    infile = tmp_path / "in.dat"
    infile.write_text("".join(f"{v!r} 0 0\n".replace("inf", "INF").replace("nan", "+NAN").replace("-+", "-")
                              .replace("INF 0", "+INF 0").replace("-+INF", "-INF") for v in values))
    assert run_program(infile, tmp_path / "out")[0] == 0
    columns = [line[:15] for line in (tmp_path / "out").read_text().splitlines()]
    assert [zabs.format_number(v) for v in values] == columns
    assert zabs.next_abscissa(0.1, 0.2) == 0.30000000000000004
    with pytest.raises(zabs.FloatingPointStop):
        zabs.next_abscissa(1.7e308, 1e308)


def test_conversions_from_several_threads_at_once(inputs):
    infile, auto, step, start = inputs[2]
    data = infile.read_bytes()
    expected = zabs.convert(data, auto, step, start)
    results = [None] * 4

    def work(i):
        results[i] = zabs.convert(data, auto, step, start)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert results == [expected] * 4


def test_version():
    # The project's version, from its one home.
    cmake = (pathlib.Path(__file__).resolve().parents[2] / "CMakeLists.txt").read_text()
    assert zabs.__version__ == re.search(r"project\(zabs VERSION ([0-9.]+)", cmake).group(1)


def test_every_function_has_a_signature_and_a_numpydoc_docstring():
    import inspect

    import zabs.dask

    functions = [getattr(zabs, name) for name in zabs.__all__ if inspect.isfunction(getattr(zabs, name))]
    functions += [zabs.dask.read, zabs.Records.to_pandas]
    assert len(functions) >= 8
    for function in functions:
        parameters = inspect.signature(function).parameters
        doc = inspect.getdoc(function)
        assert doc and "Examples\n--------" in doc, function.__name__
        if [name for name in parameters if name != "self"]:
            assert "Parameters\n----------" in doc, function.__name__
        assert "Returns\n-------" in doc, function.__name__
    # A str is a file name for read, data for convert: both say so.
    assert "*file name*" in inspect.getdoc(zabs.read) and "*as text*" in inspect.getdoc(zabs.convert)
