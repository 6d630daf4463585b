"""Many data files into one dask DataFrame, one partition per file, each
read by zabs.read where dask runs it (a thread, a process, or a worker of
a distributed cluster). dask is imported by this module only.

    >>> import zabs.dask
    >>> frame = zabs.dask.read("sweeps/*.dat")
    >>> frame.groupby("file").magnitude.max().compute()
"""
from __future__ import annotations

import glob
import operator
import os
import collections.abc
from typing import Any, List, Literal, Tuple, Union, overload

import dask
import dask.dataframe
import numpy as np
import pandas
from dask.delayed import Delayed as _Delayed

import zabs

__all__ = ["FileFailed", "read"]

Source = Union[str, "os.PathLike[str]"]


class FileFailed(Exception):
    """A file that zabs.read failed on: ``FileFailed(file, error)``.

    Attributes
    ----------
    file : str
        The file's name (or URL), as the partition's ``file`` column gives it.
    error : BaseException
        What zabs.read raised: FloatingPointStop, FileNotFoundError, ...
    """

    def __init__(self, file: str, error: BaseException) -> None:
        super().__init__(file, error)
        self.file = file
        self.error = error

    def __str__(self) -> str:
        return f"{self.file}: {type(self.error).__name__}: {self.error}"


def _is_url(name: str) -> bool:
    return "://" in name


def _files(paths_or_glob: Union[Source, collections.abc.Sequence[Source]]) -> List[Any]:
    """The files to read: local names, in order (a glob's matches sorted),
    and fsspec's OpenFiles for URLs."""
    given = [paths_or_glob] if isinstance(paths_or_glob, (str, os.PathLike)) else list(paths_or_glob)
    files: List[Any] = []
    for entry in given:
        name = os.fspath(entry)
        if not isinstance(name, str):
            raise TypeError(f"file names must be str or os.PathLike of str, not {type(name).__name__}")
        if _is_url(name):
            import fsspec

            files.extend(fsspec.open_files(name, "rb"))
        elif glob.has_magic(name):
            matches = sorted(glob.glob(name))
            if not matches:
                raise FileNotFoundError(f"no file matches {name}")
            files.extend(matches)
        else:
            files.append(name)
    return files


def _name_of(file: Any) -> str:
    if isinstance(file, str):
        return file
    return str(file.fs.unstrip_protocol(file.path))


def _meta(text: bool) -> pandas.DataFrame:
    columns: dict[str, Any] = {
        "file": pandas.Series([], dtype=object),
        "line": pandas.Series([], dtype=np.int64),
        "abscissa": pandas.Series([], dtype=np.float64),
        "magnitude": pandas.Series([], dtype=np.float64),
    }
    if text:
        columns["text"] = pandas.Series([], dtype=object)
    return pandas.DataFrame(columns)


def _frame_of(name: str, records: zabs.Records, text: bool) -> pandas.DataFrame:
    count = len(records.abscissa)
    columns: dict[str, Any] = {
        "file": np.full(count, name, dtype=object),
        "line": records.line,
        "abscissa": records.abscissa,
        "magnitude": records.magnitude,
    }
    if text:
        columns["text"] = records.text
    return pandas.DataFrame(columns)


def _read_file(file: Any, settings: Tuple[bool, float, float], text: bool, skip: bool) -> Any:
    """One partition: the frame of `file`; with `skip`, (frame, None) or
    (empty frame, (name, message)) for a file that failed."""
    name = _name_of(file)
    try:
        if isinstance(file, str):
            records = zabs.read(file, *settings, text=text)
        else:
            with file as opened:
                records = zabs.read(opened, *settings, text=text)
    except Exception as error:
        if not skip:
            raise FileFailed(name, error) from error
        return _meta(text), (name, f"{type(error).__name__}: {error}")
    frame = _frame_of(name, records, text)
    return (frame, None) if skip else frame


def _failures(outcomes: List[Any]) -> List[Tuple[str, str]]:
    return [outcome for outcome in outcomes if outcome is not None]


@overload
def read(paths_or_glob: Union[Source, collections.abc.Sequence[Source]], auto_abscissa: bool = ..., step: float = ...,
         start: float = ..., *, text: bool = ..., skip_failures: Literal[False] = ...) -> dask.dataframe.DataFrame: ...


@overload
def read(paths_or_glob: Union[Source, collections.abc.Sequence[Source]], auto_abscissa: bool = ..., step: float = ...,
         start: float = ..., *, text: bool = ...,
         skip_failures: Literal[True]) -> Tuple[dask.dataframe.DataFrame, _Delayed]: ...


def read(paths_or_glob: Union[Source, collections.abc.Sequence[Source]], auto_abscissa: bool = False, step: float = 0.0,
         start: float = 0.0, *, text: bool = True, skip_failures: bool = False) -> Any:
    """Reads many data files into one dask DataFrame, one partition per file.

    Parameters
    ----------
    paths_or_glob : str, os.PathLike, or a sequence of them
        File names, globs (``"sweeps/*.dat"``, its matches sorted) or URLs
        that fsspec opens (``"s3://bucket/sweeps/*.dat"``; fsspec and its
        file system's package needed). The files are read where the
        partitions are computed: each worker must reach them.
    auto_abscissa, step, start
        The run settings for every file, as for zabs.read.
    text : bool, optional
        Keep the column ``text`` (the default); False leaves it out.
    skip_failures : bool, optional
        False (the default): a file that fails fails the computation with
        FileFailed, which names the file and carries zabs.read's exception.
        True: a failing file gives an empty partition, and the result is a
        pair ``(frame, failures)``, where ``failures`` is a dask Delayed of
        the list of ``(file, message)``; ``dask.compute(frame, failures)``
        reads each file once for both.

    Returns
    -------
    dask.dataframe.DataFrame, or (dask.dataframe.DataFrame, Delayed)
        Columns ``file`` (str), ``line`` (int64, the record's input line,
        from 1), ``abscissa``, ``magnitude`` (float64, unrounded) and
        ``text`` (str), one partition per file in the order of the names.

    Raises
    ------
    FileNotFoundError
        A glob that matches no file (at once).
    FileFailed
        When computed, for the first failing file (without skip_failures).

    Examples
    --------
    >>> import dask, zabs.dask
    >>> frame = zabs.dask.read("sweeps/*.dat", text=False)
    >>> frame.groupby("file").magnitude.max().compute()
    >>> frame, failures = zabs.dask.read("sweeps/*.dat", skip_failures=True)
    >>> table, failed = dask.compute(frame, failures)
    """
    settings = (bool(auto_abscissa), float(step), float(start))
    files = _files(paths_or_glob)
    if not files:
        raise FileNotFoundError("no file to read")
    meta = _meta(text)
    names = [_name_of(file) for file in files]
    token = dask.base.tokenize(names, settings, text, skip_failures)
    tasks = [dask.delayed(_read_file, pure=True)(file, settings, text, skip_failures,
                                                 dask_key_name=f"zabs-read-{token}-{i}")
             for i, file in enumerate(files)]
    if not skip_failures:
        return dask.dataframe.from_delayed(tasks, meta=meta, verify_meta=False)
    parts = [dask.delayed(operator.getitem, pure=True)(task, 0) for task in tasks]
    outcomes = [dask.delayed(operator.getitem, pure=True)(task, 1) for task in tasks]
    frame = dask.dataframe.from_delayed(parts, meta=meta, verify_meta=False)
    return frame, dask.delayed(_failures, pure=True)(outcomes)
