import { useState } from "react";
import { Modal } from "../../../components/ui.jsx";
import ChoiceButtons from "./ChoiceButtons.jsx";
import { changeLife, commanderDamage, isOut, LETHAL_COMMANDER_DAMAGE, newPlayers, playerColor, renamePlayer } from "./lifeCounter.js";

const COUNTS = [2, 3, 4, 5, 6];
const STARTS = [20, 30, 40];

// A life counter for up to six players at one table, with commander damage.
export default function LifeCounter({ onClose }) {
  const [count, setCount] = useState(4);
  const [start, setStart] = useState(40);
  const [commander, setCommander] = useState(false);
  const [players, setPlayers] = useState(() => newPlayers(4, 40));

  const rebuild = (n, life) => {
    setCount(n);
    setStart(life);
    setPlayers(newPlayers(n, life));
  };

  return (
    <Modal open onClose={onClose} title="Life counter" wide>
      <div className="mb-5 flex flex-wrap items-center gap-x-6 gap-y-3 text-sm">
        <ChoiceButtons showLabel label="Players" options={COUNTS} value={count} onChoose={(n) => rebuild(n, start)} />
        <ChoiceButtons showLabel label="Start" options={STARTS} value={start} onChoose={(life) => rebuild(count, life)} />
        <label className="flex items-center gap-2">
          <input type="checkbox" checked={commander} onChange={(e) => setCommander(e.target.checked)} />
          Commander damage
        </label>
        <button className="btn-ghost" onClick={() => rebuild(count, start)}>↺ Reset</button>
      </div>
      <div className="grid grid-cols-2 gap-4" data-testid="life-players">
        {players.map((p, i) => {
          const out = isOut(p);
          return (
            <section
              key={i}
              data-testid={`player-${i + 1}`}
              data-out={out || undefined}
              className="rounded-xl border-2 bg-raised/40 p-4"
              style={{ borderColor: out ? "#7f1d1d" : "rgb(var(--c-border))" }}
            >
              <input
                className="w-full bg-transparent font-display text-lg outline-none"
                style={{ color: playerColor(i) }}
                aria-label={`Name of player ${i + 1}`}
                value={p.name}
                onChange={(e) => setPlayers((list) => renamePlayer(list, i, e.target.value))}
              />
              <div className="mt-2 flex items-center justify-center gap-3">
                <button className="btn-ghost h-10 w-10 justify-center text-lg" aria-label={`${p.name} loses 1 life`} onClick={() => setPlayers((l) => changeLife(l, i, -1))}>−</button>
                <span
                  data-testid="life"
                  className={`w-24 text-center font-display text-5xl tabular-nums ${out ? "text-red-500 line-through" : ""}`}
                >
                  {p.life}
                </span>
                <button className="btn-ghost h-10 w-10 justify-center text-lg" aria-label={`${p.name} gains 1 life`} onClick={() => setPlayers((l) => changeLife(l, i, 1))}>+</button>
              </div>
              <div className="mt-2 flex justify-center gap-2">
                <button className="chip hover:text-ink" onClick={() => setPlayers((l) => changeLife(l, i, -5))}>-5</button>
                <button className="chip hover:text-ink" onClick={() => setPlayers((l) => changeLife(l, i, 5))}>+5</button>
              </div>
              {commander && players.length > 1 && (
                <div className="mt-3 border-t border-line pt-2 text-xs">
                  <div className="mb-1 text-muted">Cmdr dmg from</div>
                  {players.map((from, j) =>
                    j === i ? null : (
                      <div key={j} className="flex items-center justify-between py-0.5" data-testid={`damage-${i + 1}-from-${j + 1}`}>
                        <span className="truncate" style={{ color: playerColor(j) }}>{from.name}</span>
                        <span className="flex items-center gap-2">
                          <button className="px-1.5 text-muted hover:text-ink" aria-label={`Less damage from ${from.name}`} onClick={() => setPlayers((l) => commanderDamage(l, i, j, -1))}>−</button>
                          <span
                            data-testid="damage"
                            className={`w-6 text-center tabular-nums ${p.damage[j] >= LETHAL_COMMANDER_DAMAGE ? "font-bold text-red-500" : ""}`}
                          >
                            {p.damage[j]}
                          </span>
                          <button className="px-1.5 text-muted hover:text-ink" aria-label={`More damage from ${from.name}`} onClick={() => setPlayers((l) => commanderDamage(l, i, j, 1))}>+</button>
                        </span>
                      </div>
                    ),
                  )}
                </div>
              )}
            </section>
          );
        })}
      </div>
    </Modal>
  );
}
