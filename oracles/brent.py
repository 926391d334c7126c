"""The module's Brent iteration in Python, step for step, so that it finds the
very roots the bootstrap routines write."""


def py_brent(f, a, b, xtol):
    """The root of `f` in [a, b] to within `xtol`, as the module's solver finds it."""
    fa, fb = f(a), f(b)
    if fa == 0:
        return a
    if fb == 0:
        return b
    if (fa > 0) == (fb > 0):
        raise RuntimeError("brent_solve: f(a) and f(b) must have opposite signs")
    c, fc, d = a, fa, b - a
    e, h = d, 0.5 * xtol
    for _ in range(200):
        if (fb > 0) == (fc > 0):
            c, fc, d = a, fa, b - a
            e = d
        if abs(fb) > abs(fc):
            a, b, c, fa, fb, fc = b, c, b, fb, fc, fb
        tol1 = abs(b) * 4.440892098500626e-16 + h
        m = (c - b) * 0.5
        if tol1 >= abs(m) or fb == 0:
            return b
        if abs(e) >= tol1 and abs(fa) > abs(fb):
            s = fb / fa
            if a == c:
                p, q = (m + m) * s, 1 - s
            else:
                g, r = fa / fc, fb / fc
                p = s * ((m + m) * g * (g - r) - (b - a) * (r - 1))
                q = (g - 1) * (r - 1) * (s - 1)
            if p > 0:
                q = -q
            else:
                p = -p
            k1, k2 = abs(e * q), (3 * m) * q - abs(tol1 * q)
            if (k1 if k1 < k2 else k2) > p + p:
                e, d = d, p / q
            else:
                d = e = m
        else:
            d = e = m
        a, fa = b, fb
        b = b + d if abs(d) > tol1 else (b + tol1 if m > 0 else b - tol1)
        fb = f(b)
    return b
