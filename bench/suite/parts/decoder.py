"""The reply decoder's throughput (decoder_bench, Google Benchmark) against its goal."""
from ..lab import log
from ..records import DecoderRate
from ..table import PartResult

GOAL_PER_S = 5e6
NAMES = {"BM_DecodeOurEchoReply": "decoder: the answer to our request",
         "BM_DecodeForeignEchoReply": "decoder: another program's echo reply",
         "BM_DecodeTimeExceeded92": "decoder: 92-byte time-exceeded report"}


def run(ctx):
    log("decoder throughput (Google Benchmark)")
    p = ctx.run([ctx.tool("decoder_bench"), "--benchmark_format=json",
                 f"--benchmark_repetitions={ctx.counts.decoder_repetitions}",
                 "--benchmark_report_aggregates_only=true"], "decoder")
    part = PartResult()
    for rate in DecoderRate.medians(p.output):
        if rate.name not in NAMES:
            continue
        m = rate.per_second / 1e6
        part.results[rate.name] = m
        goal = GOAL_PER_S / 1e6
        part.row(NAMES[rate.name] + " (median)", f"{m:.1f} M/s", f"goal {goal:.1f} M/s",
                 f"{m / goal:.1f}x the goal", f">= {goal:.0f} M datagrams/s", m >= goal)
    return part
