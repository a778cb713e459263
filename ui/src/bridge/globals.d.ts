// What the desktop window puts on the page, and the two receivers the window transport installs.
interface TallowmereReply {
  id: number;
  ok: boolean;
  value: unknown;
}

interface TallowmereEventMessage {
  event: string;
  payload: unknown;
}

interface Window {
  __TALLOWMERE__?: { transport: string };
  webkit?: { messageHandlers?: { tallowmere?: { postMessage(message: string): void }; tallowmereCall?: { postMessage(message: string): void } } };
  __tallowmereCall?: (message: any) => void;
  __tallowmereReceive?: (reply: TallowmereReply | null | undefined) => void;
  __tallowmereEvent?: (message: TallowmereEventMessage | null | undefined) => void;
}
