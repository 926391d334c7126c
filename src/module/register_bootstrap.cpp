// The bootstrap routines: convert and check every argument, solve, and write
// the curve last, so a failed call leaves it as it was.
#include "bootstrap/cash_deposit.h"
#include "bootstrap/swap.h"
#include "module/compounding_code.h"
#include "module/registration.h"
#include "module/solved_point.h"

#include <pybind11/stl.h>

#include <vector>

namespace py = pybind11;

namespace ostrel {

namespace {

// The swap receives three bare pointers and a single count, that of gap_dc_fracs, so a shorter
// partner array would be read past its end. Longer partners pass, as their surplus is not counted:
// 2 fractions with 3 times are accepted, 3 fractions with 2 times raise ValueError, and three
// empty lists pass.
void require_gap_lengths(const std::vector<double> &dc_fracs, const std::vector<double> &t_todays,
                         const std::vector<double> &fracs) {
    if (t_todays.size() < dc_fracs.size() || fracs.size() < dc_fracs.size()) {
        throw py::value_error("gap_t_todays (length " + std::to_string(t_todays.size()) + ") and gap_fracs (length "
                              + std::to_string(fracs.size()) + ") must be at least as long as gap_dc_fracs (length "
                              + std::to_string(dc_fracs.size()) + ")");
    }
}

}  // namespace

// Each lambda captures compounding_class by value and so holds its own reference, which keeps the
// class alive as long as the registered function. Members are looked up in it at call time, by
// name.
void register_bootstrap(py::module_ &m, const py::object &compounding_class) {
    m.def(
        "bootstrap_cash_deposit",
        [compounding_class](BDateCurve &curve, int bot_ord, int end_ord, double acc_start, double t_today_end,
                            double t_start_end, const py::object &comp, const py::object &quot_comp, double quote,
                            double lo, double hi, double xtol, double t_today_start, double gap_frac, double r_fixed) {
            // The quote's compounding is resolved first, so when both arguments are bad the error
            // raised is the one for quot_comp.
            int quote_code = to_compounding_code(compounding_class, quot_comp);
            int curve_code = to_compounding_code(compounding_class, comp);
            // The two conversions run in opposite directions: the curve's turns a rate into an
            // accrual, the quote's an accrual into a rate. The fields are filled by position and
            // most are plain doubles, so two swapped values would still compile.
            const cash_deposit deposit{conversion(curve_code, RATE_TO_ACCRUAL),
                                       conversion(quote_code, ACCRUAL_TO_RATE),
                                       acc_start,
                                       t_today_end,
                                       t_start_end,
                                       quote,
                                       t_today_start,
                                       gap_frac,
                                       r_fixed};
            // The solve is an argument of this call, so it finishes before the write begins; if it
            // throws, the write is not entered.
            write_solved_point(curve, bot_ord, end_ord, deposit.solve(lo, hi, xtol));
        },
        py::arg("curve"), py::arg("bot_ord"), py::arg("end_ord"), py::arg("acc_start"), py::arg("t_today_end"),
        py::arg("t_start_end"), py::arg("comp"), py::arg("quot_comp"), py::arg("quote"), py::arg("lo"), py::arg("hi"),
        py::arg("xtol"), py::arg("t_today_start") = 0.0, py::arg("gap_frac") = -1.0, py::arg("r_fixed") = 0.0);

    m.def(
        "bootstrap_swap",
        [compounding_class](BDateCurve &curve, int bot_ord, int last_pay_ord, double t_today_last,
                            double annuity_const, double last_dc_frac, double df_spot, const py::object &comp,
                            double quote, double lo, double hi, double xtol, const std::vector<double> &gap_dc_fracs,
                            const std::vector<double> &gap_t_todays, const std::vector<double> &gap_fracs,
                            double r_fixed) {
            // One code is enough here: the quote goes into the swap as given, with no conversion
            // of its own.
            int curve_code = to_compounding_code(compounding_class, comp);
            // This has to run before the swap is built, since the partner arrays' lengths are not
            // passed on to it.
            require_gap_lengths(gap_dc_fracs, gap_t_todays, gap_fracs);
            // The swap borrows the storage of the three argument vectors, which live until the
            // lambda returns, so it must not be kept beyond this call. With the default empty
            // lists the count is 0.
            const swap instrument{conversion(curve_code, RATE_TO_ACCRUAL),
                                  t_today_last,
                                  annuity_const,
                                  last_dc_frac,
                                  df_spot,
                                  quote,
                                  gap_dc_fracs.data(),
                                  gap_t_todays.data(),
                                  gap_fracs.data(),
                                  gap_dc_fracs.size(),
                                  r_fixed};
            write_solved_point(curve, bot_ord, last_pay_ord, instrument.solve(lo, hi, xtol));
        },
        py::arg("curve"), py::arg("bot_ord"), py::arg("last_pay_ord"), py::arg("t_today_last"),
        py::arg("annuity_const"), py::arg("last_dc_frac"), py::arg("df_spot"), py::arg("comp"), py::arg("quote"),
        py::arg("lo"), py::arg("hi"), py::arg("xtol"), py::arg("gap_dc_fracs") = py::list(),
        py::arg("gap_t_todays") = py::list(), py::arg("gap_fracs") = py::list(), py::arg("r_fixed") = 0.0);
}

}  // namespace ostrel
