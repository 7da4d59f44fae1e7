// The studio's local server, on 127.0.0.1 only:
//   - serves the page, the tova package, the example files and the browser
//     packages (server/files.mjs) to requests that name it in Host;
//   - takes the frame packets the page builds on the WebSocket /packets and
//     passes them on to local programs on a TCP port (server/packets.mjs);
//   - runs `tova play` for the page's Play panel on the WebSocket /play
//     (server/play.mjs).
// Anything that can read packets or press keys needs the run's random token:
// it is printed at start, written into the page this server serves, and into
// the session file (server/session.mjs) that local programs read.
//
//   node studio/server.mjs [--port N] [--packets-port N] [--tova PATH]
//
// N = 0: any free port; defaults 8765 and 8766 (with --port 0, any free
// port for packets too). PATH: the tool Play runs, by default
// build/dev/tools/tova of this project.
import { createServer } from "node:http";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { hostAllowed, newToken, originAllowed, ownHosts, tokenMatches } from "./server/guard.mjs";
import { studioFiles } from "./server/files.mjs";
import { PACKET_SIZE, PacketHub, listenForSubscribers } from "./server/packets.mjs";
import { servePlay, stopAllPlays } from "./server/play.mjs";
import { removeSession, sessionPath, writeSession } from "./server/session.mjs";
import { CLOSE, accept, offeredProtocols, refuseUpgrade } from "./server/websocket.mjs";

const studio = dirname(fileURLToPath(import.meta.url));
const root = resolve(studio, "..");
const USAGE = "usage: node studio/server.mjs [--port N] [--packets-port N] [--tova PATH]   (N from 0 to 65535)";

function option(name, fallback) {
  const index = process.argv.indexOf(name);
  return index > 0 ? process.argv[index + 1] : fallback;
}
function portOption(name, fallback) {
  const port = Number(option(name, fallback));
  if (!Number.isInteger(port) || port < 0 || port > 65535) {
    console.error(USAGE);
    process.exit(2);
  }
  return port;
}
const port = portOption("--port", 8765);
// Asked for any free port, the server takes any free one for packets too.
const packetsPort = portOption("--packets-port", port === 0 ? 0 : 8766);
const tova = resolve(option("--tova", join(root, "build", "dev", "tools", "tova")));

// The page offers the subprotocol `tova` and the token as a second one,
// `token.HEX`; the server names `tova` back, never the token.
const PROTOCOL = "tova";
const TOKEN_PREFIX = "token.";
// The configuration text a Play request carries is at most this long, in bytes.
const MAX_PLAY_MESSAGE = 4 << 20;

const token = newToken();
const hub = new PacketHub();
const files = await studioFiles(studio, root);
let hosts = new Set();

// The page, with the import map and the run's token written in.
const page = (html) => html.replace("<!-- import map -->",
  `<script type="importmap">\n${files.importMap}\n</script>\n<meta name="tova-token" content="${token}">`);

function refused(response, status, text) {
  response.writeHead(status, { "content-type": "text/plain; charset=utf-8" });
  response.end(`${text}\n`);
}

const server = createServer((request, response) => {
  if (!hostAllowed(request, hosts)) return refused(response, 421, "this server answers to 127.0.0.1 and localhost only");
  if (request.method !== "GET" && request.method !== "HEAD") return refused(response, 405, "method not allowed");
  let path;
  try {
    path = decodeURIComponent(new URL(request.url, "http://127.0.0.1").pathname);
  } catch {
    return refused(response, 400, "bad path");
  }
  return files.serve(request, response, path, page).catch(() => {
    if (!response.headersSent) refused(response, 500, "cannot read the file");
    else response.destroy();
  });
});

// WebSocket endpoint → [largest message in bytes, what serves a connection].
const sockets = {
  "/packets": [PACKET_SIZE, (connection) => {
    connection.on("message", (data, binary) => {
      if (!binary || data.length !== PACKET_SIZE) return connection.close(CLOSE.unsupported, `packets are binary messages of ${PACKET_SIZE} bytes`);
      return hub.publish(data);
    });
  }],
  "/play": [MAX_PLAY_MESSAGE, (connection) => servePlay(connection, { tova, hub })],
};

server.on("upgrade", (request, socket, head) => {
  socket.on("error", () => socket.destroy());
  const path = new URL(request.url, "http://127.0.0.1").pathname;
  if (!hostAllowed(request, hosts)) return refuseUpgrade(socket, 421, "Misdirected Request");
  if (!originAllowed(request, hosts)) return refuseUpgrade(socket, 403, "Forbidden");
  if (!(path in sockets)) return refuseUpgrade(socket, 404, "Not Found");
  const offered = offeredProtocols(request);
  const given = offered.find((name) => name.startsWith(TOKEN_PREFIX))?.slice(TOKEN_PREFIX.length);
  if (!offered.includes(PROTOCOL) || !tokenMatches(given, token)) return refuseUpgrade(socket, 401, "Unauthorized");
  const [maxMessage, serve] = sockets[path];
  const connection = accept(request, socket, head, { protocol: PROTOCOL, maxMessage });
  if (connection !== null) serve(connection);
  return undefined;
});

// A reader of the terminal that went away costs its lines, not the server.
process.stdout.on("error", () => {});

const fail = (error) => {
  console.error(`tova studio: ${error.message}`);
  process.exit(1);
};
server.on("error", fail);

const session = sessionPath();
// Before the start line: whoever reads it may stop the server at once, and
// must find the session file gone afterwards.
for (const signal of ["SIGINT", "SIGTERM", "SIGHUP"]) process.on(signal, end);
let subscribers;
try {
  subscribers = await listenForSubscribers(hub, token, packetsPort, (line) => console.log(`tova studio: ${line}`));
  await new Promise((done) => server.listen(port, "127.0.0.1", done));
  hosts = ownHosts(server.address().port);
  const url = `http://127.0.0.1:${server.address().port}/`;
  writeSession(session, { url, packets_port: subscribers.address().port, token });
  console.log(`tova studio: ${url}  packets on 127.0.0.1:${subscribers.address().port}  token ${token}`);
  console.log(`tova studio: session in ${session}`);
} catch (error) {
  fail(error);
}

function end() {
  stopAllPlays();
  removeSession(session, token);
  process.exit(0);
}
