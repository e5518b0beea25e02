"""Runs the suite: python3 -m suite BUILD_DIR OUT_DIR [--quick] [--only PART,...] (see --help)."""
import dataclasses
import datetime
import json
import os
import platform
import subprocess
import sys
import time
import traceback

from . import lab
from .context import Context
from .options import parse
from .parts import RUNS
from .table import Row, render, tally


def to_json(value):
    """What results.json holds of a record: its fields."""
    return dataclasses.asdict(value) if dataclasses.is_dataclass(value) else str(value)


def machine_facts():
    with open("/proc/cpuinfo") as f:
        models = [line.split(":", 1)[1].strip() for line in f if line.startswith("model name")]

    def version(package):
        return subprocess.run(["dpkg-query", "-W", "-f=${Version}", package],
                              capture_output=True, text=True).stdout

    gxx = subprocess.run(["g++", "--version"], capture_output=True, text=True).stdout.split("\n")[0]
    return {
        "date": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC"),
        "cpu": f"{models[0] if models else '?'} ({len(models)} logical CPUs)",
        "kernel": platform.release(),
        "load": lab.load_average(),
        "qt": version("libqt6widgets6"), "iputils": version("iputils-ping"), "compiler": gxx,
    }


def main(argv):
    options = parse(argv)
    ctx = Context(options, lab.Far.from_environment())
    os.makedirs(os.path.join(ctx.out, "xdg"), mode=0o700, exist_ok=True)
    facts = machine_facts()
    started = time.monotonic()
    quick = " (quick)" if ctx.quick else ""
    log_parts = "" if len(options.parts) == len(RUNS) else f", parts {', '.join(options.parts)}"
    lab.log(f"benchmark suite{quick}{log_parts}: {facts['cpu']}, kernel {facts['kernel']}, "
            f"load {facts['load']}")
    rows, results, failed = [], {}, []
    responder = None
    try:
        responder = ctx.spawn(ctx.far.command(
            [ctx.tool("bench_responder")] +
            [f"{host}={delay}" for family in lab.FAMILIES for delay, host in family.answering]),
            "responder")
        time.sleep(0.3)
        lab.SocketPath.RAW.take()
        # One exchange with every host first, so that nothing is cold when measuring starts.
        for family in lab.FAMILIES:
            for _, host in family.answering:
                ctx.run(["ping", *family.ping_options, "-n", "-c", "1", "-W", "1", host],
                        "warm-up")
        for name in options.parts:
            # A part that breaks (a probe that crashed, a line that cannot be read) costs only its
            # own rows: the others still run, and the table says which part failed.
            try:
                part = RUNS[name](ctx)
            except Exception as error:  # noqa: BLE001
                lab.log(f"part {name} failed:\n{traceback.format_exc()}")
                rows.append(Row(f"{name}: the part failed", type(error).__name__,
                                str(error)[:60], "-", "runs to its end", False))
                results[name] = {"failed": traceback.format_exc()}
                failed.append(name)
                continue
            rows += part.rows
            results[name] = part.results
    finally:
        ctx.finish()
        if responder is not None:
            responder.stop()
        lab.SocketPath.RAW.take()

    results.update(ctx.shared_results)
    facts["load_after"] = lab.load_average()
    facts["minutes"] = round((time.monotonic() - started) / 60, 1)
    results["facts"] = facts
    with open(os.path.join(ctx.out, "results.json"), "w") as f:
        json.dump(results, f, indent=1, default=to_json)
    with open(os.path.join(ctx.out, "table.md"), "w") as f:
        print(render(rows, markdown=True), file=f)
    print(f"\nBenchmarks, {facts['date']}: {facts['cpu']}, kernel {facts['kernel']}, load "
          f"{facts['load']} before and {facts['load_after']} after, {facts['minutes']} min"
          f"{' (QUICK: fewer samples, not the suite figures)' if ctx.quick else ''}\n")
    print(render(rows), flush=True)
    met, missed = tally(rows)
    print(f"\n{met} goals met, {missed} missed. Raw data: {ctx.out}")
    if failed:
        print(f"Parts that failed (their traces are above): {', '.join(failed)}")
        sys.exit(1)


if __name__ == "__main__":
    main(sys.argv[1:])
