#!/usr/bin/env python3
"""Replays a recording through a tracker and prints the events it fires.

    python3 replay.py CONFIG.json RECORDING [--library PATH]

Each event is printed as one line: the timestamp of the frame that fired it
in milliseconds, the input's id and its action; a summary line follows.
"""

import argparse
import sys
from pathlib import Path

import tova


def plural(count: int, word: str) -> str:
    return f"{count} {word}" if count == 1 else f"{count} {word}s"


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description="Replay a tova recording and print its events.")
    parser.add_argument("config", help="configuration JSON file")
    parser.add_argument("recording", help="recording: 2096-byte frame packets back to back")
    parser.add_argument("--library", help="path of libtova-c (default: TOVA_LIBRARY, then the package's own copy)")
    args = parser.parse_args(argv)

    frames = events = 0
    try:
        with tova.Tracker(Path(args.config), library=args.library) as tracker:
            for packet in tova.read_recording(args.recording):
                frames += 1
                for event in tracker.update(packet):
                    events += 1
                    print(f"{event.timestamp:>8} ms  {event.id}  {event.action}")
    except (tova.TovaError, OSError, ValueError) as error:
        print(f"replay: {error}", file=sys.stderr)
        return 1
    print(f"{plural(frames, 'frame')}, {plural(events, 'event')}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
