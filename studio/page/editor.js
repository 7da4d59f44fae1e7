// The configuration editor: CodeMirror 6 with JSON highlighting, search and
// replace, and completion and hover help from the configuration's schema
// (complete.js). Every change of the text is handed to `onChange`; the place
// of a fault can be marked (its line, and the value from its column on).
import { EditorState, StateEffect, StateField } from "@codemirror/state";
import { Decoration, EditorView, drawSelection, highlightActiveLine, keymap, lineNumbers } from "@codemirror/view";
import { defaultKeymap, history, historyKeymap, indentWithTab } from "@codemirror/commands";
import { HighlightStyle, bracketMatching, indentOnInput, syntaxHighlighting } from "@codemirror/language";
import { json } from "@codemirror/lang-json";
import { openSearchPanel, search, searchKeymap } from "@codemirror/search";
import { tags } from "@lezer/highlight";
import { schemaHelp } from "./complete.js";
import { page } from "./state.js";

// Every colour of text here reads at a contrast of 4.5:1 or more on the
// background and on the active line's, and on a search match's; the search
// panel, the tooltips and the completion list keep the same colours, on flat
// backgrounds (a gradient leaves the contrast unmeasurable).
const darkTheme = EditorView.theme({
  "&": { color: "#e4e6eb", backgroundColor: "#1e2128" },
  ".cm-content": { caretColor: "#ffffff", fontFamily: "ui-monospace, monospace" },
  ".cm-gutters": { backgroundColor: "#181a20", color: "#a3a9b4", border: "none" },
  ".cm-activeLine, .cm-activeLineGutter": { backgroundColor: "#2a2e37" },
  "&.cm-focused .cm-selectionBackground, .cm-selectionBackground": { backgroundColor: "#2f4d78" },
  ".cm-matchingBracket, &.cm-focused .cm-matchingBracket": { backgroundColor: "#3b4252", color: "#ffffff" },
  ".cm-searchMatch": { backgroundColor: "#4d3d00", outline: "1px solid #8a6d00" },
  ".cm-searchMatch.cm-searchMatch-selected": { backgroundColor: "#4a2f55", outline: "1px solid #f5bd86" },
  ".cm-panels": { backgroundColor: "#181a20", color: "#e4e6eb" },
  ".cm-panels.cm-panels-top": { borderBottom: "1px solid #4a5060" },
  ".cm-textfield": { backgroundColor: "#1e2128", color: "#e4e6eb", border: "1px solid #7d8594" },
  ".cm-textfield::placeholder": { color: "#a3a9b4", opacity: "1" },
  ".cm-button": { backgroundImage: "none", backgroundColor: "#2a2e37", color: "#e4e6eb", border: "1px solid #7d8594" },
  ".cm-panel.cm-search [name=close]": { color: "#e4e6eb", fontSize: "120%" },
  ".cm-tooltip": { backgroundColor: "#262a33", color: "#e4e6eb", border: "1px solid #4a5060" },
  ".cm-tooltip-autocomplete ul li[aria-selected]": { backgroundColor: "#2f4d78", color: "#ffffff" },
  ".cm-completionDetail": { color: "#c9d1d9" },
  ".cm-completionInfo, .cm-schema-help": { maxWidth: "28em", padding: "4px 8px", whiteSpace: "normal" },
}, { dark: true });

const jsonColours = HighlightStyle.define([
  { tag: tags.propertyName, color: "#8ecbff" },
  { tag: tags.string, color: "#b5e08d" },
  { tag: tags.number, color: "#f5bd86" },
  { tag: [tags.bool, tags.null], color: "#ff9fc6", fontWeight: "bold" },
  { tag: [tags.separator, tags.squareBracket, tags.brace, tags.punctuation], color: "#c9d1d9" },
  { tag: tags.invalid, color: "#ffffff", backgroundColor: "#8b1a1a" },
]);

// {line, column} (1-based) to mark, or null to clear the mark.
const setFault = StateEffect.define();

// Ctrl+H: the search panel with the cursor in its replace field.
function openReplacePanel(view) {
  openSearchPanel(view);
  view.dom.querySelector(".cm-search [name=replace]")?.focus();
  return true;
}

// The position of 1-based `line` and `column` in `doc`, kept inside the text.
function offsetOf(doc, line, column) {
  const at = doc.line(Math.min(Math.max(line, 1), doc.lines));
  return Math.min(at.from + Math.max(column - 1, 0), at.to);
}

// The fault's line, and its value up to the next comma, bracket or line end.
const faultField = StateField.define({
  create: () => Decoration.none,
  update(marks, transaction) {
    marks = marks.map(transaction.changes);
    for (const effect of transaction.effects) {
      if (!effect.is(setFault)) continue;
      if (effect.value === null) return Decoration.none;
      const doc = transaction.state.doc;
      const from = offsetOf(doc, effect.value.line, effect.value.column);
      const line = doc.lineAt(from);
      const rest = line.text.slice(from - line.from).search(/[,\]}]/);
      const to = rest > 0 ? from + rest : line.to;
      const decorations = [Decoration.line({ class: "cm-fault-line" }).range(line.from)];
      if (to > from) decorations.push(Decoration.mark({ class: "cm-fault" }).range(from, to));
      marks = Decoration.set(decorations);
    }
    return marks;
  },
  provide: (field) => EditorView.decorations.from(field),
});

/**
 * An editor in `parent` holding `text`; returns {view, text(), setText(text),
 * edit(change, from, to), markFault(line, column), clearFault(), reveal(line, column)}.
 */
export function createEditor(parent, text, onChange) {
  const view = new EditorView({
    parent,
    state: EditorState.create({
      doc: text,
      extensions: [
        lineNumbers(), history(), drawSelection(), highlightActiveLine(), indentOnInput(), bracketMatching(),
        syntaxHighlighting(jsonColours), json(), EditorView.lineWrapping, darkTheme, faultField,
        search({ top: true }), schemaHelp(),
        EditorView.contentAttributes.of({ "aria-label": "Configuration (JSON)", tabindex: "0" }),
        keymap.of([...defaultKeymap, ...historyKeymap, ...searchKeymap, { key: "Mod-h", run: openReplacePanel }, indentWithTab]),
        // What the editor's own parts throw is shown on the page, not only in the console.
        EditorView.exceptionSink.of((error) => page.fail(error)),
        EditorView.updateListener.of((update) => {
          // After the update, so that onChange may mark a fault.
          if (update.docChanged) queueMicrotask(() => onChange(update.state.doc.toString()));
        }),
      ],
    }),
  });
  return {
    view,
    text: () => view.state.doc.toString(),
    setText: (value) => view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: value } }),
    markFault: (line, column) => view.dispatch({ effects: setFault.of({ line, column }) }),
    clearFault: () => view.dispatch({ effects: setFault.of(null) }),
    /** Makes `change` ({from, to, insert}), then selects `from`..`to` of the new text and scrolls to it. */
    edit: (change, from, to) => view.dispatch({
      changes: change, selection: { anchor: from, head: to }, effects: EditorView.scrollIntoView(from, { y: "start", yMargin: 24 }),
    }),
    reveal: (line, column) => {
      const at = offsetOf(view.state.doc, line, column);
      view.dispatch({ selection: { anchor: at }, effects: EditorView.scrollIntoView(at, { y: "center" }) });
      view.focus();
    },
  };
}
