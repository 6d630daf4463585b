"""The module under a hostile caller: threads, buffers resized meanwhile,
memory limits, fork, a full disk after a stop. Whatever may hang or crash
runs in a child interpreter with a timeout, so that a regression fails the
test instead of hanging the suite."""
import errno
import os
import subprocess
import sys
import textwrap

import pytest

import zabs

CHILD_SECONDS = 30


def run_child(code, *arguments):
    """Runs `code` in a new interpreter; returns its standard output, or
    fails when it crashes, hangs or ends with a status other than 0."""
    try:
        done = subprocess.run([sys.executable, "-c", textwrap.dedent(code), *map(str, arguments)],
                              capture_output=True, timeout=CHILD_SECONDS)
    except subprocess.TimeoutExpired:
        done = None
    if done is None:
        pytest.fail(f"the child hung (killed after {CHILD_SECONDS} s)", pytrace=False)
    assert done.returncode == 0, (done.returncode, done.stderr.decode(errors="replace")[-2000:])
    return done.stdout.decode()


# Each child prints "ok" when the module held; a hang, a crash or a wrong
# result fails it.
CHILDREN = {
    # Several threads whose first call reads, before anything imported numpy.
    "threads whose first call is read": """
        import threading, zabs
        results = []
        def work():
            results.append(zabs.read(b"1 3 4\\n2 6 8\\n")[1].tolist())
        threads = [threading.Thread(target=work) for _ in range(8)]
        for thread in threads: thread.start()
        for thread in threads: thread.join()
        assert results == [[5.0, 10.0]] * 8, results
        print("ok")
    """,
    # A bytearray cleared and grown by another thread while convert and read
    # work on it: the resize is refused while the call holds the buffer.
    "a buffer resized while converted": """
        import threading, zabs
        data = bytearray(b"1 3 4 some trailing text\\n" * 400000)
        expected = zabs.convert(bytes(data))
        refused, done = [0], threading.Event()
        def resize():
            while not done.is_set():
                try:
                    data.clear()
                    data.extend(b"1 3 4 some trailing text\\n" * 400000)
                except BufferError:
                    refused[0] += 1
        thread = threading.Thread(target=resize)
        thread.start()
        try:
            for _ in range(20):
                output = zabs.convert(data)
                assert output in (expected, b""), len(output)
                records = zabs.read(data)
                assert len(records[0]) in (0, 400000)
        finally:
            done.set()
            thread.join()
        assert refused[0] > 0
        print("ok")
    """,
    # After a conversion that used the worker threads, a forked child converts.
    "a conversion in a forked child": """
        import os, zabs
        data = b"1 3 4\\n" * 300000
        expected = zabs.convert(data)
        pid = os.fork()
        if pid == 0:
            os._exit(0 if zabs.convert(data) == expected and len(zabs.read(data)[0]) == 300000 else 1)
        _, status = os.waitpid(pid, 0)
        assert os.waitstatus_to_exitcode(status) == 0, status
        print("ok")
    """,
    # Ten million records without texts, read on the processors in chunks:
    # the memory's peak stays within twice the arrays returned.
    "ten million records in twice their arrays' memory": """
        import resource, zabs
        data = b"1 3 4\\n" * 10000000
        before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
        records = zabs.read(data, text=False)
        grown = (resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before) * 1024
        arrays = records.abscissa.nbytes + records.magnitude.nbytes + records.line.nbytes
        assert len(records.line) == 10000000 and records.line[-1] == 10000000
        assert grown <= 2 * arrays, (grown, arrays)
        print("ok")
    """,
    # Under a growing address-space limit each call either gives the
    # program's output or raises MemoryError: never an OSError of ENOMEM
    # nor a RuntimeError.
    "memory short under RLIMIT_AS": """
        import resource, zabs
        def address_space():
            with open("/proc/self/statm") as statm:
                return int(statm.read().split()[0]) * resource.getpagesize()
        inputs = [b"0 0 0\\n" * 1000000, b"1 3 4 " + b"x" * 20000000 + b"\\n", b"1 3 4\\n" * 1000000]
        expected = [zabs.convert(data) for data in inputs]
        counts = [len(zabs.read(data)[0]) for data in inputs]
        _, hard = resource.getrlimit(resource.RLIMIT_AS)
        short = 0
        for margin in range(4, 164, 16):
            for data, output, count in zip(inputs, expected, counts):
                for call, check in ((zabs.convert, lambda got: got == output),
                                    (zabs.read, lambda got: len(got[0]) == count)):
                    limit = address_space() + (margin << 20)
                    resource.setrlimit(resource.RLIMIT_AS, (limit, hard))
                    try:
                        got = call(data)
                    except MemoryError:
                        got, short = None, short + 1
                    except BaseException as error:
                        resource.setrlimit(resource.RLIMIT_AS, (hard, hard))
                        raise AssertionError(f"{call.__name__} under {margin} MiB more: {error!r}")
                    resource.setrlimit(resource.RLIMIT_AS, (hard, hard))
                    assert got is None or check(got), (call.__name__, margin)
        assert short > 0
        print("ok")
    """,
}


@pytest.mark.parametrize("name", CHILDREN)
def test_the_module_holds_in_a_child(name):
    if name == "memory short under RLIMIT_AS" and not os.path.exists("/proc/self/statm"):
        pytest.skip("no /proc/self/statm")
    if name == "a conversion in a forked child" and not hasattr(os, "fork"):
        pytest.skip("no fork")
    assert run_child(CHILDREN[name]) == "ok\n"


# Ctrl-C (SIGINT from a timer thread) while a call works: KeyboardInterrupt
# soon after, also on inputs that never end. The child prints how long the
# call went on after the signal, and how long the whole call takes
# unstopped (0 for an endless input).
INTERRUPTED = """
    import os, signal, sys, threading, time, zabs
    case, folder = sys.argv[1], sys.argv[2]
    if hasattr(os, "sched_setaffinity"):
        os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})  # one thread converts: a long convert
    data = b"1 3 4 trailing text\\n" * 6000000
    fifo = os.path.join(folder, "fifo")
    os.mkfifo(fifo)
    writer = os.open(fifo, os.O_RDWR)  # a writer that falls silent
    os.write(writer, b"1 3 4\\n2 6 8\\n")
    calls = {
        "convert": lambda: zabs.convert(data),
        "read of bytes": lambda: zabs.read(data),
        "read of /dev/zero": lambda: zabs.read("/dev/zero"),
        "convert_file of /dev/zero": lambda: zabs.convert_file("/dev/zero"),
        "convert_file of /dev/zero into a file": lambda: zabs.convert_file("/dev/zero", os.path.join(folder, "out")),
        "read of a silent FIFO": lambda: zabs.read(fifo),
        "convert_file of a silent FIFO": lambda: zabs.convert_file(fifo, os.path.join(folder, "out")),
    }
    whole = 0.0
    if case in ("convert", "read of bytes"):
        begin = time.monotonic()
        calls[case]()
        whole = time.monotonic() - begin
    sent = []
    def interrupt():
        time.sleep(0.2 if not whole else whole / 5)
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)
    threading.Thread(target=interrupt).start()
    try:
        calls[case]()
        raise AssertionError("not interrupted")
    except KeyboardInterrupt:
        after = time.monotonic() - sent[0]
    if case == "convert_file of a silent FIFO":
        # The output file keeps the records of the lines before.
        with open(os.path.join(folder, "out"), "rb") as output:
            assert output.read() == zabs.convert(b"1 3 4\\n2 6 8\\n")
    print(f"{after:.3f} {whole:.3f}")
"""


@pytest.mark.skipif(not hasattr(os, "mkfifo"), reason="no FIFOs")
@pytest.mark.parametrize("case", ["convert", "read of bytes", "read of /dev/zero", "convert_file of /dev/zero",
                                  "convert_file of /dev/zero into a file", "read of a silent FIFO",
                                  "convert_file of a silent FIFO"])
def test_ctrl_c_interrupts_a_call(case, tmp_path):
    after, whole = map(float, run_child(INTERRUPTED, case, tmp_path).split())
    # Within a fraction of a second; a call that ignored the signal ends
    # with the whole of its input, or never.
    assert after < (min(1.0, whole / 2) if whole else 1.0), (after, whole)


@pytest.mark.skipif(not os.path.exists("/dev/full"), reason="no /dev/full")
def test_a_full_disk_after_a_stop_reports_both_in_the_programs_order(tmp_path):
    from test_zabs import run_program

    infile = tmp_path / "in.dat"
    infile.write_bytes(b"1 3 4\n2 1e300 1e300\n")
    status, stderr = run_program(infile, "/dev/full")
    assert status == 255 and stderr.endswith("write error: No space left on device\n")
    with pytest.raises(zabs.FloatingPointStop) as stop:
        zabs.convert_file(infile, "/dev/full")
    later = stop.value.later_write_error
    assert isinstance(later, OSError) and later.errno == errno.ENOSPC
    assert stderr == f"{stop.value}\nAbnormal program termination\n{later.strerror}\n"
    assert getattr(stop.value, "__notes__", [later.strerror]) == [later.strerror]
    # Without a later failure, the attribute is there and None.
    with pytest.raises(zabs.FloatingPointStop) as stop:
        zabs.convert_file(infile, tmp_path / "out.dat")
    assert stop.value.later_write_error is None and not hasattr(stop.value, "__notes__")
