"""The live packet reader and its example against a small stand-in studio
that sends a recording's packets after the token handshake."""

import json
import os
import socket
import subprocess
import sys
import tempfile
import threading
import unittest
from pathlib import Path

import tova
import tova.live

ROOT = Path(__file__).resolve().parents[3]
RECORDING = ROOT / "examples" / "raise_left" / "recording.frames"
EXAMPLE = Path(__file__).resolve().parent.parent / "examples" / "live.py"
TOKEN = "5e" * 32


class StandInStudio:
    """Listens on 127.0.0.1; a client that sends the right line gets `ok`
    and the packets, any other `denied`. Writes the session file into
    `runtime`/tova/ with `mode`."""

    def __init__(self, runtime, packets, mode=0o600):
        self.packets = packets
        self.greetings = []
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        folder = os.path.join(runtime, "tova")
        os.makedirs(folder, mode=0o700, exist_ok=True)
        self.session = os.path.join(folder, "studio.json")
        descriptor = os.open(self.session, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, mode)
        with open(descriptor, "w") as stream:
            json.dump({"url": "http://127.0.0.1:1/", "packets_port": self.port, "token": TOKEN}, stream)
        os.chmod(self.session, mode)
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        with self.listener:
            while True:
                try:
                    connection, _ = self.listener.accept()
                except OSError:
                    return
                with connection:
                    line = connection.makefile("rb").readline(256)
                    self.greetings.append(line)
                    if line != f"tova-packets 1 {TOKEN}\n".encode():
                        connection.sendall(b"denied\n")
                        continue
                    connection.sendall(b"ok\n")
                    for packet in self.packets:
                        connection.sendall(bytes(packet))

    def close(self):
        # Shutting down wakes the accept() of the serving thread; closing alone would not.
        try:
            self.listener.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.listener.close()
        self.thread.join(5)


class LivePackets(unittest.TestCase):
    def setUp(self):
        self.runtime = tempfile.TemporaryDirectory()
        self.addCleanup(self.runtime.cleanup)
        self.recorded = list(tova.read_recording(RECORDING))
        self.environ = {"XDG_RUNTIME_DIR": self.runtime.name}

    def studio(self, mode=0o600):
        studio = StandInStudio(self.runtime.name, self.recorded, mode)
        self.addCleanup(studio.close)
        return studio

    def test_packets_from_the_session_file_arrive_whole_and_in_order(self):
        studio = self.studio()
        self.assertEqual(tova.live.session_path(self.environ), studio.session)
        received = list(tova.live.packets(session=studio.session, timeout=10))
        self.assertEqual(received, self.recorded)
        self.assertEqual(studio.greetings, [f"tova-packets 1 {TOKEN}\n".encode()])

    def test_errors_say_what_is_wrong(self):
        missing = os.path.join(self.runtime.name, "none", "studio.json")
        with self.assertRaisesRegex(tova.live.LiveError, "no tova studio is running") as caught:
            next(tova.live.packets(session=missing))
        self.assertEqual(caught.exception.reason, "no-studio")
        studio = self.studio()
        with self.assertRaisesRegex(tova.live.LiveError, "refused the token") as caught:
            next(tova.live.packets(port=studio.port, token="0" * 64))
        self.assertEqual(caught.exception.reason, "denied")
        os.chmod(studio.session, 0o644)
        with self.assertRaisesRegex(tova.live.LiveError, r"may be read by other users \(mode 644\)") as caught:
            next(tova.live.packets(session=studio.session))
        self.assertEqual(caught.exception.reason, "unsafe-session")
        studio.close()
        with self.assertRaisesRegex(tova.live.LiveError, "no tova studio at 127.0.0.1") as caught:
            next(tova.live.packets(port=studio.port, token=TOKEN))
        self.assertEqual(caught.exception.reason, "no-studio")
        with self.assertRaisesRegex(tova.live.LiveError, "on this machine only"):
            next(tova.live.packets("192.0.2.1", 1, TOKEN))

    def test_example_prints_the_events_of_the_live_packets(self):
        self.studio()
        environ = {**os.environ, **self.environ}
        result = subprocess.run([sys.executable, str(EXAMPLE), str(ROOT / "examples" / "gestures.json")],
                                capture_output=True, text=True, timeout=60, env=environ)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.split(), ["1760", "ms", "raise_left", "jump"])
        os.unlink(os.path.join(self.runtime.name, "tova", "studio.json"))
        result = subprocess.run([sys.executable, str(EXAMPLE), str(ROOT / "examples" / "gestures.json")],
                                capture_output=True, text=True, timeout=60, env=environ)
        self.assertEqual(result.returncode, 1)
        self.assertIn("live: no tova studio is running", result.stderr)


if __name__ == "__main__":
    unittest.main()
