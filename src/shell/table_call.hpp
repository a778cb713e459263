#pragma once
// The table camera's call made by the window's shell, for a web view without WebRTC of its own: one
// GStreamer webrtcbin pipeline per call. The page keeps the camera and the microphone and encodes them
// (VP8, Opus); the call carries them to the other player (appsrc -> rtpvp8pay / rtpopuspay -> webrtcbin),
// hands the other player's pictures back as JPEG (webrtcbin -> rtpvp8depay -> vp8dec -> jpegenc ->
// appsink) and plays their sound on the desktop's audio output (rtpopusdepay -> opusdec ->
// autoaudiosink, which falls back to a silent sink on a machine without one). Negotiation follows
// the page's rules: the host makes every offer; a guest that needs one asks with "renegotiate". Signals go
// out through `Events::signal` as the payload texts the other page reads, and come in through `signal()`.
//
// Only the window program links this (GStreamer is loaded by nothing else). gst_init must have run.
//
// Threads: every method may be called from any thread except the callbacks' own. The callbacks run on
// GStreamer's threads, never after the destructor has returned; the destructor must not run on one of them.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"

namespace tcg::shell {

struct CallOptions {
  bool host = false;
  // [{urls, username?, credential?}] as the page gives them: the first "stun:" address and the first
  // "turn:"/"turns:" address are used.
  Json ice_servers = Json::array();
  // Gather candidates on 127.0.0.1 only (the tests' calls between two programs on one machine).
  bool loopback_only = false;
  // The other player's sound is decoded but played nowhere (the tests' calls).
  bool silent = false;
};

struct CallEvents {
  std::function<void(const std::string& payload)> signal;
  // The connection's state: "new", "connecting", "connected", "disconnected", "failed", "closed".
  std::function<void(const std::string& state)> state;
  // One picture from the other player, JPEG (every one whole: `key` is always true).
  std::function<void(const std::uint8_t* data, std::size_t size, bool key)> frame;
  // The other side (or a fresh start) wants a key frame from the page's encoder.
  std::function<void()> keyframe_wanted;
  // Sound from the other player decoded: the count of its pieces (20 ms each, as browsers send) so far.
  std::function<void(long long pieces)> sound;
  // The pipeline failed; the call is over and should be dropped.
  std::function<void(const std::string& text)> failed;
};

// This process's threads and open descriptors now: what a finished call must give back (GStreamer's
// thread pools let an idle thread go a while after its work).
struct ProcessCensus {
  int threads = 0;
  int descriptors = 0;
};
ProcessCensus process_census();

class TableCall {
 public:
  // The pipeline playing, or the reason it could not be made (a missing GStreamer plugin, say).
  static Result<std::unique_ptr<TableCall>> start(CallOptions options, CallEvents events);
  ~TableCall();
  TableCall(const TableCall&) = delete;
  TableCall& operator=(const TableCall&) = delete;

  // A signal payload from the other player (unreadable ones are dropped).
  void signal(std::string_view payload);
  // The page's camera and microphone went on or off: the peer learns it in the next negotiation, which this
  // starts when either changed.
  void set_sending(bool camera, bool microphone);
  // One encoded frame of the page's camera; dropped while the camera is off.
  void push_frame(const std::uint8_t* data, std::size_t size, bool key);
  // One Opus packet (mono, 48 kHz) of the page's microphone, `at` microseconds into its recording (the
  // encoder's own timestamps, which keep the sound's pace whatever the delay of the page's messages);
  // dropped while the microphone is off.
  void push_sound(const std::uint8_t* data, std::size_t size, std::int64_t at);

  struct Impl;

 private:
  explicit TableCall(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

}  // namespace tcg::shell
