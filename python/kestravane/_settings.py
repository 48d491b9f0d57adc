"""The filters' settings, checked with the kestravane tool's rules and words.

A period or ratio is an integer (Python or numpy, not a bool) from 1 to
2**31 - 1, and the oscillator's long period, short_period * ratio, must fit in
that range too; the short period is checked before the ratio, both before
their product. An integer out of range is a ValueError worded as the tool's
(tests/data/settings_cases.tsv holds the cases every surface shares); a value
that is not an integer at all is a TypeError.

An array-like setting asks for a sweep. The settings broadcast against each
other as numpy arrays do, and the sweep's shape is their broadcast shape: two
sequences of one length are taken pairwise, a column against a row is a grid.
"""

import numbers

import numpy as np

INT32_MAX = 2**31 - 1


def _out_of_range(name, value):
    return ValueError(f"{name} must be a positive integer of at most {INT32_MAX}, not '{value}'")


def positive_int32(value, name):
    """One setting as a Python int, checked."""
    if isinstance(value, np.ndarray) and value.ndim == 0:
        value = value[()]
    if not isinstance(value, numbers.Integral) or isinstance(value, (bool, np.bool_)):
        raise TypeError(f"{name} must be an integer, not {type(value).__name__}")
    if not 1 <= int(value) <= INT32_MAX:
        raise _out_of_range(name, int(value))
    return int(value)


def _is_array_like(value):
    if isinstance(value, (numbers.Number, str, bytes, np.generic)):
        return False
    if isinstance(value, np.ndarray):
        return value.ndim > 0
    try:
        iter(value)
    except TypeError:
        return False
    return True


def _position(name, index):
    return f"{name}[{', '.join(str(int(i)) for i in index)}]"


def _setting_array(value, name):
    """An array-like of settings as an int64 array, every item checked."""
    # A list is read item by item, so that a bool or a float in it is seen.
    items = value if isinstance(value, np.ndarray) else np.asarray(value, dtype=object)
    if items.size == 0:
        raise ValueError(f"{name} is an empty sequence of settings")
    if items.dtype.kind in "iu":
        wide = items.astype(np.int64) if items.dtype != np.uint64 else items
        bad = (wide < 1) | (wide > INT32_MAX)
        if bad.any():
            index = np.argwhere(bad)[0]
            raise _out_of_range(_position(name, index), items[tuple(index)])
        return items.astype(np.int64)
    if items.dtype.kind == "O":  # Python integers beyond int64, or a mixture
        checked = np.empty(items.shape, dtype=np.int64)
        for index in np.ndindex(items.shape):
            checked[index] = positive_int32(items[index], _position(name, index))
        return checked
    raise TypeError(f"{name} must hold integers, not {items.dtype}")


class Settings:
    """A call's settings: `names`, `values` (one flat int list per name, one
    item per job) and `shape` (the sweep's shape, or None for one setting)."""

    def __init__(self, names, values, shape):
        self.names, self.values, self.shape = names, values, shape

    @property
    def count(self):
        return len(self.values[0])


def _check(names, settings):
    """Settings from scalars or array-likes, broadcast together."""
    if all(type(s) is int for s in settings):
        return Settings(names, [[positive_int32(s, n)] for s, n in zip(settings, names)], None)
    if not any(_is_array_like(s) for s in settings):
        return Settings(names, [[positive_int32(s, n)] for s, n in zip(settings, names)], None)
    arrays = []
    for setting, name in zip(settings, names):
        if _is_array_like(setting):
            arrays.append(_setting_array(setting, name))
        else:
            arrays.append(np.int64(positive_int32(setting, name)))
    try:
        broadcast = np.broadcast_arrays(*arrays)
    except ValueError:
        shapes = " and ".join(str(np.shape(a)) for a in arrays)
        raise ValueError(f"{' and '.join(names)} do not broadcast together (shapes {shapes})") from None
    return Settings(names, [b.ravel().tolist() for b in broadcast], broadcast[0].shape)


def long_period(short_period, ratio):
    product = short_period * ratio
    if product > INT32_MAX:
        raise ValueError(f"the long period {short_period} x {ratio} = {product} is above {INT32_MAX}")
    return product


def high_pass_settings(period):
    return _check(("period",), (period,))


def oscillator_settings(short_period, ratio):
    settings = _check(("short_period", "ratio"), (short_period, ratio))
    shorts, ratios = (np.asarray(v, dtype=np.int64) for v in settings.values)
    too_long = shorts * ratios > INT32_MAX
    if too_long.any():
        first = int(np.argmax(too_long))
        long_period(int(shorts[first]), int(ratios[first]))
    return settings


def thread_count(threads):
    if not isinstance(threads, numbers.Integral) or isinstance(threads, (bool, np.bool_)):
        raise TypeError(f"threads must be an integer, not {type(threads).__name__}")
    if not 0 <= int(threads) <= INT32_MAX:
        raise ValueError(f"threads must be 0 (every processor the process may use) or a positive "
                         f"integer of at most {INT32_MAX}, not {int(threads)}")
    return int(threads)


MISSING = ("propagate", "skip")


def missing_rule(missing):
    if not isinstance(missing, str) or missing not in MISSING:
        raise ValueError(f"missing must be 'propagate' or 'skip', not {missing!r}")
    return missing
