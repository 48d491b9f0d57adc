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

Rounded once means straight to float32, never through float64 first: an
integer above 2**53 (or a Fraction, or a longdouble) that float64 cannot hold
would otherwise be rounded twice and could land on the neighbouring float32.
So integer columns are cast to float32 directly, columns of mixed dtypes are
rounded one by one before they meet, and the items of an object array and a
stream's values are rounded exactly, each by its own kind.
"""

import math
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
    if pd.api.types.is_integer_dtype(dtype):
        return column.to_numpy(dtype=np.float32, na_value=np.nan)
    if pd.api.types.is_float_dtype(dtype):
        return column.to_numpy(dtype=np.float64, na_value=np.nan)
    _refuse(name, "values of this kind", dtype)


def _numpy_values(values, name):
    kind = values.dtype.kind
    if kind in "fiu":
        return values
    if kind == "O":
        for item in values.flat:
            if not _is_real(item):
                raise TypeError(f"{name} must hold real numbers (floats or integers), not "
                                f"{type(item).__name__} (in an object array)")
        rounded = np.empty(values.shape, dtype=FLOAT32)
        for index, item in np.ndenumerate(values):
            rounded[index] = _nearest_float32(item)
            if math.isinf(rounded[index]) and not _is_infinite(item):
                _beyond_range(f"{name}{_position(index)}", item)
        return rounded
    _refuse(name, _KIND_NAMES.get(kind, "values of this kind"), values.dtype)


def _is_real(item):
    return isinstance(item, numbers.Real) and not isinstance(item, (bool, np.bool_))


def _is_infinite(item):
    if isinstance(item, numbers.Rational):
        return False
    if isinstance(item, np.floating):  # a longdouble may be beyond float64's range
        return bool(np.isinf(item))
    return math.isinf(float(item))


def _beyond_range(what, value):
    raise ValueError(f"{what} = {value!r} is finite but beyond float32's range "
                     f"(largest {FLOAT32_MAX!r})")


def _over_power_of_two(p, q, e):
    """(numerator, denominator) of p / q / 2**e, in integers."""
    return (p, q << e) if e >= 0 else (p << -e, q)


def _nearest_float32(item):
    """A real number rounded once to the nearest float32 (ties to even), as a
    Python float, which holds it exactly; infinity beyond float32's range.
    Integers and fractions are rounded exactly from their numerator and
    denominator; floats (longdouble too) by numpy's own cast."""
    if not isinstance(item, numbers.Rational):
        with np.errstate(over="ignore"):
            return float(np.float32(item))
    p, q = int(item.numerator), int(item.denominator)
    if p == 0:
        return 0.0
    magnitude = abs(p)
    # m = magnitude / q / 2**e with 2**23 <= m < 2**24 (a float32's 24
    # significant bits), e at least -149, the place of the least subnormal.
    e = magnitude.bit_length() - q.bit_length() - 24
    numerator, denominator = _over_power_of_two(magnitude, q, e)
    if numerator >= denominator << 24:  # the estimate of e can be one short
        e += 1
    e = max(e, -149)
    numerator, denominator = _over_power_of_two(magnitude, q, e)
    m, remainder = divmod(numerator, denominator)
    if 2 * remainder > denominator or (2 * remainder == denominator and m & 1):
        m += 1
    rounded = math.inf if m.bit_length() + e > 128 else math.ldexp(m, e)
    return -rounded if p < 0 else rounded


def real_values(x, name):
    """(values, pandas object or None): x as a numpy array of real numbers,
    or a TypeError naming what it holds instead. A DataFrame gives its
    columns side by side (values, columns)."""
    pd = pandas()
    if pd is not None and isinstance(x, pd.Series):
        return _pandas_column(x, x.dtype, name), x
    if pd is not None and isinstance(x, pd.DataFrame):
        dtypes = set(x.dtypes)
        if len(dtypes) == 1 and all(isinstance(t, np.dtype) and t.kind in "fiu" for t in dtypes):
            return x.to_numpy(), x
        names = [f"{name}[{column!r}]" for column in x.columns]
        columns = [_pandas_column(x.iloc[:, j], x.dtypes.iloc[j], names[j])
                   for j in range(x.shape[1])]
        if len({column.dtype for column in columns}) > 1:
            # Side by side they would meet in float64, which rounds an
            # integer above 2**53 once before float32 rounds it again.
            columns = [as_float32(column, names[j]) for j, column in enumerate(columns)]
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
    """One real number (Python's or numpy's) as a Python float that is
    already a float32 (so the C call's rounding changes nothing), finite when
    the number is. Strings, bytes, bools and arrays are refused: a stream is
    fed numbers one at a time."""
    if type(value) is float:
        # The common case: a double rounds once to float32 in the C call.
        if _FLOAT32_OVERFLOW <= abs(value) < math.inf:
            _beyond_range(name, value)
        return value
    if not _is_real(value):
        raise TypeError(f"{name} must be a real number (int, float or a numpy real scalar), "
                        f"not {type(value).__name__}")
    number = _nearest_float32(value)
    if math.isinf(number) and not _is_infinite(value):
        _beyond_range(name, value)
    return number
