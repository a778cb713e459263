// The microphone's samples for the window's call (microphoneSound.js), taken off the audio thread in
// pieces of 20 ms, the length of one Opus packet. Runs in the page's AudioWorkletGlobalScope.
//   out (port): {samples: Float32Array (mono), at: microseconds since the context started}

const PIECE = 960; // 20 ms at 48 kHz

class MicrophoneSamples extends AudioWorkletProcessor {
  constructor() {
    super();
    this.piece = new Float32Array(PIECE);
    this.filled = 0;
    this.startedAt = 0;
  }

  process(inputs) {
    const channels = inputs[0];
    if (!channels || channels.length === 0) return true;
    const first = channels[0];
    for (let i = 0; i < first.length; i++) {
      if (this.filled === 0) this.startedAt = ((currentFrame + i) / sampleRate) * 1e6;
      // Mono: the channels' mean (a second channel of a stereo microphone is not lost).
      let sum = 0;
      for (const channel of channels) sum += channel[i];
      this.piece[this.filled++] = sum / channels.length;
      if (this.filled === PIECE) {
        this.port.postMessage({ samples: this.piece, at: Math.round(this.startedAt) }, [this.piece.buffer]);
        this.piece = new Float32Array(PIECE);
        this.filled = 0;
      }
    }
    return true;
  }
}

registerProcessor("microphone-samples", MicrophoneSamples);
