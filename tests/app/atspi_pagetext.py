#!/usr/bin/env python3
# The page as an assistive technology sees it, end to end: the built viewer
# opens the sample book from the development document server on an X
# server, with Qt's AT-SPI bridge on, and the accessibility tree must hold
# the page view as a document named "Page 1 of 40" whose text is the page's
# words. Run inside "xvfb-run -a dbus-run-session --"; exit code 77 means
# skipped (no pyatspi or no accessibility bus here).
#
# Usage: atspi_pagetext.py VELLUMO_EXE DOCSERVER_EXE SAMPLES_DIR

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def start_bus():
    # The registry must run before the program asks for the accessibility
    # bus, or Qt leaves its bridge off.
    for launcher in ("/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher"):
        if os.access(launcher, os.X_OK):
            return subprocess.Popen([launcher, "--launch-immediately"])
    return None


def find_page(node, depth=0):
    """The first node below node with the document role, or None."""
    import pyatspi
    if node is None or depth > 40:
        return None
    try:
        if node.getRole() == pyatspi.ROLE_DOCUMENT_FRAME:
            return node
        for i in range(node.childCount):
            found = find_page(node.getChildAtIndex(i), depth + 1)
            if found is not None:
                return found
    except Exception:
        return None
    return None


def main():
    if len(sys.argv) != 4:
        fail("usage: atspi_pagetext.py VELLUMO_EXE DOCSERVER_EXE SAMPLES_DIR")
    viewer, docserver, samples = (os.path.abspath(a) for a in sys.argv[1:])
    bus = start_bus()
    if bus is None:
        print("SKIP: no AT-SPI bus launcher")
        return SKIP
    try:
        import pyatspi
    except ImportError:
        print("SKIP: python3-pyatspi is not installed")
        return SKIP

    work = tempfile.mkdtemp(prefix="vellumo-atspi-")
    processes = [bus]
    try:
        with open(os.path.join(samples, "demo-config.json")) as f:
            config = json.load(f)
        config["documents"] = os.path.join(samples, "documents")
        config["database"] = os.path.join(work, "baskets.sqlite")
        config_file = os.path.join(work, "config.json")
        with open(config_file, "w") as f:
            json.dump(config, f)
        server = subprocess.Popen([docserver, "--config", config_file, "--port", "0"], stdout=subprocess.PIPE,
                                  text=True)
        processes.append(server)
        match = re.search(r":(\d+),", server.stdout.readline())
        if not match:
            fail("the document server printed no port")
        launch = os.path.join(work, "book.vmo")
        with open(launch, "w") as f:
            f.write('<?xml version="1.0"?>\n<vmo>\n<LMserver_path>127.0.0.1:%s</LMserver_path>\n'
                    "<container_id>/book.pdf</container_id>\n<login>reader@main</login>\n"
                    "<password>reader</password>\n<LMMajorVersion>1</LMMajorVersion>\n</vmo>\n" % match.group(1))

        env = dict(os.environ)
        env.update({"QT_QPA_PLATFORM": "xcb", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1", "HOME": work,
                    "XDG_CONFIG_HOME": os.path.join(work, "config"), "XDG_DATA_HOME": os.path.join(work, "data"),
                    "VELLUMO_SYSTEM_SETTINGS": os.path.join(work, "system")})
        processes.append(subprocess.Popen([viewer, launch], env=env))

        expected = ""
        pdftotext = shutil.which("pdftotext")
        if pdftotext:
            expected = " ".join(subprocess.run([pdftotext, "-f", "1", "-l", "1",
                                                os.path.join(samples, "documents", "book.pdf"), "-"],
                                               capture_output=True, text=True).stdout.split())

        deadline = time.time() + 60
        name, text = "", ""
        while time.time() < deadline:
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                if app is None or app.name.lower() != "vellumo":
                    continue
                page = find_page(app)
                if page is None:
                    continue
                name = page.name
                try:
                    text = page.queryText().getText(0, -1)
                except NotImplementedError:
                    fail("the page offers no text interface")
            if name == "Page 1 of 40" and text and (not expected or " ".join(text.split()) == expected):
                print("PASS: %s, %d characters of text" % (name, len(text)))
                return 0
            time.sleep(0.5)
        if not name:
            fail("no page view in the accessibility tree")
        fail("the page view reads %r with %d characters, expected \"Page 1 of 40\" and %d characters"
             % (name, len(text), len(expected)))
    finally:
        for process in reversed(processes):
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
