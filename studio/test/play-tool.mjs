// The tool the studio's tests run for Play: `tova` when it has the play
// command, else the stand-in that mimics it (stand-in-play.mjs).
import { spawnSync } from "node:child_process";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

export const STAND_IN = join(dirname(fileURLToPath(import.meta.url)), "stand-in-play.mjs");

/** `tova` if it plays, else the stand-in. */
export function playTool(tova) {
  return tova && spawnSync(tova, ["play", "--help"], { stdio: "ignore" }).status === 0 ? tova : STAND_IN;
}
