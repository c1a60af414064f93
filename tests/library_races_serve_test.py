"""Real clients at once through tamberline-serve, each on a connection of its own: several moves of
one patch, a move and a delete of one patch, two renames of one sequence. Afterwards every patch
and sequence exists exactly once, and no file is half-written or left as a temporary."""
import http.client
import json
import os
import subprocess
import sys
import threading
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "shell", "tests"))
from harness import Checks, stop_server, temporary_home  # noqa: E402

program = os.path.abspath(sys.argv[1])
check = Checks()
ROUNDS = 12

root, home_env = temporary_home()
data = home_env["TAMBERLINE_DATA_DIR"]
users = os.path.join(data, "patches", "Users")
sequences = os.path.join(data, "patches", "sequences")
# A current factory bank of one patch, so that no listing installs the whole bank.
factory = os.path.join(data, "patches", "factory")
os.makedirs(os.path.join(factory, "Pads"))
with open(os.path.join(factory, "bank-version.txt"), "w") as stamp:
    stamp.write("14\n")
with open(os.path.join(factory, "Pads", "Factory_Pad.tamberline"), "w") as patch:
    patch.write("format = tamberline-patch\nversion = 1\nname = Factory Pad\norigin = tamberline\nparams = {}\n")

server = subprocess.Popen([program], env=dict(os.environ, **home_env), stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
try:
    address = urllib.parse.urlsplit(server.stdout.readline().strip().split(" ", 2)[2])
    port, token = address.port, urllib.parse.parse_qs(address.query)["token"][0]

    def command(command_name, **args):
        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=120)
        try:
            connection.request("POST", f"/__cmd?token={token}", body=json.dumps({"name": command_name, "args": args}),
                               headers={"Content-Type": "application/json"})
            return json.loads(connection.getresponse().read())
        finally:
            connection.close()

    def at_once(calls):
        """Runs (name, args) calls in threads released together; their answers in order."""
        answers = [None] * len(calls)
        start = threading.Barrier(len(calls))

        def run(i, name, args):
            start.wait()
            answers[i] = command(name, **args)

        threads = [threading.Thread(target=run, args=(i, name, args)) for i, (name, args) in enumerate(calls)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        return answers

    def files_below(folder, extension):
        return sorted(os.path.join(d, f) for d, _, names in os.walk(folder) for f in names if f.endswith(extension))

    def patch_names():
        names = []
        for path in files_below(users, ".tamberline"):
            with open(path, encoding="utf-8") as f:
                names += [line.split("=", 1)[1].strip() for line in f if line.startswith("name =")]
        return names

    moves_ok, both_ok, renames_ok = True, 0, True
    for round_number in range(ROUNDS):
        saved = command("save_patch", name=f"Pad {round_number}", folder="Pads", mood="", paramsJson='{"a":1}')
        source = saved["value"]
        answers = at_once([("move_patch", {"path": source, "name": f"Pad {round_number} {k}", "category": None})
                           for k in range(4)])
        moves_ok &= sum(a["ok"] for a in answers) == 1

        victim = command("save_patch", name=f"Victim {round_number}", folder="Pads", mood="", paramsJson="{}")["value"]
        moved, deleted = at_once([("move_patch", {"path": victim, "name": f"Moved {round_number}", "category": None}),
                                  ("delete_patch", {"path": victim})])
        both_ok += moved["ok"] and deleted["ok"]
        left = [n for n in patch_names() if n in (f"Victim {round_number}", f"Moved {round_number}")]
        expected_left = [f"Moved {round_number}"] if moved["ok"] else []
        check(left == expected_left, f"round {round_number}: a move and a delete at once leave {left}, answers {moved} {deleted}")

        sequence = command("save_sequence", name=f"Seq {round_number}", genre="Acid", seq={})["value"]["id"]
        answers = at_once([("rename_sequence", {"id": sequence, "name": f"Seq {round_number} {k}", "genre": "Acid"})
                           for k in range(2)])
        renames_ok &= sum(a["ok"] for a in answers) == 1

    check(moves_ok, "of four moves of one patch at once, exactly one succeeds in every round")
    check(both_ok == 0, f"a move and a delete of one patch never both succeed ({both_ok} of {ROUNDS} rounds)")
    check(renames_ok, "of two renames of one sequence at once, exactly one succeeds in every round")

    names = patch_names()
    for round_number in range(ROUNDS):
        copies = [n for n in names if n.startswith(f"Pad {round_number} ") or n == f"Pad {round_number}"]
        check(len(copies) == 1, f"patch {round_number} exists exactly once: {copies}")
    seq_files = files_below(sequences, ".tamseq")
    check(len(seq_files) == ROUNDS, f"every sequence exists exactly once: {len(seq_files)} files for {ROUNDS}")
    for path in seq_files:
        with open(path, encoding="utf-8") as f:
            check(json.load(f)["format"] == "tamberline-seq", f"{path} is whole")
    listed = command("list_tampatches")
    check(listed["ok"] and len([e for e in listed["value"] if e["owned"]]) == len(files_below(users, ".tamberline")),
          "every patch file is whole: the listing reads each")
    leftovers = [f for d, _, fs in os.walk(data) for f in fs if f.endswith(".tmp")]
    check(not leftovers, f"no temporary file is left: {leftovers}")
    check(server.poll() is None, "the server is still running")
finally:
    stop_server(server, root, check)

check.finish()
