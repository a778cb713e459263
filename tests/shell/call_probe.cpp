// The window's call without the window: a program the call tests drive over its standard streams, with
// GStreamer's test picture (videotestsrc, VP8-encoded) and test tone (audiotestsrc, Opus-encoded) in place
// of the page's camera and microphone, and a JPEG decoder in place of the page's picture.
//
// In: one JSON object a line: {"op":"start","host":bool,"iceServers":[...]}, {"op":"signal","payload":text},
// {"op":"sending","on":bool,"microphone":bool}, {"op":"stop"}, {"op":"census"}. Out: one JSON object a line:
// {"signal":payload}, {"state":text}, {"decoded":n,"width":w,"height":h} (at the first decoded frame and
// every 10th), {"heard":n} (sound decoded: at its first piece and every 50th), {"keyframe":true},
// {"failed":text}, {"started":true}, {"stopped":true}, {"threads":n,"fds":n} (census). The program ends
// when its input closes.
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <atomic>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>

#include "base/json.hpp"
#include "shell/table_call.hpp"

namespace {

using tcg::Json;
// Lines are printed from the main thread and from GStreamer's streaming threads. Without the lock
// two JSON objects could mix on one line and the reader could parse neither.
std::mutex out_lock;

void say(const Json& line) {
  std::lock_guard lock(out_lock);
  // std::endl also flushes. Standard output to a pipe is normally buffered, and the driving test
  // would otherwise wait for a line already written.
  std::cout << tcg::json_text(line) << std::endl;
}

// The three pipelines are built once and run until the program ends, while calls come and go
// between them. Commands run on the main thread and samples arrive on streaming threads, which
// meet at call_lock.
struct Probe {
  std::mutex call_lock;
  std::unique_ptr<tcg::shell::TableCall> call;
  GstElement* camera = nullptr;      // videotestsrc -> vp8enc -> appsink
  GstElement* microphone = nullptr;  // audiotestsrc -> opusenc -> appsink
  GstElement* decoder = nullptr;     // appsrc -> jpegdec -> appsink
  // Counted up on the decoder's streaming thread and set back to zero by stop() on the main
  // thread, hence atomic.
  std::atomic<int> decoded{0};

  // Hands the sink's next buffer, mapped for reading, to the open call (if any).
  template <class F>
  static GstFlowReturn to_call(GstAppSink* sink, Probe* self, F&& push) {
    // The pulled sample belongs to this function and is released at its end. The buffer inside is
    // only borrowed from it, so it gets no unref of its own.
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample) return GST_FLOW_OK;
    GstBuffer* b = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (gst_buffer_map(b, &map, GST_MAP_READ)) {
      // Held for the whole push, so stop() cannot take the call away and destroy it while a frame
      // is going in. With no call open the buffer is simply dropped.
      std::lock_guard lock(self->call_lock);
      if (self->call) push(*self->call, b, map);
      gst_buffer_unmap(b, &map);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
  }

  static GstFlowReturn on_encoded(GstAppSink* sink, gpointer data) {
    return to_call(sink, static_cast<Probe*>(data), [](tcg::shell::TableCall& call, GstBuffer* b, GstMapInfo& map) {
      // GStreamer marks frames that depend on earlier ones as delta units, so a key frame is a
      // buffer without that flag.
      call.push_frame(map.data, map.size, !GST_BUFFER_FLAG_IS_SET(b, GST_BUFFER_FLAG_DELTA_UNIT));
    });
  }

  static GstFlowReturn on_spoken(GstAppSink* sink, gpointer data) {
    return to_call(sink, static_cast<Probe*>(data), [](tcg::shell::TableCall& call, GstBuffer* b, GstMapInfo& map) {
      // Buffer times are in nanoseconds and GST_USECOND is 1000, so a buffer at 20,000,000 ns is
      // pushed as 20,000 microseconds.
      call.push_sound(map.data, map.size, static_cast<std::int64_t>(GST_BUFFER_PTS(b) / GST_USECOND));
    });
  }

  static GstFlowReturn on_decoded(GstAppSink* sink, gpointer data) {
    auto* self = static_cast<Probe*>(data);
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample) return GST_FLOW_OK;
    const int n = ++self->decoded;
    if (n == 1 || n % 10 == 0) {
      // The size stays 0 by 0 if the sample carries no caps.
      int w = 0, h = 0;
      if (GstCaps* caps = gst_sample_get_caps(sample)) {
        const GstStructure* s = gst_caps_get_structure(caps, 0);
        gst_structure_get_int(s, "width", &w);
        gst_structure_get_int(s, "height", &h);
      }
      say({{"decoded", n}, {"width", w}, {"height", h}});
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
  }

  void make_media() {
    // sync=false hands frames over as soon as they are encoded instead of holding them for the
    // clock. At 30 frames a second, keyframe-max-dist=30 gives a key frame at least about once a
    // second. The name "out" is how the sink is found below.
    camera = gst_parse_launch(
        "videotestsrc is-live=true pattern=ball ! video/x-raw,width=320,height=240,framerate=30/1 ! "
        "vp8enc deadline=1 keyframe-max-dist=30 ! appsink name=out sync=false",
        nullptr);
    microphone = gst_parse_launch(
        "audiotestsrc is-live=true wave=sine ! audio/x-raw,rate=48000,channels=1 ! opusenc ! "
        "appsink name=out sync=false",
        nullptr);
    // The buffers that start() pushes carry no times, so do-timestamp lets appsrc stamp them on
    // arrival.
    decoder = gst_parse_launch(
        "appsrc name=in is-live=true format=time do-timestamp=true caps=image/jpeg ! jpegdec ! "
        "appsink name=out sync=false",
        nullptr);
    GstAppSinkCallbacks enc{};
    enc.new_sample = &Probe::on_encoded;
    GstElement* out = gst_bin_get_by_name(GST_BIN(camera), "out");
    // The callback table is copied, so a local one is enough. The Probe pointer is not, so the
    // Probe must outlive the running pipelines; main stops them before it returns.
    gst_app_sink_set_callbacks(GST_APP_SINK(out), &enc, this, nullptr);
    // gst_bin_get_by_name returns a new reference, which has to be given back. The bin keeps its
    // own, so the sink lives on.
    gst_object_unref(out);
    GstAppSinkCallbacks dec{};
    dec.new_sample = &Probe::on_decoded;
    out = gst_bin_get_by_name(GST_BIN(decoder), "out");
    gst_app_sink_set_callbacks(GST_APP_SINK(out), &dec, this, nullptr);
    gst_object_unref(out);
    GstAppSinkCallbacks spoken{};
    spoken.new_sample = &Probe::on_spoken;
    out = gst_bin_get_by_name(GST_BIN(microphone), "out");
    gst_app_sink_set_callbacks(GST_APP_SINK(out), &spoken, this, nullptr);
    gst_object_unref(out);
    gst_element_set_state(microphone, GST_STATE_PLAYING);
    gst_element_set_state(camera, GST_STATE_PLAYING);
    gst_element_set_state(decoder, GST_STATE_PLAYING);
  }

  void start(const Json& op) {
    // A second start replaces the open call, and the reader then sees "stopped" before "started".
    stop();
    tcg::shell::CallOptions options;
    options.host = op.value("host", false);
    options.ice_servers = op.value("iceServers", Json::array());
    options.loopback_only = true;
    options.silent = true;
    GstElement* in = gst_bin_get_by_name(GST_BIN(decoder), "in");
    tcg::shell::CallEvents events;
    events.signal = [](const std::string& payload) { say({{"signal", payload}}); };
    events.state = [](const std::string& state) { say({{"state", state}}); };
    // The callback keeps a plain pointer to the appsrc. start() gives its own reference back
    // below, but the decoder pipeline still holds the element, so the decoder has to outlive the
    // call.
    events.frame = [in](const std::uint8_t* data, std::size_t size, bool key) {
      // The bytes are copied because the buffer travels on through the pipeline after this
      // callback returns. Pushing it passes ownership to appsrc, so there is no unref here.
      GstBuffer* b = gst_buffer_new_memdup(data, size);
      if (!key) GST_BUFFER_FLAG_SET(b, GST_BUFFER_FLAG_DELTA_UNIT);
      gst_app_src_push_buffer(GST_APP_SRC(in), b);
    };
    events.keyframe_wanted = [] { say({{"keyframe", true}}); };
    events.sound = [](long long pieces) {
      if (pieces == 1 || pieces % 50 == 0) say({{"heard", pieces}});
    };
    events.failed = [](const std::string& text) { say({{"failed", text}}); };
    // Runs without call_lock, so the camera and microphone threads are not held up meanwhile; they
    // find no call and drop their buffers.
    auto call = tcg::shell::TableCall::start(std::move(options), std::move(events));
    gst_object_unref(in);
    if (!call) {
      say({{"failed", call.error().display()}});
      return;
    }
    std::lock_guard lock(call_lock);
    // The local variable hides the member of the same name, so the member needs this->.
    this->call = std::move(*call);
    say({{"started", true}});
  }

  void stop() {
    // The call is moved out under the lock but destroyed after it is released, so streaming
    // threads do not wait for the teardown.
    std::unique_ptr<tcg::shell::TableCall> ending;
    {
      std::lock_guard lock(call_lock);
      ending = std::move(call);
    }
    if (!ending) return;
    ending.reset();
    // Reset after the call is gone, so that the next call's first decoded frame is number 1 and is
    // reported.
    decoded = 0;
    say({{"stopped", true}});
  }

  void handle(const Json& op) {
    const std::string name = op.value("op", std::string());
    if (name == "start") return start(op);
    if (name == "stop") return stop();
    // Answered before the check for an open call, so the driver can count threads and descriptors
    // before, during and after one.
    if (name == "census") {
      const tcg::shell::ProcessCensus c = tcg::shell::process_census();
      return say({{"threads", c.threads}, {"fds", c.descriptors}});
    }
    // std::mutex is not recursive and start() and stop() lock it themselves, so those two must be
    // dispatched above this line. A signal or sending command without an open call is ignored.
    std::lock_guard lock(call_lock);
    if (!call) return;
    if (name == "signal") call->signal(op.value("payload", std::string()));
    if (name == "sending") call->set_sending(op.value("on", false), op.value("microphone", false));
  }
};

}  // namespace

int main(int argc, char** argv) {
  gst_init(&argc, &argv);
  Probe probe;
  probe.make_media();
  std::string line;
  // Commands are handled one at a time in order. Lines that do not parse, or are not objects, are
  // skipped without a reply.
  while (std::getline(std::cin, line)) {
    auto op = tcg::parse_json(line);
    if (op && op->is_object()) probe.handle(*op);
  }
  // The call ends first, while the appsrc its frame callback points to still exists. Then the
  // pipelines go to NULL, which stops the streaming threads that use probe, and only then are they
  // released: an element must be in the NULL state before its last reference goes.
  probe.stop();
  gst_element_set_state(probe.camera, GST_STATE_NULL);
  gst_element_set_state(probe.decoder, GST_STATE_NULL);
  gst_element_set_state(probe.microphone, GST_STATE_NULL);
  gst_object_unref(probe.microphone);
  gst_object_unref(probe.camera);
  gst_object_unref(probe.decoder);
  return 0;
}
