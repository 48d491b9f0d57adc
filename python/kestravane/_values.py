"""Values as the module takes them: IEEE 754 single precision.

Accepted: numpy arrays of real floats and integers, array-likes numpy turns
into them, object arrays whose items are all real numbers, and pandas objects
whose columns are real (pandas' nullable Float and Int columns too, NA read
as NaN). Refused with a TypeError naming the kind: booleans (numpy's and
pandas' nullable), datetimes and timedeltas (tz-aware too), strings of every
dtype, categoricals, complex numbers, other objects, and masked arrays (whose
mask would otherwise be lost silently).

float32 arrays are used as they are. Other real dtypes (float64, float16,
longdouble, integers) are rounded once to the nearest float32, as the module's
arithmetic is single precision; a finite value beyond float32's range (above
about 3.4028235e38 in magnitude) would round to infinity, so it is refused
with its position instead. NaN and infinities are values and pass as they are.
"""

import numbers
import sys

import numpy as np

FLOAT32_MAX = float(np.finfo(np.float32).max)
FLOAT32 = np.dtype(np.float32)

_KIND_NAMES = {"b": "booleans", "M": "datetimes", "m": "timedeltas", "U": "strings",
               "S": "strings", "c": "complex numbers", "V": "structured values"}


def _refuse(name, what, dtype):
    raise TypeError(f"{name} must hold real numbers (floats or integers), not {what} ({dtype})")


def pandas():
    """pandas if the program has imported it: a pandas object cannot exist otherwise."""
    return sys.modules.get("pandas")


def _pandas_column(column, dtype, name):
    """One pandas column as a numpy array of real values."""
    pd = pandas()
    if isinstance(dtype, np.dtype):
        return _numpy_values(column.to_numpy(), name)
    if isinstance(dtype, pd.CategoricalDtype):
        _refuse(name, "categorical values", dtype)
    if pd.api.types.is_bool_dtype(dtype):
        _refuse(name, "booleans", dtype)
    if isinstance(dtype, pd.StringDtype) or pd.api.types.is_string_dtype(dtype):
        _refuse(name, "strings", dtype)
    if pd.api.types.is_datetime64_any_dtype(dtype) or isinstance(dtype, pd.PeriodDtype):
        _refuse(name, "datetimes", dtype)
    if pd.api.types.is_timedelta64_dtype(dtype):
        _refuse(name, "timedeltas", dtype)
    if pd.api.types.is_float_dtype(dtype) or pd.api.types.is_integer_dtype(dtype):
        return column.to_numpy(dtype=np.float64, na_value=np.nan)
    _refuse(name, "values of this kind", dtype)


def _numpy_values(values, name):
    kind = values.dtype.kind
    if kind in "fiu":
        return values
    if kind == "O":
        for item in values.flat:
            if not isinstance(item, numbers.Real) or isinstance(item, (bool, np.bool_)):
                raise TypeError(f"{name} must hold real numbers (floats or integers), not "
                                f"{type(item).__name__} (in an object array)")
        return values.astype(np.float64)
    _refuse(name, _KIND_NAMES.get(kind, "values of this kind"), values.dtype)


def real_values(x, name):
    """(values, pandas object or None): x as a numpy array of real numbers,
    or a TypeError naming what it holds instead. A DataFrame gives its
    columns side by side (values, columns)."""
    pd = pandas()
    if pd is not None and isinstance(x, pd.Series):
        return _pandas_column(x, x.dtype, name), x
    if pd is not None and isinstance(x, pd.DataFrame):
        if all(isinstance(t, np.dtype) and t.kind in "fiu" for t in x.dtypes):
            return x.to_numpy(), x
        columns = [_pandas_column(x.iloc[:, j], x.dtypes.iloc[j], f"{name}[{x.columns[j]!r}]")
                   for j in range(x.shape[1])]
        return (np.column_stack(columns) if columns else np.empty(x.shape)), x
    if isinstance(x, np.ma.MaskedArray):
        raise TypeError(f"{name} is a masked array, whose mask the filters cannot honour: pass "
                        f"{name}.filled(np.nan) (missing values as NaN) or {name}.data")
    return _numpy_values(np.asarray(x), name), None


def _position(index):
    return "[" + ", ".join(str(int(i)) for i in index) + "]"


def as_float32(array, name):
    """The array's values as native float32 (no copy when they already are)."""
    if array.dtype == FLOAT32:
        return array
    with np.errstate(over="ignore", invalid="ignore"):
        rounded = array.astype(np.float32)
    if array.dtype.kind == "f" and array.dtype.itemsize > 4 and np.isinf(rounded).any():
        overflowed = np.isinf(rounded) & np.isfinite(array)
        if overflowed.any():
            index = np.argwhere(overflowed)[0]
            raise ValueError(f"{name}{_position(index)} = {array[tuple(index)]!r} is finite but "
                             f"beyond float32's range (largest {FLOAT32_MAX!r})")
    return rounded


# The least magnitude that rounds to infinity in float32: halfway between
# the largest float32, (2 - 2**-23) * 2**127, and 2**128.
_FLOAT32_OVERFLOW = 2.0**128 - 2.0**103


def scalar_float32(value, name):
    """One real number (Python's or numpy's) as a Python float, checked to
    round to a float32 that is finite when it is (the C call rounds it).
    Strings, bytes, bools and arrays are refused: a stream is fed numbers
    one at a time."""
    if type(value) is not float and (not isinstance(value, (numbers.Real, np.floating, np.integer))
                                     or isinstance(value, (bool, np.bool_))):
        raise TypeError(f"{name} must be a real number (int, float or a numpy real scalar), "
                        f"not {type(value).__name__}")
    number = float(value)
    if _FLOAT32_OVERFLOW <= abs(number) < np.inf:
        raise ValueError(f"{name} = {value!r} is finite but beyond float32's range "
                         f"(largest {FLOAT32_MAX!r})")
    return number
