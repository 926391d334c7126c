"""Threads on one live curve, run in a child process by test_live_curve (a
crash there fails a test rather than ending the run): writers moving quotes
at once, readers checking that every value they read is one of a complete
curve's. Exits 0 when every read was; a message and 1 otherwise."""
import dataclasses
import datetime as dt
import itertools
import sys
import threading

from ostrel_curves import CurveBuildError, CurveSettings, LiveCurve, _engine, build_curve, sample_quotes
from ostrel_curves.engine import encoded_quotes, engine_inputs

TODAY = dt.date(2024, 1, 2)
DATES = [dt.date(2024, 1, 5), dt.date(2026, 7, 1), dt.date(2034, 1, 4), dt.date(2051, 3, 3), dt.date(2070, 1, 2)]
# The quotes the writers move, each between two rates: the first deposit's moves
# solve every pillar again, the 40Y swap's the last alone. Quote 18 at 40.0
# builds no curve.
MOVES = {0: (0.0535, 0.0545), 29: (0.0362, 0.0372)}
FAILING = (18, 40.0)


def quotes_at(rates):
    """The sample quotes with the moved quotes at `rates`, in the order of MOVES."""
    quotes = list(sample_quotes())
    for index, rate in zip(MOVES, rates):
        quotes[index] = dataclasses.replace(quotes[index], rate=rate)
    return quotes


FIRST = quotes_at(rates for rates, _ in MOVES.values())


def consistent_values(settings):
    """The discount factors at DATES of every curve the writers can leave, as bytes."""
    return {build_curve(quotes_at(rates), settings).discount_factors(DATES).tobytes()
            for rates in itertools.product(*MOVES.values())}


def run(writers, readers):
    """Runs the threads to the end; the first error any raised, or None."""
    errors = []

    def guarded(work):
        def body():
            try:
                work()
            except BaseException as error:  # reported by the main thread
                errors.append(error)
        return body

    writing = [threading.Thread(target=guarded(w)) for w in writers]
    done = threading.Event()

    def until_done(read):
        def body():
            while not done.is_set() and not errors:
                read()
        return body

    reading = [threading.Thread(target=guarded(until_done(r))) for r in readers]
    for thread in writing + reading:
        thread.start()
    for thread in writing:
        thread.join()
    done.set()
    for thread in reading:
        thread.join()
    return errors[0] if errors else None


def live_curve(rounds, read=True):
    settings = CurveSettings(today=TODAY)
    live = LiveCurve(FIRST, settings)
    expected = consistent_values(settings)

    def writer(index):
        def work():
            for step in range(rounds):
                live.set_quote(index, MOVES[index][step % 2])
                if step % 16 == 0:
                    try:
                        live.set_quote(*FAILING)
                    except CurveBuildError:
                        pass
                    else:
                        raise AssertionError("a rate that builds no curve was taken")
        return work

    def check(values, source):
        if values.tobytes() not in expected:
            raise AssertionError(f"{source} read {values.tolist()}, the values of no complete curve")

    def queries():
        check(live.discount_factors(DATES), "discount_factors")

    def curves():
        check(live.curve.discount_factors(DATES), ".curve")

    return run([writer(index) for index in MOVES], [queries, curves] if read else []) or _same_as_built(live, settings)


def _same_as_built(live, settings):
    if live.curve.discount_factors(DATES).tobytes() != build_curve(live.quotes, settings).discount_factors(
            DATES).tobytes():
        return AssertionError("the live curve after the threads is not its quotes' build")
    return None


def engine(rounds):
    """The engine's live build, shared by threads without the live curve's lock."""
    settings = CurveSettings(today=TODAY)
    encoded = encoded_quotes(FIRST)
    live = _engine.live_build(*engine_inputs(FIRST, settings), **encoded.starts)
    expected = consistent_values(settings)
    days = [day.toordinal() for day in DATES]

    def writer(index):
        def work():
            for step in range(rounds):
                live.set_rate(index, MOVES[index][step % 2])
        return work

    def queries():
        values = live.discount_factors(days)
        if values.tobytes() not in expected:
            raise AssertionError(f"the engine's query read {values.tolist()}, the values of no complete curve")

    return run([writer(index) for index in MOVES], [queries])


if __name__ == "__main__":
    subject, rounds = sys.argv[1], int(sys.argv[2])
    error = {"live": live_curve, "live-writers": lambda rounds: live_curve(rounds, read=False),
             "engine": engine}[subject](rounds)
    if error is not None:
        print(f"{type(error).__name__}: {error}", file=sys.stderr)
        sys.exit(1)
