// WebSocket connections from the page (RFC 6455, server side): the opening
// handshake and the framing of whole messages. Only what a browser sends is
// understood: masked frames, text and binary messages (fragmented or not),
// ping and close; anything else closes the connection.
import { createHash } from "node:crypto";
import { EventEmitter } from "node:events";

const GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
const OP = { continuation: 0, text: 1, binary: 2, close: 8, ping: 9, pong: 10 };
export const CLOSE = { normal: 1000, going: 1001, protocol: 1002, unsupported: 1003, policy: 1008, tooBig: 1009 };

/** Answers a refused upgrade request with an HTTP status and closes it. */
export function refuseUpgrade(socket, status, reason) {
  socket.end(`HTTP/1.1 ${status} ${reason}\r\nContent-Type: text/plain\r\nContent-Length: ${reason.length + 1}\r\n` +
    `Connection: close\r\n\r\n${reason}\n`);
}

/** The subprotocols a request offers, in its order. */
export function offeredProtocols(request) {
  return (request.headers["sec-websocket-protocol"] ?? "").split(",").map((name) => name.trim()).filter(Boolean);
}

/**
 * Completes the handshake of an upgrade request that passed every check and
 * returns the connection, or null (the request is then refused) when it is
 * not a well-formed WebSocket request. `protocol` is the subprotocol named
 * back to the browser; `maxMessage` the largest message accepted, in bytes.
 */
export function accept(request, socket, head, { protocol, maxMessage }) {
  const key = request.headers["sec-websocket-key"];
  if (request.method !== "GET" || request.headers.upgrade?.toLowerCase() !== "websocket" ||
      request.headers["sec-websocket-version"] !== "13" || typeof key !== "string" ||
      Buffer.from(key, "base64").length !== 16) {
    refuseUpgrade(socket, 400, "Bad Request");
    return null;
  }
  const answer = createHash("sha1").update(key + GUID).digest("base64");
  socket.write(`HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n` +
    `Sec-WebSocket-Accept: ${answer}\r\nSec-WebSocket-Protocol: ${protocol}\r\n\r\n`);
  socket.setNoDelay(true);
  const connection = new Connection(socket, maxMessage);
  if (head.length > 0) connection.receive(head);
  return connection;
}

/**
 * One open connection. Emits "message" (data: Buffer, binary: boolean) for
 * each whole message and "close" once, however it ends.
 */
export class Connection extends EventEmitter {
  #socket;
  #maxMessage;
  #input = Buffer.alloc(0);
  #parts = [];
  #partsLength = 0;
  #partsBinary = false;
  #closed = false;

  constructor(socket, maxMessage) {
    super();
    this.#socket = socket;
    this.#maxMessage = maxMessage;
    socket.on("data", (chunk) => this.receive(chunk));
    // The server's sockets stay half open when the peer ends: its end ends the connection.
    socket.on("end", () => this.#finish());
    socket.on("close", () => this.#finish());
    socket.on("error", () => this.#finish());
  }

  get open() {
    return !this.#closed;
  }

  /** Bytes waiting in the socket's buffer, not yet handed to the system. */
  get buffered() {
    return this.#socket.writableLength;
  }

  sendText(text) {
    this.#send(OP.text, Buffer.from(text, "utf8"));
  }

  sendJson(value) {
    this.sendText(JSON.stringify(value));
  }

  /** Closes with a status code and a short reason; the socket ends once the close frame is out. */
  close(code = CLOSE.normal, reason = "") {
    if (this.#closed) return;
    const body = Buffer.alloc(2 + Buffer.byteLength(reason));
    body.writeUInt16BE(code, 0);
    body.write(reason, 2);
    this.#send(OP.close, body);
    this.#socket.end();
    this.#finish();
  }

  #finish() {
    if (this.#closed) return;
    this.#closed = true;
    this.#socket.end();
    this.emit("close");
  }

  #send(opcode, payload) {
    if (this.#closed || this.#socket.destroyed) return;
    const length = payload.length;
    const header = Buffer.alloc(length < 126 ? 2 : length < 65536 ? 4 : 10);
    header[0] = 0x80 | opcode;
    if (length < 126) {
      header[1] = length;
    } else if (length < 65536) {
      header[1] = 126;
      header.writeUInt16BE(length, 2);
    } else {
      header[1] = 127;
      header.writeBigUInt64BE(BigInt(length), 2);
    }
    this.#socket.write(Buffer.concat([header, payload]));
  }

  /** Takes bytes from the socket; whole frames are handled, a partial one waits for the rest. */
  receive(chunk) {
    this.#input = this.#input.length === 0 ? chunk : Buffer.concat([this.#input, chunk]);
    while (!this.#closed) {
      const frame = this.#frame();
      if (frame === null) return;
      this.#handle(frame);
    }
  }

  // The first whole frame of the input, taken from it, or null.
  #frame() {
    const input = this.#input;
    if (input.length < 2) return null;
    const fin = (input[0] & 0x80) !== 0;
    const reserved = input[0] & 0x70;
    const opcode = input[0] & 0x0f;
    const masked = (input[1] & 0x80) !== 0;
    let length = input[1] & 0x7f;
    let offset = 2;
    if (length === 126) {
      if (input.length < 4) return null;
      length = input.readUInt16BE(2);
      offset = 4;
    } else if (length === 127) {
      if (input.length < 10) return null;
      const long = input.readBigUInt64BE(2);
      length = long > BigInt(this.#maxMessage) ? Infinity : Number(long);
      offset = 10;
    }
    if (reserved !== 0 || !masked) return this.#fail(CLOSE.protocol, "frames from a client are masked, with no extensions");
    if (length > this.#maxMessage) return this.#fail(CLOSE.tooBig, "message too big");
    if (input.length < offset + 4 + length) return null;
    const mask = input.subarray(offset, offset + 4);
    const payload = Buffer.from(input.subarray(offset + 4, offset + 4 + length));
    for (let i = 0; i < payload.length; ++i) payload[i] ^= mask[i & 3];
    this.#input = input.subarray(offset + 4 + length);
    return { fin, opcode, payload };
  }

  #fail(code, reason) {
    this.close(code, reason);
    return null;
  }

  #handle({ fin, opcode, payload }) {
    if (opcode === OP.close) return this.close();
    if (opcode === OP.ping) return this.#send(OP.pong, payload);
    if (opcode === OP.pong) return undefined;
    if (opcode === OP.text || opcode === OP.binary) {
      if (this.#parts.length > 0) return this.#fail(CLOSE.protocol, "a new message inside a fragmented one");
      this.#partsBinary = opcode === OP.binary;
    } else if (opcode !== OP.continuation || this.#parts.length === 0) {
      return this.#fail(CLOSE.protocol, `unexpected opcode ${opcode}`);
    }
    this.#partsLength += payload.length;
    if (this.#partsLength > this.#maxMessage) return this.#fail(CLOSE.tooBig, "message too big");
    this.#parts.push(payload);
    if (!fin) return undefined;
    const data = this.#parts.length === 1 ? this.#parts[0] : Buffer.concat(this.#parts);
    const binary = this.#partsBinary;
    this.#parts = [];
    this.#partsLength = 0;
    this.emit("message", data, binary);
    return undefined;
  }
}
