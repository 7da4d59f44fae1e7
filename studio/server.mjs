// The studio's local web server: serves the page, the tova package
// (bindings/js), the example files and the browser packages of
// studio/node_modules on 127.0.0.1 only, and prints the address.
//
//   node studio/server.mjs [--port N]     (N = 0: any free port; default 8765)
//
// The page's import map is written into index.html when it is served, from
// the package.json of each browser package, so the page loads CodeMirror's
// ES modules by their bare names without a bundler.
import { createServer } from "node:http";
import { readFile, readdir, stat } from "node:fs/promises";
import { dirname, extname, join, normalize, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";

const studio = dirname(fileURLToPath(import.meta.url));
const root = resolve(studio, "..");
const modules = join(studio, "node_modules");

// URL prefix → folder. Everything else is refused.
const mounts = [
  ["/tova/", join(root, "bindings", "js")],
  ["/examples/", join(root, "examples")],
  ["/node_modules/", modules],
  ["/", join(studio, "page")],
];

// Every installed package but the test driver is served; each with an ES
// module entry goes into the import map, the detector loads as a classic
// script.
const notServed = new Set(["playwright-core"]);

async function installedPackages() {
  const names = [];
  for (const entry of await readdir(modules, { withFileTypes: true })) {
    if (!entry.isDirectory() || entry.name.startsWith(".")) continue;
    if (!entry.name.startsWith("@")) names.push(entry.name);
    else for (const inner of await readdir(join(modules, entry.name))) names.push(`${entry.name}/${inner}`);
  }
  return names.filter((name) => !notServed.has(name));
}
const served = await installedPackages();

const types = {
  ".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8", ".css": "text/css; charset=utf-8",
  ".json": "application/json; charset=utf-8", ".txt": "text/plain; charset=utf-8",
  ".wasm": "application/wasm", ".svg": "image/svg+xml", ".png": "image/png",
};

// The ES module entry of an installed package as a served URL, or null.
async function entry(name) {
  const manifest = JSON.parse(await readFile(join(modules, name, "package.json"), "utf8"));
  const dot = manifest.exports?.["."] ?? manifest.exports;
  const file = (typeof dot === "object" && (dot.import ?? dot.default)) || manifest.module;
  if (typeof file !== "string") return null;
  return `/node_modules/${name}/${file.replace(/^\.\//, "")}`;
}

async function importMap() {
  const imports = { tova: "/tova/browser.js" };
  for (const name of served) {
    const url = await entry(name);
    if (url !== null) imports[name] = url;
  }
  return JSON.stringify({ imports }, null, 2);
}

// The file a URL path names inside its mount, or null when it names none
// (outside every mount, an unserved package, or a path that climbs out).
function locate(path) {
  for (const [prefix, folder] of mounts) {
    if (!path.startsWith(prefix)) continue;
    const file = resolve(folder, normalize(path.slice(prefix.length) || "index.html"));
    const within = (parent) => file.startsWith(parent + sep);
    if (prefix === "/node_modules/") return served.some((name) => within(join(modules, name))) ? file : null;
    return within(folder) ? file : null;
  }
  return null;
}

async function respond(request, response) {
  let path;
  try {
    path = decodeURIComponent(new URL(request.url, "http://127.0.0.1").pathname);
  } catch {
    path = "";
  }
  const file = request.method === "GET" || request.method === "HEAD" ? locate(path) : null;
  let body = null;
  if (file !== null) {
    try {
      if ((await stat(file)).isFile()) body = await readFile(file);
    } catch {
      body = null;
    }
  }
  if (body === null) {
    response.writeHead(404, { "content-type": "text/plain; charset=utf-8" });
    response.end(`not found: ${path}\n`);
    return;
  }
  if (file === join(studio, "page", "index.html")) {
    body = Buffer.from(body.toString("utf8").replace("<!-- import map -->",
      `<script type="importmap">\n${await importMap()}\n</script>`));
  }
  response.writeHead(200, {
    "content-type": types[extname(file)] ?? "application/octet-stream",
    "content-length": body.length,
    "cache-control": "no-cache",
  });
  response.end(request.method === "HEAD" ? undefined : body);
}

const portArgument = process.argv.indexOf("--port");
const port = portArgument > 0 ? Number(process.argv[portArgument + 1]) : 8765;
if (!Number.isInteger(port) || port < 0 || port > 65535) {
  console.error("usage: node studio/server.mjs [--port N]   (N from 0 to 65535)");
  process.exit(2);
}
const server = createServer((request, response) => {
  respond(request, response).catch((error) => {
    response.writeHead(500);
    response.end(String(error));
  });
});
server.on("error", (error) => {
  console.error(`tova studio: ${error.message}`);
  process.exit(1);
});
server.listen(port, "127.0.0.1", () => {
  console.log(`tova studio: http://127.0.0.1:${server.address().port}/`);
});
