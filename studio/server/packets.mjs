// The live packet stream: every frame packet the page sends goes to each
// subscriber, local programs on a TCP port of 127.0.0.1 and the Play child.
//
// A subscriber connects, sends one line `tova-packets 1 TOKEN\n` and gets
// `ok\n` followed by whole packets back to back, or `denied\n` and the end of
// the connection. A subscriber that cannot keep up misses whole packets; it
// never holds up the page or the others, and never gets part of a packet.
import { createServer } from "node:net";
import { LIVE_DENIED, LIVE_GREETING, LIVE_OK } from "../../bindings/js/lib/live.js";
import { tokenMatches } from "./guard.mjs";

/** Bytes of one frame packet, as the library reads it. */
export const PACKET_SIZE = 2096;
/** The longest handshake line, newline included. */
const MAX_LINE = 256;
/** Time a new connection has to send its handshake line, in ms. */
const HANDSHAKE_MS = 3000;
const GREETING = `${LIVE_GREETING} `;

export class PacketHub {
  /** Writable streams receiving packets; each has write() and writableNeedDrain. */
  #subscribers = new Set();
  dropped = 0;   // packets left out for slow subscribers, in total
  sent = 0;      // packets received from the page

  add(stream) {
    this.#subscribers.add(stream);
  }

  remove(stream) {
    this.#subscribers.delete(stream);
  }

  has(stream) {
    return this.#subscribers.has(stream);
  }

  get subscribers() {
    return this.#subscribers.size;
  }

  /** Hands one packet (exactly PACKET_SIZE bytes) to every subscriber with room for it. */
  publish(packet) {
    this.sent += 1;
    for (const stream of this.#subscribers) {
      // A stream still over its high-water mark from earlier packets gets none.
      if (stream.writableNeedDrain) this.dropped += 1;
      else stream.write(packet);
    }
  }
}

/**
 * A TCP server on 127.0.0.1 that subscribes programs to `hub` after the
 * token handshake. Resolves to the listening server once it listens on
 * `port` (0: any free port). `say` is given a line for each subscriber that
 * comes, is refused or goes: whoever reads the camera is shown.
 */
export function listenForSubscribers(hub, token, port, say = () => {}) {
  const server = createServer((socket) => {
    socket.setNoDelay(true);
    const peer = `port ${socket.remotePort}`;
    let line = "";
    const deny = () => {
      say(`refused a packet subscriber (${peer}): no valid token`);
      socket.end(`${LIVE_DENIED}\n`);
    };
    const timer = setTimeout(deny, HANDSHAKE_MS);
    const onData = (chunk) => {
      line += chunk.toString("latin1");
      const end = line.indexOf("\n");
      if (end < 0) {
        if (line.length >= MAX_LINE) {
          clearTimeout(timer);
          socket.off("data", onData);
          deny();
        }
        return;
      }
      clearTimeout(timer);
      socket.off("data", onData);
      const greeting = line.slice(0, end);
      const given = end < MAX_LINE && greeting.startsWith(GREETING) ? greeting.slice(GREETING.length) : undefined;
      if (!tokenMatches(given, token)) return deny();
      socket.write(`${LIVE_OK}\n`);
      // Anything more the subscriber sends is ignored.
      socket.resume();
      hub.add(socket);
      say(`packet subscriber (${peer}) connected; ${hub.subscribers} reading`);
      return undefined;
    };
    socket.on("data", onData);
    socket.on("close", () => {
      clearTimeout(timer);
      if (!hub.has(socket)) return;
      hub.remove(socket);
      say(`packet subscriber (${peer}) left`);
    });
    socket.on("error", () => hub.remove(socket));
  });
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", () => resolve(server));
  });
}
