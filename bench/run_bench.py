#!/usr/bin/env python3
"""Times `vrw` on the paths users run most, each beside the floor that the same work cannot go below.

    bench/run_bench.py --vrw build/bench/vrw [--work build/bench/data] [--sizes 1000,10000] [--runs N]

For each size N it generates (once; see generate_repo.py) a repository of N workstreams and N patches and
measures with hyperfine, warm page cache, output to /dev/null:

  vrw validate              vs the read floor of exactly the files validate reads (status files, contracts,
                            patches), and cat of the same files
  vrw status list           vs the read floor of every STATUS.md, and cat of them
  vrw patch status list     vs the read floor of every patch file, and cat of them
  vrw new NAME              vs ls of workflow/workstreams (the folder that numbering scans)

The read floor is bench/read_floor.c: it opens, reads to the end and closes each file of the list, in the
order the command reads them, and does nothing else. It is the floor that the targets are judged against.

and once, outside any repository:

  vrw --version             vs true, and a trivial C program
  vrw init (fails: no git)  vs the same trivial C program

`cat` is GNU cat with glibc's malloc told to keep its heap ("cat, steady heap"): as shipped, cat allocates and
frees a 128 KiB buffer per file, and on virtual machines where returning memory to the kernel is dear that
costs more than reading the file. It is shown for comparison with earlier figures only.

The terminal UI is measured too (with --frame-bench, as `make bench` does): the frame time of the frame
benchmark with the previewed document unchanged and changed, and the CPU that an idle `vrw ui` takes with a
100 KB and a 1 MB STATUS.md and a 100 MB spec.md in the Preview, run in a pseudo-terminal of 120x40 (time on
CPU from /proc/PID/schedstat over --idle-seconds, once the first render of the document is done). Beside each
idle figure stands its floor, bench/idle_floor.c: a process that holds as much memory as the UI held and wakes
as often, measured the same way, since some machines charge a sleeping process for the memory it holds.

Peak memory (maximum resident set) comes from /usr/bin/time -v. With valgrind present, instruction counts
(callgrind, repeatable on a busy machine) are printed too. Results also go to WORK/results.json.
"""

import argparse
import fcntl
import hashlib
import json
import os
import platform
import pty
import re
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
STEADY_HEAP = "GLIBC_TUNABLES=glibc.malloc.mmap_threshold=4194304:glibc.malloc.trim_threshold=67108864"
XARGS_CAT = "xargs -s 1048576 -a {list} cat"
NEW_NAME = "bench-item"

TARGETS = {  # what each comparison is held to
    "validate": ("ratio", 1.5),
    "status list": ("ratio", 1.5),
    "patch status list": ("ratio", 1.3),
    "new": ("ratio", 2.0),
    "--version": ("difference_ms", 1.5),
}
PEAK_MEMORY_TARGET_MB = 30
UI_TARGETS = {  # terminal UI figures: the largest value that meets each
    "frame, 1 MB document unchanged": 4.0,
    "frame, 1 MB document changed": 30.0,
    "idle CPU, 1 MB document": 2.0,
    "idle CPU, 100 MB document": 2.0,
}
TARGET_SIZE = 10000  # the targets hold for repositories of this many items of each kind (start-up at any size)


def log(message: str) -> None:
    print(message, file=sys.stderr, flush=True)


def run(args, cwd=None, check=True, **kwargs):
    return subprocess.run(args, cwd=cwd, check=check, text=True, **kwargs)


def generator_stamp() -> str:
    digest = hashlib.sha256((HERE / "generate_repo.py").read_bytes())
    for path in sorted((HERE.parent / "templates").rglob("*")):
        if path.is_file():
            digest.update(path.read_bytes())
    return digest.hexdigest()


def ensure_repo(work: Path, size: int) -> Path:
    """The repository of `size` workstreams and patches, regenerated when the generator or templates changed."""
    repo = work / f"repo-{size}"
    stamp = work / f"repo-{size}.stamp"
    wanted = generator_stamp()
    if repo.is_dir() and stamp.is_file() and stamp.read_text() == wanted:
        return repo
    if repo.exists():
        shutil.rmtree(repo)
    log(f"generating {repo} ({size} workstreams, {size} patches)")
    run([sys.executable, str(HERE / "generate_repo.py"), str(repo), "--workstreams", str(size),
         "--patches", str(size)])
    stamp.write_text(wanted)
    return repo


def item_key(name: str):
    """The listing order of `vrw`: the number before the first '-', then the name's bytes."""
    head, dash, _ = name.partition("-")
    digits = head[1:] if head.startswith("+") else head
    number = int(digits) if dash and digits.isdigit() and int(digits) < 2**32 else 2**32 - 1
    return number, name.encode()


def file_lists(repo: Path, work: Path, size: int) -> dict:
    """Files that each command reads, in the order it reads them, as lists relative to the repository."""
    workstreams = sorted((p for p in (repo / "workflow/workstreams").iterdir() if p.is_dir()),
                         key=lambda p: item_key(p.name))
    patches = sorted((p for p in (repo / "workflow/patches").iterdir() if p.is_file()),
                     key=lambda p: item_key(p.name))
    status = [w / "STATUS.md" for w in workstreams]
    validate = []
    for w in workstreams:
        validate.append(w / "STATUS.md")
        for contract in ("openapi.yaml", "asyncapi.yaml"):
            if (w / "contracts" / contract).is_file():
                validate.append(w / "contracts" / contract)
        schemas = w / "contracts" / "schemas"
        if schemas.is_dir():
            validate += sorted((s for s in schemas.iterdir() if s.suffix == ".json"), key=lambda s: s.name.encode())
    validate += patches
    lists = {}
    for name, files in (("validate", validate), ("status", status), ("patches", patches)):
        path = work / f"repo-{size}.{name}.files"
        path.write_text("".join(str(f.relative_to(repo)) + "\n" for f in files))
        lists[name] = (path, len(files), sum(f.stat().st_size for f in files))
    return lists


def hyperfine(commands, cwd: Path, runs: int, warmup: int, prepare=None, cleanup=None, ignore_failure=False):
    """Times of each command over `runs` runs, in seconds. The runs are split into rounds that take the commands
    in turn, so that a change in the machine's load falls on all of them alike."""
    rounds = 3 if runs >= 6 else 1
    times = [[] for _ in commands]
    for round_index in range(rounds):
        with tempfile.NamedTemporaryFile(suffix=".json", delete=False) as out:
            export = Path(out.name)
        count = runs // rounds + (1 if round_index < runs % rounds else 0)
        args = ["hyperfine", "-N", "--style", "none", "--runs", str(count),
                "--warmup", str(warmup if round_index == 0 else 1), "--export-json", str(export)]
        if ignore_failure:
            args.append("-i")
        for step in prepare or []:
            args += ["--prepare", step]
        if cleanup is not None:
            args += ["--cleanup", cleanup]
        args += commands
        run(args, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for i, result in enumerate(json.loads(export.read_text())["results"]):
            times[i] += result["times"]
        export.unlink()
    return [summarize(t) for t in times]


def summarize(times):
    ordered = sorted(times)
    middle = len(ordered) // 2
    median = ordered[middle] if len(ordered) % 2 else (ordered[middle - 1] + ordered[middle]) / 2
    mean = sum(times) / len(times)
    variance = sum((t - mean) ** 2 for t in times) / max(1, len(times) - 1)
    return {"mean": mean, "stddev": variance ** 0.5, "median": median, "min": ordered[0], "runs": len(times)}


def peak_rss_kb(command: str, cwd: Path, reset: str | None = None) -> int:
    """Largest maximum resident set size over three runs, from /usr/bin/time -v."""
    best = 0
    for _ in range(3):
        if reset:
            run(reset.split(), cwd=cwd)
        done = subprocess.run(["/usr/bin/time", "-v"] + command.split(), cwd=cwd, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, text=True)
        for line in done.stderr.splitlines():
            if "Maximum resident set size" in line:
                best = max(best, int(line.rsplit(":", 1)[1]))
    return best


def instructions(command: str, cwd: Path, reset: str | None = None) -> int | None:
    """Instructions executed by `command` (dynamic loading included), counted by callgrind."""
    if shutil.which("valgrind") is None:
        return None
    if reset:
        run(reset.split(), cwd=cwd)
    with tempfile.TemporaryDirectory() as tmp:
        done = subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={tmp}/out"] + command.split(),
                              cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        for line in done.stderr.splitlines():
            if "Collected :" in line:
                return int(line.rsplit(":", 1)[1])
    return None


def check_output(command: str, cwd: Path, expected: str) -> None:
    """Runs the command once, so that a benchmark never times a failure or a shortcut."""
    done = subprocess.run(command.split(), cwd=cwd, capture_output=True, text=True)
    if done.returncode != 0 or expected not in done.stdout:
        raise SystemExit(f"`{command}` in {cwd} did not do the work to be timed:\n{done.stdout}{done.stderr}")


def compare(rows, label, size, command, floors, cwd, runs, warmup, target, reset=None, count=False):
    """Times a `vrw` command beside its floors and appends one row. `reset`, when given, runs before every run
    of the command (untimed) and once after all, to undo what the command creates."""
    commands = [command] + [f for _, f in floors]
    prepare = [reset] + ["true"] * len(floors) if reset else None
    times = hyperfine(commands, cwd, runs, warmup, prepare=prepare, cleanup=reset)
    row = {"size": size, "label": label, "command": command, "time": times[0],
           "floors": [{"name": name, "command": f, "time": t} for (name, f), t in zip(floors, times[1:])],
           "target": target, "peak_rss_kb": peak_rss_kb(command, cwd, reset)}
    if count:
        row["instructions"] = instructions(command, cwd, reset)
        row["floor_instructions"] = [instructions(f, cwd) for _, f in floors]
    if reset:
        run(reset.split(), cwd=cwd)
    rows.append(row)
    report_row(row)


def ms(seconds: float) -> str:
    return f"{seconds * 1000:9.1f}"


def verdict(row) -> str:
    kind, limit = TARGETS.get(row["target"], (None, None))
    if kind is None or not row["floors"] or row["size"] not in (0, TARGET_SIZE):
        return ""
    floor_row = row["floors"][-1]
    floor = floor_row["time"]["median"]
    median = row["time"]["median"]
    figures = f"{median * 1000:.1f} ms, {floor_row['name']} {floor * 1000:.1f} ms"
    if kind == "ratio":
        state = "met" if median / floor <= limit else "MISSED"
        return f"{state} ({figures}: {median / floor:.2f}x, target <= {limit}x)"
    difference = (median - floor) * 1000
    state = "met" if difference <= limit else "MISSED"
    return f"{state} ({figures}: {difference:+.1f} ms, target <= +{limit} ms)"


def report_row(row) -> None:
    t = row["time"]
    rss = f"{row['peak_rss_kb'] / 1024:5.1f} MB" if "peak_rss_kb" in row else ""
    print(f"{row['size']:>6}  {row['label']:<33}{ms(t['median'])} ms  ({ms(t['mean']).strip()} ± "
          f"{ms(t['stddev']).strip()})  peak {rss}")
    for floor in row["floors"]:
        f = floor["time"]
        ratio = t["median"] / f["median"]
        diff = (t["median"] - f["median"]) * 1000
        print(f"{'':>6}    vs {floor['name']:<28}{ms(f['median'])} ms  ({ms(f['mean']).strip()} ± "
              f"{ms(f['stddev']).strip()})  ratio {ratio:5.2f}x  difference {diff:+8.1f} ms")
    if row.get("instructions") is not None:
        floors = ", ".join(f"{n:,}" for n in row["floor_instructions"] if n is not None)
        print(f"{'':>6}    instructions {row['instructions']:,} (floors: {floors})")
    sys.stdout.flush()


def bench_repository(rows, vrw: str, work: Path, size: int, runs: int, only: set) -> None:
    repo = ensure_repo(work, size)
    lists = file_lists(repo, work, size)
    for name, (path, count, total) in lists.items():
        log(f"{size}: {name} reads {count} files, {total / 1e6:.1f} MB")
    heavy_runs = max(5, runs // 2) if size >= 10000 else runs
    count = size <= 1000

    def cat_floors(kind: str):
        plain = XARGS_CAT.format(list=lists[kind][0])
        return [("cat, steady heap", f"env {STEADY_HEAP} {plain}"),
                ("read floor", f"{read_floor(work)} {lists[kind][0]}")]

    for target, files, expected in (("validate", "validate", f"Workstreams checked: {size}"),
                                    ("status list", "status", "| "), ("patch status list", "patches", "| ")):
        if target in only:
            command = f"{vrw} {target}"
            check_output(command, repo, expected)
            compare(rows, f"vrw {target}", size, command, cat_floors(files), repo, heavy_runs, 2, target,
                    count=count)
    if "new" not in only:
        return

    created = f"workflow/workstreams/{size + 1:03d}-{NEW_NAME}"
    remove = f"rm -rf {created}"
    command = f"{vrw} new {NEW_NAME}"
    check_output(command, repo, "Created workstream")
    run(remove.split(), cwd=repo)
    compare(rows, "vrw new", size, command, [("ls workflow/workstreams", "ls workflow/workstreams")], repo,
            runs, 3, "new", reset=remove, count=count)


def read_floor(work: Path) -> Path:
    """bench/read_floor.c, built once into the work folder."""
    floor = work / "read_floor"
    source = HERE / "read_floor.c"
    if not floor.exists() or floor.stat().st_mtime < source.stat().st_mtime:
        run(["cc", "-O2", "-o", str(floor), str(source)])
    return floor


def frame_figures(frame_bench: str) -> dict:
    """Medians in ms of the frame benchmark's lines, by document size and case."""
    done = run([frame_bench], capture_output=True)
    print(f"\n{frame_bench}:\n{done.stdout}", end="")
    figures = {}
    for line in done.stdout.splitlines():
        match = re.match(r"document of (\d+) bytes .*frames, ([^:]+): .*median ([\d.]+) ms", line)
        if match:
            figures[(int(match[1]), match[2])] = float(match[3])
    return figures


def ui_repository(vrw: str, work: Path, size: int, document: str = "STATUS.md") -> Path:
    """An initialised repository with one open workstream whose `document` is about `size` bytes."""
    repo = work / f"ui-{size}"
    if repo.exists():
        shutil.rmtree(repo)
    repo.mkdir(parents=True)
    run(["git", "init", "-q"], cwd=repo)
    run([vrw, "init"], cwd=repo, stdout=subprocess.DEVNULL)
    run([vrw, "new", "preview"], cwd=repo, stdout=subprocess.DEVNULL)
    run([vrw, "status", "set", "001", "open"], cwd=repo, stdout=subprocess.DEVNULL)
    status = next((repo / "workflow/workstreams").iterdir()) / document
    section = ("## Section\n\nThe export job reads **every invoice** of the period and writes *one line* per "
               "invoice with `amount` and `currency`.\n\n- first point\n- second point\n\n> A quoted remark."
               "\n\n```cpp\nint main()\n{\n    return 0;\n}\n```\n\n")
    text = status.read_text() if status.exists() else ""
    status.write_text(text + section * (max(0, size - len(text)) // len(section) + 1))
    return repo


def resident_kb(pid: int) -> int:
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    return 0


def on_cpu_seconds(pid: int) -> float:
    return int(Path(f"/proc/{pid}/schedstat").read_text().split()[0]) / 1e9


def idle_floor(work: Path) -> Path:
    """bench/idle_floor.c, built once into the work folder."""
    floor = work / "idle_floor"
    source = HERE / "idle_floor.c"
    if not floor.exists() or floor.stat().st_mtime < source.stat().st_mtime:
        run(["cc", "-O2", "-o", str(floor), str(source)])
    return floor


def idle_floor_percent(work: Path, kb: int, seconds: float) -> float:
    """Per cent of one core that a process holding `kb` KiB of touched memory takes while it only sleeps."""
    floor = subprocess.Popen([str(idle_floor(work)), str(kb)], stdout=subprocess.PIPE, text=True)
    try:
        floor.stdout.readline()
        time.sleep(1)
        start_cpu, start = on_cpu_seconds(floor.pid), time.monotonic()
        time.sleep(seconds)
        return (on_cpu_seconds(floor.pid) - start_cpu) / (time.monotonic() - start) * 100
    finally:
        floor.kill()
        floor.wait()


def idle_cpu_percent(vrw: str, repo: Path, seconds: float, keys: bytes = b"") -> tuple[float, int]:
    """Per cent of one core that `vrw ui` takes, idle in a 120x40 pseudo-terminal, once `keys` are typed and the
    frames they ask for are drawn (the process's CPU time grows by less than a tenth of a core over a second,
    within two minutes), and the memory it held then in KiB. Its output is read all the time, so that it never
    waits on a full terminal."""
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(repo)
        os.execv(vrw, [vrw, "ui"])
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 40, 120, 0, 0))

    def drain(until: float) -> None:
        while time.monotonic() < until:
            ready, _, _ = select.select([fd], [], [], 0.05)
            if ready:
                try:
                    os.read(fd, 65536)
                except OSError:
                    return

    try:
        drain(time.monotonic() + 2)
        if keys:
            os.write(fd, keys)
        give_up = time.monotonic() + 120
        while time.monotonic() < give_up:
            before = on_cpu_seconds(pid)
            drain(time.monotonic() + 1)
            if on_cpu_seconds(pid) - before < 0.1:
                break
        start_cpu, start = on_cpu_seconds(pid), time.monotonic()
        drain(start + seconds)
        used, elapsed = on_cpu_seconds(pid) - start_cpu, time.monotonic() - start
        kb = resident_kb(pid)
    finally:
        os.write(fd, b"q")
        drain(time.monotonic() + 0.5)
        os.close(fd)
        os.waitpid(pid, 0)
    return used / elapsed * 100, kb


def bench_ui(results: list, vrw: str, frame_bench: str | None, work: Path, idle_seconds: float,
             only: set) -> None:
    if "ui" not in only:
        return
    if frame_bench:
        figures = frame_figures(frame_bench)
        for size, label in ((1 << 20, "1 MB"), (100 << 10, "100 KB")):
            for case, name in (("unchanged", "unchanged"), ("changed before every frame", "changed")):
                median = next((v for (bytes_, c), v in figures.items() if c == case and abs(bytes_ - size) < 4096),
                              None)
                if median is not None:
                    results.append({"label": f"frame, {label} document {name}", "value": median, "unit": "ms",
                                    "command": f"{frame_bench} (median of 200 frames at 120x40)"})
    # The 100 MB document is a spec.md, shown after Tab (focus on the Preview) and l (the next document).
    for size, label, document, keys in ((100 << 10, "100 KB", "STATUS.md", b""), (1 << 20, "1 MB", "STATUS.md", b""),
                                        (100 << 20, "100 MB", "spec.md", b"\tl")):
        repo = ui_repository(vrw, work, size, document)
        shown = "" if document == "STATUS.md" else f", {document} shown"
        percent, kb = idle_cpu_percent(vrw, repo, idle_seconds, keys)
        floor = idle_floor_percent(work, kb, idle_seconds)
        results.append({"label": f"idle CPU, {label} document", "value": percent, "floor": floor,
                        "unit": "%", "command": f"cd {repo} && {vrw} ui (in a 120x40 pseudo-terminal{shown}; time on "
                                                f"CPU from /proc/PID/schedstat over {idle_seconds:.0f} s)"})
        results.append({"label": f"  floor: {kb / 1024:.0f} MB held, asleep", "value": floor, "unit": "%",
                        "command": f"{idle_floor(work)} {kb} (as much memory as vrw ui held)"})
    print(f"\n{'terminal UI':<42}{'figure':>10}  {'target':<12} command")
    for result in results:
        target = UI_TARGETS.get(result["label"])
        state = "" if target is None else f"< {target:g} {result['unit']}: " + (
            "met" if result["value"] < target else "MISSED")
        print(f"  {result['label']:<40}{result['value']:>8.2f} {result['unit']:<2} {state:<12} {result['command']}")
    sys.stdout.flush()


def bench_startup(rows, vrw: str, work: Path, runs: int, only: set) -> None:
    if "startup" not in only:
        return
    trivial = work / "trivial"
    if not trivial.exists():
        source = work / "trivial.c"
        source.write_text("int main(void) { return 0; }\n")
        run(["cc", "-O2", "-o", str(trivial), str(source)])
    true = shutil.which("true")
    with tempfile.TemporaryDirectory(prefix="vrw-bench-") as outside:
        cwd = Path(outside)  # no `.git` above a fresh folder in the temporary directory
        floors = [("trivial C program", str(trivial)), ("true", true)]
        compare(rows, "vrw --version", 0, f"{vrw} --version", floors, cwd, runs * 10, 20, "--version",
                count=True)
        times = hyperfine([f"{vrw} init", str(trivial)], cwd, runs * 10, 20, ignore_failure=True)
        row = {"size": 0, "label": "vrw init (no repository: fails)", "command": f"{vrw} init",
               "time": times[0], "target": "init",
               "floors": [{"name": "trivial C program", "command": str(trivial), "time": times[1]}],
               "peak_rss_kb": peak_rss_kb(f"{vrw} init", cwd),
               "instructions": instructions(f"{vrw} init", cwd),
               "floor_instructions": [instructions(str(trivial), cwd)]}
        rows.append(row)
        report_row(row)


def summary(rows) -> None:
    print(f"\nTargets at {TARGET_SIZE} items of each kind (medians, against the last floor of each comparison):")
    for row in rows:
        text = verdict(row)
        if text:
            where = f"at {row['size']:>6} items" if row["size"] else ""
            print(f"  {row['label']:<34}{where:>16}: {text}")
    judged = [r for r in rows if r["size"] == TARGET_SIZE]
    if judged:
        peak = max(r.get("peak_rss_kb", 0) for r in judged) / 1024
        state = "met" if peak < PEAK_MEMORY_TARGET_MB else "MISSED"
        print(f"  {'peak memory':<34}{'at ' + str(2 * TARGET_SIZE) + ' items':>16}: {state} ({peak:.1f} MB, "
              f"target < {PEAK_MEMORY_TARGET_MB} MB)")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--vrw", required=True, type=Path)
    parser.add_argument("--work", type=Path, default=Path("build/bench/data"))
    parser.add_argument("--sizes", default="1000,10000")
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--only", default="startup,validate,status list,patch status list,new,ui",
                        help="comma-separated subset of the comparisons")
    parser.add_argument("--frame-bench", help="the frame benchmark (build/bench/bench/vrw_tui_frame_bench)")
    parser.add_argument("--idle-seconds", type=float, default=20)
    args = parser.parse_args()
    for tool in ("hyperfine", "/usr/bin/time", "cat", "xargs", "ls", "cc"):
        if shutil.which(tool) is None:
            raise SystemExit(f"{tool} is missing: run scripts/install-deps bench")
    vrw = str(args.vrw.resolve())
    args.work.mkdir(parents=True, exist_ok=True)
    work = args.work.resolve()

    load_before = os.getloadavg()
    started = time.time()
    print(f"vrw benchmarks: {platform.node()}, {os.cpu_count()} CPUs, load average "
          f"{load_before[0]:.2f} {load_before[1]:.2f} {load_before[2]:.2f}")
    print("Times are medians over interleaved rounds (mean ± standard deviation in brackets); targets are judged")
    print("on medians against the last floor named. Instruction counts: callgrind, dynamic loading included.\n")
    print(f"{'items':>6}  {'command':<33}{'median':>9}\n")
    rows = []
    only = set(args.only.split(","))
    bench_startup(rows, vrw, work, args.runs, only)
    for size in (int(s) for s in args.sizes.split(",")):
        bench_repository(rows, vrw, work, size, args.runs, only)
    ui_results = []
    bench_ui(ui_results, vrw, args.frame_bench and str(Path(args.frame_bench).resolve()), work,
             args.idle_seconds, only)
    load_after = os.getloadavg()
    summary(rows)
    for result in ui_results:
        if result["label"] in UI_TARGETS:
            target = UI_TARGETS[result["label"]]
            state = "met" if result["value"] < target else "MISSED"
            floor = f"; its floor {result['floor']:.2f} %" if "floor" in result else ""
            print(f"  {result['label']:<50}: {state} ({result['value']:.2f} {result['unit']}, "
                  f"target < {target:g} {result['unit']}{floor})")
    print(f"\nload average after {time.time() - started:.0f} s: {load_after[0]:.2f} {load_after[1]:.2f} "
          f"{load_after[2]:.2f}")
    (work / "results.json").write_text(json.dumps(
        {"load_before": load_before, "load_after": load_after, "cpus": os.cpu_count(), "rows": rows,
         "ui": ui_results}, indent=1))
    return 0


if __name__ == "__main__":
    sys.exit(main())
