// The configuration panel: the editor, whose every edit loads into the
// tracker; the library's message with the place of a fault, marked in the
// text; opening and saving files under the name the file came with; the
// Input menu. The text in the editor is kept in the browser as it is typed
// (even while it does not load), so a reload or a closed tab loses no work.
import { TovaError } from "tova";
import { $, download, guard, page, state } from "./state.js";
import { createEditor } from "./editor.js";
import { seek, seekTime, timelineMarks } from "./replay.js";

const DRAFT_KEY = "tova-studio.draft";
const EXAMPLE = "gestures.json";
const file = { name: EXAMPLE, saved: "" };  // the file's name, and its text as last opened or saved (null: unknown)

/** The text of the example configuration the page starts with. */
export async function exampleConfiguration() {
  const response = await fetch(`/examples/${EXAMPLE}`);
  if (!response.ok) throw new Error(`the example configuration: ${response.status} ${response.statusText}`);
  return response.text();
}

// The file's name and whether the text differs from the file's.
function showFile(note = "") {
  $("config-name").textContent = file.name;
  $("config-name").title = file.name;
  const edited = page.editor.text() !== file.saved;
  $("config-edited").textContent = [edited ? "edited" : "", note].filter(Boolean).join(" · ");
  document.title = `${edited ? "• " : ""}${file.name} · tova studio`;
  $("save-config").title = `Save as ${file.name} (Ctrl+S)`;
}

function keepDraft(text) {
  let note = "";
  try {
    localStorage.setItem(DRAFT_KEY, JSON.stringify({ text, name: file.name, edited: text !== file.saved }));
  } catch {
    note = "not kept in the browser";
  }
  showFile(note);
}

function readDraft() {
  try {
    const draft = JSON.parse(localStorage.getItem(DRAFT_KEY));
    return typeof draft?.text === "string" && typeof draft.name === "string" ? draft : null;
  } catch {
    return null;
  }
}

/** Puts `text`, the contents of a file named `name`, in the editor (an edit Ctrl+Z takes back). */
export function openConfigText(text, name) {
  file.name = name;
  file.saved = text;
  if (text === page.editor.text()) keepDraft(text);
  else page.editor.setText(text);
}

function save() {
  const text = page.editor.text();
  download(text, file.name, "application/json");
  file.saved = text;
  keepDraft(text);
}

/** Brings back the text the editor held when the page was last open, if it differs from what it holds. */
export function restoreDraft() {
  const draft = readDraft();
  if (draft === null) return;
  file.name = draft.name;
  file.saved = draft.edited ? null : draft.text;
  if (draft.text === page.editor.text()) showFile();
  else page.editor.setText(draft.text);
}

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
  keepDraft(text);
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
  file.saved = text;
  page.editor = createEditor($("editor"), text, guard(loadConfig));
  showFile();
  $("config-message").addEventListener("click", guard(() => state.fault && page.editor.reveal(state.fault.line, state.fault.column)));
  showConfigMessage(`OK: ${page.session.ids.length} inputs loaded`, true);
  fillInputs();
  $("config-file").addEventListener("change", guard(async (event) => {
    const chosen = event.target.files[0];
    event.target.value = "";
    if (chosen) openConfigText(await chosen.text(), chosen.name);
  }));
  $("save-config").addEventListener("click", guard(save));
  document.addEventListener("keydown", guard((event) => {
    if (!((event.ctrlKey || event.metaKey) && !event.altKey && event.key.toLowerCase() === "s")) return;
    event.preventDefault();
    save();
  }));
  $("reset-config").addEventListener("click", guard(async () => openConfigText(await exampleConfiguration(), EXAMPLE)));
  $("input").addEventListener("change", guard(() => {
    state.trails.clear();
    page.render();
  }));
}
