/** Palette roles are CSS variables so the root class "light" can swap them. */
const role = (name) => `rgb(var(--c-${name}) / <alpha-value>)`;

export default {
  content: ["./index.html", "./src/**/*.{js,jsx}"],
  theme: {
    extend: {
      colors: {
        page: role("bg"),
        panel: role("panel"),
        raised: role("raised"),
        line: role("border"),
        hover: role("hover"),
        ink: role("text"),
        muted: role("muted"),
        faint: role("faint"),
        ember: "#ff7a45",
        spark: "#ffc24a",
      },
      fontFamily: {
        sans: ["Inter", '"Segoe UI"', "system-ui", "sans-serif"],
        display: ["Oswald", "Bahnschrift", '"Arial Narrow"', "Inter", "sans-serif"],
        mono: ['"JetBrains Mono"', "Consolas", "monospace"],
      },
    },
  },
  plugins: [],
};
