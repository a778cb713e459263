// @ts-check
// A call whose failure changes nothing the user could act on: the caller says
// why in `why`, so a dropped failure is never an accident.
/**
 * @template T
 * @param {Promise<T>} promise
 * @param {string} why
 * @returns {Promise<T | undefined>}
 */
export function ignoreFailure(promise, why) {
  void why;
  return Promise.resolve(promise).catch(() => undefined);
}
