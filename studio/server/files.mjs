// The studio's files: the page, the tova package (bindings/js), the example
// files, the configuration's JSON schema (schema/) and the browser packages
// of studio/node_modules, each under its URL prefix. A file is served only
// when its real path, links resolved, lies in the real folder of its mount;
// files are streamed, never read whole, except the page's index.html, into
// which the import map and the run's token are written.
import { createReadStream } from "node:fs";
import { readFile, readdir, realpath, stat } from "node:fs/promises";
import { extname, join, normalize, resolve, sep } from "node:path";

const types = {
  ".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8", ".css": "text/css; charset=utf-8",
  ".json": "application/json; charset=utf-8", ".txt": "text/plain; charset=utf-8",
  ".wasm": "application/wasm", ".svg": "image/svg+xml", ".png": "image/png",
  ".frames": "application/octet-stream",
};

// Every installed package but the test drivers is served.
const notServed = new Set(["playwright-core", "axe-core"]);

async function installedPackages(modules) {
  const names = [];
  let entries;
  try {
    entries = await readdir(modules, { withFileTypes: true });
  } catch {
    return names;   // not installed: the page cannot run, the rest still serves
  }
  for (const entry of entries) {
    if (!entry.isDirectory() || entry.name.startsWith(".")) continue;
    if (!entry.name.startsWith("@")) names.push(entry.name);
    else for (const inner of await readdir(join(modules, entry.name))) names.push(`${entry.name}/${inner}`);
  }
  return names.filter((name) => !notServed.has(name));
}

// The ES module entry of an installed package as a served URL, or null.
async function entry(modules, name) {
  const manifest = JSON.parse(await readFile(join(modules, name, "package.json"), "utf8"));
  const dot = manifest.exports?.["."] ?? manifest.exports;
  const file = (typeof dot === "object" && (dot.import ?? dot.default)) || manifest.module;
  if (typeof file !== "string") return null;
  return `/node_modules/${name}/${file.replace(/^\.\//, "")}`;
}

const within = (file, folder) => file.startsWith(folder + sep);

/**
 * The files of a studio in folder `studio` of the project `root`. `serve`
 * answers one GET or HEAD request for `path` (the URL's decoded path);
 * `page` is called with the text of index.html and returns what to send.
 */
export async function studioFiles(studio, root) {
  const modules = join(studio, "node_modules");
  const served = await installedPackages(modules);
  const real = async (folder) => realpath(folder).catch(() => null);
  // URL prefix → [folder, real folders a file may lie in]. Everything else is refused.
  const mounts = [
    ["/tova/", join(root, "bindings", "js")],
    ["/examples/", join(root, "examples")],
    ["/schema/", join(root, "schema")],
    ["/node_modules/", modules],
    ["/", join(studio, "page")],
  ];
  const allowed = new Map();
  for (const [prefix, folder] of mounts) {
    const folders = prefix === "/node_modules/" ? served.map((name) => join(modules, name)) : [folder];
    allowed.set(prefix, (await Promise.all(folders.map(real))).filter(Boolean));
  }
  const index = join(studio, "page", "index.html");

  const imports = { tova: "/tova/browser.js" };
  for (const name of served) {
    const url = await entry(modules, name);
    if (url !== null) imports[name] = url;
  }
  const importMap = JSON.stringify({ imports }, null, 2);

  // The real path of the regular file a URL path names inside its mount, or null.
  async function locate(path) {
    for (const [prefix, folder] of mounts) {
      if (!path.startsWith(prefix)) continue;
      if (path.includes("\0")) return null;
      const file = resolve(folder, normalize(path.slice(prefix.length) || "index.html"));
      let target;
      try {
        target = await realpath(file);
        if (!(await stat(target)).isFile()) return null;
      } catch {
        return null;
      }
      return allowed.get(prefix).some((parent) => within(target, parent)) ? target : null;
    }
    return null;
  }

  return {
    importMap,
    async serve(request, response, path, page) {
      const file = await locate(path);
      if (file === null) {
        response.writeHead(404, { "content-type": "text/plain; charset=utf-8" });
        response.end("not found\n");
        return;
      }
      const headers = { "content-type": types[extname(file)] ?? "application/octet-stream", "cache-control": "no-cache",
        "x-content-type-options": "nosniff" };
      if (file === (await real(index))) {
        const body = Buffer.from(page(await readFile(file, "utf8")));
        response.writeHead(200, { ...headers, "content-length": body.length, "cache-control": "no-store" });
        response.end(request.method === "HEAD" ? undefined : body);
        return;
      }
      const { size } = await stat(file);
      response.writeHead(200, { ...headers, "content-length": size });
      if (request.method === "HEAD") {
        response.end();
        return;
      }
      const stream = createReadStream(file);
      stream.on("error", () => response.destroy());
      stream.pipe(response);
    },
  };
}
