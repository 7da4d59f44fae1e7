// The session file that tells local programs where the running studio is
// (its place and form: sessionPath in the package's live.js). It is
// readable by this user alone (0600 in a folder made 0700), replaced whole (a
// reader never sees half of it) and removed when the server ends.
import { chmodSync, closeSync, fsyncSync, lstatSync, mkdirSync, openSync, readFileSync, renameSync, unlinkSync, writeSync, constants } from "node:fs";
import { randomBytes } from "node:crypto";
import { join } from "node:path";

export { sessionPath } from "../../bindings/js/lib/live.js";

/**
 * Writes `session` to `path`; throws an Error saying why when the folder
 * is a link, is not a folder, or belongs to someone else.
 */
export function writeSession(path, session) {
  const folder = join(path, "..");
  mkdirSync(folder, { recursive: true, mode: 0o700 });
  const info = lstatSync(folder);
  if (info.isSymbolicLink() || !info.isDirectory()) throw new Error(`${folder} is not a folder of its own (a link?): refusing to write the session there`);
  if (typeof process.getuid === "function" && info.uid !== process.getuid()) {
    throw new Error(`${folder} belongs to another user: refusing to write the session there`);
  }
  if ((info.mode & 0o077) !== 0) chmodSync(folder, 0o700);
  const temporary = join(folder, `.studio.${randomBytes(6).toString("hex")}.tmp`);
  const descriptor = openSync(temporary, constants.O_WRONLY | constants.O_CREAT | constants.O_EXCL | (constants.O_NOFOLLOW ?? 0), 0o600);
  try {
    writeSync(descriptor, `${JSON.stringify(session)}\n`);
    fsyncSync(descriptor);
  } finally {
    closeSync(descriptor);
  }
  renameSync(temporary, path);
}

/** Removes the session file if it is still this run's (another studio may have replaced it). */
export function removeSession(path, token) {
  try {
    if (JSON.parse(readFileSync(path, "utf8")).token === token) unlinkSync(path);
  } catch {
    // Gone already, or not ours.
  }
}
