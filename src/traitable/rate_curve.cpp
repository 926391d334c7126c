/*
 * Turns a curve's rate at a date into the growth of 1 from today to that date, using the year
 * fraction and the compounding conversion that the traitable's traits supply. Discount factors are
 * reciprocals of accrual, and forward values are ratios of two results taken from the same today.
 * A date equal to today gives exactly 1 without a curve lookup. Traits are read anew on each call.
 */
#include "traitable/rate_curve.h"

#include "conventions/compounding.h"
#include "traitable/trait_access.h"

namespace py = pybind11;

namespace ostrel {

namespace {

// The "bcurve" value, kept alive for as long as the curve is used.
struct curve_trait {
    py::object holder;
    BDateCurve *curve;
};

curve_trait read_curve(BTraitable *self) {
    py::object holder = read_trait(self, "bcurve");
    // A value that is no curve, or a BDateCurve never initialised (which the
    // caster refuses before anything reads it), fails the cast with the
    // binding layer's own "Unable to cast Python instance of type ..." error.
    auto *curve = holder.cast<BDateCurve *>();
    // pybind11 casts None to a null pointer instead of failing, so None needs its own test.
    if (curve == nullptr) {
        throw py::type_error("trait \"bcurve\" holds None, not a BDateCurve");
    }
    // The pointer refers to the Python object's instance, not to the local handle, so moving the
    // handle leaves it valid.
    return {std::move(holder), curve};
}

py::object resolve_today(const BDateCurve &curve, py::object today) {
    if (!today.is_none()) {
        return today;
    }
    py::object beginning = curve.beginning_of_time_as_date();
    if (beginning.is_none()) {
        throw py::value_error("beginning_of_time is not set");
    }
    return beginning;
}

bool compare(const py::object &left, const py::object &right, int op) {
    // The result is 1, 0, or -1 with a Python error pending, which error_already_set then carries
    // on. For Py_EQ an object equals itself without its __eq__ being called.
    int result = PyObject_RichCompareBool(left.ptr(), right.ptr(), op);
    if (result < 0) {
        throw py::error_already_set();
    }
    return result != 0;
}

bool equal(const py::object &left, const py::object &right) { return compare(left, right, Py_EQ); }

conversion_fn rate_to_accrual(BTraitable *self) {
    int code = read_trait(self, "compounding").attr("value").cast<int>();
    return conversion(code, RATE_TO_ACCRUAL);
}

double year_fraction(const py::object &day_count, const py::object &today, const py::object &date) {
    return day_count(today, date).cast<double>();
}

// The accrual from today to `date` once the traits are known.
double accrual_to(const BDateCurve &curve, const py::object &today, const py::object &day_count,
                  conversion_fn to_accrual, const py::object &date) {
    if (equal(date, today)) {
        return 1.0;
    }
    double rate = curve.value(date);
    return to_accrual(year_fraction(day_count, today, date), rate);
}

}  // namespace

double accrual(BTraitable *self, const py::object &d, py::object today) {
    curve_trait curve = read_curve(self);
    today = resolve_today(*curve.curve, std::move(today));
    if (equal(d, today)) {
        return 1.0;
    }
    double rate = curve.curve->value(d);
    // Read after the test against today, so a query for today itself needs neither dc_convention
    // nor compounding.
    double time = year_fraction(read_trait(self, "dc_convention"), today, d);
    return rate_to_accrual(self)(time, rate);
}

double accrual_fwd(BTraitable *self, const py::object &d1, const py::object &d2, py::object today) {
    // Equal dates return before a trait is read, so this case needs neither a curve nor a today.
    if (equal(d1, d2)) {
        return 1.0;
    }
    curve_trait curve = read_curve(self);
    today = resolve_today(*curve.curve, std::move(today));
    py::object day_count = read_trait(self, "dc_convention");
    conversion_fn to_accrual = rate_to_accrual(self);
    // The later date's accrual is divided by the earlier's whichever way the arguments come: 1.05
    // and 1.02 give about 1.0294 in both orders.
    bool ordered = compare(d1, d2, Py_LE);
    const py::object &later = ordered ? d2 : d1;
    const py::object &earlier = ordered ? d1 : d2;
    double later_accrual = accrual_to(*curve.curve, today, day_count, to_accrual, later);
    if (equal(earlier, today)) {
        return later_accrual;
    }
    return later_accrual / accrual_to(*curve.curve, today, day_count, to_accrual, earlier);
}

double discount_factor(BTraitable *self, const py::object &d, py::object today) {
    return 1.0 / accrual(self, d, std::move(today));
}

double discount_factor_fwd(BTraitable *self, const py::object &d1, const py::object &d2, py::object today) {
    // Resolved once here so that both accruals below start from the same day.
    if (today.is_none()) {
        curve_trait curve = read_curve(self);
        today = resolve_today(*curve.curve, std::move(today));
    }
    double to_d2 = 1.0 / accrual(self, d2, today);
    double to_d1 = 1.0 / accrual(self, d1, today);
    // The ratio follows the order of the arguments, unlike accrual_fwd: accruals of 1.02 to d1 and
    // 1.05 to d2 give about 0.9714, and swapping the dates gives the reciprocal.
    return to_d2 / to_d1;
}

}  // namespace ostrel
