"""The run's context: its options, the folders, the lab, the sample counts, and the measurements
that more than one part needs, each taken once, when a part first asks for it."""
import os
from dataclasses import asdict, dataclass

from . import lab
from .records import WindowIdle, WindowSettings


@dataclass(frozen=True)
class Counts:
    """How many samples each part takes, and for how long the windows stand idle."""
    accuracy_pings: int
    cadence_cycles: int
    cpu_pings: int
    flood_pings: int
    flood_silent_pings: int
    flood_rates: tuple
    startup_launches: int
    decoder_repetitions: int

    @classmethod
    def of(cls, quick):
        if quick:
            return cls(accuracy_pings=20, cadence_cycles=6, cpu_pings=10, flood_pings=10,
                       flood_silent_pings=2, flood_rates=(1000, 10000, 50000), startup_launches=4,
                       decoder_repetitions=2)
        return cls(accuracy_pings=100, cadence_cycles=60, cpu_pings=60, flood_pings=30,
                   flood_silent_pings=3, flood_rates=(1000, 10000, 50000), startup_launches=20,
                   decoder_repetitions=5)

    @property
    def idle_seconds(self):
        # The idle windows stand beside the CPU measurement, for as long as it pings.
        return self.cpu_pings


@dataclass(frozen=True)
class IdleWindows:
    """The real and the bare window after standing idle side by side: CPU shares (% of a core)
    and peak RSS."""
    seconds: int
    window_pct: float
    bare_pct: float
    window_rss_kb: int
    bare_rss_kb: int


class Context:
    def __init__(self, options, far):
        self.options = options
        self.quick = options.quick
        self.build = os.path.abspath(options.build_dir)
        self.out = os.path.abspath(options.out_dir)
        self.far = far
        self.counts = Counts.of(options.quick)
        # Qt's offscreen platform, and a runtime folder of its own.
        self.window_env = dict(os.environ, QT_QPA_PLATFORM="offscreen",
                               XDG_RUNTIME_DIR=os.path.join(self.out, "xdg"))
        self.shared_results = {}  # entries of results.json that belong to no single part
        self._settings = None
        self._idle = None
        self._idle_running = None

    def tool(self, name):
        return os.path.join(self.build, "bench", name)

    def spawn(self, argv, name, env=None):
        """Starts argv; its output goes to OUT_DIR/NAME.out and .err."""
        return lab.Spawned(argv, self.out, name, env)

    def run(self, argv, name, env=None):
        return self.spawn(argv, name, env).wait()

    def capture(self, name, bpf):
        return lab.Capture(os.path.join(self.out, name + ".pcap"), bpf)

    def window_settings(self):
        """The window's receive timeout and pause between pings, from the window's own code."""
        if self._settings is None:
            p = self.run([self.tool("bench_window"), "settings"], "window-settings",
                         self.window_env)
            self._settings = WindowSettings.parse(p.output)
            self.shared_results["window_settings"] = asdict(self._settings)
        return self._settings

    def start_idle_windows(self):
        """Starts the real and the bare window standing idle, unless they have been already."""
        if self._idle is None and self._idle_running is None:
            seconds = str(self.counts.idle_seconds)
            self._idle_running = (
                self.spawn([self.tool("bench_window"), "idle", seconds], "idle-window",
                           self.window_env),
                self.spawn([self.tool("bench_bare_window"), "idle", seconds], "idle-bare",
                           self.window_env))

    def idle_windows(self):
        """The idle windows' figures; starts them first if no part has, and waits for them."""
        if self._idle is None:
            if self._idle_running is None:
                lab.log(f"idle windows: the real and the bare window, "
                        f"{self.counts.idle_seconds} s")
                self.start_idle_windows()
            window, bare = (p.wait() for p in self._idle_running)
            self._idle_running = None

            def share(p):
                idle = WindowIdle.parse(p.output)
                return idle.share_pct if idle else float("nan")

            self._idle = IdleWindows(self.counts.idle_seconds, share(window), share(bare),
                                     window.maxrss_kb, bare.maxrss_kb)
            self.shared_results["idle"] = asdict(self._idle)
        return self._idle

    def finish(self):
        """Waits for what was started and never asked for (so that no window outlives the run)."""
        if self._idle_running is not None:
            self.idle_windows()
