"""The benchmark suite, run by bench/run inside the lab (lab/run --topology bench, as root):

    python3 -m suite BUILD_DIR OUT_DIR [--quick] [--only PART,...]

Measures the echo engine and the window side by side with their references (iputils ping, the
packets on the wire, a bare Qt window, the same run without a flood) and prints one table. Raw data
(captures, program output, results.json, table.md) lands in OUT_DIR.

    options     the command line (also checks one for bench/run, before it builds)
    context     the run's context: options, folders, sample counts, the measurements parts share
    lab         the lab's addresses, the socket paths, running programs, capturing packets
    wire        the captured packets and the echo exchanges they show
    records     the programs' output read into records
    roundtrips  the engine's and iputils ping's round trips against the wire
    table       the rows, the table, the goals met
    parts/      one module per part, each returning its rows and its results
"""
