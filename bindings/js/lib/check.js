// tova.check(config): where a configuration is wrong, through the module's
// tova_inspect_check (the place-finding of `tova check`). Loading nothing
// into a tracker, it suits an editor that checks on every change.
import { configurationBytes, configurationRoom, readAnswer, withBuffers } from "./module.js";

export function checkFunction(module) {
  /**
   * {ok, message, path, hint} for a configuration (JSON text, its UTF-8
   * bytes or an object): `message` is the library's text exactly, `path`
   * the place of the fault ("inputs[0].steps[1].constraints[2].cell[2]", ""
   * when it concerns the whole document), `hint` the accepted values or a
   * close spelling ("" when none helps), and when known `line` and `column`
   * (1-based) of the value, or of where the parser stopped.
   */
  return function check(config) {
    const bytes = configurationBytes(config);
    return withBuffers(module, [bytes], configurationRoom(bytes.length),
      (pointer) => readAnswer(module, module._tova_inspect_check(pointer)));
  };
}
