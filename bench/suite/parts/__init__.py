"""The suite's parts. Each is a function of the run's context that takes its own measurements (or
the context's shared ones) and returns its rows and its entry of results.json."""
from ..options import PARTS
from . import accuracy, cadence, cpu, decoder, flood, history, startup

RUNS = {"decoder": decoder.run, "accuracy": accuracy.run, "flood": flood.run, "cpu": cpu.run,
        "cadence": cadence.run, "startup": startup.run, "history": history.run}
assert tuple(RUNS) == PARTS, "every part named on the command line has a function, in order"
