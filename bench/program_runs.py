"""What the benchmarks of the whole program share: a program directory with a prepared
database, kamailio as registrar, the deciphering relay, baresip, an X desktop, and the
CPU and context-switch counts of a process with all its threads.

Every program is started by PID and stopped by PID; ports come from a random block below
the ephemeral range so that parallel runs rarely meet.
"""
import os
import random
import shutil
import signal
import socket
import subprocess
import tempfile
import time

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def free_port_block(size=400):
    """The first port of a block of `size` UDP ports that are free now."""
    for _ in range(200):
        base = random.randrange(20000, 30000 - size, 10)
        if all(udp_port_free(base + i) for i in (0, 1, 2, 3, size // 2)):
            return base
    raise RuntimeError("no free block of ports")


def udp_port_free(port):
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        try:
            s.bind(("127.0.0.1", port))
            return True
        except OSError:
            return False


class Processes:
    """Started programs, each stopped by its PID (SIGTERM, then SIGKILL) at the end."""

    def __init__(self, folder):
        self.folder = folder
        self.started = []

    def start(self, name, argv, env=None, cwd=None, stdin=subprocess.DEVNULL):
        log = open(os.path.join(self.folder, name + ".log"), "wb")
        full_env = dict(os.environ)
        full_env.update(env or {})
        process = subprocess.Popen(argv, stdout=log, stderr=subprocess.STDOUT, env=full_env, cwd=cwd, stdin=stdin)
        self.started.append((name, process))
        return process

    def log_text(self, name):
        try:
            with open(os.path.join(self.folder, name + ".log"), "rb") as f:
                return f.read().decode("utf-8", "replace")
        except OSError:
            return ""

    def stop_all(self):
        for _, process in reversed(self.started):
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
        for _, process in reversed(self.started):
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


def wait_for(condition, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.05)
    raise RuntimeError("timed out waiting for " + what)


class Usage:
    """CPU time and context switches of a process, all its threads together."""

    def __init__(self, pid):
        self.pid = pid
        self.cpu_seconds = cpu_seconds(pid)
        self.switches = context_switches(pid)
        self.by_thread = switches_by_thread(pid)
        self.when = time.monotonic()


def cpu_seconds(pid):
    """Time on a CPU of every live thread, to the nanosecond (schedstat), else from stat."""
    total_ns, found = 0, False
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, tid)) as f:
                total_ns += int(f.read().split()[0])
                found = True
        except OSError:
            continue
    if found:
        return total_ns / 1e9
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # utime and stime are fields 14 and 15 of the whole line; 12 and 13 after the name.
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def switches_by_thread(pid):
    """(context switches, ns on a CPU) of each live thread, by "tid name"."""
    counts = {}
    for tid in os.listdir("/proc/%d/task" % pid):
        name, total, cpu_ns = "?", 0, 0
        try:
            with open("/proc/%d/task/%s/status" % (pid, tid)) as f:
                for line in f:
                    key, _, value = line.partition(":")
                    if key == "Name":
                        name = value.strip()
                    elif key in ("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches"):
                        total += int(value)
            with open("/proc/%d/task/%s/schedstat" % (pid, tid)) as f:
                cpu_ns = int(f.read().split()[0])
        except OSError:
            continue
        counts[tid + " " + name] = (total, cpu_ns)
    return counts


def context_switches(pid):
    return sum(switches for switches, _ in switches_by_thread(pid).values())


def report_usage(name, before, after):
    """Prints and returns (ms of CPU a second, context switches a second)."""
    seconds = after.when - before.when
    cpu = after.cpu_seconds - before.cpu_seconds
    switches = after.switches - before.switches
    print("%-8s CPU %.3f s in %.0f s = %.2f ms/s; context switches %d = %.2f/s" %
          (name, cpu, seconds, cpu * 1000 / seconds, switches, switches / seconds))
    busy = []
    for thread, (count, cpu_ns) in after.by_thread.items():
        count_before, cpu_before = before.by_thread.get(thread, (0, 0))
        if count - count_before or cpu_ns - cpu_before:
            busy.append((count - count_before, (cpu_ns - cpu_before) / 1e6 / seconds, thread))
    for delta, cpu_ms, thread in sorted(busy, reverse=True)[:6]:
        print("         thread %-24s %6d switches, %.2f ms/s of CPU" % (thread, delta, cpu_ms))
    return cpu * 1000 / seconds, switches / seconds


KAMAILIO_CFG = """#!KAMAILIO
debug=1
log_stderror=yes
children=1
auto_aliases=no
listen=udp:127.0.0.1:{port}
alias="127.0.0.1:{port}"
dns=no
rev_dns=no
mpath="/usr/lib/x86_64-linux-gnu/kamailio/modules/"
loadmodule "tm.so"
loadmodule "sl.so"
loadmodule "rr.so"
loadmodule "maxfwd.so"
loadmodule "textops.so"
loadmodule "pv.so"
loadmodule "xlog.so"
loadmodule "usrloc.so"
loadmodule "registrar.so"
modparam("usrloc", "db_mode", 0)
request_route {{
  if (!mf_process_maxfwd_header("10")) {{ sl_send_reply("483", "Too Many Hops"); exit; }}
  if (@to.tag != "") {{
    if (loose_route()) {{ t_relay(); exit; }}
    if (is_method("ACK")) {{ if (t_check_trans()) {{ t_relay(); }} exit; }}
    sl_send_reply("404", "Not here");
    exit;
  }}
  if (is_method("CANCEL")) {{ if (t_check_trans()) {{ t_relay(); }} exit; }}
  if (is_method("REGISTER")) {{
    if (save("location")) {{ xlog("L_ALERT", "REGISTERED $tU expires $hdr(Expires)\\n"); }}
    exit;
  }}
  if (is_method("INVITE")) {{ record_route(); }}
  if (!lookup("location")) {{ sl_send_reply("404", "Not Found"); exit; }}
  t_relay();
}}
"""


def start_kamailio(processes, folder, port):
    cfg = os.path.join(folder, "kamailio.cfg")
    with open(cfg, "w") as f:
        f.write(KAMAILIO_CFG.format(port=port))
    run = os.path.join(folder, "kamailio-run")
    os.makedirs(run, exist_ok=True)
    return processes.start("kamailio", ["kamailio", "-f", cfg, "-DD", "-E", "-P", os.path.join(run, "pid"),
                                        "-Y", run, "-w", run])


def registered(processes, user):
    return "REGISTERED " + user + " " in processes.log_text("kamailio")


def start_relay(processes, build, peer_port, our_port=None):
    """The deciphering relay in front of a plain peer; returns (process, its port)."""
    argv = [os.path.join(build, "tools", "sip_relay"), "--peer", "127.0.0.1:%d" % peer_port, "--translate",
            "--trace"]
    if our_port:
        argv += ["--our", "127.0.0.1:%d" % our_port]
    process = processes.start("relay", argv)
    wait_for(lambda: "LISTEN " in processes.log_text("relay"), 10, "the relay")
    port = int(processes.log_text("relay").split("LISTEN ", 1)[1].split()[0])
    return process, port


def prepare_program_dir(build, source, folder, sip_port, rtp_port, registrar_port, user="alice",
                        program=os.path.join("app", "tarnvox")):
    """A program directory: the program (`program` under the build, named tarnvox there),
    its skin, and a database with our ports, no first run, and one enabled default
    extension on the registrar."""
    program_dir = os.path.join(folder, "program")
    os.makedirs(program_dir)
    shutil.copy2(os.path.join(build, program), os.path.join(program_dir, "tarnvox"))
    skin = os.path.join(build, "app", "skin")
    if os.path.isdir(skin):
        shutil.copytree(skin, os.path.join(program_dir, "skin"))
    with open(os.path.join(source, "res", "db", "schema.sql")) as f:
        schema = f.read()
    sql = schema + (
        "\nupdate system set local_sip_port='%d', local_rtp_port_start='%d', first_run='0';"
        "\ninsert into account(reg_srv,reg_user,reg_pwd,reg_timeout,is_enable,is_default)"
        " values('127.0.0.1:%d','%s','secret','300','1','1');\n" % (sip_port, rtp_port, registrar_port, user))
    subprocess.run(["sqlite3", os.path.join(program_dir, "TVXcfgV2.dat")], input=sql.encode(), check=True)
    return program_dir


def start_program(processes, program_dir, env, stdin=subprocess.DEVNULL):
    full = {"XDG_RUNTIME_DIR": program_dir}
    full.update(env)
    return processes.start("tarnvox", [os.path.join(program_dir, "tarnvox")], env=full, cwd=program_dir,
                           stdin=stdin)


def write_baresip_config(folder, name, sip_port, rtp_port, account_line, ctrl_port=None, wav=None):
    conf = os.path.join(folder, name)
    os.makedirs(conf, exist_ok=True)
    lines = [
        "poll_method epoll",
        "net_interface 127.0.0.1",  # its media address, also where loopback is the only interface
        "sip_listen 127.0.0.1:%d" % sip_port,
        "rtp_ports %d-%d" % (rtp_port, rtp_port + 99),
        "module_path /usr/lib/baresip/modules",
        "module g711.so",
        "module aubridge.so",
        "audio_player aubridge,sink",
        "audio_alert aubridge,sink",
        "module_app account.so",
        "module_app menu.so",
    ]
    if wav:
        lines += ["module aufile.so", "audio_source aufile," + wav]
    if ctrl_port:
        lines += ["module_app ctrl_tcp.so", "ctrl_tcp_listen 127.0.0.1:%d" % ctrl_port]
    with open(os.path.join(conf, "config"), "w") as f:
        f.write("\n".join(lines) + "\n")
    with open(os.path.join(conf, "accounts"), "w") as f:
        f.write(account_line + "\n")
    return conf


def scratch_folder(prefix):
    return tempfile.mkdtemp(prefix=prefix)


def finish(processes, folder):
    """Stops every process started, then removes the scratch folder unless TVX_BENCH_KEEP is set."""
    processes.stop_all()
    if os.environ.get("TVX_BENCH_KEEP"):
        print("kept:", folder)
    else:
        shutil.rmtree(folder, ignore_errors=True)
