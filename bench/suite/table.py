"""The suite's table: one row per figure, with its reference, the ratio or difference, the goal and
whether the goal is met; printed aligned, or as Markdown."""
from dataclasses import dataclass, field

HEAD = ("metric", "ours", "reference", "ratio or difference", "goal", "met?")


@dataclass(frozen=True)
class Row:
    metric: str
    ours: str
    reference: str
    compare: str
    goal: str
    met: bool | None  # None for a row that only informs

    def cells(self):
        return (self.metric, self.ours, self.reference, self.compare, self.goal,
                "-" if self.met is None else "yes" if self.met else "NO")


@dataclass
class PartResult:
    """What a part of the suite brings: its rows, in order, and its entry of results.json."""
    rows: list = field(default_factory=list)
    results: dict = field(default_factory=dict)

    def row(self, metric, ours, reference, compare, goal, met):
        self.rows.append(Row(metric, ours, reference, compare, goal,
                             None if met is None else bool(met)))


def ms(value, digits=2, sign=False):
    return f"{value:+.{digits}f} ms" if sign else f"{value:.{digits}f} ms"


def render(rows, markdown=False):
    """The table, aligned; for a Markdown file, with the bars inside cells escaped."""
    cells = [r.cells() for r in rows]
    if markdown:
        cells = [tuple(c.replace("|", "\\|") for c in r) for r in cells]
    widths = [max(len(r[i]) for r in cells + [HEAD]) for i in range(len(HEAD))]

    def line(r):
        return "| " + " | ".join(c.ljust(w) for c, w in zip(r, widths)) + " |"

    text = [line(HEAD), "|" + "|".join("-" * (w + 2) for w in widths) + "|"]
    text += [line(r) for r in cells]
    return "\n".join(text)


def tally(rows):
    """(goals met, goals missed)."""
    return (sum(1 for r in rows if r.met is True), sum(1 for r in rows if r.met is False))
