#!/usr/bin/python3
"""Stand-in for the maker's web host, on loopback only.

Answers the version check (POST /version_tapdeck.php), serves the two banner
pages (/banner_select_ar1.php, /banner_select_ar2.php) and the maker's page
(/). Every request can be logged as one JSON line: method, path, protocol
and headers. Ends cleanly on SIGTERM or SIGINT.
"""

import argparse
import os
import re
import json
import signal
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

DEFAULT_PORT = 8765  # matches the build's default TAPDECK_WEB_HOST
def project_version():
    """The program's version as it shows it (major.minor.patch), read from the
    one place it is set: project(Tapdeck VERSION ...) in the top CMakeLists.txt."""
    cmake = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "CMakeLists.txt")
    with open(cmake, encoding="utf-8") as f:
        found = re.search(r"project\(\s*Tapdeck\s+VERSION\s+(\d+)\.(\d+)\.(\d+)", f.read())
    return ".".join(found.groups())


CURRENT_VERSION = project_version()

BANNER = """<!DOCTYPE html>
<html lang="ko"><head><meta charset="utf-8"><title>Tapdeck 배너 {number}</title>
<style>
html, body {{ margin: 0; height: 100%; }}
.banner {{ box-sizing: border-box; height: 100%; display: flex; align-items: center;
  justify-content: center; background: {background}; color: #fff;
  font: bold 18px sans-serif; border: 3px solid {border}; }}
</style></head>
<body><div class="banner" id="banner{number}">Tapdeck 배너 {number}<br>{slogan}</div></body></html>
"""

BANNERS = {
    "/banner_select_ar1.php": BANNER.format(
        number=1, background="#1f6feb", border="#0b3d91", slogan="탭 한 번으로"),
    "/banner_select_ar2.php": BANNER.format(
        number=2, background="#d9480f", border="#862e09", slogan="화면 캡쳐도 간편하게"),
}

MAKER_PAGE = """<!DOCTYPE html>
<html lang="ko"><head><meta charset="utf-8"><title>Tapdeck 홈페이지</title></head>
<body style="font-family: sans-serif">
<h1>Tapdeck 홈페이지</h1>
<p>최신 버전의 Tapdeck을 이곳에서 받을 수 있습니다.</p>
<p>현재 버전: {version}</p>
</body></html>
"""


class Log:
    """One JSON line per request; thread-safe, flushed at once."""

    def __init__(self, path):
        self._file = open(path, "a", encoding="utf-8") if path else None
        self._lock = threading.Lock()

    def write(self, record):
        if not self._file:
            return
        with self._lock:
            self._file.write(json.dumps(record, ensure_ascii=False) + "\n")
            self._file.flush()

    def close(self):
        if self._file:
            self._file.close()


class Handler(BaseHTTPRequestHandler):
    # HTTP/1.0: one request per connection, closed after the reply.
    protocol_version = "HTTP/1.0"
    server_version = "TapdeckStandIn/1.0"

    def log_message(self, format, *args):  # noqa: A002 - the base's signature
        pass  # requests go to the JSON log instead

    def _record(self):
        self.server.log.write({
            "time": time.time(),
            "client": self.client_address[0],
            "method": self.command,
            "path": self.path,
            "protocol": self.request_version,
            "headers": [[name, value] for name, value in self.headers.items()],
        })

    def _send(self, status, body, content_type):
        data = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(data)

    def _drain_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length > 0:
            self.rfile.read(min(length, 1 << 20))

    def do_POST(self):
        self._record()
        self._drain_body()
        if self.path == "/version_tapdeck.php":
            self._send(200, self.server.version, "text/plain; charset=utf-8")
        else:
            self._send(404, "찾을 수 없습니다.\n", "text/plain; charset=utf-8")

    def do_GET(self):
        self._record()
        path = self.path.split("?", 1)[0]
        if path in BANNERS:
            self._send(200, BANNERS[path], "text/html; charset=utf-8")
        elif path == "/":
            self._send(200, MAKER_PAGE.format(version=self.server.version),
                       "text/html; charset=utf-8")
        else:
            self._send(404, "찾을 수 없습니다.\n", "text/plain; charset=utf-8")

    do_HEAD = do_GET


class Server(ThreadingHTTPServer):
    allow_reuse_address = True
    daemon_threads = True


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=DEFAULT_PORT,
                        help="port on 127.0.0.1 (default %(default)s; 0 picks a free one)")
    parser.add_argument("--version", default=CURRENT_VERSION, metavar="TEXT",
                        help="what the version endpoint answers (default %(default)s)")
    parser.add_argument("--log", metavar="FILE", help="append one JSON line per request")
    args = parser.parse_args(argv)

    try:
        server = Server(("127.0.0.1", args.port), Handler)
    except OSError as error:
        print(f"web_host: cannot listen on 127.0.0.1:{args.port}: {error.strerror}",
              file=sys.stderr)
        return 1
    server.version = args.version
    server.log = Log(args.log)

    def stop(signum, frame):
        # shutdown() waits for serve_forever(), so it cannot run on this thread.
        threading.Thread(target=server.shutdown, daemon=True).start()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)

    print(f"web_host: serving http://127.0.0.1:{server.server_address[1]}", flush=True)
    try:
        server.serve_forever()
    finally:
        server.server_close()
        server.log.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
