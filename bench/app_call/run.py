#!/usr/bin/env python3
"""The whole program in one established PCMU call with baresip as the far end, both
processes measured in the same run: CPU seconds per second of call of each (goal: ours at
most half of baresip's), and the time from an INVITE reaching our port to our 180 leaving
it, median over 20 calls (goal: within 5 ms). Also our program's CPU over 60 s idle and
registered.

Our program runs offscreen from a program directory of its own with a prepared database,
with the null sound device (no sound server is reached); baresip plays a WAV file as its
microphone and plays nothing out (aubridge). baresip calls us through the deciphering
relay; the relay's trace stamps each message with the time it passed, which times the 180.
A person answers by pressing Enter in the main window: offscreen there is no desktop to
type into, so the program runs as tarnvox_keyed, which presses the keys named on its
standard input.

    bench/app_call/run.py [--build build] [--call-seconds 30] [--calls 20] [--idle-seconds 60]

The program directory lies under TMPDIR: the incoming call's history row is written (an
SQLite commit) before the 180 leaves, so a busy disk shows in the 180's time; with
TMPDIR=/dev/shm it does not.
"""
import argparse
import json
import math
import os
import re
import socket
import statistics
import struct
import subprocess
import sys
import time
import wave

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import program_runs as pr  # noqa: E402

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
def write_wav(path, seconds):
    """8 kHz mono speech-like audio: two tones whose loudness rises and falls."""
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(8000)
        frames = bytearray()
        for n in range(int(seconds * 8000)):
            t = n / 8000.0
            envelope = 0.5 + 0.5 * math.sin(2 * math.pi * 0.7 * t)
            value = 6000 * envelope * (math.sin(2 * math.pi * 310 * t) + 0.5 * math.sin(2 * math.pi * 1230 * t))
            frames += struct.pack("<h", int(value))
        w.writeframes(bytes(frames))


class Baresip:
    """baresip's control connection: JSON commands in netstrings, events back."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        self.buffer = b""
        self.events = []

    def command(self, command, params=""):
        body = json.dumps({"command": command, "params": params, "token": "b"}).encode()
        self.sock.sendall(str(len(body)).encode() + b":" + body + b",")

    def poll(self, timeout=0.1):
        self.sock.settimeout(timeout)
        try:
            data = self.sock.recv(65536)
        except socket.timeout:
            return
        if not data:
            raise RuntimeError("baresip closed its control connection")
        self.buffer += data
        while b":" in self.buffer:
            length, _, rest = self.buffer.partition(b":")
            if not length.isdigit() or len(rest) < int(length) + 1:
                break
            message = json.loads(rest[:int(length)])
            self.buffer = rest[int(length) + 1:]
            if message.get("event"):
                self.events.append(message.get("type", ""))

    def wait_event(self, kind, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if kind in self.events:
                self.events.remove(kind)
                return True
            self.poll()
        raise RuntimeError("baresip: no " + kind)


TRACE = re.compile(r"relay \d+ (peer -> our side|our side -> peer) at ([0-9.]+), \d+ bytes:\n(.*?)\n--\n", re.S)


def trace_messages(processes, name):
    """(direction, time, first line, Call-ID) of every message the relay traced."""
    out = []
    for direction, at, text in TRACE.findall(processes.log_text(name)):
        first = text.split("\r\n", 1)[0].split("\n", 1)[0]
        call_id = ""
        match = re.search(r"^(?:Call-ID|i)\s*:\s*(\S+)", text, re.M | re.I)
        if match:
            call_id = match.group(1)
        out.append((direction, float(at), first, call_id))
    return out


def ringing_latencies(processes):
    """ms from each INVITE toward our side to our first 180 for it."""
    invites, ringing = {}, {}
    for direction, at, first, call_id in trace_messages(processes, "callrelay"):
        if direction == "peer -> our side" and first.startswith("INVITE "):
            invites.setdefault(call_id, at)
        if direction == "our side -> peer" and first.startswith("SIP/2.0 180"):
            ringing.setdefault(call_id, at)
    return [(ringing[c] - invites[c]) * 1000 for c in invites if c in ringing]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(SOURCE, "build"))
    parser.add_argument("--call-seconds", type=float, default=30)
    parser.add_argument("--calls", type=int, default=20)
    parser.add_argument("--idle-seconds", type=float, default=60)
    args = parser.parse_args()

    folder = pr.scratch_folder("tvx_bench_call_")
    processes = pr.Processes(folder)
    try:
        base = pr.free_port_block()
        kamailio_port, baresip_port, ctrl_port, sip_port = base, base + 2, base + 4, base + 6
        pr.start_kamailio(processes, folder, kamailio_port)
        time.sleep(0.5)
        _, registrar_relay = pr.start_relay(processes, args.build, kamailio_port)
        program_dir = pr.prepare_program_dir(args.build, SOURCE, folder, sip_port, base + 100, registrar_relay,
                                             program=os.path.join("bench", "app_call", "tarnvox_keyed"))
        # A sound server that does not exist: the bridge falls back to the null device.
        ours = pr.start_program(processes, program_dir, {"QT_QPA_PLATFORM": "offscreen",
                                                         "PULSE_SERVER": "unix:" + os.path.join(folder, "none")},
                                stdin=subprocess.PIPE)
        pr.wait_for(lambda: pr.registered(processes, "alice"), 60, "our program to register")

        wav = os.path.join(folder, "far_end.wav")
        write_wav(wav, args.call_seconds + 30)  # baresip ends the call when its file ends
        conf = pr.write_baresip_config(folder, "baresip", baresip_port, base + 200,
                                       "<sip:bob@127.0.0.1:%d>;regint=0;audio_codecs=pcmu" % baresip_port,
                                       ctrl_port=ctrl_port, wav=wav)
        baresip = processes.start("baresip", ["baresip", "-f", conf])
        time.sleep(1)
        # The relay in front of our program for the calls; it knows our side before we speak.
        call_relay = processes.start("callrelay", [os.path.join(args.build, "tools", "sip_relay"), "--peer",
                                                   "127.0.0.1:%d" % baresip_port, "--our",
                                                   "127.0.0.1:%d" % sip_port, "--translate", "--trace"])
        pr.wait_for(lambda: "LISTEN " in processes.log_text("callrelay"), 10, "the call relay")
        relay_port = int(processes.log_text("callrelay").split("LISTEN ", 1)[1].split()[0])
        control = Baresip(ctrl_port)
        target = "sip:alice@127.0.0.1:%d" % relay_port

        # Our program idle and registered (the first calls come after).
        time.sleep(3)
        before = pr.Usage(ours.pid)
        time.sleep(args.idle_seconds)
        idle_cpu, idle_wakeups = pr.report_usage("tarnvox idle", before, pr.Usage(ours.pid))

        # 20 calls that ring and are cancelled: INVITE in, 180 out.
        for _ in range(args.calls):
            control.command("dial", target)
            control.wait_event("CALL_RINGING", 20)
            control.command("hangup")
            control.wait_event("CALL_CLOSED", 20)
            time.sleep(0.5)
        latencies = ringing_latencies(processes)
        if not latencies:
            raise RuntimeError("no INVITE/180 pairs in the relay's trace")

        # One call answered with Enter, measured for call-seconds.
        control.command("dial", target)
        control.wait_event("CALL_RINGING", 20)
        ours.stdin.write(b"Return\n")
        ours.stdin.flush()
        control.wait_event("CALL_ESTABLISHED", 20)
        time.sleep(2)
        ours_before, theirs_before = pr.Usage(ours.pid), pr.Usage(baresip.pid)
        time.sleep(args.call_seconds)
        ours_after, theirs_after = pr.Usage(ours.pid), pr.Usage(baresip.pid)
        control.poll()
        if "CALL_CLOSED" in control.events:
            raise RuntimeError("the call ended before the measurement did")
        control.command("hangup")
        control.wait_event("CALL_CLOSED", 20)

        print()
        print("in one PCMU call for %.0f s:" % args.call_seconds)
        ours_cpu, _ = pr.report_usage("tarnvox", ours_before, ours_after)
        theirs_cpu, _ = pr.report_usage("baresip", theirs_before, theirs_after)
        print("CPU seconds per call-second: tarnvox %.4f, baresip %.4f, ratio %.2f (goal: at most 0.5)" %
              (ours_cpu / 1000, theirs_cpu / 1000, ours_cpu / theirs_cpu if theirs_cpu else float("inf")))
        print("INVITE in to 180 out over %d calls: median %.2f ms, min %.2f, max %.2f (goal: within 5 ms)" %
              (len(latencies), statistics.median(latencies), min(latencies), max(latencies)))
        print("tarnvox idle and registered over %.0f s: %.2f ms/s of CPU, %.2f wake-ups/s" %
              (args.idle_seconds, idle_cpu, idle_wakeups))
    finally:
        pr.finish(processes, folder)


if __name__ == "__main__":
    main()
