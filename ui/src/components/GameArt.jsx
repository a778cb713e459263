// Pictures of the four games: a line icon, a round logo (embedded as a data
// address in the script) and a wide scene served from the embedded files.
import mtgLogo from "../assets/logos/mtg.svg?inline";
import lorcanaLogo from "../assets/logos/lorcana.svg?inline";
import pokemonLogo from "../assets/logos/pokemon.svg?inline";
import yugiohLogo from "../assets/logos/yugioh.svg?inline";
import mtgScene from "../assets/scenes/mtg.svg";
import lorcanaScene from "../assets/scenes/lorcana.svg";
import pokemonScene from "../assets/scenes/pokemon.svg";
import yugiohScene from "../assets/scenes/yugioh.svg";

const LOGOS = { mtg: mtgLogo, lorcana: lorcanaLogo, pokemon: pokemonLogo, yugioh: yugiohLogo };
const SCENES = { mtg: mtgScene, lorcana: lorcanaScene, pokemon: pokemonScene, yugioh: yugiohScene };

export const gameLogo = (id) => LOGOS[id];
export const gameScene = (id) => SCENES[id];

export function GameLogo({ game, size = 28, className = "" }) {
  const src = LOGOS[game];
  if (!src) return null;
  return <img src={src} width={size} height={size} alt="" draggable={false} className={`rounded-full ${className}`} />;
}

export function GameIcon({ game, size = 17, color = "currentColor", className = "" }) {
  const common = { width: size, height: size, viewBox: "0 0 24 24", fill: "none", stroke: color, strokeWidth: 1.8, strokeLinecap: "round", strokeLinejoin: "round", className, "aria-hidden": true };
  switch (game) {
    case "mtg":
      return (
        <svg {...common}>
          <path d="M12 3 L20.5 9.2 L17.3 19.2 L6.7 19.2 L3.5 9.2Z" opacity="0.3" />
          {[[12, 3], [20.5, 9.2], [17.3, 19.2], [6.7, 19.2], [3.5, 9.2]].map(([x, y], i) => (
            <circle key={i} cx={x} cy={y} r="1.6" fill={color} />
          ))}
        </svg>
      );
    case "lorcana":
      return (
        <svg {...common}>
          <path d="M12 3 C15 8 18 11 18 14.5 A6 6 0 0 1 6 14.5 C6 11 9 8 12 3Z" />
        </svg>
      );
    case "pokemon":
      return (
        <svg {...common}>
          <path d="M12 3 L14 10 L21 12 L14 14 L12 21 L10 14 L3 12 L10 10Z" fill={color} />
        </svg>
      );
    case "yugioh":
      return (
        <svg {...common}>
          <path d="M12 4 L20 19 L4 19Z" />
        </svg>
      );
    default:
      return (
        <svg {...common}>
          <rect x="4" y="4" width="16" height="16" rx="3" />
          <path d="M12 8 V14 M9 11 H15" />
          <circle cx="12" cy="17" r="0.6" fill={color} />
        </svg>
      );
  }
}
