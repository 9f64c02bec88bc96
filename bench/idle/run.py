#!/usr/bin/env python3
"""The whole program idle and registered, beside baresip idle and registered, both measured
in the same run: CPU seconds, context switches (every thread, voluntary and not) and
wake-ups a second. Goal for ours: under 1 ms of CPU and under 2 wake-ups a second.

Our program runs offscreen from a program directory of its own with a prepared database,
registered through the deciphering relay to kamailio; baresip registers to the same
kamailio directly. Run by hand, not by the tests:

    bench/idle/run.py [--build build] [--seconds 60]
"""
import argparse
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import program_runs as pr  # noqa: E402

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(SOURCE, "build"))
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--settle", type=float, default=5, help="seconds after both registered")
    args = parser.parse_args()

    folder = pr.scratch_folder("tvx_bench_idle_")
    processes = pr.Processes(folder)
    try:
        base = pr.free_port_block()
        kamailio_port, baresip_port, sip_port = base, base + 2, base + 4
        pr.start_kamailio(processes, folder, kamailio_port)
        time.sleep(0.5)
        _, relay_port = pr.start_relay(processes, args.build, kamailio_port)
        program_dir = pr.prepare_program_dir(args.build, SOURCE, folder, sip_port, base + 100, relay_port)
        ours = pr.start_program(processes, program_dir, {"QT_QPA_PLATFORM": "offscreen"})
        conf = pr.write_baresip_config(folder, "baresip", baresip_port, base + 200,
                                       "<sip:bob@127.0.0.1:%d>;regint=300;audio_codecs=pcmu" % kamailio_port)
        baresip = processes.start("baresip", ["baresip", "-f", conf])
        pr.wait_for(lambda: pr.registered(processes, "alice") and pr.registered(processes, "bob"), 30,
                    "both to register:\n" + processes.log_text("kamailio")[-2000:])
        time.sleep(args.settle)  # start-up is over and the bridge's grace has passed

        ours_before, theirs_before = pr.Usage(ours.pid), pr.Usage(baresip.pid)
        time.sleep(args.seconds)
        ours_after, theirs_after = pr.Usage(ours.pid), pr.Usage(baresip.pid)
        if ours.poll() is not None or baresip.poll() is not None:
            raise RuntimeError("a program ended during the measurement")

        print("idle and registered for %.0f s (wake-ups = context switches of all threads)" % args.seconds)
        cpu, wakeups = pr.report_usage("tarnvox", ours_before, ours_after)
        pr.report_usage("baresip", theirs_before, theirs_after)
        print("goal for tarnvox: under 1 ms/s of CPU and under 2 wake-ups/s: %s" %
              ("met" if cpu < 1 and wakeups < 2 else "MISSED"))
    finally:
        pr.finish(processes, folder)


if __name__ == "__main__":
    main()
