"""What the shell's script tests share: a checklist, a private X server started with a free
display number, and the folders of one run."""
import os
import shutil
import subprocess
import sys
import tempfile
import time


class Checks:
    def __init__(self):
        self.failures = []

    def __call__(self, condition, what):
        print(("ok   " if condition else "FAIL ") + what)
        if not condition:
            self.failures.append(what)

    def finish(self):
        print(f"{'FAILED' if self.failures else 'passed'}: {len(self.failures)} failed checks")
        sys.exit(1 if self.failures else 0)


class XServer:
    def __init__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1200x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if not number.strip():
            self.stop()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number.decode().strip()

    def env(self, **extra):
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        env.pop("WAYLAND_DISPLAY", None)
        env.update(extra)
        return env

    def run(self, *args, check=True, timeout=20):
        return subprocess.run(list(args), env=self.env(), capture_output=True, text=True, check=check, timeout=timeout)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def wait_for(predicate, timeout, step=0.05):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return predicate()


def stop_process(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def stop_server(server, root, check):
    """Stops a server started on a temporary home, shows its last words when a check failed, and
    removes the home."""
    stop_process(server)
    err = server.stderr.read()
    if check.failures and err:
        print("server stderr:\n" + err[-4000:])
    shutil.rmtree(root, ignore_errors=True)


def temporary_home():
    """Data, config, cache and runtime folders of one run, so nothing of the user's is read or written."""
    root = tempfile.mkdtemp(prefix="tamberline-shell-")
    paths = {name: os.path.join(root, name) for name in ("data", "xdg-data", "xdg-config", "xdg-cache", "runtime")}
    for path in paths.values():
        os.makedirs(path)
    os.chmod(paths["runtime"], 0o700)
    env = {
        "TAMBERLINE_DATA_DIR": paths["data"],
        "XDG_DATA_HOME": paths["xdg-data"],
        "XDG_CONFIG_HOME": paths["xdg-config"],
        "XDG_CACHE_HOME": paths["xdg-cache"],
        "XDG_RUNTIME_DIR": paths["runtime"],
        "HOME": root,
    }
    return root, env
