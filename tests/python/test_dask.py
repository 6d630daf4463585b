"""zabs.dask.read on a distributed cluster of worker processes: the rows of
many files are those of reading each one by zabs.read, and a failing file
is reported by name, or skipped and listed."""
import subprocess
import sys

import numpy as np
import pytest

import zabs

dask = pytest.importorskip("dask")
distributed = pytest.importorskip("distributed")
pandas = pytest.importorskip("pandas")

# distributed's event loop, on Debian's tornado, warns of its own start.
pytestmark = pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning")


@pytest.fixture(scope="module")
def cluster():
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                                  silence_logs=40) as local, distributed.Client(local) as client:
        yield client


@pytest.fixture(scope="module")
def sweeps(tmp_path_factory):
    """1,000 small files (comments, texts, values carried over) and three of
    megabytes, which zabs.read converts on threads."""
    folder = tmp_path_factory.mktemp("sweeps")
    random = np.random.default_rng(28)
    for i in range(1000):
        count = int(random.integers(0, 20))
        lines = [f"; sweep {i}"] + [f"{i + k / 8} {random.normal():.17g} {random.normal():.6g} p{k % 3}"
                                    for k in range(count)]
        if i % 97 == 0:
            lines.append("7")  # the parts carried over
        (folder / f"small-{i:04d}.dat").write_text("\n".join(lines) + "\n")
    for i in range(3):
        big = "".join(f"{k * 0.5} {k % 91 - 45} {k % 13} big\n" for k in range(60000 + i))
        (folder / f"large-{i}.dat").write_text(big)
    return folder


def one_by_one(files, text=True):
    frames = []
    for file in files:
        records = zabs.read(file, text=text)
        frame = pandas.DataFrame({"file": str(file), "line": records.line, "abscissa": records.abscissa,
                                  "magnitude": records.magnitude})
        if text:
            frame["text"] = list(records.text)
        frames.append(frame)
    return pandas.concat(frames, ignore_index=True)


def test_many_files_on_a_cluster_give_the_rows_of_reading_each(cluster, sweeps):
    import zabs.dask

    files = sorted(sweeps.glob("*.dat"))
    frame = zabs.dask.read(str(sweeps / "*.dat"))
    assert frame.npartitions == len(files) == 1003
    assert list(frame.columns) == ["file", "line", "abscissa", "magnitude", "text"]
    got = frame.compute().reset_index(drop=True)
    expected = one_by_one(files)
    pandas.testing.assert_frame_equal(got, expected, check_exact=True)
    # Without texts; a list of names; work done by the cluster's processes.
    got = zabs.dask.read([str(file) for file in files[:5]], text=False).compute().reset_index(drop=True)
    pandas.testing.assert_frame_equal(got, one_by_one(files[:5], text=False), check_exact=True)
    assert len(cluster.scheduler_info()["workers"]) == 2


def test_a_failing_file_is_named_or_skipped_and_listed(cluster, sweeps, tmp_path):
    import zabs.dask

    good = sweeps / "small-0001.dat"
    stop = tmp_path / "stop.dat"
    stop.write_bytes(b"1 3 4\n2 -NAN 0\n")
    missing = tmp_path / "missing.dat"
    with pytest.raises(zabs.dask.FileFailed) as failed:
        zabs.dask.read([str(good), str(stop)]).compute()
    assert failed.value.file == str(stop) and isinstance(failed.value.error, zabs.FloatingPointStop)
    assert str(stop) in str(failed.value) and "Domain" in str(failed.value)

    frame, failures = zabs.dask.read([str(good), str(stop), str(missing)], skip_failures=True)
    table, listed = dask.compute(frame, failures)
    pandas.testing.assert_frame_equal(table.reset_index(drop=True), one_by_one([good]), check_exact=True)
    assert [name for name, _ in listed] == [str(stop), str(missing)]
    assert "FloatingPointStop" in listed[0][1] and "FileNotFoundError" in listed[1][1]
    with pytest.raises(FileNotFoundError):
        zabs.dask.read(str(tmp_path / "none-*.dat"))


def test_dask_is_imported_by_zabs_dask_only():
    code = "import sys, zabs; zabs.read(b'1 3 4\\n'); print('dask' in sys.modules, 'pandas' in sys.modules)"
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
    assert done.stdout.split() == ["False", "False"]
