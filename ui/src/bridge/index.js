// The bridge: the transport, the desktop shell's own operations and the means
// to declare command wrappers. The wrappers themselves live with their
// subsystem (src/features/<subsystem>/commands.js).
export { detectTransport, isDesktopShell, invoke, listen, convertFileSrc, currentTransport, filesThroughBrowser, servedWithoutToken, writeMark } from "./transport.js";
export { defineCommands } from "./define.js";
export * from "./shell.js";
