// Proposing an input from the span selected on a replay's timeline: the
// proposing code of `tova propose` (tova.propose) finds it; only the new
// input goes into the editor's text, at the end of its "inputs", selected;
// the replay moves to where the proposal fires.
import { TovaError } from "tova";
import { $, guard, page, seconds, state } from "./state.js";
import { appendInput } from "./jsontext.js";
import { expectLoad } from "./config.js";

// An id the configuration does not use yet: proposed, proposed_2, ...
function freeId() {
  const used = new Set(page.session.ids);
  let id = "proposed";
  for (let n = 2; used.has(id); ++n) id = `proposed_${n}`;
  return id;
}

function proposeFromSpan() {
  if (!state.span) return;
  const { from, to } = state.span;
  const id = freeId();
  const text = page.editor.text();
  let proposal;
  try {
    proposal = page.tova.propose(text, state.packets, { fromMs: from, toMs: to, id });
  } catch (error) {
    if (!(error instanceof TovaError || error instanceof TypeError || error instanceof RangeError)) throw error;
    $("propose-message").textContent = `No input proposed: ${error.message}`;
    return;
  }
  const input = JSON.parse(proposal.configuration).inputs.at(-1);
  const start = state.packets[0].timestampMs;
  // The first firing inside the span, else the first at all.
  const inSpan = proposal.firings.find((t) => t >= from && t <= to);
  const fires = inSpan ?? proposal.firings[0];
  const where = fires === undefined ? "it does not fire in this recording"
    : `it fires at ${seconds(fires - start)} (${fires} ms)${inSpan === undefined ? ", outside the span" : ""}`;
  $("propose-message").textContent = `Added input "${id}" from ${seconds(from - start)}–${seconds(to - start)}: ${where}.`;
  const edit = appendInput(text, input);
  expectLoad({ select: id, atMs: fires });
  page.editor.edit(edit.change, edit.from, edit.to);
}

export function initPropose() {
  $("propose").addEventListener("click", guard(proposeFromSpan));
}
