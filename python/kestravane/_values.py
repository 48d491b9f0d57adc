"""Values as the module takes them: IEEE 754 single precision.

float32 arrays are used as they are. Other real dtypes (float64, float16,
integers) are rounded once to the nearest float32, as the module's arithmetic
is single precision; a finite value beyond float32's range (above about
3.4028235e38 in magnitude) would round to infinity, so it is refused with
its position instead. NaN and infinities are values and pass as they are.
"""

import numpy as np

FLOAT32_MAX = float(np.finfo(np.float32).max)


def _position(index):
    return "[" + ", ".join(str(int(i)) for i in index) + "]"


def as_float32(array, name):
    """The array's values as float32 (no copy when they already are)."""
    kind = array.dtype.kind
    if kind not in "fiu":
        raise TypeError(f"{name} must hold real numbers (floats or integers), not {array.dtype}")
    if array.dtype == np.float32:
        return array
    with np.errstate(over="ignore", invalid="ignore"):
        rounded = array.astype(np.float32)
    if kind == "f" and array.dtype.itemsize > 4 and np.isinf(rounded).any():
        overflowed = np.isinf(rounded) & np.isfinite(array)
        if overflowed.any():
            index = np.argwhere(overflowed)[0]
            raise ValueError(f"{name}{_position(index)} = {array[tuple(index)]!r} is finite but "
                             f"beyond float32's range (largest {FLOAT32_MAX!r})")
    return rounded


def scalar_float32(value, name):
    """One value rounded to float32, returned as the Python float that holds it."""
    try:
        number = float(value)
    except (TypeError, ValueError):
        raise TypeError(f"{name} must be a real number, not {value!r}") from None
    with np.errstate(over="ignore"):
        rounded = float(np.float32(number))
    if np.isinf(rounded) and np.isfinite(number):
        raise ValueError(f"{name} = {value!r} is finite but beyond float32's range "
                         f"(largest {FLOAT32_MAX!r})")
    return rounded
