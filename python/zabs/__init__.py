"""Exact conversion of complex data lines into magnitudes, as the zabs
program writes them.

Each data line holds an abscissa and the real and imaginary parts of a
complex value; its record holds the abscissa, the magnitude
sqrt(real**2 + imag**2), correctly rounded, and the text after the
numbers. Comment lines (';' first) are copied, blank lines dropped.

Functions
---------
read            the records of a file, data or a file object as numpy arrays
read_frame      the same as a pandas DataFrame
convert         the output bytes of data or a file object
convert_file    as the program: a file into a file, or into bytes
magnitude       the magnitude element-wise over numpy arrays
format_number   a number as a record's column
next_abscissa   the generated abscissa after another

zabs.dask.read reads many files into one dask DataFrame.

Exceptions
----------
FloatingPointStop   the program's floating-point stop (a FloatingPointError)
OutputNotOpened     the output file cannot be created (an OSError)
OutputIsInput       the output file is the input file (an OSError)

Read and write errors are OSError with the system's error number, a
missing input FileNotFoundError, every memory shortage MemoryError. The
GIL is released while the library converts; Ctrl-C on the main thread
stops a conversion within a fraction of a second (KeyboardInterrupt).
"""
from __future__ import annotations

import os
from typing import TYPE_CHECKING, Any, Iterator, List, Optional, Sequence, Tuple, Union, overload

import numpy as np

from . import _zabs
from ._zabs import FloatingPointStop, OutputIsInput, OutputNotOpened

if TYPE_CHECKING:
    import pandas

__version__: str = _zabs.__version__
__all__ = ["FloatingPointStop", "OutputIsInput", "OutputNotOpened", "Records", "Texts", "convert",
           "convert_file", "format_number", "magnitude", "next_abscissa", "read", "read_frame"]


class Texts(Sequence[str]):
    """The trailing texts of records held in one bytes object: what
    ``read(..., text="compact")`` gives instead of one str per record.

    Attributes
    ----------
    data : bytes
        The texts one after the other, as they stand in the input.
    ends : numpy.ndarray of int64
        Where each record's text ends in `data`; text i is
        ``data[ends[i - 1]:ends[i]]`` (from 0 for the first).

    Indexing gives a str (bytes that are not UTF-8 as surrogates, as
    os.fsdecode makes them); ``bytes_of(i)`` gives the bytes.
    """

    __slots__ = ("data", "ends")

    def __init__(self, data: bytes, ends: np.ndarray) -> None:
        self.data = data
        self.ends = ends

    def __len__(self) -> int:
        return len(self.ends)

    def bytes_of(self, index: int) -> bytes:
        """The bytes of text `index`."""
        end = int(self.ends[index])
        position = index if index >= 0 else len(self.ends) + index
        begin = int(self.ends[position - 1]) if position > 0 else 0
        return self.data[begin:end]

    @overload
    def __getitem__(self, index: int) -> str: ...

    @overload
    def __getitem__(self, index: slice) -> List[str]: ...

    def __getitem__(self, index: Union[int, slice]) -> Union[str, List[str]]:
        if isinstance(index, slice):
            return [self[i] for i in range(*index.indices(len(self)))]
        return self.bytes_of(index).decode("utf-8", "surrogateescape")

    def __iter__(self) -> Iterator[str]:
        return (self[i] for i in range(len(self)))

    def __eq__(self, other: object) -> bool:
        if isinstance(other, Texts):
            return self.data == other.data and bool(np.array_equal(self.ends, other.ends))
        return NotImplemented

    def __repr__(self) -> str:
        return f"zabs.Texts({len(self)} texts, {len(self.data)} bytes)"

    def __reduce__(self) -> Tuple[Any, ...]:
        return (Texts, (self.data, self.ends))


TextColumn = Union[List[str], Texts, None]


class Records(Tuple[np.ndarray, np.ndarray, TextColumn]):
    """The records that ``read`` gives: a tuple ``(abscissa, magnitude,
    text)``, so that ``x, m, t = zabs.read(...)`` unpacks it, with names.

    Attributes
    ----------
    abscissa : numpy.ndarray of float64
        The abscissas, unrounded.
    magnitude : numpy.ndarray of float64
        The magnitudes, unrounded (the printed record rounds both).
    text : list of str, Texts or None
        The trailing texts: one str per record, a Texts (``text="compact"``)
        or None (``text=False``).
    line : numpy.ndarray of int64
        The input line of each record, from 1.
    comments : list of (int, str) or None
        The comment lines, each with its input line (``comments=True``).
    """

    def __new__(cls, abscissa: np.ndarray, magnitude: np.ndarray, text: TextColumn, line: np.ndarray,
                comments: Optional[List[Tuple[int, str]]] = None) -> "Records":
        self = super().__new__(cls, (abscissa, magnitude, text))
        self._line = line
        self._comments = comments
        return self

    @property
    def abscissa(self) -> np.ndarray:
        return self[0]

    @property
    def magnitude(self) -> np.ndarray:
        return self[1]

    @property
    def text(self) -> TextColumn:
        return self[2]

    @property
    def line(self) -> np.ndarray:
        return self._line

    @property
    def comments(self) -> Optional[List[Tuple[int, str]]]:
        return self._comments

    def __reduce__(self) -> Tuple[Any, ...]:
        return (Records, (self[0], self[1], self[2], self.line, self.comments))

    def __repr__(self) -> str:
        return f"zabs.Records({len(self[0])} records)"

    def to_pandas(self) -> "pandas.DataFrame":
        """The records as a pandas DataFrame (pandas is imported here).

        Returns
        -------
        pandas.DataFrame
            Columns ``line`` (int64), ``abscissa``, ``magnitude`` (float64)
            and, when the texts were kept, ``text`` (str objects).

        Examples
        --------
        >>> zabs.read(b"1 3 4 peak\\n").to_pandas()
           line  abscissa  magnitude  text
        0     1       1.0        5.0  peak
        """
        import pandas

        columns: dict[str, Any] = {"line": self.line, "abscissa": self[0], "magnitude": self[1]}
        if self[2] is not None:
            columns["text"] = list(self[2])
        return pandas.DataFrame(columns)


def _records(raw: Tuple[Any, ...]) -> Records:
    abscissa, magnitude, line, text, comments = raw
    if isinstance(text, tuple):
        text = Texts(*text)
    return Records(abscissa, magnitude, text, line, comments)


_TEXT_MODES = {True: 1, False: 0, "compact": 2}

PathLike = Union[str, "os.PathLike[str]", "os.PathLike[bytes]"]


def read(source: Any, auto_abscissa: bool = False, step: float = 0.0, start: float = 0.0, *,
         text: Union[bool, str] = True, comments: bool = False) -> Records:
    """Reads the records of a file, of data, or of a file object.

    Parameters
    ----------
    source : str, os.PathLike, bytes-like or file object
        A ``str`` or ``os.PathLike`` is a *file name*, as in numpy.loadtxt
        (text data goes through ``io.StringIO(...)`` or bytes). A bytes-like
        object (``bytes``, ``bytearray``, ``memoryview``, ``mmap``, a numpy
        byte array) is the data itself; its buffer is held for the whole
        call, so a resize by another thread meanwhile raises BufferError
        there. Any other object with ``readinto`` or ``read`` (``open(name,
        'rb')``, ``io.BytesIO``, ``gzip.open``, a socket's
        ``makefile('rb')``) is read in blocks of 1 MiB, in memory that does
        not grow with its length; one whose ``read`` gives str (a text file,
        ``io.StringIO``) is read as the UTF-8 of its text.
    auto_abscissa : bool, optional
        As the program's switch -a: the data lines hold only the two parts,
        and the abscissas are `start`, `start` + `step`, ...
    step, start : float, optional
        The step and the first abscissa with `auto_abscissa`.
    text : bool or "compact", optional
        True (the default): the trailing texts as a list with one str per
        record (bytes that are not UTF-8 become surrogates, as os.fsdecode
        makes them). False: no texts (``text`` is None), the fastest.
        "compact": a Texts, all texts in one bytes object.
    comments : bool, optional
        Also gather the comment lines: ``comments`` is then a list of
        ``(line, text)``.

    Returns
    -------
    Records
        A tuple ``(abscissa, magnitude, text)`` with the attributes
        ``abscissa``, ``magnitude`` (float64 arrays, unrounded), ``text``,
        ``line`` (int64 array, each record's input line, from 1) and
        ``comments``; ``to_pandas()`` makes a DataFrame of it.

    Raises
    ------
    FloatingPointStop
        A magnitude or abscissa beyond the double range, or a part -NAN: its
        ``records`` holds the Records of the lines before it, ``line`` the
        failing line.
    FileNotFoundError
        The file cannot be opened (a directory counts as missing).
    OSError
        A read error, with the system's error number.
    MemoryError
        Memory ran short.
    TypeError
        `source` is none of the kinds above.
    KeyboardInterrupt
        Ctrl-C on the main thread, within a fraction of a second (a read of
        a file object that blocks is waited for).

    Notes
    -----
    Converts on every processor that the process may use, as ``convert``
    does, in chunks of whole lines; the records are those of the program's
    line-by-line conversion, bit for bit. An input under 1 MiB, or one that
    arrives in small reads (a terminal, a slow pipe), is converted line by
    line. An exception that the file object raises is raised as it is.

    Examples
    --------
    >>> x, m, t = zabs.read(b"1 3 4 peak\\n; note\\n2 6 8\\n")
    >>> m.tolist(), t
    ([5.0, 10.0], ['peak', ''])
    >>> zabs.read(b"1 3 4\\n; note\\n", comments=True).comments
    [(2, '; note')]
    """
    try:
        mode = _TEXT_MODES[text]
    except (KeyError, TypeError):
        raise ValueError(f"text must be True, False or 'compact', not {text!r}") from None
    try:
        return _records(_zabs.read(source, auto_abscissa, step, start, mode, comments))
    except FloatingPointStop as stop:
        if isinstance(getattr(stop, "records", None), tuple):
            stop.records = _records(stop.records)
        raise


def read_frame(source: Any, auto_abscissa: bool = False, step: float = 0.0, start: float = 0.0, *,
               text: Union[bool, str] = True) -> "pandas.DataFrame":
    """Reads the records as ``read`` does, into a pandas DataFrame.

    Parameters
    ----------
    source, auto_abscissa, step, start, text
        As for ``read`` (a ``str`` is a file name).

    Returns
    -------
    pandas.DataFrame
        Columns ``line`` (int64), ``abscissa``, ``magnitude`` (float64) and,
        unless ``text=False``, ``text``. pandas is imported only here.

    Raises
    ------
    As ``read``; ImportError without pandas.

    Examples
    --------
    >>> zabs.read_frame(b"1 3 4 peak\\n2 6 8\\n")["magnitude"].tolist()
    [5.0, 10.0]
    """
    return read(source, auto_abscissa, step, start, text=text).to_pandas()


def convert(data: Any, auto_abscissa: bool = False, step: float = 0.0, start: float = 0.0) -> bytes:
    """Converts data and returns exactly the bytes that zabs writes to its
    output file.

    Parameters
    ----------
    data : bytes-like, str or file object
        The data itself: a bytes-like object (``bytes``, ``bytearray``,
        ``memoryview``, ``mmap``, a numpy byte array; held for the whole
        call), a ``str`` *as text* (its UTF-8; a ``str`` is never a file
        name here: use ``convert_file``), or a file object, read in blocks
        of 1 MiB (a text file's, such as ``io.StringIO``'s, as its UTF-8).
    auto_abscissa : bool, optional
        As the program's switch -a.
    step, start : float, optional
        The step and the first abscissa with `auto_abscissa`.

    Returns
    -------
    bytes
        The records and comment lines.

    Raises
    ------
    FloatingPointStop
        Its ``records`` holds the output of the lines before it (bytes);
        ``line`` is None for a file object, converted in blocks.
    MemoryError
        The output could not be held.
    TypeError
        `data` is none of the kinds above (a path: use convert_file).
    KeyboardInterrupt
        Ctrl-C on the main thread.

    Notes
    -----
    Uses every processor that the process may use, as the program does.

    Examples
    --------
    >>> zabs.convert(b"1.0 3 4\\n2.0 6 8 peak\\n")
    b'              1               5 \\n              2              10 peak\\n'
    >>> zabs.convert("3 4\\n", auto_abscissa=True, step=0.5, start=10)
    b'             10               5 \\n'
    """
    return _zabs.convert(data, auto_abscissa, step, start)


def convert_file(infile: PathLike, outfile: Optional[PathLike] = None, auto_abscissa: bool = False,
                 step: float = 0.0, start: float = 0.0) -> Optional[bytes]:
    """Converts a file as ``zabs infile outfile`` does.

    Parameters
    ----------
    infile : str, bytes or os.PathLike
        The input file's name.
    outfile : str, bytes, os.PathLike or None, optional
        The output file's name: removed and created anew. Without it, the
        output is returned.
    auto_abscissa, step, start
        As for ``convert``.

    Returns
    -------
    bytes or None
        The output without `outfile`; None with it.

    Raises
    ------
    FileNotFoundError
        ``file NAME not found``.
    OutputNotOpened, OutputIsInput
        The output file cannot be created, or is the input (nothing is
        touched then).
    FloatingPointStop
        The output file keeps the lines before it; without one, its
        ``records`` holds them.
    OSError
        A read or write error; a write that failed after a stop is its
        ``later_write_error``.
    KeyboardInterrupt
        Ctrl-C on the main thread; an output file keeps what was written.

    Examples
    --------
    >>> zabs.convert_file("examples/resonance.dat", "out.dat")
    """
    return _zabs.convert_file(infile, outfile, auto_abscissa, step, start)


def magnitude(real: Any, imag: Any = None, *, out: Optional[np.ndarray] = None) -> Any:
    """The magnitude sqrt(real**2 + imag**2) element-wise, with the program's
    rounding: computed in extended precision, correctly rounded to double.

    Parameters
    ----------
    real : array_like
        The real parts; or, without `imag`, complex numbers (complex128
        exactly; complex64 is widened to complex128 first) or real ones
        (whose magnitude is their absolute value).
    imag : array_like, optional
        The imaginary parts, broadcast against `real` as numpy does. Real
        dtypes only: float32 and integers are computed as double.
    out : numpy.ndarray of float64, optional
        Where to write the result; the inputs are broadcast to its shape. It
        may be one of the inputs.

    Returns
    -------
    numpy.ndarray of float64, float, or `out`
        A float for scalar inputs without `out`.

    Raises
    ------
    FloatingPointStop
        A sum of squares beyond the double range (kind 'Overflow': a
        magnitude beyond about 1.34e154) or a part -NAN (kind 'Domain'), as
        the program stops; ``index`` is the flat index (C order) of the first
        one. numpy.hypot gives the magnitude (or inf beyond the double
        range) and nan there instead. Elements before it are written into
        `out`.
    TypeError
        Not numbers, or a complex `imag`; `out` not a float64 array.
    ValueError
        Shapes that do not broadcast; a read-only `out`.

    Notes
    -----
    Differences from numpy.hypot and numpy.abs: the result is the correctly
    rounded value (numpy's may differ in the last bit); a sum of squares
    beyond the double range raises, as the program's run stops there,
    where numpy gives the magnitude or inf; a NaN part gives a NaN result
    of its sign (+NAN, or an error for -NAN, as the program prints and
    stops), where numpy gives nan; an infinite part gives inf, as in numpy.

    Examples
    --------
    >>> zabs.magnitude(3, 4)
    5.0
    >>> zabs.magnitude(np.array([3 + 4j, 6 - 8j]))
    array([ 5., 10.])
    >>> zabs.magnitude(np.array([[3.0], [6.0]]), np.array([4.0, 8.0]))
    array([[ 5.        ,  8.54400375],
           [ 7.21110255, 10.        ]])
    """
    if imag is None:
        values = np.asarray(real)
        if values.dtype.kind == "c":
            values = values.astype(np.complex128, copy=False)
            real, imag = values.real, values.imag
        else:
            imag = 0.0
    if out is not None and isinstance(out, np.ndarray):
        # The library reads each pair before it writes its result: an out
        # that is an input, element for element, is safe; any other overlap
        # goes through a fresh array.
        for part in (real, imag):
            if isinstance(part, np.ndarray) and np.may_share_memory(out, part) and not (
                    part.shape == out.shape and part.strides == out.strides and part.dtype == out.dtype
                    and part.__array_interface__["data"][0] == out.__array_interface__["data"][0]):
                out[...] = _zabs.magnitude(real, imag, None)
                return out
    return _zabs.magnitude(real, imag, out)


def format_number(x: float) -> str:
    """A number as a record's column: "%15.8g", correctly rounded, and
    +INF, -INF, +NAN, -NAN for those.

    Parameters
    ----------
    x : float

    Returns
    -------
    str
        At least 15 characters.

    Examples
    --------
    >>> zabs.format_number(2 / 3)
    '     0.66666667'
    """
    return _zabs.format_number(x)


def next_abscissa(start: float, step: float) -> float:
    """The generated abscissa after `start`: start + step, rounded as the
    program rounds it (extended precision, then double).

    Parameters
    ----------
    start, step : float

    Returns
    -------
    float

    Raises
    ------
    FloatingPointStop
        The sum overflows (kind 'Overflow') or is invalid (kind 'Domain').

    Examples
    --------
    >>> zabs.next_abscissa(0.1, 0.2)
    0.30000000000000004
    """
    return _zabs.next_abscissa(start, step)
