"""The real window under Xvfb: title and size, minimum size, the page from the embedded table,
command round trips, events, the content policy, navigation rules and a screenshot.
Prints the time from the program's start to the page's first answered command."""
import json
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import Checks, XServer, describe_exit, stop_process, temporary_home, wait_for, wait_for_window  # noqa: E402

program = os.path.abspath(sys.argv[1])
drag_source = os.path.abspath(sys.argv[2])
here = os.path.dirname(os.path.abspath(__file__))
check = Checks()


def read_report(path):
    if not os.path.exists(path):
        return [], None
    checks, first_answer = {}, None
    for line in open(path, encoding="utf-8"):
        line = line.rstrip("\n")
        if line.startswith("first-answer "):
            _, name, ns = line.split(" ")
            first_answer = (name, int(ns))
        elif line:
            entry = json.loads(line)
            checks[entry["check"]] = entry["value"]
    return checks, first_answer


def unique_colours(ppm_path):
    data = open(ppm_path, "rb").read()
    fields, at = [], 0
    while len(fields) < 4:  # magic, width, height, maximum
        while data[at:at + 1].isspace():
            at += 1
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    pixel = 3 if int(fields[3]) < 256 else 6
    pixels = data[at + 1:]
    return len({pixels[i:i + pixel] for i in range(0, len(pixels) - pixel + 1, pixel)})


def has_colour(ppm_path, rgb):
    data = open(ppm_path, "rb").read()
    header_end = 0
    for _ in range(4):  # magic, width, height, maximum, each followed by one blank
        while data[header_end:header_end + 1].isspace():
            header_end += 1
        while not data[header_end:header_end + 1].isspace():
            header_end += 1
    pixels = data[header_end + 1:]
    return any(pixels[i:i + 3] == rgb for i in range(0, len(pixels) - 2, 3))


def window_box(x, window):
    info = x.run("xwininfo", "-id", window).stdout
    value = lambda key: int(info.split(key)[1].split()[0])
    return value("Width:"), value("Height:"), value("Absolute upper-left X:"), value("Absolute upper-left Y:")


root, home_env = temporary_home()
report = os.path.join(root, "report.txt")
stderr_path = os.path.join(root, "program-stderr.txt")
x = XServer()
app = None
try:
    def start_program():
        env = x.env(**home_env, TAMBERLINE_TEST_SCRIPT=os.path.join(here, "window_hook.js"), TAMBERLINE_TEST_REPORT=report)
        # Standard error goes to a file: a pipe nobody reads while the window starts could fill and stop the program.
        return env, subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=open(stderr_path, "w"))

    started = time.monotonic_ns()
    env, app = start_program()
    # A loaded machine may take minutes to map the window of a sanitised build.
    window = wait_for_window(x, "^Tamberline$", app, 180)
    with open(stderr_path) as stderr_file:
        lost_display = window is None and app.poll() is not None and "cannot open the display" in stderr_file.read()
    if lost_display:
        # A fresh private X server can lose its display to the one of the test before as that one
        # shuts down; the program gets one more X server, as a user's session would be there.
        print("the X server lost its display before the program opened it; starting another")
        x.stop()
        x = XServer()
        started = time.monotonic_ns()
        env, app = start_program()
        window = wait_for_window(x, "^Tamberline$", app, 180)
    check(window is not None, "the window named Tamberline shows")
    if window is None:
        check.finish()
    # Looked for again and again: a search the X server is briefly too busy for finds nothing.
    found = wait_for(
        lambda: x.run("xdotool", "search", "--onlyvisible", "--name", "^Tamberline$", check=False).stdout.split(), 10
    ) or []
    check(len(found) == 1, "exactly one window named Tamberline")
    # Before the page paints, the window shows the page's dark background, never GTK's light grey.
    shot_dir = os.environ.get("TAMBERLINE_SHOT_DIR", root)
    width, height, left, top = window_box(x, window)
    first_ppm = os.path.join(root, "shell-window-first.ppm")
    x.run("import", "-window", "root", "-crop", f"{width}x{height}+{left}+{top}", "-depth", "8", first_ppm)
    x.run("/usr/bin/convert", first_ppm, os.path.join(shot_dir, "shell-window-first.png"), check=False)
    check(not has_colour(first_ppm, bytes([0xF6, 0xF5, 0xF4])), "the window is never painted light grey while the page loads")

    checks = wait_for(lambda: "ready for geometry" in read_report(report)[0] and read_report(report)[0], 90)
    check(bool(checks), "the page's test script ran and reported")
    geometry = x.run("xwininfo", "-id", window).stdout
    check("Width: 1200" in geometry and "Height: 1000" in geometry, "the window opens at 1200 x 1000")
    hints = x.run("xprop", "-id", window, "WM_NORMAL_HINTS").stdout
    check("program specified minimum size: 760 by 620" in hints, "the window asks for a minimum of 760 x 620")

    png, ppm = os.path.join(shot_dir, "shell-window.png"), os.path.join(root, "shell-window.ppm")
    # The web view draws through its own surface: only the screen shows what the user sees.
    width, height, left, top = window_box(x, window)
    crop = f"{width}x{height}+{left}+{top}"

    def shot():
        x.run("import", "-window", "root", "-crop", crop, "-depth", "8", ppm)
        return unique_colours(ppm) > 50 and unique_colours(ppm)

    # A loaded machine may take seconds to paint under Xvfb's software renderer.
    colours = wait_for(shot, 40, step=0.5) or unique_colours(ppm)
    x.run("/usr/bin/convert", ppm, png, check=False)
    print(f"screenshot {png}: {colours} colours")
    check(colours > 50, "the screenshot shows the page, not an empty window")

    icon = x.run("xprop", "-id", window, "_NET_WM_ICON", check=False).stdout
    check("_NET_WM_ICON(CARDINAL)" in icon, "the window has the program's icon")

    # Drag two files from another program's window onto the page.
    wait_for(lambda: "ready for drag" in read_report(report)[0], 60)
    dropped = [os.path.join(root, "data", "My Bank.tam"), os.path.join(root, "data", "cover.png")]
    for path in dropped:
        open(path, "wb").write(b"x")
    source = subprocess.Popen([drag_source, *dropped], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        x.run("xdotool", "search", "--sync", "--onlyvisible", "--name", "^drag source$", timeout=90)
        time.sleep(0.5)

        def drag(path):
            x.run("xdotool", "mousemove", "--sync", "100", "100")
            x.run("xdotool", "mousedown", "1")
            for px, py in path:
                x.run("xdotool", "mousemove", "--sync", str(px), str(py))
                time.sleep(0.05)
            time.sleep(0.5)
            x.run("xdotool", "mouseup", "1")
            time.sleep(0.5)

        into_page = [(100 + step * 35, 100 + step * 17) for step in range(1, 21)]
        drag(into_page + into_page[::-1])  # in and out again: enter, then leave
        # A loaded machine may still be ending the cancelled drag when the next press comes, and
        # then no drag starts at all: press again until the drop arrives.
        for _ in range(4):
            time.sleep(1.0)
            drag(into_page)  # in and let go: enter, then drop
            if wait_for(lambda: "drag events" in read_report(report)[0], 10):
                break
    finally:
        stop_process(source)

    checks = wait_for(lambda: "done" in read_report(report)[0] and read_report(report)[0], 60) or read_report(report)[0]
    checks, first_answer = read_report(report)
    for name, value in checks.items():
        print(f"  {name}: {json.dumps(value)}")
    check(checks.get("origin") == "tamberline://localhost/index.html", "the page comes from the embedded table")
    check(checks.get("bridge") == "object", "the bridge is there before the page's scripts")
    check(checks.get("page mounted") is True, "the page mounts itself")
    check(checks.get("unknown command") == {"ok": False, "error": "Command no_such_command not found"}, "an unknown command is refused with the plain text")
    genres = (checks.get("sequence_genres") or {}).get("value") or []
    check(len(genres) == 20 and genres[0] == "Techno" and genres[-1] == "Cinematic", "a command round trip answers the back end's value")
    check(checks.get("version") == {"ok": True, "value": "0.2.59"}, "the version query answers 0.2.59")
    check(checks.get("zoom") == {"ok": False, "error": "shell:webview.set_zoom is not allowed on window main"}, "the web view's zoom is refused")
    check(checks.get("unknown shell operation") == {"ok": False, "error": "Command shell:window.fly not found"}, "an unknown shell operation is not found")
    check(checks.get("deep nesting") == {"ok": False, "error": "JSON nested deeper than 512 levels"},
          "arguments nested a million deep are refused before they are built")
    check((checks.get("bad argument") or {}).get("error", "").startswith("invalid args `width` for command `shell:window.set_size`"), "a wrongly typed argument is refused")
    check(checks.get("events") == [["thread", {"n": 7, "text": "</script>\"\u2028"}]], "an event from another thread reaches the page; one before listening does not")
    inline = checks.get("inline script") or {}
    check(inline.get("ran") is False and "script-src" in " ".join(inline.get("violations", [])), "the policy refuses an inline script")
    check(checks.get("missing file") == {"status": 404, "text": "not found"}, "a path outside the table answers not found")
    start = checks.get("start page") or {}
    check(start.get("type") == "text/html; charset=utf-8" and "object-src 'none'" in (start.get("csp") or ""), "files carry their content type and the policy")
    check(checks.get("window.open") is True, "no new window opens")
    check(checks.get("navigation") is True, "navigation away from the page is refused")
    small = (checks.get("size after small") or {}).get("value") or {}
    check(small.get("width", 0) >= 760 and small.get("height", 0) >= 620, "the minimum holds when the page sets a smaller size")
    check(checks.get("size after 900x700") == {"ok": True, "value": {"width": 900, "height": 700}}, "the page sets the size")
    check({"width": 900, "height": 700} in (checks.get("resize events") or []), "resize events reach the page")
    drags = checks.get("drag events") or []
    check(drags == [["enter", dropped], ["leave"], ["enter", dropped], ["drop", dropped]],
          "dragged files arrive as drag-enter, drag-leave and drag-drop with their paths")
    check(checks.get("still on the page") == "tamberline://localhost/index.html", "a drop does not navigate the web view")
    check("hook failed" not in checks, "the test script ran to its end")
    geometry = x.run("xwininfo", "-id", window).stdout
    check("Width: 900" in geometry and "Height: 700" in geometry, "the X window has the size the page set")
    if first_answer:
        print(f"startup: the page's first command ({first_answer[0]}) was answered {(first_answer[1] - started) / 1e6:.0f} ms after the program started")
    check(first_answer is not None, "the first answer was timed")
    check(app.poll() is None, "the program is still running")
finally:
    if app:
        state = describe_exit(app)
        stop_process(app)
        if check.failures:
            err = open(stderr_path, errors="replace").read()
            print(f"the program was {state} when the test failed; its standard error:\n" + (err[-8000:] or "(empty)"))
    x.stop()
    shutil.rmtree(root, ignore_errors=True)

check.finish()
