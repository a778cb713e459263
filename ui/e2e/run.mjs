// End-to-end tests of the interface against the real program, one file per
// page under pages/ (each also runs alone: node e2e/pages/cards.e2e.mjs):
//   TALLOWMERE_BIN=build/src/shell/tallowmere node e2e/run.mjs [name ...]
// Each page file runs as a process of its own with its own browser and
// program, TALLOWMERE_E2E_WORKERS of them at once (default: the processors,
// at most 4). The files that serve the fixture program's outside services
// share that one port, so they take turns in one lane beside the others; a
// file that serves the update feed runs alone at the end (every page's quiet
// update check would find what it serves), and so do the two files of remote play's call
// on a machine of fewer than four processors.
// A page file joins the run by being listed here.
import { spawn } from "node:child_process";
import { readFileSync } from "node:fs";
import { availableParallelism } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { COLLECTOR_PAGE_SHOWN, CONTENT_SHOWN } from "./harness.mjs";

const PAGES = [
  "shell",
  "cards",
  "setup",
  "dashboard",
  "prices",
  "collection",
  "wishlist",
  "play",
  "deck-tools",
  "settings",
  "scanner",
  "decks",
  "deck-editor",
  "marketplace",
  "cloud",
  "remote-play",
  "window-camera",
  "collector",
  "browser-files",
  "browser-face",
  "every-page",
];

const here = dirname(fileURLToPath(import.meta.url));
const wanted = process.argv.slice(2);
const files = PAGES.filter((p) => wanted.length === 0 || wanted.includes(p)).map((p) => join(here, "pages", `${p}.e2e.mjs`));
const unknown = wanted.filter((w) => !PAGES.includes(w));
if (unknown.length) {
  console.error(`no such page file: ${unknown.join(", ")}`);
  process.exit(2);
}

// The files that drive two players with fake cameras, their call and the scanner's reading (two
// browsers, or the window and a browser): beside another file on a machine of two or three processors
// their waits starve, so there they run alone.
const HEAVY = ["remote-play", "window-camera"];
const SMALL_MACHINE = availableParallelism() < 4;

// A file that serves the fixture services (itself or through a helper it imports).
const FIXTURE_USE = /fixtureOrigin|startScryfallFixture|startCloudFixture|serveUpdateFeed|decks-program\.mjs/;
const usesFixturePort = (file) => FIXTURE_USE.test(readFileSync(file, "utf8"));
const servesUpdates = (file) => /serveUpdateFeed/.test(readFileSync(file, "utf8"));

const workers = Math.max(1, Number(process.env.TALLOWMERE_E2E_WORKERS) || Math.min(4, availableParallelism()));

function runFile(file) {
  return new Promise((done) => {
    const started = Date.now();
    const child = spawn(process.execPath, [file], { stdio: ["ignore", "pipe", "pipe"], env: process.env });
    let output = "";
    child.stdout.on("data", (d) => (output += d));
    child.stderr.on("data", (d) => (output += d));
    child.on("exit", (code, signal) => done({ file, code: code ?? 1, signal, output, seconds: (Date.now() - started) / 1000 }));
  });
}

// The lane of the fixture port runs its files one after another; the other
// files fill the remaining workers.
const heavy = (file) => SMALL_MACHINE && HEAVY.some((p) => file.endsWith(`/${p}.e2e.mjs`));
const alone = files.filter((f) => servesUpdates(f) || heavy(f));
const lane = files.filter((f) => usesFixturePort(f) && !alone.includes(f));
const free = files.filter((f) => !lane.includes(f) && !alone.includes(f));
const results = [];
const report = (r) => {
  results.push(r);
  const name = r.file.slice(join(here, "pages").length + 1);
  process.stdout.write(`\n=== ${name}: ${r.code === 0 ? "passed" : "FAILED"} in ${r.seconds.toFixed(1)} s\n${r.output}`);
};
async function drain(queue) {
  while (queue.length) report(await runFile(queue.shift()));
}
const started = Date.now();
if (workers === 1) {
  await drain(lane);
  await drain(free);
} else {
  await Promise.all([drain(lane), ...Array.from({ length: workers - 1 }, () => drain(free))]);
}
await drain(alone);

// How long each file's first page took to show its content (harness.mjs).
console.log("\nfirst page's content shown, per file:");
for (const r of results) {
  const line = r.output.split("\n").find((l) => l.startsWith(CONTENT_SHOWN));
  const figure = line ? line.slice(CONTENT_SHOWN.length).trim() : "not timed (no page opened)";
  console.log(`  ${r.file.slice(join(here, "pages").length + 1).padEnd(28)} ${figure}`);
}

// How long each page took to show its content on a collector's data (collector.e2e.mjs).
const collector = results.find((r) => r.file.endsWith("/collector.e2e.mjs"));
if (collector) {
  console.log("\neach page's content shown on a collector's data, opened from the page before:");
  for (const line of collector.output.split("\n").filter((l) => l.startsWith(COLLECTOR_PAGE_SHOWN)))
    console.log(`  ${line.slice(COLLECTOR_PAGE_SHOWN.length).trim()}`);
}

const failed = results.filter((r) => r.code !== 0);
console.log(`\n${results.length} page files, ${workers} at once, ${((Date.now() - started) / 1000).toFixed(1)} s`);
for (const r of [...results].sort((a, b) => b.seconds - a.seconds))
  console.log(`  ${r.code === 0 ? "ok    " : "FAILED"} ${r.seconds.toFixed(1).padStart(7)} s  ${r.file.slice(here.length + 1)}`);
if (failed.length) {
  console.log(`${failed.length} page file(s) failed`);
  process.exit(1);
}
