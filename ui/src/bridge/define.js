// @ts-check
// The core's commands are declared, not written out. A subsystem lists its
// commands once, each with the command's name, its argument keys in the order
// the wrapper takes them, the keys that go out as null when left out, and
// whether the core serves it yet, and whether its reply is a list that may
// come first in part; defineCommands turns the list into the subsystem's
// wrappers. The contract test holds every list against the core's
// own list of commands, so a renamed command or argument fails there first.
import { invoke, invokeList } from "./transport.js";

/**
 * One command of the core. P are the wrapper's parameters, one per argument
 * key (the key list must be as long as P), R is the reply.
 * @template {unknown[]} P
 * @template R
 * @typedef {object} Command
 * @property {string} name                       the core's command name
 * @property {{ [I in keyof P]-?: string }} args  argument keys, camelCase, in parameter order
 * @property {readonly string[]} [optional]      keys sent as null when left out
 * @property {true} [pending]                    the core does not serve it yet
 * @property {true} [list]                       the reply is a list: the wrapper takes one more,
 *   optional parameter, a function given the list's leading entries when they arrive before the
 *   rest (transport.js, invokeList)
 * @property {(...params: P) => R} [type]        never set: carries P and R
 */

/**
 * A command whose reply is a list (see `list`).
 * @template {unknown[]} P
 * @template R
 * @typedef {Command<P, R> & { list: true }} ListCommand
 */

/**
 * @typedef {Record<string, Command<any, any>>} CommandList
 */

/**
 * @template {CommandList} T
 * @typedef {{ [K in keyof T]: T[K] extends Command<infer P, infer R> ? T[K] extends { list: true } ? (...params: [...P, onLeading?: (entries: R) => void]) => Promise<R> : (...params: P) => Promise<R> : never }} Wrappers
 */

/**
 * The wrappers of a command list, under the list's keys. Each sends exactly
 * its listed keys; an optional key without a value goes out as null. Replies
 * keep the core's snake_case keys; failures reject with the core's error text.
 * @template {CommandList} T
 * @param {T} list
 * @returns {Wrappers<T>}
 */
export function defineCommands(list) {
  /** @type {Record<string, (...values: unknown[]) => Promise<unknown>>} */
  const wrappers = {};
  for (const [key, command] of Object.entries(list)) {
    const optional = new Set(command.optional ?? []);
    const keys = /** @type {string[]} */ (command.args);
    wrappers[key] = (...values) => {
      const args = Object.fromEntries(keys.map((k, i) => [k, values[i] === undefined && optional.has(k) ? null : values[i]]));
      const onLeading = values[keys.length];
      return command.list ? invokeList(command.name, args, /** @type {any} */ (onLeading)) : invoke(command.name, args);
    };
  }
  return /** @type {Wrappers<T>} */ (wrappers);
}
