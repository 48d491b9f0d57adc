"""The filters' settings, checked as the kestravane tool checks them.

A period or ratio is an integer (Python or numpy, not a bool) from 1 to
2**31 - 1, and the oscillator's long period, short_period * ratio, must fit in
that range too. A sequence of settings asks for a sweep: one result per
setting, keyed by it.
"""

import numbers

INT32_MAX = 2**31 - 1


def positive_int32(value, name):
    if isinstance(value, numbers.Integral) and not isinstance(value, bool):
        if 1 <= int(value) <= INT32_MAX:
            return int(value)
    raise ValueError(f"{name} must be a positive integer of at most {INT32_MAX}, not {value!r}")


def _is_sequence(value):
    if isinstance(value, (numbers.Number, str, bytes)):
        return False
    try:
        iter(value)
    except TypeError:
        return False
    return True


def one_or_many(value, name):
    """(settings, is_sweep): a sequence gives a sweep over its items."""
    if not _is_sequence(value):
        return [positive_int32(value, name)], False
    values = list(value)
    if not values:
        raise ValueError(f"{name} is an empty sequence of settings")
    return [positive_int32(v, f"{name}[{i}]") for i, v in enumerate(values)], True


def long_period(short_period, ratio):
    product = short_period * ratio
    if product > INT32_MAX:
        raise ValueError(f"the long period {short_period} x {ratio} = {product} is above {INT32_MAX}")
    return product


def high_pass_settings(period):
    """(periods, keys or None)."""
    periods, sweep = one_or_many(period, "period")
    return (periods,), (periods if sweep else None)


def oscillator_settings(short_period, ratio):
    """((short_periods, ratios), keys or None); a scalar beside a sequence is
    used for every item of it, and two sequences are taken pairwise."""
    shorts, short_sweep = one_or_many(short_period, "short_period")
    ratios, ratio_sweep = one_or_many(ratio, "ratio")
    if short_sweep and ratio_sweep:
        if len(shorts) != len(ratios):
            raise ValueError(f"short_period and ratio are sequences of different lengths "
                             f"({len(shorts)} and {len(ratios)})")
        keys = list(zip(shorts, ratios))
    elif short_sweep:
        ratios, keys = ratios * len(shorts), shorts
    elif ratio_sweep:
        shorts, keys = shorts * len(ratios), ratios
    else:
        keys = None
    for s, r in zip(shorts, ratios):
        long_period(s, r)
    return (shorts, ratios), keys


def thread_count(threads):
    if isinstance(threads, numbers.Integral) and not isinstance(threads, bool):
        if 0 <= int(threads) <= INT32_MAX:
            return int(threads)
    raise ValueError(f"threads must be 0 (every processor the process may use) or a positive "
                     f"integer, not {threads!r}")
