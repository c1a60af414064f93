"""The native dialogs under Xvfb: their filters and start folder, a file chosen through the
dialog, a cancelled dialog and a folder dialog that opens at its start folder."""
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import Checks, XServer, stop_process, temporary_home, wait_for  # noqa: E402

probe = os.path.abspath(sys.argv[1])
check = Checks()


root, home_env = temporary_home()
x = XServer()
try:
    env = x.env(**home_env, GTK_USE_PORTAL="0", NO_AT_BRIDGE="1", GSETTINGS_BACKEND="memory")
    bank = os.path.join(root, "data", "My Bank.tam")
    open(bank, "wb").write(b"x")
    folder = os.path.join(root, "data")

    inspect = subprocess.run([probe, "inspect"], env=env, capture_output=True, text=True, timeout=60).stdout
    print(inspect)
    check("filters: 1\nfilter: Tamberline soundbank\n" in inspect, "the soundbank dialog has one filter named Tamberline soundbank")
    check("takes a.tam: yes" in inspect and "takes B.TAM: yes" in inspect and "takes c.Tam: yes" in inspect
          and "takes d.tam.txt: no" in inspect and "takes e.png: no" in inspect, "the filter takes .tam in any letter case and nothing else")
    check("title: none" in inspect, "the dialog has no title of its own")
    check("folder action: select folder" in inspect, "the folder dialog chooses a folder")
    pictures = subprocess.run([probe, "inspect", "image"], env=env, capture_output=True, text=True, timeout=60).stdout
    check("filter: Pictures" in pictures and all(f"takes {n}: yes" in pictures for n in ("e.png", "f.JPG", "g.jpeg", "h.webp", "i.BMP", "j.gif"))
          and "takes k.tiff: no" in pictures, "the picture dialog takes png jpg jpeg webp bmp gif")

    def pick(mode, keys, *args):
        """The probe's answer once the keys are sent to its dialog. A dialog still reading its
        folder may drop keys, and one that took only some of them can be left in a state the
        keys no longer mend, so the keys are sent again, then to a fresh dialog."""
        for dialog_try in range(3):
            process = subprocess.Popen([probe, mode, *args], env=env, cwd=root, stdout=subprocess.PIPE,
                                       stderr=subprocess.DEVNULL, text=True)
            try:
                for attempt in range(2):
                    # Looks again and again: --sync gives up when the X server is briefly too busy to answer.
                    found = wait_for(lambda: x.run("xdotool", "search", "--onlyvisible", "--pid", str(process.pid),
                                                   check=False, timeout=30).stdout.split(), 60, step=0.25)
                    if not found:
                        break
                    x.run("xdotool", "windowfocus", "--sync", found[-1], check=False)
                    time.sleep(1.5 + attempt + dialog_try)
                    for key in keys:
                        if key.startswith("type:"):
                            x.run("xdotool", "type", "--delay", "20", key[5:], check=False)
                        else:
                            x.run("xdotool", "key", key, check=False)
                        time.sleep(0.7)
                    try:
                        out, _ = process.communicate(timeout=8)
                        return out.strip()
                    except subprocess.TimeoutExpired:
                        continue
            finally:
                stop_process(process)
        return None

    def check_pick(expected, what, mode, keys, *args):
        answer = pick(mode, keys, *args)
        check(answer == expected, what)
        if answer != expected:
            print(f"     answered {answer!r}, expected {expected!r}")

    check_pick(f"chosen: {bank}", "a file chosen in the dialog is answered with its path", "pick-tam", ["ctrl+l", "ctrl+a", "type:" + bank, "Return"])
    check_pick("chosen: null", "a cancelled dialog answers null", "pick-tam", ["Escape"])
    check_pick(f"chosen: {folder}", "the folder dialog opens at its start folder", "pick-folder", ["Return"], folder)
    check_pick("chosen: null", "a cancelled folder dialog answers null", "pick-folder", ["Escape"])
finally:
    x.stop()
    shutil.rmtree(root, ignore_errors=True)

check.finish()
