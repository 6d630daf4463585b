#!/usr/bin/python3
"""The page in headless Chromium or Firefox, against the native program.

  browser_test.py [--browser chromium|firefox] --page DIR --zabs PROGRAM
                  --generate GENERATE_DATA --work DIR [--bench]

Serves DIR (the built page) and the test files from 127.0.0.1, loads the
page, converts files through its file input and through window.zabs.convert,
and compares every downloaded or returned byte with what PROGRAM writes.
Chromium is driven by Selenium, Firefox by firefox_bridge.mjs (npm ci in
web/ installs what it needs). Leaves the screenshots in the work folder.
With --bench, also prints the speed of the conversion in the browser beside
the program's on one core.
"""

import argparse
import base64
import functools
import hashlib
import http.server
import itertools
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.options import Options
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
except ImportError:
    sys.exit("browser_test.py: needs Selenium (Debian package python3-selenium)")

ARGS = None
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def native(path, options, to_file=True):
    """The program's run on `path` with the option words: (output bytes,
    header line, messages, status). With to_file the records go to an
    output file, as the page's download holds them."""
    with tempfile.TemporaryDirectory() as work:
        out = os.path.join(work, "out")
        command = [ARGS.zabs, path, out] + options if to_file else [ARGS.zabs] + options
        with open(path, "rb") as data:
            run = subprocess.run(command, stdin=None if to_file else data, capture_output=True)
        stdout = run.stdout
        output = b""
        if to_file and os.path.exists(out):
            with open(out, "rb") as f:
                output = f.read()
        header = None
        if stdout.startswith(b"; zabs"):
            line_end = stdout.index(b"\n")
            header, rest = stdout[:line_end], stdout[line_end + 1:]
            if not to_file:
                output, rest = rest, b""
            stdout = rest
        return output, header, (run.stderr + stdout).decode("utf-8", "replace"), run.returncode


# The form's options beside the program's command line that they stand
# for, written out: (automatic abscissas, step, start), words.
OPTIONS = [
    ((False, "", ""), []),
    ((True, "", ""), ["-a"]),
    ((True, "0.5", ""), ["-a", "0.5"]),
    ((True, "", "10"), ["-a", "0", "10"]),
    ((True, " 3 ", ""), ["-a", "3"]),
    ((True, "-1e-3", "-2.5e300"), ["-a", "-1e-3", "-2.5e300"]),
    ((True, "1e308", "10"), ["-a", "1e308", "10"]),
    ((True, "4", "900"), ["-a", "4", "900"]),
]

# The page's names of the program's exit statuses of a conversion.
ENDED = {0: "ok", 1: "read_error", 3: "floating_point_stop"}


def random_file(rng, lines):
    """Data lines of every form the scanner knows, with comments, blank
    lines, labels, tabs, carriage returns, long lines, NUL and Ctrl-Z bytes."""
    def number():
        kind = rng.randrange(10)
        if kind == 0:
            return rng.choice(["+INF", "-INF", "+NAN", "0", "-0", "1e-320", "4.9e-324", "1.7976931348623157e308"])
        if kind == 1:
            return "%.17g" % rng.uniform(-1e6, 1e6)
        if kind == 2:
            return "%.6e" % (rng.uniform(-1, 1) * 10 ** rng.randrange(-300, 300))
        if kind == 3:
            return "%d.5" % rng.randrange(10 ** 8)  # ties at eight digits
        if kind == 4:
            return "".join(rng.choice("0123456789") for _ in range(rng.randrange(20, 40))) + "e-" + str(rng.randrange(30))
        return "%.*f" % (rng.randrange(6), rng.uniform(-1000, 1000))

    out = []
    for _ in range(lines):
        kind = rng.randrange(20)
        if kind == 0:
            out.append("; comment %d" % rng.randrange(1000))
        elif kind == 1:
            out.append(rng.choice(["", "   ", "\t \x0b\x0c"]))
        elif kind == 2:
            out.append(" ".join(number() for _ in range(3)) + " label" + "x" * rng.randrange(300))
        elif kind == 3:
            out.append("\t".join(number() for _ in range(3)) + "\tmark")
        elif kind == 4:
            out.append(number() + " " + number() + "\x00" + number())
        else:
            words = [number() for _ in range(rng.randrange(1, 5))]
            out.append(" ".join(words) + rng.choice(["", " peak", "  two  words ", " ; note"]))
    text = rng.choice(["\n", "\r\n"]).join(out)
    if rng.randrange(3) == 0:
        text += "\n"
    data = text.encode("latin1")
    if rng.randrange(4) == 0:
        cut = rng.randrange(len(data) + 1)
        data = data[:cut] + b"\x1a" + data[cut:]
    return data


class Chromium:
    """Headless Chromium through Selenium and chromedriver."""

    name = "chromium"

    def __init__(self, downloads):
        options = Options()
        options.binary_location = ARGS.chromium
        self.profile = tempfile.mkdtemp(prefix="zabs-chromium-")
        # Containers often have a small /dev/shm: shared memory goes to /tmp.
        for arg in ("--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                    "--disable-component-update", "--disable-sync", "--disable-dev-shm-usage",
                    "--window-size=1100,1400", "--user-data-dir=" + self.profile):
            options.add_argument(arg)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")  # Chromium refuses to run as root with its sandbox
        self.driver = webdriver.Chrome(service=Service(ARGS.chromedriver), options=options)
        self.driver.set_script_timeout(300)
        self.driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})

    def get(self, url):
        self.driver.get(url)

    def execute_script(self, script, *args):
        return self.driver.execute_script(script, *args)

    def execute_async_script(self, script, *args):
        return self.driver.execute_async_script(script, *args)

    def element(self, selector):
        return self.driver.find_element(By.CSS_SELECTOR, selector)

    def save_screenshot(self, path):
        self.driver.save_screenshot(path)

    def keys(self, *keys):
        """Presses keys ("Tab", "Enter") or types text at the focus."""
        named = {"Tab": Keys.TAB, "Enter": Keys.ENTER}
        ActionChains(self.driver).send_keys(*[named.get(k, k) for k in keys]).perform()

    def viewport(self, width=None, height=None):
        """The viewport's size; without one, the window's again."""
        if width is None:
            self.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
        else:
            self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                "width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})

    def variant(self, dark=False, scripts=True):
        """A dark colour scheme, or scripts turned off, for the pages loaded next."""
        self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
            "features": [{"name": "prefers-color-scheme", "value": "dark"}] if dark else []})
        self.driver.execute_cdp_cmd("Emulation.setScriptExecutionDisabled", {"value": not scripts})

    def quit(self):
        self.driver.quit()
        shutil.rmtree(self.profile, ignore_errors=True)


class Firefox:
    """Headless Firefox through firefox_bridge.mjs (puppeteer-core over
    WebDriver BiDi), with the calls of Selenium that the tests make."""

    name = "firefox"

    def __init__(self, downloads):
        bridge = os.path.join(os.path.dirname(os.path.abspath(__file__)), "firefox_bridge.mjs")
        self.process = subprocess.Popen(["node", bridge, ARGS.firefox, downloads], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
        self.next_id = 0
        self.call("launch")

    def call(self, op, **request):
        self.next_id += 1
        request.update(id=self.next_id, op=op)
        self.process.stdin.write(json.dumps(request) + "\n")
        self.process.stdin.flush()
        line = self.process.stdout.readline()
        if not line:
            raise RuntimeError("the Firefox bridge ended")
        answer = json.loads(line)
        if "error" in answer:
            raise RuntimeError("Firefox: " + answer["error"])
        return answer["value"]

    def get(self, url):
        self.call("goto", url=url)

    def execute_script(self, script, *args):
        return self.call("evaluate", source=script, args=list(args), **{"async": False})

    def execute_async_script(self, script, *args):
        return self.call("evaluate", source=script, args=list(args), **{"async": True})

    def element(self, selector):
        return BridgedElement(self, selector)

    def save_screenshot(self, path):
        self.call("screenshot", selector=None, path=path)

    def keys(self, *keys):
        self.call("keys", keys=list(keys))

    def viewport(self, width=None, height=None):
        self.call("viewport", width=width or 1100, height=height or 1400)

    def variant(self, dark=False, scripts=True):
        # Firefox takes these only as preferences at its start.
        prefs = {"ui.systemUsesDarkTheme": 1 if dark else 0, "javascript.enabled": scripts}
        self.call("launch", prefs=prefs)

    def quit(self):
        self.process.stdin.close()
        self.process.wait(timeout=60)


class BridgedElement:
    def __init__(self, browser, selector):
        self.browser, self.selector = browser, selector

    def click(self):
        self.browser.call("click", selector=self.selector)

    def send_keys(self, path):  # as Selenium chooses a file for a file input
        self.browser.call("upload", selector=self.selector, path=path)

    def get_attribute(self, name):
        return self.browser.call("attribute", selector=self.selector, name=name)

    def is_enabled(self):
        return self.browser.call("enabled", selector=self.selector)

    def is_displayed(self):
        return self.browser.call("displayed", selector=self.selector)

    @property
    def text(self):
        return self.browser.call("text", selector=self.selector)

    def screenshot(self, path):
        self.browser.call("screenshot", selector=self.selector, path=path)


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = os.path.abspath(ARGS.work)
        cls.data = os.path.join(cls.work, "data")
        cls.downloads = os.path.join(cls.work, "downloads")
        for folder in (cls.data, cls.downloads):
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
        served = os.path.join(cls.work, "served")
        shutil.rmtree(served, ignore_errors=True)
        os.makedirs(served)
        shutil.copytree(ARGS.page, os.path.join(served, "page"))
        os.symlink(cls.data, os.path.join(served, "data"))
        cls.page_dir = os.path.join(served, "page")
        handler = functools.partial(QuietHandler, directory=served)
        cls.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        cls.url = "http://127.0.0.1:%d/page/index.html" % cls.server.server_address[1]

        cls.driver = Firefox(cls.downloads) if ARGS.browser == "firefox" else Chromium(cls.downloads)
        cls.driver.get(cls.url)

        # The test files: the examples, generated ones and small fixtures.
        cls.generated = os.path.join(cls.data, "generated.dat")
        with open(cls.generated, "wb") as out:
            subprocess.run([ARGS.generate, str(ARGS.large_lines), "7"], stdout=out, check=True)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.server.shutdown()
        cls.server.server_close()

    def fixture(self, name, data):
        path = os.path.join(self.data, name)
        with open(path, "wb") as out:
            out.write(data)
        return path

    def element(self, id):
        return self.driver.element("#" + id)

    def set_options(self, auto, step="", start=""):
        self.driver.execute_script(
            "document.getElementById('auto-abscissa').checked = arguments[0];"
            "document.getElementById('step').value = arguments[1];"
            "document.getElementById('start').value = arguments[2];"
            "document.getElementById('crlf').checked = false;", auto, step, start)

    def choose(self, path, auto=False, step="", start="", watch_progress=False):
        """Converts `path` through the file input; returns the progress
        values seen while it ran."""
        self.set_options(auto, step, start)
        self.driver.execute_script("document.body.dataset.state = 'waiting';"
                                   "document.getElementById('file-input').value = '';")
        self.element("file-input").send_keys(path)
        seen = []
        deadline = time.time() + 300
        while self.driver.execute_script("return document.body.dataset.state") in ("waiting", "running"):
            if watch_progress:
                seen.append(self.driver.execute_script("return document.getElementById('progress').value"))
            self.assertLess(time.time(), deadline, "the conversion did not end")
            time.sleep(0.02)
        return seen

    def download(self, crlf=False):
        """Clicks the download link (after ticking CR LF if asked) and
        returns the bytes of the downloaded file."""
        for name in os.listdir(self.downloads):
            os.remove(os.path.join(self.downloads, name))
        if crlf:
            self.element("crlf").click()
        deadline = time.time() + 120
        ready = "crlf" if crlf else "lf"
        while self.element("download").get_attribute("data-ready") != ready:
            self.assertLess(time.time(), deadline)
            time.sleep(0.02)
        size = int(self.element("download").get_attribute("data-size"))
        self.element("download").click()
        while True:
            names = [n for n in os.listdir(self.downloads) if not n.endswith((".crdownload", ".part"))]
            if names and os.path.getsize(os.path.join(self.downloads, names[0])) == size:
                with open(os.path.join(self.downloads, names[0]), "rb") as f:
                    return f.read()
            self.assertLess(time.time(), deadline, "the download did not arrive")
            time.sleep(0.05)

    def text(self, id):
        return self.driver.execute_script("return document.getElementById(arguments[0]).textContent", id)

    def test_files_through_the_file_input(self):
        """Downloads equal the program's output file, for the examples,
        generated data and fixtures of carriage returns, Ctrl-Z and NUL."""
        examples = os.path.join(ROOT, "examples")
        crlf_ctrl_z_nul = self.fixture(
            "crlf-ctrl-z-nul.dat",
            b"; CR LF lines\r\n1.0 3 4\r\n2.0 6\r8 peak\r\n\r\n3 5 12\x00 7 7 7\r\n\x00; cut\r\n"
            b"4 8 6 \x00tail\r\n5 1 1 last\x1a6 6 6 never\r\n")
        cases = [
            (os.path.join(examples, "resonance.dat"), (False, "", ""), []),
            (os.path.join(examples, "resonance-auto.dat"), (True, "4", "900"), ["-a", "4", "900"]),
            (crlf_ctrl_z_nul, (False, "", ""), []),
            (crlf_ctrl_z_nul, (True, "0.5", "10"), ["-a", "0.5", "10"]),
            (self.fixture("empty.dat", b""), (False, "", ""), []),
        ]
        for path, (auto, step, start), words in cases:
            with self.subTest(file=os.path.basename(path), auto=auto):
                self.choose(path, auto, step, start)
                expected, header, messages, status = native(path, words)
                self.assertEqual(status, 0)
                self.assertEqual(self.download(), expected)
                self.assertIn("exit status 0", self.text("status"))
        # The CR LF download is the Windows program's output file.
        self.choose(os.path.join(examples, "resonance.dat"))
        expected = native(os.path.join(examples, "resonance.dat"), [])[0]
        self.assertEqual(self.download(crlf=True), expected.replace(b"\n", b"\r\n"))

    def wait_done(self):
        deadline = time.time() + 120
        while self.driver.execute_script("return document.body.dataset.state") in ("waiting", "running"):
            self.assertLess(time.time(), deadline, "the conversion did not end")
            time.sleep(0.02)

    def test_paste_and_drop(self):
        """Pasted text and a dropped file convert as files do."""
        text = "; pasted\n1.0 3 4\n\n2.0 6 8 peak\n3 1e-5 -2e-5 x y\n"
        path = self.fixture("pasted.dat", text.encode())
        expected = native(path, [])[0]
        self.set_options(False)
        self.driver.execute_script("document.body.dataset.state = 'waiting';"
                                   "document.getElementById('paste-input').value = arguments[0];", text)
        self.element("paste-convert").click()
        self.wait_done()
        self.assertEqual(self.download(), expected)
        self.set_options(True, "0.5", "10")
        self.driver.execute_script(
            "document.body.dataset.state = 'waiting';"
            "const transfer = new DataTransfer();"
            "transfer.items.add(new File([arguments[0]], 'dropped.dat'));"
            "document.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));",
            text)
        self.wait_done()
        self.assertIn("dropped.dat: exit status 0", self.text("status"))
        self.assertEqual(self.download(), native(path, ["-a", "0.5", "10"])[0])

    def test_large_file_with_progress(self):
        """A large generated file: its progress bar moves, its records are
        the program's, and its summary counts them."""
        seen = self.choose(self.generated, watch_progress=True)
        between = sorted(set(v for v in seen if 0 < v < 1))
        self.assertGreaterEqual(len(between), 3, "the progress bar did not advance: %s" % between)
        expected = native(self.generated, [])[0]
        self.assertEqual(self.download(), expected)
        summary = self.text("summary")
        records = sum(1 for line in expected.split(b"\n")[:-1] if not line.startswith(b";"))
        self.assertIn("Records%d" % records, summary)

    def test_cancel(self):
        self.set_options(False)
        self.driver.execute_script("document.body.dataset.state = 'waiting';"
                                   "document.getElementById('file-input').value = '';")
        self.element("file-input").send_keys(self.generated)
        deadline = time.time() + 60
        while not self.element("cancel").is_enabled():
            self.assertLess(time.time(), deadline)
            time.sleep(0.01)
        self.element("cancel").click()
        self.assertEqual(self.text("status"), "Cancelled.")
        self.assertTrue(self.element("results").get_attribute("hidden"))
        # The next conversion runs in a new worker.
        self.choose(os.path.join(ROOT, "examples", "resonance.dat"))
        self.assertIn("exit status 0", self.text("status"))

    def test_floating_point_stop(self):
        """The stop's messages and line are shown, and what was converted
        before it can be downloaded."""
        path = self.fixture("overflow.dat", b"; before\n1 3 4\n\n2 1e308 1e308 big\n3 1 1\n")
        self.choose(path)
        expected, header, messages, status = native(path, [])
        self.assertEqual(status, 3)
        self.assertEqual(self.text("messages"), messages)
        self.assertEqual(messages, "Floating point error: Overflow.\nAbnormal program termination\n")
        self.assertIn("line 4: 2 1e308 1e308 big", self.text("stop-line"))
        self.assertIn("exit status 3", self.text("status"))
        self.assertEqual(self.download(), expected)
        # A -NAN part, and an abscissa beyond the range.
        # The line counts as the program reads the input: CRs dropped, a NUL
        # ending its line's text, blank lines counted.
        for data, step, start, line in [(b"1 2\n\n-NAN 1\n", "1", "0", "line 3: -NAN 1"),
                                        (b"1 2\r\n\x00x\r\n\r\n-N\rAN 1\x00 junk\r\n", "1", "0", "line 4: -NAN 1 —"),
                                        (b"; c\n1 2\n3 4\n", "1e308", "1.5e308", "line 2: 1 2")]:
            path = self.fixture("stop.dat", data)
            self.choose(path, True, step, start)
            expected, header, messages, status = native(path, ["-a", step, start])
            self.assertEqual((status, self.text("messages")), (3, messages))
            self.assertIn(line, self.text("stop-line"))
            self.assertEqual(self.download(), expected)

    def test_help_and_bad_values(self):
        """A help request and an unrecognised switch as the program answers
        them; a value that is no number with the usage text."""
        usage = native(os.devnull, ["?"], to_file=False)[2]
        self.assertIn("usage: zabs", usage)
        path = os.path.join(ROOT, "examples", "resonance.dat")
        # A help request is no failure: its usage text is shown apart.
        for step, box, expected in [("?", "printed", usage),
                                    ("-x", "failure", "-x isn't a legal argument \n\n" + usage),
                                    ("4b", "failure", "4b isn't a number for -a (digits, +, -, ., e and E only)\n\n"
                                     + usage)]:
            with self.subTest(step=step):
                self.choose(path, True, step, "")
                self.assertEqual(self.text("messages" if box == "failure" else "printed-text"), expected)
                shown = self.driver.execute_script(
                    "return ['failure', 'printed'].filter(id => !document.getElementById(id).hidden)")
                self.assertEqual(shown, [box])
                self.assertTrue(self.element("results").get_attribute("hidden"))
        # window.zabs.convert refuses such a value as the program refuses an
        # unrecognised switch.
        got = self.convert_in_page(b"1 3 4\n", True, "4b", "")
        self.assertEqual((got["messages"], got["status"], got["header"], got["ended"]),
                         ("4b isn't a number for -a (digits, +, -, ., e and E only)\n\n" + usage,
                          native(os.devnull, ["-x"], to_file=False)[3], None, "not_a_number"))
        # A failure is announced.
        self.assertEqual(self.element("failure").get_attribute("role"), "alert")
        # Sizes in bytes, kilobytes or megabytes, as fits.
        for size, shown in [(20, "(20 B in"), (1800, "(1.8 KB in"), (2500000, "(2.5 MB in")]:
            with self.subTest(size=size):
                self.choose(self.fixture("size.dat", (b"1 3 4\n" * size)[:size]))
                self.assertIn(shown, self.text("status"))

    def convert_in_page(self, data, auto, step, start):
        return self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "const bytes = Uint8Array.from(atob(arguments[0]), c => c.charCodeAt(0));"
            "window.zabs.convert(bytes, {autoAbscissa: arguments[1], step: arguments[2], start: arguments[3]})"
            ".then(r => { let s = ''; for (let i = 0; i < r.output.length; i += 8192)"
            "  s += String.fromCharCode.apply(null, r.output.subarray(i, i + 8192));"
            "  done({output: btoa(s), header: r.header, messages: r.messages, status: r.status, ended: r.ended}); },"
            " e => done({error: String(e)}));",
            base64.b64encode(data).decode(), auto, step, start)

    def test_script_interface_on_random_files(self):
        """window.zabs.convert gives the program's records, header, messages
        and status on random files and settings."""
        rng = random.Random(2026)
        for i in range(40):
            data = random_file(rng, rng.randrange(1, 400))
            (auto, step, start), words = rng.choice(OPTIONS)
            path = self.fixture("random.dat", data)
            with self.subTest(file=i):
                output, header, messages, status = native(path, words, to_file=False)
                got = self.convert_in_page(data, auto, step, start)
                self.assertNotIn("error", got)
                self.assertEqual(base64.b64decode(got["output"]), output)
                self.assertEqual(got["header"], header.decode("latin1") if header is not None else None)
                self.assertEqual((got["messages"], got["status"], got["ended"]), (messages, status, ENDED[status]))

    def run_async(self, script, *args):
        return self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "const fromBase64 = s => Uint8Array.from(atob(s), c => c.charCodeAt(0));"
            "const toBase64 = b => { let s = ''; for (let i = 0; i < b.length; i += 8192)"
            "  s += String.fromCharCode.apply(null, b.subarray(i, i + 8192)); return btoa(s); };"
            "const hash = async b => Array.from(new Uint8Array(await crypto.subtle.digest('SHA-256', b)),"
            "  x => x.toString(16).padStart(2, '0')).join('');"
            "(async () => {" + script + "})().then(done, e => done({error: String(e)}));", *args)

    def test_script_interface_faults(self):
        """A table of a hostile caller's calls of window.zabs.convert: wrong
        arguments (detached buffers among them) reject at once with a
        TypeError; data changed after the call is converted as it was; every
        form of input and degenerate data give the program's bytes;
        conversions sent together, beside wrong calls and the page's own
        cancelled run, are each unharmed."""
        bad = ["null", "42", "({})", "undefined", "true", "[1, 2]", "Symbol('x')", "() => 1",
               "'1 3 4', 42", "'1 3 4', 'x'", "'1 3 4', {step: {}}", "'1 3 4', {autoAbscissa: true, start: [1]}",
               "'1 3 4', {autoAbscissa: true, step: Symbol('s')}",
               "detached(new ArrayBuffer(8))",
               "(() => { const b = new ArrayBuffer(8), view = new Uint8Array(b, 2); detached(b); return view; })()"]
        got = self.run_async(
            "const detached = b => { structuredClone(b, {transfer: [b]}); return b; };"
            "const calls = [" + ",".join("() => window.zabs.convert(%s)" % b for b in bad) + "];"
            "const first = window.zabs.convert(fromBase64(arguments[0]));"
            "const changed = fromBase64(arguments[0]), early = window.zabs.convert(changed);"
            "changed.fill(57);"
            "const answers = calls.map(call => { try { return call().then(r => 'resolved: ' + r.status,"
            "  e => e instanceof TypeError ? 'TypeError' : 'rejected: ' + e); }"
            "  catch (e) { return Promise.resolve('threw: ' + e); } });"
            "const settled = [];"
            "answers.forEach((a, i) => a.then(v => { settled[i] = v; }));"
            "await new Promise(r => setTimeout(r, 0));"
            "const last = window.zabs.convert(fromBase64(arguments[0]));"
            "return {settled: settled.slice(), answers: await Promise.all(answers),"
            "  outputs: await Promise.all([first, last, early].map(async p => toBase64((await p).output)))};",
            base64.b64encode(b"1 3 4\n2 6 8 peak\n").decode())
        self.assertNotIn("error", got)
        self.assertEqual(got["answers"], ["TypeError"] * len(bad))
        self.assertEqual(got["settled"], got["answers"], "not rejected at once")
        expected = b"              1               5 \n              2              10 peak\n"
        self.assertEqual([base64.b64decode(o) for o in got["outputs"]], [expected] * 3)

        # Every form of input, and degenerate data, as the program converts them.
        long_line = b"1 3 4 " + b"x" * (6 << 20)
        cases = [
            ("string", "'1 3 4 x\\n2 6 8'", b"1 3 4 x\n2 6 8"),
            ("ArrayBuffer", "new TextEncoder().encode('1 3 4\\n').buffer", b"1 3 4\n"),
            ("part of a buffer", "new Uint8Array(new TextEncoder().encode('9 9 9\\n1 3 4 y\\n9 9 9').buffer, 6, 8)",
             b"1 3 4 y\n"),
            ("DataView", "new DataView(new TextEncoder().encode('1 3 4\\n').buffer)", b"1 3 4\n"),
            ("Blob", "new Blob(['1 3', ' 4 z\\n'])", b"1 3 4 z\n"),
            ("empty", "new Uint8Array(0)", b""),
            ("Ctrl-Z alone", "new Uint8Array([26])", b"\x1a"),
            ("NULs", "new Uint8Array(100000)", b"\x00" * 100000),
            ("line feeds", "new Uint8Array(1 << 20).fill(10)", b"\n" * (1 << 20)),
            ("long line", "fromBase64(arguments[0])", long_line),
        ]
        for name, source, data in cases:
            with self.subTest(input=name):
                path = self.fixture("case.dat", data)
                output, header, messages, status = native(path, [], to_file=False)
                got = self.run_async("const r = await window.zabs.convert(%s);"
                                     "return {output: await hash(r.output), status: r.status,"
                                     " messages: r.messages};" % source,
                                     base64.b64encode(data).decode() if name == "long line" else "")
                self.assertEqual(got, {"output": hashlib.sha256(output).hexdigest(),
                                       "status": status, "messages": messages})

        # Conversions sent together: the large file, random ones, wrong calls, and the page's own run cancelled.
        rng = random.Random(29)
        files = [random_file(rng, 300) for _ in range(6)]
        expected = [hashlib.sha256(native(self.fixture("together-%d.dat" % i, data), [], to_file=False)[0]).hexdigest()
                    for i, data in enumerate(files)]
        large = hashlib.sha256(native(self.generated, [], to_file=False)[0]).hexdigest()
        self.set_options(False)
        self.driver.execute_script("document.body.dataset.state = 'waiting';"
                                   "document.getElementById('file-input').value = '';")
        self.element("file-input").send_keys(self.generated)
        got = self.run_async(
            "const large = fetch('../data/generated.dat').then(r => r.arrayBuffer())"
            "  .then(b => window.zabs.convert(b)).then(r => hash(r.output));"
            "const small = arguments[0].map((f, i) => window.zabs.convert(fromBase64(f)).then(r => hash(r.output)));"
            "window.zabs.convert(null).catch(() => null);"
            "while (document.getElementById('cancel').disabled) await new Promise(r => setTimeout(r, 5));"
            "document.getElementById('cancel').click();"
            "return {small: await Promise.all(small), large: await large};",
            [base64.b64encode(f).decode() for f in files])
        self.assertEqual(got, {"small": expected, "large": large})
        self.assertEqual(self.text("status"), "Cancelled.")

    def test_file_gone_before_it_is_read(self):
        """A chosen file removed before the page reads it again is a read
        error of that conversion alone; the next one converts."""
        path = self.fixture("gone.dat", b"1 3 4\n")
        self.choose(path)
        os.remove(path)
        self.driver.execute_script("document.body.dataset.state = 'waiting';")
        self.element("reconvert").click()
        self.wait_done()
        self.assertIn("exit status 1", self.text("status"))
        self.assertIn("read error", self.text("messages"))
        self.choose(os.path.join(ROOT, "examples", "resonance.dat"))
        self.assertIn("exit status 0", self.text("status"))

    def test_page_opened_as_a_file(self):
        """The folder works without a server: the worker starts from the
        page's own script."""
        self.driver.get("file://" + os.path.join(self.page_dir, "index.html"))
        try:
            got = self.convert_in_page(b"1.0 3 4\n2.0 6 8 peak\n", False, "", "")
            self.assertEqual(base64.b64decode(got["output"]), b"              1               5 \n"
                             b"              2              10 peak\n")
        finally:
            self.driver.get(self.url)

    def test_plot_is_drawn(self):
        """The plot of the example: a screenshot is saved, and the canvas
        holds the line and the marks of the labelled points."""
        self.driver.get(self.url)
        self.choose(os.path.join(ROOT, "examples", "resonance.dat"))
        counts = self.driver.execute_script(
            "const c = document.getElementById('plot'), g = c.getContext('2d');"
            "const d = g.getImageData(0, 0, c.width, c.height).data; let line = 0, label = 0, ink = 0;"
            "for (let i = 0; i < d.length; i += 4) {"
            "  if (d[i] < 60 && d[i + 1] > 50 && d[i + 1] < 110 && d[i + 2] > 120) line++;"
            "  if (d[i] > 130 && d[i + 1] < 90 && d[i + 2] < 60) label++;"
            "  if (d[i] < 200 || d[i + 1] < 200 || d[i + 2] < 200) ink++; }"
            "return [line, label, ink, c.width * c.height];")
        line, label, ink, total = counts
        self.assertGreater(line, 500, "no line drawn")
        self.assertGreater(label, 50, "no labelled point drawn")
        self.assertLess(ink, total / 2)
        # The summary: the counts, and each column's range as the program prints it.
        output = native(os.path.join(ROOT, "examples", "resonance.dat"), [])[0].decode().split("\n")[:-1]
        records = [line for line in output if not line.startswith(";")]
        summary = self.text("summary")
        for column in (slice(0, 15), slice(16, 31)):
            values = sorted((float(line[column]), line[column].strip()) for line in records)
            self.assertIn(values[0][1] + " to " + values[-1][1], summary)
        self.assertIn("Records%d" % len(records), summary)
        self.assertIn("Comment lines%d" % (len(output) - len(records)), summary)
        self.assertIn("Labelled records%d" % sum(1 for line in records if len(line) > 32), summary)
        self.driver.execute_script("document.getElementById('plot').scrollIntoView({block: 'center'})")
        self.element("plot").screenshot(os.path.join(self.work, "plot.png"))
        self.driver.execute_script("document.getElementById('downloads').scrollIntoView({block: 'start'})")
        self.driver.save_screenshot(os.path.join(self.work, "page.png"))
        # Zooming to a range shows fewer points.
        self.driver.execute_script("document.getElementById('zoom-from').value = '1000';"
                                   "document.getElementById('zoom-to').value = '1100';")
        self.element("zoom").click()
        self.assertEqual(self.driver.execute_script("return document.getElementById('zoom-to').value"), "1100")
        for name in ("plot.png", "page.png"):
            with open(os.path.join(self.work, name), "rb") as f:
                self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")


    def test_plot_of_extreme_ranges(self):
        """Every finite range plots, from subnormal spans to the whole range
        of doubles, with its zoom fields; records that are infinite or NaN
        are counted and named as not drawn."""
        self.driver.get(self.url)
        self.driver.execute_script(
            "window.zabsErrors = [];"
            "window.addEventListener('error', e => window.zabsErrors.push(String(e.message)));"
            "window.addEventListener('unhandledrejection', e => window.zabsErrors.push(String(e.reason)));")
        big = "1.7976931348623157e308"
        cases = [  # data, the abscissas' range, what the note names
            ("-%s 3 4\n0 1 1\n%s 6 8 top\n" % (big, big), (-1.7976931e308, 1.7976931e308), None),
            ("-1e308 3 4\n1e308 6 8\n", (-1e308, 1e308), None),
            ("1 1e154 0\n2 0 0\n3 1 1\n", (1, 3), None),
            ("0 3 4\n4.9e-324 6 8\n1e-323 1 1\n", (0, 9.8813129e-324), None),
            ("1e308 3 4\n1e308 6 8\n", (1e308, 1e308), None),
            ("5 3 4 one\n", (5, 5), None),
            ("1 3 4\n+INF 3 4 inf\n-INF 1 1\n+NAN 6 8 nan\n4 +INF 0 big\n5 6 8\n", (1, 5),
             ["4 records", "+INF 5 inf", "-INF 1.4142136", "+NAN 10 nan"]),
            ("+INF 3 4\n", None, ["1 record", "+INF 5"]),
        ]
        for i, (data, abscissas, named) in enumerate(cases):
            with self.subTest(data=data):
                self.driver.execute_script("document.getElementById('zoom-from').value = 'stale';"
                                           "document.getElementById('zoom-to').value = 'stale';")
                self.choose(self.fixture("range.dat", data.encode()))
                self.assertIn("exit status 0", self.text("status"))
                line = self.driver.execute_script(
                    "const c = document.getElementById('plot'), g = c.getContext('2d');"
                    "const d = g.getImageData(0, 0, c.width, c.height).data; let line = 0;"
                    "for (let i = 0; i < d.length; i += 4)"
                    "  if (d[i] < 60 && d[i + 1] > 50 && d[i + 1] < 110 && d[i + 2] > 120) line++;"
                    "return line;")
                shown = [self.driver.execute_script("return document.getElementById(arguments[0]).value", id)
                         for id in ("zoom-from", "zoom-to")]
                if abscissas is None:  # nothing to draw
                    self.assertEqual(shown, ["", ""])
                else:
                    self.assertGreater(line, 5, "no line drawn")
                    for field, value in zip(shown, abscissas):
                        self.assertAlmostEqual(float(field), value, delta=abs(value) * 1e-7)
                note = " ".join(self.text("plot-note").split())
                if named is None:
                    self.assertEqual(note, "")
                for part in named or []:
                    self.assertIn(part, note)
                self.assertEqual(self.driver.execute_script("return window.zabsErrors"), [])
                self.driver.execute_script("document.getElementById('plot').scrollIntoView({block: 'start'})")
                self.driver.save_screenshot(os.path.join(self.work, "plot-range-%d.png" % i))

    def test_layout_from_narrow_to_wide(self):
        """From 360 px to a wide screen nothing runs past the page's edge,
        labels stay inside the plot, and where there is room the results
        stand beside the input, above the fold of a laptop screen."""
        self.driver.get(self.url)
        wide = self.fixture("a-data-file-with-a-long-name-and-long-labels_%s.dat" % ("x" * 40), (
            "; columns: frequency/Hz real imag [label]\n1 3 4 %s\n-1.7976931348623157e308 1 1 left\n"
            "+INF 1 1\n1e308 6 8 a-label-at-the-right-edge-of-the-plot\n" % ("y" * 300)).encode())
        try:
            for (width, height), path in itertools.product(
                    [(360, 740), (390, 844), (800, 1000), (1366, 768), (1920, 1080)],
                    [os.path.join(ROOT, "examples", "resonance.dat"), wide]):
                with self.subTest(width=width, file=os.path.basename(path)[:10]):
                    self.driver.viewport(width, height)
                    self.choose(path)
                    self.driver.execute_script("window.scrollTo(0, 0)")
                    self.driver.save_screenshot(os.path.join(self.work, "layout-%d-%s.png" % (
                        width, "resonance" if path.endswith("resonance.dat") else "wide")))
                    got = self.driver.execute_script(
                        "const box = id => { const r = document.getElementById(id).getBoundingClientRect();"
                        "  return {left: r.left, right: r.right, top: r.top, bottom: r.bottom}; };"
                        "const plot = document.getElementById('plot');"
                        "const wide = Array.from(document.querySelectorAll('body *')).filter(e =>"
                        "  e.getBoundingClientRect().right > innerWidth + 0.5 ||"
                        "  (getComputedStyle(e).overflowX === 'visible' && e.scrollWidth > e.clientWidth + 1 && e.clientWidth > 0))"
                        "  .map(e => e.id || e.tagName);"
                        "return {scroll: document.documentElement.scrollWidth, wide: wide,"
                        "  input: box('input-heading'), inputEnd: box('reconvert'), results: box('results-heading'),"
                        "  area: plot.zabsPlot.area, labels: plot.zabsPlot.labelBoxes};")
                    self.driver.execute_script("document.getElementById('plot').scrollIntoView({block: 'center'})")
                    self.driver.save_screenshot(os.path.join(self.work, "layout-%d-%s-plot.png" % (
                        width, "resonance" if path.endswith("resonance.dat") else "wide")))
                    self.assertEqual(got["wide"], [])
                    self.assertLessEqual(got["scroll"], width)
                    area = got["area"]
                    self.assertGreater(len(got["labels"]), 0)
                    for label in got["labels"]:
                        self.assertGreaterEqual(label["left"], area["left"], label)
                        self.assertLessEqual(label["right"], area["left"] + area["width"], label)
                        self.assertGreaterEqual(label["top"], area["top"], label)
                        self.assertLessEqual(label["bottom"], area["top"] + area["height"], label)
                    if width >= 1300:
                        self.assertGreaterEqual(got["results"]["left"], got["inputEnd"]["right"])
                        self.assertLess(got["results"]["top"], got["inputEnd"]["bottom"])
                        self.assertLess(self.driver.execute_script(
                            "return document.getElementById('plot').getBoundingClientRect().top"), height / 2)
        finally:
            self.driver.viewport()

    def plot_state(self):
        return self.driver.execute_script(
            "const c = document.getElementById('plot'), d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;"
            "let line = 0; for (let i = 0; i < d.length; i += 4)"
            "  if (Math.abs(d[i] - 11) < 50 && Math.abs(d[i + 1] - 79) < 40 && d[i + 2] > 120) line++;"
            "return {titles: c.zabsPlot.titles, ticks: c.zabsPlot.yTickTexts, line: line};")

    def test_plot_titles_and_logarithmic_axis(self):
        """The abscissa's title comes from a comment naming the columns,
        unless the abscissas are generated; the magnitude axis turns
        logarithmic, with ticks at powers of ten and magnitudes of 0 left out."""
        self.driver.get(self.url)
        examples = os.path.join(ROOT, "examples")
        for path, auto, titles in [(os.path.join(examples, "resonance.dat"), False, ["frequency/Hz", "magnitude"]),
                                   (os.path.join(examples, "resonance-auto.dat"), True, ["abscissa", "magnitude"]),
                                   (self.fixture("plain.dat", b"; columns\n1 3 4\n"), False, ["abscissa", "magnitude"])]:
            with self.subTest(file=os.path.basename(path)):
                self.choose(path, auto, "4" if auto else "", "900" if auto else "")
                self.assertEqual(self.plot_state()["titles"], titles)
        self.choose(self.fixture("decades.dat", b"1 0 0\n2 3e-3 4e-3\n3 3 4 peak\n4 300 400\n5 0.3 0.4\n"))
        linear = self.plot_state()
        self.element("log-magnitude").click()
        logarithmic = self.plot_state()
        self.element("plot").screenshot(os.path.join(self.work, "plot-logarithmic.png"))
        self.element("log-magnitude").click()
        self.assertNotIn("0.001", linear["ticks"])
        self.assertEqual(logarithmic["ticks"], ["0.001", "0.01", "0.1", "1", "10", "100", "1000"])
        self.assertGreater(logarithmic["line"], 100)

    def test_dark_mode_and_noscript(self):
        """Dark ground and a dark plot when the system asks for a dark
        scheme; without scripts, a message in place of the page's work."""
        try:
            self.driver.variant(dark=True)
            self.driver.get(self.url)
            self.choose(os.path.join(ROOT, "examples", "resonance.dat"))
            self.element("plot").screenshot(os.path.join(self.work, "plot-dark.png"))
            ground = self.driver.execute_script(
                "const c = document.getElementById('plot');"
                "return [getComputedStyle(document.body).backgroundColor,"
                "  Array.from(c.getContext('2d').getImageData(2, 2, 1, 1).data.slice(0, 3))];")
            self.assertEqual(ground[0], "rgb(18, 18, 18)")
            self.assertLess(max(ground[1]), 40)
        finally:
            self.driver.variant()
        try:
            self.driver.variant(scripts=False)
            self.driver.get(self.url)
            shown = self.driver.element("noscript p")
            self.assertTrue(shown.is_displayed())
            self.assertIn("JavaScript", shown.text)
        finally:
            self.driver.variant()
            self.driver.get(self.url)

    def axe_findings(self):
        """The serious and critical findings of axe-core on the page as it is."""
        with open(os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "node_modules", "axe-core",
                               "axe.min.js")) as f:
            self.driver.execute_script(f.read())
        found = self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "window.axe.run(document, {resultTypes: ['violations']}).then(r => done(r.violations"
            "  .filter(v => v.impact === 'serious' || v.impact === 'critical')"
            "  .map(v => v.id + ': ' + v.nodes.map(n => n.target.join(' ')).join(', '))), e => done(['axe: ' + e]));")
        return found

    def test_accessibility(self):
        """axe-core finds nothing serious or critical: on the page as it
        opens, with results, with a failure, and in dark mode; and the page
        works by keyboard alone."""
        self.driver.get(self.url)
        self.assertEqual(self.axe_findings(), [])
        self.choose(os.path.join(ROOT, "examples", "resonance.dat"))
        self.assertEqual(self.axe_findings(), [])
        self.choose(self.fixture("overflow.dat", b"1 3 4\n2 1e308 1e308\n"))
        self.assertFalse(self.element("failure").get_attribute("hidden"))
        self.assertEqual(self.axe_findings(), [])
        try:
            self.driver.variant(dark=True)
            self.driver.get(self.url)
            self.choose(os.path.join(ROOT, "examples", "resonance.dat"))
            self.assertEqual(self.axe_findings(), [])
        finally:
            self.driver.variant()

        # By keyboard: paste, convert, zoom the plot.
        self.driver.get(self.url)
        focus = lambda: self.driver.execute_script("return document.activeElement.id")
        order = []
        for _ in range(12):
            self.driver.keys("Tab")
            order.append(focus())
            if order[-1] == "paste-input":
                break
        self.assertIn("file-input", order)
        self.assertEqual(order[-1], "paste-input")
        self.driver.execute_script("document.body.dataset.state = 'waiting';")
        self.driver.keys("1 3 4\n2 6 8 peak\n3 1 1\n", "Tab")
        self.assertEqual(focus(), "paste-convert")
        self.driver.keys("Enter")
        self.wait_done()
        self.assertIn("pasted text: exit status 0, 3 records", self.text("status"))
        for _ in range(30):
            self.driver.keys("Tab")
            if focus() == "plot":
                break
        self.assertEqual(focus(), "plot")
        self.driver.keys("+")
        zoom = [self.driver.execute_script("return document.getElementById(arguments[0]).value", id)
                for id in ("zoom-from", "zoom-to")]
        self.assertEqual(zoom, ["1.5", "2.5"])

def bench():
    """MB/s of the conversion in the browser (window.zabs.convert, and the
    page's whole run with its survey) against the program on one core."""
    work = os.path.abspath(ARGS.work)
    PageTest.setUpClass()
    try:
        data = os.path.join(work, "data", "bench.dat")
        with open(data, "wb") as out:
            subprocess.run([ARGS.generate, "2000000", "1"], stdout=out, check=True)
        size = os.path.getsize(data)
        # One of the processors this process may use, not a fixed one.
        one_cpu = min(os.sched_getaffinity(0))
        native_times = []
        for _ in range(5):
            started = time.perf_counter()
            subprocess.run([ARGS.zabs, data, os.path.join(work, "bench.out")], check=True,
                           preexec_fn=lambda: os.sched_setaffinity(0, {one_cpu}))
            native_times.append(time.perf_counter() - started)
        driver = PageTest.driver
        script_times = driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "fetch('../data/bench.dat').then(r => r.arrayBuffer()).then(async buffer => {"
            "  const times = [];"
            "  for (let i = 0; i < 5; i++) { const bytes = new Uint8Array(buffer.slice(0));"
            "    const t = performance.now(); const r = await window.zabs.convert(bytes, {});"
            "    times.push((performance.now() - t) / 1000); if (r.status !== 0) times.push(-1); }"
            "  done(times); }, e => done(String(e)));")
        page = PageTest("test_plot_is_drawn")
        page_times = []
        for _ in range(3):
            page.choose(data)
            page_times.append(driver.execute_script(
                "return document.getElementById('status').textContent").split(" in ")[1].split(" s")[0])
    finally:
        PageTest.tearDownClass()
    median = lambda values: sorted(values)[len(values) // 2]
    mb = size / 1e6
    n = median(native_times)
    s = median(script_times)
    p = median([float(t) for t in page_times])
    print("speed: 2000000 lines, %.1f MB (medians; the machine is shared, figures are noisy)" % mb)
    print("  program on one core (processor %d: zabs FILE OUT): %.3f s, %.0f MB/s" % (one_cpu, n, mb / n))
    browser = PageTest.driver.name.capitalize()
    print("  window.zabs.convert in %-26s%.3f s, %.0f MB/s (%.2f of the program)" % (browser + ":", s, mb / s, n / s))
    print("  the page in %-37s%.3f s, %.0f MB/s (%.2f of the program)" % (
        browser + ", file input to plot:", p, mb / p, n / p))


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", required=True)
    parser.add_argument("--zabs", required=True)
    parser.add_argument("--generate", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--large-lines", type=int, default=1330000)  # 50 MB
    parser.add_argument("--chromium", default="/usr/bin/chromium")
    parser.add_argument("--chromedriver", default="/usr/bin/chromedriver")
    parser.add_argument("--firefox", default="/usr/bin/firefox-esr")
    parser.add_argument("--browser", choices=("chromium", "firefox"), default="chromium")
    parser.add_argument("--bench", action="store_true")
    ARGS, rest = parser.parse_known_args()
    os.makedirs(ARGS.work, exist_ok=True)
    if ARGS.bench:
        return bench()
    program = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2)
    sys.exit(0 if program.result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
