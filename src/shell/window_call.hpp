#pragma once
// The window's table-camera call for its page (whose web view has no WebRTC): the page talks to it through
// the script message handler "tallowmereCall" and reads the other player's frames from one streaming
// response of the app's scheme.
//
// From the page (JSON texts): {op:"open", id, host, iceServers}, {op:"signal", payload}, {op:"sending", on,
// microphone}, {op:"frame", key, data (Base64 VP8)}, {op:"sound", at (microseconds), data (Base64 Opus)},
// {op:"close"}; in the test build also {op:"shown", frames} (pictures drawn) and {op:"census"} (the
// program's threads and descriptors), both reported on stderr. To the page,
// through window.__tallowmereCall(message): {kind:"opened", id}, {kind:"signal", payload}, {kind:"state",
// state}, {kind:"keyframe"}, {kind:"ended", reason}.
// Frames: GET <app>/__call/frames/<id> answers, for the open call of that id, a stream of records
// [length: 4 bytes little-endian][flags: 1 byte, 1 = whole picture][JPEG picture]; it ends when the call does.
//
// One call at a time; a new "open", a reload, a crashed web process or a closed window ends the one before.
// All methods run on the GTK main loop.

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

namespace tcg::shell {

class WindowCall {
 public:
  // `to_page` evaluates the script in the page; called on the main loop only.
  explicit WindowCall(std::function<void(const std::string& script)> to_page);
  ~WindowCall();

  void on_message(const std::string& text);
  // True when the request was the frame stream's (answered or refused); false for any other address.
  bool serve(WebKitURISchemeRequest* request, const std::string& path);
  // The page went away (reload, crash, window closed): the call ends without telling it.
  void page_gone(const std::string& reason);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace tcg::shell
