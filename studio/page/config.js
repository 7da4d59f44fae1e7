// The configuration panel: the editor, whose every edit loads into the
// tracker; the library's message with the place of a fault, marked in the
// text; opening and saving files; the Input menu.
import { TovaError } from "tova";
import { $, guard, page, state } from "./state.js";
import { createEditor } from "./editor.js";
import { seek, seekTime, timelineMarks } from "./replay.js";

// The library's message and, for a fault, where it is: `fault` is
// tova.check's answer {path, hint, line, column}, marked in the editor too.
function showConfigMessage(text, ok, fault = null) {
  const message = $("config-message");
  message.textContent = text;
  message.className = ok ? "ok" : "error";
  state.fault = fault?.line ? fault : null;
  if (state.fault) page.editor.markFault(fault.line, fault.column);
  else page.editor.clearFault();
  if (!fault) return;
  const place = [fault.path && `at ${fault.path}`, fault.line && `line ${fault.line}, column ${fault.column}`,
    fault.hint].filter(Boolean).join(" · ");
  if (!place) return;
  const detail = document.createElement("span");
  detail.className = "place";
  detail.textContent = place;
  message.append(detail);
}

function fillInputs(select) {
  const menu = $("input");
  const previous = menu.value;
  const ids = page.session.ids;
  menu.replaceChildren(...ids.map((id, index) => new Option(id, String(index))));
  if (previous !== "" && Number(previous) < ids.length) menu.value = previous;
  if (select !== undefined && ids.includes(select)) menu.value = String(ids.indexOf(select));
}

function loadConfig(text) {
  const pending = state.pending;
  state.pending = null;
  try {
    page.session.load(text);
  } catch (error) {
    if (!(error instanceof TovaError || error instanceof RangeError || error instanceof TypeError)) throw error;
    const check = error instanceof TovaError ? page.tova.check(text) : null;
    showConfigMessage(error.message, false, check && !check.ok ? check : null);
    return;
  }
  showConfigMessage(`OK: ${page.session.ids.length} inputs loaded`, true);
  fillInputs(pending?.select);
  state.trails.clear();
  if (state.mode === "replay") {
    state.marks = timelineMarks(state.packets);
    if (pending?.atMs !== undefined) seekTime(pending.atMs);
    else seek(state.index);
  } else {
    page.render();
  }
}

/**
 * What follows when the next edit loads: `pending` ({select: id, atMs})
 * selects that input and replays up to that moment (ms; undefined: stay).
 */
export function expectLoad(pending) {
  state.pending = pending;
}

/** Creates the editor holding `text`, the configuration the session was made with. */
export function initConfig(text) {
  page.editor = createEditor($("editor"), text, guard(loadConfig));
  $("config-message").addEventListener("click", guard(() => state.fault && page.editor.reveal(state.fault.line, state.fault.column)));
  showConfigMessage(`OK: ${page.session.ids.length} inputs loaded`, true);
  fillInputs();
  $("config-file").addEventListener("change", guard(async (event) => {
    const file = event.target.files[0];
    event.target.value = "";
    if (file) page.editor.setText(await file.text());
  }));
  $("save-config").addEventListener("click", guard(() => {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob([page.editor.text()], { type: "application/json" }));
    link.download = "gestures.json";
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 10_000);
  }));
  $("input").addEventListener("change", guard(() => {
    state.trails.clear();
    page.render();
  }));
}
