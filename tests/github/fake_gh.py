#!/usr/bin/python3
"""A stand-in for `gh api` in tests: keeps issues and sub-issues in a state file and records every call.

Its files live in the folder fake-gh of the working directory's git folder (.git, or the folder a .git file
names), so each test repository has its own. Clients that run at once take turns at them (lock):
  calls.jsonl   one line per call: {"argv": [...], "cwd": "...", "stdin": body or null}
  state.json    {"issues": {number: issue}, "sub_issues": {parent number: [child ids]}, "next": n}
  control.json  optional: {"array_form": true} replies to issue calls as [id, number, html_url];
                {"calls": {"3": {"exit": 1, "stdout": hex, "stderr": hex}}} scripts the reply to a call
                (counted from 1) instead of handling it; the outputs are given as hex-encoded bytes;
                {"hold": [2]} makes call 2, once recorded, create the file held-2 (holding its process id)
                and wait (up to a minute) until the file release-2 exists: a slow call that a test can act
                during;
                {"endless": true} makes every call, once recorded, write its process id to the file
                endless-pid and then write to standard output without end;
                {"create_delay": seconds} makes every create wait that long before it makes the issue, so
                that syncs run at once overlap.
"""
import contextlib
import fcntl
import json
import os
import re
import sys
import time


def git_folder():
    dot_git = os.path.join(os.getcwd(), ".git")
    if os.path.isfile(dot_git):
        with open(dot_git, encoding="utf-8") as f:
            return os.path.join(os.getcwd(), f.read().rstrip("\r\n")[len("gitdir: "):])
    return dot_git


STATE_DIR = os.path.join(git_folder(), "fake-gh")


@contextlib.contextmanager
def turn():
    with open(os.path.join(STATE_DIR, "lock"), "a", encoding="utf-8") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        yield


def load(name, default):
    try:
        with open(os.path.join(STATE_DIR, name), encoding="utf-8") as f:
            return json.load(f)
    except FileNotFoundError:
        return default


def save(name, value):
    with open(os.path.join(STATE_DIR, name), "w", encoding="utf-8") as f:
        json.dump(value, f, indent=1, sort_keys=True)


def issue_reply(issue, control):
    if control.get("array_form"):
        return [issue["id"], issue["number"], issue["html_url"]]
    # Real replies carry many more members, nested ones among them, which the reader must skip.
    return dict(issue, user={"login": "octocat", "site_admin": False}, labels=[{"name": "x", "ids": [1, 2]}],
                reactions={"total_count": 0, "+1": 0}, closed_at=None)


def handle(args, body, state, control):
    endpoint = args[1]
    method = args[args.index("--method") + 1] if "--method" in args else "GET"
    match = re.fullmatch(r"/repos/([^/]+)/([^/]+)/issues(?:/(\d+)(/sub_issues)?)?", endpoint)
    if not match:
        raise LookupError("no such endpoint " + endpoint)
    owner, name, number, sub = match.groups()
    issues = state["issues"]
    request = json.loads(body) if body is not None else None
    if number is None and method == "POST":
        state["next"] += 1
        n = state["next"]
        issue = {"id": 9000 + n, "number": n, "state": "open", "title": request["title"], "body": request["body"],
                 "html_url": "https://github.com/%s/%s/issues/%d" % (owner, name, n)}
        issues[str(n)] = issue
        return issue_reply(issue, control)
    if number is None or number not in issues:
        raise LookupError("no such issue " + endpoint)
    if sub is None and method == "PATCH":
        issues[number].update(request)
        return issue_reply(issues[number], control)
    children = state["sub_issues"].setdefault(number, [])
    if sub and method == "GET":
        return [issue_reply(i, control) for i in issues.values() if i["id"] in children]
    if sub and method == "POST":
        children.append(request["sub_issue_id"])
        return issue_reply(issues[number], control)
    raise LookupError("unsupported call %s %s" % (method, endpoint))


def main():
    os.makedirs(STATE_DIR, exist_ok=True)
    args = sys.argv[1:]
    body = sys.stdin.read() if "--input" in args else None
    with turn():
        with open(os.path.join(STATE_DIR, "calls.jsonl"), "a", encoding="utf-8") as f:
            f.write(json.dumps({"argv": args, "cwd": os.getcwd(), "stdin": body}) + "\n")
        with open(os.path.join(STATE_DIR, "calls.jsonl"), encoding="utf-8") as f:
            count = sum(1 for _ in f)
    control = load("control.json", {})
    if count in control.get("hold", []):
        held = os.path.join(STATE_DIR, "held-%d" % count)
        with open(held + ".new", "w", encoding="utf-8") as f:
            f.write(str(os.getpid()))
        os.replace(held + ".new", held)
        deadline = time.monotonic() + 60
        while not os.path.exists(os.path.join(STATE_DIR, "release-%d" % count)) and time.monotonic() < deadline:
            time.sleep(0.01)
    if control.get("endless"):
        with open(os.path.join(STATE_DIR, "endless-pid"), "w", encoding="utf-8") as f:
            f.write(str(os.getpid()))
        chunk = b" " * (1 << 20)
        while True:
            sys.stdout.buffer.write(chunk)
    scripted = control.get("calls", {}).get(str(count))
    if scripted is not None:
        sys.stdout.buffer.write(bytes.fromhex(scripted["stdout"]))
        sys.stderr.buffer.write(bytes.fromhex(scripted["stderr"]))
        return scripted.get("exit", 0)
    if args[1].endswith("/issues") and "POST" in args:
        time.sleep(control.get("create_delay", 0))
    with turn():
        state = load("state.json", {"issues": {}, "sub_issues": {}, "next": 0})
        try:
            reply = handle(args, body, state, control)
        except (LookupError, KeyError, ValueError) as error:
            sys.stderr.write("fake gh: %s\n" % error)
            return 1
        save("state.json", state)
    sys.stdout.write(json.dumps(reply) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
