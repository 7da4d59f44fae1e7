// A small WebSocket client for tests of the studio's server: it sends what
// a browser sends (masked frames) but lets a test choose every header, so
// that refused handshakes can be tried as well as accepted ones.
import { randomBytes } from "node:crypto";
import { request } from "node:http";
import { EventEmitter } from "node:events";

/**
 * Opens `path` on 127.0.0.1:`port` with these headers. Resolves to
 * {status} when the server refuses, or {status: 101, socket} where socket
 * has send(data), close(), and emits "message" (Buffer, binary) and "close".
 */
export function openSocket(port, path, { host = `127.0.0.1:${port}`, origin = `http://${host}`, protocols = [] } = {}) {
  const headers = {
    host, connection: "Upgrade", upgrade: "websocket",
    "sec-websocket-version": "13", "sec-websocket-key": randomBytes(16).toString("base64"),
  };
  if (origin !== null) headers.origin = origin;
  if (protocols.length > 0) headers["sec-websocket-protocol"] = protocols.join(", ");
  return new Promise((resolve, reject) => {
    const outgoing = request({ host: "127.0.0.1", port, path, headers });
    outgoing.on("response", (response) => {
      response.resume();
      resolve({ status: response.statusCode });
    });
    outgoing.on("upgrade", (response, socket, head) => resolve({ status: response.statusCode, protocol: response.headers["sec-websocket-protocol"], socket: new ClientSocket(socket, head) }));
    outgoing.on("error", reject);
    outgoing.end();
  });
}

class ClientSocket extends EventEmitter {
  #socket;
  #input = Buffer.alloc(0);

  constructor(socket, head) {
    super();
    this.#socket = socket;
    socket.on("data", (chunk) => this.#receive(chunk));
    socket.on("close", () => this.emit("close"));
    socket.on("error", () => {});
    if (head.length > 0) this.#receive(head);
  }

  /** Sends a Buffer as a binary message, a string as a text message. */
  send(data) {
    const binary = Buffer.isBuffer(data);
    const payload = binary ? data : Buffer.from(data, "utf8");
    const length = payload.length;
    const header = Buffer.alloc((length < 126 ? 2 : length < 65536 ? 4 : 10) + 4);
    header[0] = 0x80 | (binary ? 2 : 1);
    let offset = 2;
    if (length < 126) {
      header[1] = 0x80 | length;
    } else if (length < 65536) {
      header[1] = 0x80 | 126;
      header.writeUInt16BE(length, 2);
      offset = 4;
    } else {
      header[1] = 0x80 | 127;
      header.writeBigUInt64BE(BigInt(length), 2);
      offset = 10;
    }
    const mask = randomBytes(4);
    mask.copy(header, offset);
    const masked = Buffer.from(payload);
    for (let i = 0; i < masked.length; ++i) masked[i] ^= mask[i & 3];
    this.#socket.write(Buffer.concat([header, masked]));
  }

  close() {
    this.#socket.destroy();
  }

  // Server frames are unmasked and, from this server, never fragmented.
  #receive(chunk) {
    this.#input = Buffer.concat([this.#input, chunk]);
    for (;;) {
      if (this.#input.length < 2) return;
      let length = this.#input[1] & 0x7f;
      let offset = 2;
      if (length === 126) {
        length = this.#input.readUInt16BE(2);
        offset = 4;
      } else if (length === 127) {
        length = Number(this.#input.readBigUInt64BE(2));
        offset = 10;
      }
      if (this.#input.length < offset + length) return;
      const opcode = this.#input[0] & 0x0f;
      const payload = this.#input.subarray(offset, offset + length);
      this.#input = this.#input.subarray(offset + length);
      if (opcode === 8) this.emit("closing", payload.length >= 2 ? payload.readUInt16BE(0) : null);
      else this.emit("message", payload, opcode === 2);
    }
  }
}
