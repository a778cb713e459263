import { describe, it, expect } from "vitest";
import { newPlayers, changeLife, commanderDamage, isOut, playerColor, renamePlayer } from "./lifeCounter.js";

describe("life counter", () => {
  it("starts every player at the same life without damage", () => {
    const players = newPlayers(4, 40);
    expect(players.map((p) => p.name)).toEqual(["Player 1", "Player 2", "Player 3", "Player 4"]);
    expect(players.every((p) => p.life === 40 && p.damage.length === 4 && p.damage.every((d) => d === 0))).toBe(true);
    expect(playerColor(6)).toBe(playerColor(0));
    expect(renamePlayer(players, 1, "Sam")[1].name).toBe("Sam");
  });

  it("trades commander damage for life and never goes below zero", () => {
    let players = newPlayers(3, 40);
    expect(commanderDamage(players, 0, 1, -1)).toBe(players); // nothing to take back
    players = commanderDamage(players, 0, 1, 1);
    players = commanderDamage(players, 0, 1, 1);
    expect(players[0]).toMatchObject({ life: 38, damage: [0, 2, 0] });
    players = commanderDamage(players, 0, 1, -1);
    expect(players[0]).toMatchObject({ life: 39, damage: [0, 1, 0] });
    expect(commanderDamage(players, 2, 2, 1)).toBe(players); // not from oneself
  });

  it("puts a player out at 0 life or 21 damage from one player", () => {
    const cases = [
      [{ life: 1, damage: [0, 20, 20] }, false],
      [{ life: 0, damage: [0, 0, 0] }, true],
      [{ life: -4, damage: [0, 0, 0] }, true],
      [{ life: 19, damage: [0, 21, 0] }, true],
    ];
    for (const [player, out] of cases) expect(isOut({ name: "P", ...player }), JSON.stringify(player)).toBe(out);
    let players = newPlayers(2, 40);
    for (let i = 0; i < 21; i++) players = commanderDamage(players, 1, 0, 1);
    expect(isOut(players[1])).toBe(true);
    expect(players[1].life).toBe(19);
    expect(changeLife(players, 1, -19)[1].life).toBe(0);
  });
});
