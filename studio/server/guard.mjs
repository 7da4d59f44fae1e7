// The checks every request to the studio passes: the Host it names (a page
// served by another name, DNS rebinding, gets nothing), the Origin of a
// WebSocket, and the run's token, compared in constant time.
import { createHash, randomBytes, timingSafeEqual } from "node:crypto";

/** A new token for one run of the server: 32 random bytes as hex. */
export const newToken = () => randomBytes(32).toString("hex");

/** True when `given` (any value) is the run's `token`; takes the same time whatever `given` is. */
export function tokenMatches(given, token) {
  const digest = (text) => createHash("sha256").update(String(text ?? "")).digest();
  return typeof given === "string" && timingSafeEqual(digest(given), digest(token));
}

/** The names a request may give in Host once the server listens on `port`. */
export function ownHosts(port) {
  return new Set([`127.0.0.1:${port}`, `localhost:${port}`]);
}

/** True when the request names this server in Host. */
export function hostAllowed(request, hosts) {
  return hosts.has(request.headers.host ?? "");
}

/** True when a WebSocket request comes from a page this server served, under the Host it names. */
export function originAllowed(request, hosts) {
  return hostAllowed(request, hosts) && request.headers.origin === `http://${request.headers.host}`;
}
