import { afterEach, describe, expect, it, vi } from "vitest";
import { NO_CAMERA_API, openCamera } from "./camera.js";

// A browser whose camera grants only the requests `grants` accepts, noting every request.
function cameraThat(grants) {
  const asked = [];
  const getUserMedia = async (request) => {
    asked.push(request);
    if (grants(request.video)) return { granted: request };
    throw new Error(`refused ${asked.length}`);
  };
  vi.stubGlobal("navigator", { mediaDevices: { getUserMedia } });
  return asked;
}

afterEach(() => vi.unstubAllGlobals());

describe("opening the camera", () => {
  it("takes the first request granted, with the audio flag on each, and asks no further", async () => {
    const asked = cameraThat((video) => video?.width?.exact === 1280);
    const requests = [{ width: { exact: 1920 } }, { width: { exact: 1280 } }, true];
    const stream = await openCamera(requests, true);
    expect(stream.granted).toEqual({ video: requests[1], audio: true });
    expect(asked).toEqual([{ video: requests[0], audio: true }, { video: requests[1], audio: true }]);
  });

  it("fails with the last request's own failure when none is granted", async () => {
    const asked = cameraThat(() => false);
    await expect(openCamera([{}, true])).rejects.toThrow("refused 2");
    expect(asked.map((r) => r.audio)).toEqual([false, false]);
  });

  it("says so where the view has no camera interface", async () => {
    vi.stubGlobal("navigator", {});
    await expect(openCamera([true])).rejects.toThrow(NO_CAMERA_API);
  });
});
