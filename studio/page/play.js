// The Play panel: plays the configuration in the editor with `tova play` on
// this machine while the camera runs, so that gestures press real keys (or,
// with the log output, only say which they would press).
//
// Every packet the page builds from the camera goes to the studio's server
// on the WebSocket /packets, whether Play runs or not: local programs read
// them from the server's packet port. Play opens /play, where the server runs
// `tova play CONFIG - --output X` on those packets and sends back each line it
// prints with the wall time it read it; the panel shows the keys down, the
// controls that fired, and the latency of each key: from the capture of the
// camera frame whose packet fired it to the server reading the tool's line
// for the key, which the tool prints once it has handed the key to the
// system. Both ends are wall-clock times of this machine (the page's and
// the server's Date.now()); a packet with no camera frame behind it (one fed
// by a script) is timed from its leaving the page instead. Stop, a closed
// page or a lost connection ends the child with SIGTERM, on which it
// releases every key.

const OUTPUTS = [["log", "log only (no keys)"], ["x11", "X11 keys"], ["uinput", "uinput keys"]];
// Packets waiting in the socket beyond this many bytes mean the server lags:
// later packets are dropped whole rather than queued.
const MAX_BUFFERED = 16 * 2096;
const LATENCIES_KEPT = 50;
const RECONNECT_MS = 3000;
const LINES_KEPT = 200;
// A key operation as tova play prints it: "  1760 ms  down  0x20 space".
const KEY_OP = /^\s*(\d+) ms\s+(down|up)\s+(0x[0-9a-f]+)\s+(\S+)/i;
const CONTROL = /^\s*(\d+) ms\s+control\s+(.*)$/i;

const token = document.querySelector('meta[name="tova-token"]')?.content ?? "";
const socketUrl = (path) => `${location.protocol === "https:" ? "wss" : "ws"}://${location.host}${path}`;
const open = (path) => new WebSocket(socketUrl(path), ["tova", `token.${token}`]);

function element(tag, properties = {}, children = []) {
  const node = Object.assign(document.createElement(tag), properties);
  node.append(...children);
  return node;
}

/**
 * Builds the panel in #play-panel and sends each live packet to the server.
 * `session` is the page's Session (its feed is wrapped to see the packets),
 * `configText()` the configuration to play, `live()` whether the packets
 * fed now come from the camera, `capturedAt(packet)` the wall-clock time
 * (ms since 1970) the camera captured the packet's frame, or null.
 */
export function initPlay({ session, configText, live, capturedAt = () => null }) {
  const host = document.getElementById("play-panel");
  if (!host) return;
  const output = element("select", { id: "play-output" }, OUTPUTS.map(([value, label]) => new Option(label, value)));
  const button = element("button", { id: "play-start", type: "button", textContent: "Start Play" });
  const status = element("span", { id: "play-status", role: "status", textContent: token ? "" : "no token from the server: Play is off" });
  const keys = element("ul", { id: "play-keys" });
  const controls = element("ul", { id: "play-controls" });
  const latency = element("div", { id: "play-latency" });
  const log = element("pre", { id: "play-log" });
  host.replaceChildren(
    element("div", { className: "toolbar" }, [element("label", { textContent: "Output " }, [output]), button, status]),
    element("div", { textContent: "Keys down" }), keys,
    element("div", { textContent: "Controls" }), controls,
    latency, log);
  button.disabled = !token;

  let packets = null;          // the /packets socket
  let play = null;             // the /play socket while Play runs
  const startAt = new Map();   // frame time (ms) → {wall: ms since 1970 its latency counts from, camera: whether that is the frame's capture}
  const down = new Map();      // key code → name
  const latencies = [];        // ms, the newest last
  let fromCamera = false;      // whether the newest latency counts from a camera frame
  const lines = [];

  // The packet socket opens with the page and again, at most every few
  // seconds, after it closed; #play-panel's data-packets says whether it is open.
  let attempted = 0;
  function connect() {
    attempted = Date.now();
    const socket = open("/packets");
    socket.onopen = () => { host.dataset.packets = "open"; };
    socket.onclose = () => { host.dataset.packets = "closed"; };
    packets = socket;
  }
  if (token) connect();

  function send(packet) {
    if (!token || !live()) return;
    if (packets.readyState > WebSocket.OPEN && Date.now() - attempted > RECONNECT_MS) connect();
    if (packets.readyState !== WebSocket.OPEN || packets.bufferedAmount > MAX_BUFFERED) return;
    const captured = capturedAt(packet);
    startAt.set(packet.timestampMs, captured === null ? { wall: Date.now(), camera: false } : { wall: captured, camera: true });
    if (startAt.size > 256) startAt.delete(startAt.keys().next().value);
    packets.send(packet.bytes);
  }
  const feed = session.feed.bind(session);
  session.feed = (packet) => {
    const events = feed(packet);
    send(packet);
    return events;
  };

  function show() {
    keys.replaceChildren(...[...down.values()].map((name) => element("li", { textContent: name })));
    if (latencies.length > 0) {
      const sorted = [...latencies].sort((a, b) => a - b);
      latency.textContent = `${fromCamera ? "camera frame" : "packet"} to key: ${latencies.at(-1)} ms (median ${sorted[Math.floor(sorted.length / 2)]} ms of ${sorted.length})`;
    }
    log.textContent = lines.join("\n");
    log.scrollTop = log.scrollHeight;
  }

  function take({ line, wall }) {
    lines.push(line);
    if (lines.length > LINES_KEPT) lines.shift();
    const op = line.match(KEY_OP);
    if (op) {
      if (op[2].toLowerCase() === "down") down.set(op[3], op[4]);
      else down.delete(op[3]);
      const start = startAt.get(Number(op[1]));
      if (start !== undefined) {
        latencies.push(Math.round(wall - start.wall));
        fromCamera = start.camera;
        if (latencies.length > LATENCIES_KEPT) latencies.shift();
      }
    }
    const control = line.match(CONTROL);
    if (control) controls.prepend(element("li", { textContent: `${control[1]} ms ${control[2]}` }));
  }

  function stopped(text) {
    play = null;
    down.clear();
    button.textContent = "Start Play";
    output.disabled = false;
    status.textContent = text;
    show();
  }

  function start() {
    const socket = open("/play");
    play = socket;
    button.textContent = "Stop Play";
    output.disabled = true;
    status.textContent = "starting…";
    lines.length = 0;
    latencies.length = 0;
    socket.onopen = () => socket.send(JSON.stringify({ start: { config: configText(), output: output.value } }));
    socket.onmessage = ({ data }) => {
      const message = JSON.parse(data);
      if (message.started) status.textContent = `playing to ${message.started.output}${live() ? "" : " · start the camera"}`;
      if (message.line !== undefined) take(message);
      if (message.error) lines.push(`error: ${message.error}`);
      if (message.exit !== undefined) {
        socket.close();
        if (play === socket) stopped(`stopped (${message.signal ?? `exit ${message.exit}`})`);
      }
      show();
    };
    socket.onclose = () => play === socket && stopped("the connection to the server was lost: Play stopped");
  }

  button.addEventListener("click", () => {
    if (play === null) start();
    else play.send(JSON.stringify({ stop: true }));
  });
  // Leaving the page closes the socket; the server ends the child then too.
  addEventListener("pagehide", () => play?.close());
}
