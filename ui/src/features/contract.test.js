// Every subsystem's command list against the core's own list of commands,
// which the build writes to build/generated/commands.json:
//   {"commands": [{"name": "get_setting", "args": ["key"], "async": false}, ...]}
// TALLOWMERE_COMMANDS_JSON names another file (relative to the current
// folder); the default is relative to ui/.
import { describe, it, expect } from "vitest";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { SHELL_OPERATIONS } from "../bridge/shell.js";
import { READS } from "../bridge/transport.js";

const uiDir = resolve(fileURLToPath(import.meta.url), "../../..");
const manifestPath = process.env.TALLOWMERE_COMMANDS_JSON
  ? resolve(process.env.TALLOWMERE_COMMANDS_JSON)
  : resolve(uiDir, "../build/generated/commands.json");

const lists = Object.entries(import.meta.glob("./*/commands.js", { eager: true })).map(([file, module]) => ({
  subsystem: file.split("/")[1],
  commands: module.COMMANDS,
  module,
}));
const declared = lists.flatMap(({ subsystem, commands, module }) =>
  Object.entries(commands).map(([wrapper, command]) => ({ subsystem, wrapper, command, fn: module[wrapper] })),
);

function readManifestFile() {
  if (!existsSync(manifestPath)) {
    throw new Error(
      `the core's command list is missing: ${manifestPath} (build the program first, or set TALLOWMERE_COMMANDS_JSON)`,
    );
  }
  return JSON.parse(readFileSync(manifestPath, "utf8"));
}

function readManifest(list = "commands") {
  const manifest = readManifestFile();
  if (!Array.isArray(manifest?.[list])) throw new Error(`${manifestPath} has no "${list}" list`);
  return new Map(manifest[list].map((c) => [c.name, c]));
}

describe("command wrappers", () => {
  it("are found in every subsystem that declares commands", () => {
    expect(lists.map((l) => l.subsystem)).toEqual(expect.arrayContaining(["app", "catalog", "import"]));
    for (const { subsystem, wrapper, fn } of declared) expect(typeof fn, `${subsystem}: ${wrapper}`).toBe("function");
  });

  it("wrap each command once, with camelCase keys and optional keys among them", () => {
    const names = declared.map((d) => d.command.name);
    expect(names.filter((n, i) => names.indexOf(n) !== i), "commands wrapped twice").toEqual([]);
    for (const { wrapper, command } of declared) {
      for (const key of command.args) expect(key, `${wrapper}: key ${key}`).toMatch(/^[a-z][A-Za-z0-9]*$/);
      for (const key of command.optional ?? []) expect(command.args, `${wrapper}: optional ${key}`).toContain(key);
    }
  });

  it("match the core's commands: names exist and argument keys are equal", () => {
    const core = readManifest();
    const problems = [];
    for (const { subsystem, wrapper, command } of declared) {
      const where = `${subsystem}/commands.js ${wrapper} (${command.name})`;
      const found = core.get(command.name);
      if (!found) {
        if (!command.pending) problems.push(`${where}: the core has no such command`);
        continue;
      }
      if (command.pending) problems.push(`${where}: the core serves it now; drop "pending" from its entry`);
      const ours = [...command.args].sort();
      const theirs = [...found.args].sort();
      if (JSON.stringify(ours) !== JSON.stringify(theirs)) {
        problems.push(`${where}: sends [${command.args}] but the core reads [${found.args}]`);
      }
    }
    expect(problems).toEqual([]);
  });
});

// The page's list of commands that store nothing (the bridge's write mark skips them) is the core's own
// mark, in both directions: a writing command on it would let the page show a kept listing gone stale.
describe("the bridge's reads", () => {
  it("are exactly the commands the core marks as storing nothing", () => {
    const core = readManifest();
    const marked = [...core.values()].filter((c) => c.storesNothing).map((c) => c.name);
    expect(marked.length).toBeGreaterThan(0);
    expect([...READS].filter((name) => !core.has(name)), "not commands of the core").toEqual([]);
    expect([...READS].filter((name) => core.has(name) && !core.get(name).storesNothing), "commands that store").toEqual([]);
    expect(marked.filter((name) => !READS.has(name)), "commands that store nothing, missing from READS").toEqual([]);
    const lanes = [...core.values()].filter((c) => c.readLane && !c.storesNothing).map((c) => c.name);
    expect(lanes, "read-lane commands not marked as storing nothing").toEqual([]);
  });
});

describe("shell operation wrappers", () => {
  it("match the shell's operations: names exist and argument keys are equal", () => {
    const shell = readManifest("shell");
    const problems = [];
    for (const [wrapper, op] of Object.entries(SHELL_OPERATIONS)) {
      const found = shell.get(op.name);
      if (!found) {
        problems.push(`${wrapper} (${op.name}): the shell has no such operation`);
        continue;
      }
      if (JSON.stringify([...op.args].sort()) !== JSON.stringify([...found.args].sort()))
        problems.push(`${wrapper} (${op.name}): sends [${op.args}] but the shell reads [${found.args}]`);
    }
    expect(problems).toEqual([]);
  });
});

// The wrappers' argument types reach a screen only when the screen is type checked
// (jsconfig.pages.json checks the .jsx files that open with `// @ts-check`).
describe("screens that call the wrappers", () => {
  it("are all type checked", () => {
    const src = resolve(uiDir, "src");
    const callsWrappers = /from\s+"[^"]*\/(?:commands|useCommand)\.js"/;
    const unchecked = readdirSync(src, { recursive: true })
      .map(String)
      .filter((file) => file.endsWith(".jsx"))
      .filter((file) => {
        const text = readFileSync(join(src, file), "utf8");
        return callsWrappers.test(text) && !text.startsWith("// @ts-check\n");
      });
    expect(unchecked, "these need `// @ts-check` as their first line").toEqual([]);
  });
});
