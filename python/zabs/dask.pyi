import collections.abc
import os
from typing import Literal, Tuple, Union, overload

from dask.dataframe.core import DataFrame
from dask.delayed import Delayed

__all__ = ["FileFailed", "read"]

Source = Union[str, os.PathLike[str]]

class FileFailed(Exception):
    file: str
    error: BaseException
    def __init__(self, file: str, error: BaseException) -> None: ...

@overload
def read(paths_or_glob: Union[Source, collections.abc.Sequence[Source]], auto_abscissa: bool = False,
         step: float = 0.0, start: float = 0.0, *, text: bool = True,
         skip_failures: Literal[False] = False) -> DataFrame: ...
@overload
def read(paths_or_glob: Union[Source, collections.abc.Sequence[Source]], auto_abscissa: bool = False,
         step: float = 0.0, start: float = 0.0, *, text: bool = True,
         skip_failures: Literal[True]) -> Tuple[DataFrame, Delayed]: ...
