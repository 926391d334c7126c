"""The objectives that bootstrap_cash_deposit and bootstrap_swap solve, in plain
Python on the formulas of oracles.formulas: each takes the routine's keyword
arguments (optional ones at the routine's defaults) and gives the function of
the trial curve rate that is zero at the root."""
from oracles.formulas import ACCRUAL_TO_RATE, RATE_TO_ACCRUAL


def deposit_objective(args):
    """The deposit rate implied by a trial curve rate, less the quote."""
    to_accrual, to_rate = RATE_TO_ACCRUAL[args["comp"].value], ACCRUAL_TO_RATE[args["quot_comp"].value]
    t_today_end, t_start_end, quote = args["t_today_end"], args["t_start_end"], args["quote"]
    gap_frac, r_fixed = args.get("gap_frac", -1.0), args.get("r_fixed", 0.0)
    t_today_start = args.get("t_today_start", 0.0)
    if not gap_frac >= 0:  # the start accrual is given (a NaN weight too)
        acc_start = args["acc_start"]

        def f(r):
            return to_rate(t_start_end, to_accrual(t_today_end, r) / acc_start) - quote
    else:  # the start lies past the curve: its rate blends the last pillar's with the trial rate

        def f(r):
            start = to_accrual(t_today_start, (r - r_fixed) * gap_frac + r_fixed)
            return to_rate(t_start_end, to_accrual(t_today_end, r) / start) - quote

    return f


def swap_objective(args):
    """The par rate implied by a trial curve rate, less the quote; entries of
    gap_t_todays and gap_fracs beyond gap_dc_fracs are ignored, as the routine
    ignores them."""
    to_accrual = RATE_TO_ACCRUAL[args["comp"].value]
    gaps = list(zip(args.get("gap_dc_fracs", []), args.get("gap_t_todays", []), args.get("gap_fracs", [])))
    r_fixed, quote = args.get("r_fixed", 0.0), args["quote"]
    t_today_last, last_dc_frac, annuity_const = args["t_today_last"], args["last_dc_frac"], args["annuity_const"]
    df_spot = args["df_spot"]

    def f(r):
        last_df = 1.0 / to_accrual(t_today_last, r)
        annuity = last_dc_frac * last_df + annuity_const
        for dc_frac, t, frac in gaps:
            annuity += dc_frac / to_accrual(t, (r - r_fixed) * frac + r_fixed)
        return (df_spot - last_df) / annuity - quote

    return f
