// Live frame packets from a running tova studio (node only): the studio
// passes every packet its page builds from the camera to local programs on a
// TCP port of 127.0.0.1, after a one-line handshake with the run's token.
//
//   client: tova-packets 1 TOKEN\n
//   studio: ok\n, then whole 2096-byte packets back to back
//       or: denied\n, and the end of the connection
//
// The studio writes where it listens and its token to a session file only
// its user may read: $XDG_RUNTIME_DIR/tova/studio.json, or
// $HOME/.cache/tova/studio.json without XDG_RUNTIME_DIR, as
// {"url": "...", "packets_port": N, "token": "..."}. The studio's own server
// takes these rules from here.
import { readFileSync, statSync } from "node:fs";
import { connect } from "node:net";
import { homedir } from "node:os";
import { join } from "node:path";

export const LIVE_GREETING = "tova-packets 1";
export const LIVE_OK = "ok";
export const LIVE_DENIED = "denied";

/** A live stream that could not start; `code` is "no-studio", "unsafe-session", "denied" or "protocol". */
export class LiveError extends Error {
  constructor(code, message) {
    super(message);
    this.name = "LiveError";
    this.code = code;
  }
}

/** The session file's path for environment `env`. */
export function sessionPath(env = process.env) {
  const base = env.XDG_RUNTIME_DIR ? env.XDG_RUNTIME_DIR : join(env.HOME || homedir(), ".cache");
  return join(base, "tova", "studio.json");
}

/**
 * The running studio's session {url, packets_port, token} from `path`.
 * Throws LiveError: "no-studio" when there is no file, "unsafe-session" when
 * other users may read or write it (its token could have been read or
 * planted) or it is not the studio's.
 */
export function readSession(path = sessionPath()) {
  let info;
  try {
    info = statSync(path);
  } catch {
    throw new LiveError("no-studio", `no tova studio is running (no session file ${path}); start one with \`make studio\``);
  }
  if (process.platform !== "win32" && (info.mode & 0o077) !== 0) {
    throw new LiveError("unsafe-session", `${path} may be read by other users (mode ${(info.mode & 0o777).toString(8)}); its token is not used: remove it and restart the studio`);
  }
  if (process.platform !== "win32" && typeof process.getuid === "function" && info.uid !== process.getuid()) {
    throw new LiveError("unsafe-session", `${path} belongs to another user; its token is not used`);
  }
  let session;
  try {
    session = JSON.parse(readFileSync(path, "utf8"));
  } catch (error) {
    throw new LiveError("unsafe-session", `${path} is not a studio session: ${error.message}`);
  }
  if (!Number.isInteger(session?.packets_port) || typeof session.token !== "string") {
    throw new LiveError("unsafe-session", `${path} is not a studio session: no packets_port and token`);
  }
  return session;
}

/**
 * The packets of the running studio, as they come, as Packet objects. With
 * no `port` and `token`, both come from the session file (`session`, by
 * default sessionPath()). Only hosts of this machine are accepted: the
 * stream shows a person's movements. Ends when the studio stops; throws
 * LiveError when it cannot start ("no-studio": nothing listening; "denied":
 * the studio refused the token).
 */
export async function* livePackets({ host = "127.0.0.1", port, token, session } = {}) {
  if (!["127.0.0.1", "localhost", "::1"].includes(host)) {
    throw new LiveError("protocol", `the packet stream is read on this machine only (127.0.0.1, localhost or ::1), not ${host}`);
  }
  if (port === undefined || token === undefined) {
    const found = readSession(session);
    port ??= found.packets_port;
    token ??= found.token;
  }
  // Loaded here so that the studio's server shares the rules above without
  // the WebAssembly build the package's names come from.
  const { Packet, PACKET_SIZE } = await import("./packet.js");
  const socket = connect({ host, port });
  socket.setNoDelay(true);
  try {
    await new Promise((resolve, reject) => {
      socket.once("connect", resolve);
      socket.once("error", (error) => reject(new LiveError("no-studio",
        `no tova studio at ${host}:${port} (${error.code ?? error.message}); start one with \`make studio\``)));
    });
    socket.write(`${LIVE_GREETING} ${token}\n`);
    let pending = Buffer.alloc(0);
    let answered = false;
    for await (const chunk of socket) {
      pending = pending.length === 0 ? chunk : Buffer.concat([pending, chunk]);
      if (!answered) {
        const end = pending.indexOf(0x0a);
        if (end < 0) {
          if (pending.length > 64) throw new LiveError("protocol", `${host}:${port} is not a tova studio's packet stream`);
          continue;
        }
        const answer = pending.subarray(0, end).toString("latin1");
        if (answer === LIVE_DENIED) throw new LiveError("denied", `the tova studio at ${host}:${port} refused the token`);
        if (answer !== LIVE_OK) throw new LiveError("protocol", `${host}:${port} is not a tova studio's packet stream`);
        answered = true;
        pending = pending.subarray(end + 1);
      }
      let offset = 0;
      for (; offset + PACKET_SIZE <= pending.length; offset += PACKET_SIZE) {
        yield new Packet(pending.subarray(offset, offset + PACKET_SIZE));
      }
      pending = pending.subarray(offset);
    }
    if (!answered) throw new LiveError("denied", `the tova studio at ${host}:${port} closed the connection without an answer`);
  } finally {
    socket.destroy();
  }
}
