#!/usr/bin/env python3
"""Prints the events a configuration fires on the live camera of a running
tova studio (`make studio`, camera started in the page).

    python3 live.py CONFIG.json [--library PATH]

The studio's address and token come from its session file. Each event is
printed as it fires: the frame's time in milliseconds, the input's id and
its action. Ctrl+C stops.
"""

import argparse
import sys
from pathlib import Path

import tova
import tova.live


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description="Print tova events from the studio's live camera.")
    parser.add_argument("config", help="configuration JSON file")
    parser.add_argument("--library", help="path of libtova-c (default: TOVA_LIBRARY, then the package's own copy)")
    args = parser.parse_args(argv)
    try:
        with tova.Tracker(Path(args.config), library=args.library) as tracker:
            for packet in tova.live.packets():
                try:
                    events = tracker.update(packet)
                except tova.TovaError as error:
                    print(f"frame {packet.sequence} refused: {error}", file=sys.stderr)
                    continue
                for event in events:
                    print(f"{event.timestamp:>8} ms  {event.id}  {event.action}", flush=True)
    except tova.live.LiveError as error:
        print(f"live: {error}", file=sys.stderr)
        return 1
    except (tova.TovaError, OSError) as error:
        print(f"live: {error}", file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
