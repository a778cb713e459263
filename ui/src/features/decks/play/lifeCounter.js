// @ts-check
// The life counter's players: life totals and commander damage taken from
// each other player, for up to six at one table.

export const PLAYER_COLORS = ["#e0503a", "#3a86e0", "#3ac06a", "#c9a227", "#9b59b6", "#e07b3a"];
export const LETHAL_COMMANDER_DAMAGE = 21;

/** @typedef {{ name: string, life: number, damage: number[] }} Player */

/** @param {number} index */
export const playerColor = (index) => PLAYER_COLORS[index % PLAYER_COLORS.length];

/**
 * @param {number} count
 * @param {number} life
 * @returns {Player[]}
 */
export function newPlayers(count, life) {
  return Array.from({ length: count }, (_, i) => ({ name: `Player ${i + 1}`, life, damage: Array(count).fill(0) }));
}

/**
 * @param {Player[]} players
 * @param {number} index
 * @param {(p: Player) => Player} change
 */
function update(players, index, change) {
  return players.map((p, i) => (i === index ? change(p) : p));
}

/**
 * @param {Player[]} players
 * @param {number} index
 * @param {number} delta
 */
export function changeLife(players, index, delta) {
  return update(players, index, (p) => ({ ...p, life: p.life + delta }));
}

/**
 * @param {Player[]} players
 * @param {number} index
 * @param {string} name
 */
export function renamePlayer(players, index, name) {
  return update(players, index, (p) => ({ ...p, name }));
}

/**
 * One point of commander damage from `from` to `to` (+1 also costs one life),
 * or one taken back (-1 gives it back); never below 0, and a player takes
 * none from themselves.
 * @param {Player[]} players
 * @param {number} to
 * @param {number} from
 * @param {1 | -1} step
 */
export function commanderDamage(players, to, from, step) {
  if (to === from) return players;
  const taken = players[to]?.damage[from] ?? 0;
  if (step < 0 && taken <= 0) return players;
  return update(players, to, (p) => ({
    ...p,
    life: p.life - step,
    damage: p.damage.map((d, i) => (i === from ? d + step : d)),
  }));
}

/** @param {Player} player */
export function isOut(player) {
  return player.life <= 0 || player.damage.some((d) => d >= LETHAL_COMMANDER_DAMAGE);
}
