"""The suite's command line. Run as a module, it only checks a command line (or prints the help):
bench/run does so before it builds anything.

    python3 -m suite.options BUILD_DIR OUT_DIR [--quick] [--only PART,...]
"""
import argparse
import sys

# The parts, in the order in which the suite runs them.
PARTS = ("decoder", "accuracy", "flood", "cpu", "cadence", "startup", "history")

DESCRIPTION = """\
The benchmark suite: round-trip accuracy, the window's cadence, flood resilience, CPU, start-up and
memory, and the decoder's throughput, each side by side with its reference; prints one table.
bench/run installs what the suite needs, builds it (Release, in build-bench/), and runs it as root
in its lab of network namespaces (lab/run --topology bench) as
  python3 -m suite build-bench build-bench/bench-out [OPTIONS]
"""

PARTS_HELP = """\
parts:
  decoder    the reply decoder's throughput (Google Benchmark)
  accuracy   round trips against the wire, the engine and iputils ping, IPv4 and IPv6, raw and
             echo sockets
  flood      false timeouts and added error under floods of foreign ICMP
  cpu        CPU per ping against iputils ping, IPv4 and IPv6, raw and echo sockets; CPU of the
             idle window
  cadence    the window's run: period and drift of its cycles; its peak RSS
  startup    start-up to first paint against a bare window; peak RSS at first paint and idle
  history    the run's history with a day of outcomes: memory, graph redraw, statistics; CPU
             with the history window open while a run goes on
"""


def part_list(text):
    """--only's value: part names separated by commas, each one of PARTS."""
    names = [n.strip() for n in text.split(",") if n.strip()]
    if not names:
        raise argparse.ArgumentTypeError(f"names no part (the parts: {', '.join(PARTS)})")
    unknown = [n for n in names if n not in PARTS]
    if unknown:
        raise argparse.ArgumentTypeError(
            f"unknown part{'s' if len(unknown) > 1 else ''} {', '.join(map(repr, unknown))} "
            f"(the parts: {', '.join(PARTS)})")
    return names


def parser(for_run=False):
    """The parser; for_run: as bench/run shows it (bench/run gives the two folders itself)."""
    p = argparse.ArgumentParser(prog="bench/run" if for_run else "python3 -m suite",
                                usage="%(prog)s [-h] [--quick] [--only PART[,PART...]]"
                                if for_run else None,
                                description=DESCRIPTION, epilog=PARTS_HELP,
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("build_dir", metavar="BUILD_DIR",
                   help=argparse.SUPPRESS if for_run else "the build tree with the probes")
    p.add_argument("out_dir", metavar="OUT_DIR",
                   help=argparse.SUPPRESS if for_run
                   else "where raw data, results.json and table.md go")
    p.add_argument("--quick", action="store_true",
                   help="every part with fewer samples and shorter runs, to try the suite out "
                        "(its figures are not the suite's)")
    p.add_argument("--only", metavar="PART[,PART...]", type=part_list,
                   help="run these parts only (see below); the suite's order is kept")
    return p


def parse(argv, for_run=False):
    """The options of argv; exits with a message (status 2) on a bad command line."""
    options = parser(for_run).parse_args(argv)
    options.parts = [n for n in PARTS if options.only is None or n in options.only]
    return options


if __name__ == "__main__":
    parse(sys.argv[1:], for_run=True)
