"""A user's script that calls every function of the package with the types
that its stubs give, for mypy --strict (never run)."""
import io
from typing import List, Optional, Tuple

from dask.dataframe.core import DataFrame
from dask.delayed import Delayed
import numpy as np
import numpy.typing as npt
import pandas

import zabs
import zabs.dask


def every_function() -> None:
    records: zabs.Records = zabs.read("sweep.dat")
    abscissa, magnitude, text = zabs.read(b"1 3 4\n", True, 0.5, 1.0, text=False, comments=True)
    x: npt.NDArray[np.float64] = records.abscissa
    m: npt.NDArray[np.float64] = records.magnitude
    lines: npt.NDArray[np.int64] = records.line
    comments: Optional[List[Tuple[int, str]]] = records.comments
    texts: zabs.TextColumn = records.text
    compact = zabs.read(io.BytesIO(b"1 3 4 a\n"), text="compact").text
    if isinstance(compact, zabs.Texts):
        first: str = compact[0]
        raw: bytes = compact.bytes_of(0)
        print(first, raw)
    frame: pandas.DataFrame = zabs.read_frame("sweep.dat", text=False)
    also: pandas.DataFrame = records.to_pandas()
    output: bytes = zabs.convert("1 3 4\n") + zabs.convert(b"3 4\n", True, 1.0, 0.0)
    kept: Optional[bytes] = zabs.convert_file("in.dat", "out.dat", False, 0.0, 0.0)
    one: float = zabs.magnitude(3.0, 4.0)
    many = zabs.magnitude(np.array([3 + 4j]), out=np.empty(1))
    column: str = zabs.format_number(one)
    after: float = zabs.next_abscissa(0.1, 0.2)
    version: str = zabs.__version__
    try:
        zabs.read(b"1 -NAN 0\n")
    except zabs.FloatingPointStop as stop:
        line: Optional[int] = stop.line
        kind: str = stop.kind
        print(line, kind)
    except (zabs.OutputNotOpened, zabs.OutputIsInput) as error:
        number: Optional[int] = error.errno
        print(number)
    table = zabs.dask.read("sweeps/*.dat", text=False)
    maxima = table.groupby("file").magnitude.max()
    frame_and_failures = zabs.dask.read(["a.dat", "b.dat"], False, 0.0, 0.0, skip_failures=True)
    partitions: DataFrame = frame_and_failures[0]
    failures: Delayed = frame_and_failures[1]
    # dask's own calls (compute) carry no types: what a failing file raises there.
    failed = zabs.dask.FileFailed("a.dat", OSError())
    name: str = failed.file
    cause: BaseException = failed.error
    print(abscissa, magnitude, text, x, m, lines, comments, texts, frame, also, output, kept, many, column, after,
          version, maxima, partitions, failures, name, cause)
