export { detectTransport, isDesktopShell, invoke, listen, convertFileSrc, currentTransport } from "./transport.js";
export * from "./commands.js";
export * from "./shell.js";
