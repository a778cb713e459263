#include "shell/table_call.hpp"

#define GST_USE_UNSTABLE_API
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>

#include "shell/call_description.hpp"

namespace tcg::shell {

using namespace std::chrono_literals;

namespace {

constexpr const char* kVideoCaps =
    "application/x-rtp,media=video,encoding-name=VP8,payload=96,clock-rate=90000,"
    "rtcp-fb-nack-pli=(boolean)true,rtcp-fb-ccm-fir=(boolean)true";
constexpr const char* kAudioCaps =
    "application/x-rtp,media=audio,encoding-name=OPUS,payload=111,clock-rate=48000,encoding-params=(string)2";

// The media stream the peer sees this side's camera and microphone in.
constexpr const char* kStream = "table";

// "stun:host:port" -> "stun://host:port"; "turn:host:port" with a user -> "turn://user:pass@host:port".
std::string uri_with_slashes(const std::string& url, const std::string& user_info) {
  const size_t colon = url.find(':');
  std::string rest = url.substr(colon + 1);
  if (rest.rfind("//", 0) == 0) rest.erase(0, 2);
  rest = rest.substr(0, rest.find('?'));
  return url.substr(0, colon) + "://" + (user_info.empty() ? "" : user_info + "@") + rest;
}

std::int64_t since_epoch(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

std::string escaped(const std::string& s) {
  gchar* e = g_uri_escape_string(s.c_str(), nullptr, FALSE);
  std::string out(e);
  g_free(e);
  return out;
}

// The urls of one server entry: a text or a list of texts.
std::vector<std::string> server_urls(const Json& server) {
  std::vector<std::string> out;
  if (!server.is_object()) return out;
  auto urls = server.find("urls");
  if (urls == server.end()) return out;
  if (urls->is_string()) out.push_back(urls->get<std::string>());
  if (urls->is_array())
    for (const Json& u : *urls)
      if (u.is_string()) out.push_back(u.get<std::string>());
  return out;
}

std::string text_of(const Json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The promise's reply, waited for on the caller's thread; an error reply or none gives nullptr.
const GstStructure* wait_reply(GstPromise* promise) {
  if (gst_promise_wait(promise) != GST_PROMISE_RESULT_REPLIED) return nullptr;
  const GstStructure* reply = gst_promise_get_reply(promise);
  if (!reply || gst_structure_has_field(reply, "error")) return nullptr;
  return reply;
}

std::string sdp_text(const GstWebRTCSessionDescription* d) {
  gchar* text = gst_sdp_message_as_text(d->sdp);
  std::string out(text);
  g_free(text);
  return out;
}

GstWebRTCSessionDescription* description_from(GstWebRTCSDPType type, const std::string& text) {
  GstSDPMessage* sdp = nullptr;
  if (gst_sdp_message_new_from_text(text.c_str(), &sdp) != GST_SDP_OK) return nullptr;
  return gst_webrtc_session_description_new(type, sdp);
}

}  // namespace

struct TableCall::Impl {
  CallOptions options;
  std::mutex events_lock;  // held while a callback runs, and by the destructor to silence them
  CallEvents events;
  bool silenced = false;

  GstElement* pipeline = nullptr;
  GstElement* webrtc = nullptr;
  GstElement* source = nullptr;
  GstElement* payloader = nullptr;
  GstElement* microphone = nullptr;
  GstElement* sound_payloader = nullptr;
  std::atomic<bool> sending{false};
  std::atomic<bool> speaking{false};
  // The microphone's timeline on the pipeline's: its packets' running time is `sound_base` + their own
  // time, fixed at the first packet after the microphone went on (or after the page's encoder restarted).
  std::mutex sound_lock;
  bool sound_based = false;
  GstClockTime sound_base = 0;
  GstClockTime sound_last = 0;
  std::atomic<long long> sound_pieces{0};

  // The watch over a vanished peer (call::SilenceWatch), looked at by the worker between its jobs.
  std::atomic<bool> heard{false};          // something came from the peer: set on the receiving thread
  std::atomic<bool> connected{false};      // the engine's own state is "connected"
  std::atomic<std::int64_t> pushed_at{0};  // steady clock (ns) of the last frame the page gave
  call::SilenceWatch watch;
  bool quiet = false;  // worker only: "disconnected" shown for a silent peer
  bool gone = false;   // worker only: the watch has ended the call

  // The negotiation's own thread: signals and offers one after another, each waiting for its promises.
  std::thread worker;
  std::mutex queue_lock;
  std::condition_variable queue_ready;
  std::deque<std::function<void()>> queue;
  bool stopping = false;

  // Worker thread only: the texts of the current descriptions, as the peer sees them.
  std::string local_sdp;
  std::string remote_sdp;
  std::mutex sdp_lock;  // local_sdp, held and describing are shared with the candidate callback
  // Candidates gathered while their description has not gone out yet: the peer could not place them.
  bool describing = false;
  std::vector<std::pair<guint, std::string>> held;

  template <class F>
  void emit(F&& f) {
    std::lock_guard lock(events_lock);
    if (!silenced) f(events);
  }

  void post(std::function<void()> job) {
    {
      std::lock_guard lock(queue_lock);
      if (stopping) return;
      queue.push_back(std::move(job));
    }
    queue_ready.notify_one();
  }

  void run_worker() {
    constexpr auto kLookEvery = std::chrono::milliseconds(500);
    auto next_look = std::chrono::steady_clock::now() + kLookEvery;
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(queue_lock);
        queue_ready.wait_until(lock, next_look, [&] { return stopping || !queue.empty(); });
        if (stopping) return;
        if (!queue.empty()) {
          job = std::move(queue.front());
          queue.pop_front();
        }
      }
      if (job) job();
      if (std::chrono::steady_clock::now() >= next_look) {
        look_for_silence();
        next_look = std::chrono::steady_clock::now() + kLookEvery;
      }
    }
  }

  // Whether the peer's latest description says it sends media (its camera or its microphone) to this side.
  bool peer_sends() const {
    for (const auto& line : call::media_lines(remote_sdp))
      if ((line.kind == "video" || line.kind == "audio") &&
          (line.direction == call::Direction::sendrecv || line.direction == call::Direction::sendonly))
        return true;
    return false;
  }

  void look_for_silence() {
    watch_receivers();
    if (gone) return;
    const auto now = std::chrono::steady_clock::now();
    const bool pushing = since_epoch(now) - pushed_at.load() < std::chrono::nanoseconds(2s).count();
    const bool expecting = connected.load() && (peer_sends() || ((sending.load() || speaking.load()) && pushing));
    switch (watch.look(now, expecting, heard.exchange(false))) {
      case call::SilenceWatch::Verdict::connected:
        if (quiet) {
          quiet = false;
          if (connected.load()) emit([](CallEvents& e) { e.state("connected"); });
        }
        break;
      case call::SilenceWatch::Verdict::disconnected:
        if (!quiet) {
          quiet = true;
          emit([](CallEvents& e) { e.state("disconnected"); });
        }
        break;
      case call::SilenceWatch::Verdict::failed:
        gone = true;
        emit([](CallEvents& e) { e.state("failed"); });
        emit([](CallEvents& e) { e.failed("the other player stopped answering"); });
        break;
    }
  }

  // Every ICE receiver of the engine gets a probe that notes what arrives (media, reports, DTLS): the
  // engine makes them as the descriptions need them, so each look takes in the new ones.
  void watch_receivers() {
    GstIterator* it = gst_bin_iterate_recurse(GST_BIN(webrtc));
    GValue item = G_VALUE_INIT;
    for (bool more = true; more;) {
      switch (gst_iterator_next(it, &item)) {
        case GST_ITERATOR_OK: {
          auto* element = GST_ELEMENT(g_value_get_object(&item));
          GstElementFactory* factory = gst_element_get_factory(element);
          if (factory && g_str_equal(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), "nicesrc") &&
              !g_object_get_data(G_OBJECT(element), "tallowmere-watched")) {
            g_object_set_data(G_OBJECT(element), "tallowmere-watched", GINT_TO_POINTER(1));
            if (GstPad* pad = gst_element_get_static_pad(element, "src")) {
              gst_pad_add_probe(
                  pad, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                  &Impl::on_arrival, this, nullptr);
              gst_object_unref(pad);
            }
          }
          g_value_reset(&item);
          break;
        }
        case GST_ITERATOR_RESYNC: gst_iterator_resync(it); break;
        default: more = false; break;
      }
    }
    g_value_unset(&item);
    gst_iterator_free(it);
  }

  static GstPadProbeReturn on_arrival(GstPad*, GstPadProbeInfo*, gpointer data) {
    static_cast<Impl*>(data)->heard.store(true);
    return GST_PAD_PROBE_OK;
  }

  GstWebRTCSignalingState signaling_state() {
    GstWebRTCSignalingState s = GST_WEBRTC_SIGNALING_STATE_STABLE;
    g_object_get(webrtc, "signaling-state", &s, nullptr);
    return s;
  }

  // What this side sends now: video while the camera is on, sound while the microphone is.
  call::Sends sends() const { return {sending.load(), speaking.load()}; }

  // The payloaders number their packets as the negotiated description does (its first line of each kind).
  void use_payload_types(const std::string& sdp) {
    const auto lines = call::media_lines(sdp);
    bool video = false, audio = false;
    for (size_t i = 0; i < lines.size(); ++i) {
      const int index = static_cast<int>(i);
      if (lines[i].kind == "video" && !std::exchange(video, true)) {
        if (auto pt = call::payload_type(sdp, index, "VP8"))
          g_object_set(payloader, "pt", static_cast<guint>(*pt), nullptr);
      } else if (lines[i].kind == "audio" && !std::exchange(audio, true)) {
        if (auto pt = call::payload_type(sdp, index, "OPUS"))
          g_object_set(sound_payloader, "pt", static_cast<guint>(*pt), nullptr);
      }
    }
  }

  bool set_local(GstWebRTCSessionDescription* d) {
    GstPromise* p = gst_promise_new();
    g_signal_emit_by_name(webrtc, "set-local-description", d, p);
    const bool ok = gst_promise_wait(p) == GST_PROMISE_RESULT_REPLIED &&
                    !(gst_promise_get_reply(p) && gst_structure_has_field(gst_promise_get_reply(p), "error"));
    gst_promise_unref(p);
    return ok;
  }

  bool set_remote(GstWebRTCSDPType type, const std::string& text) {
    GstWebRTCSessionDescription* d = description_from(type, call::all_sendrecv(text));
    if (!d) return false;
    GstPromise* p = gst_promise_new();
    g_signal_emit_by_name(webrtc, "set-remote-description", d, p);
    const bool ok = gst_promise_wait(p) == GST_PROMISE_RESULT_REPLIED &&
                    !(gst_promise_get_reply(p) && gst_structure_has_field(gst_promise_get_reply(p), "error"));
    gst_promise_unref(p);
    gst_webrtc_session_description_free(d);
    if (ok) remote_sdp = text;
    return ok;
  }

  // A failed step leaves the call as it was; the next negotiation tries again.
  void make_offer() {
    GstPromise* p = gst_promise_new();
    g_signal_emit_by_name(webrtc, "create-offer", nullptr, p);
    GstWebRTCSessionDescription* offer = nullptr;
    if (const GstStructure* reply = wait_reply(p))
      gst_structure_get(reply, "offer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &offer, nullptr);
    gst_promise_unref(p);
    if (!offer) return;
    hold_candidates();
    const bool set = set_local(offer);
    const std::string engine = sdp_text(offer);
    gst_webrtc_session_description_free(offer);
    if (!set) return release_candidates();
    const std::string peer =
        call::with_one_stream(call::with_directions(engine, call::offer_directions(engine, sends())), kStream);
    {
      std::lock_guard lock(sdp_lock);
      local_sdp = peer;
    }
    use_payload_types(engine);
    emit([&](CallEvents& e) { e.signal(call::description_signal(call::SignalKind::offer, peer)); });
    release_candidates();
  }

  void answer(const std::string& offer_text) {
    if (!set_remote(GST_WEBRTC_SDP_TYPE_OFFER, offer_text)) return;
    GstPromise* p = gst_promise_new();
    g_signal_emit_by_name(webrtc, "create-answer", nullptr, p);
    GstWebRTCSessionDescription* answer = nullptr;
    if (const GstStructure* reply = wait_reply(p))
      gst_structure_get(reply, "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &answer, nullptr);
    gst_promise_unref(p);
    if (!answer) return;
    hold_candidates();
    const bool set = set_local(answer);
    const std::string engine = sdp_text(answer);
    gst_webrtc_session_description_free(answer);
    if (!set) return release_candidates();
    const std::string peer =
        call::with_one_stream(call::with_directions(call::with_offer_extension_ids(engine, offer_text),
                                                    call::answer_directions(offer_text, sends())),
                              kStream);
    {
      std::lock_guard lock(sdp_lock);
      local_sdp = peer;
    }
    use_payload_types(engine);
    emit([&](CallEvents& e) { e.signal(call::description_signal(call::SignalKind::answer, peer)); });
    release_candidates();
  }

  void handle(const call::Signal& s) {
    switch (s.kind) {
      case call::SignalKind::offer: answer(s.sdp); break;
      case call::SignalKind::answer:
        if (signaling_state() == GST_WEBRTC_SIGNALING_STATE_HAVE_LOCAL_OFFER)
          ignore_failure_bool(set_remote(GST_WEBRTC_SDP_TYPE_ANSWER, s.sdp));
        break;
      case call::SignalKind::ice: {
        // The line is named against the description the candidate belongs to: the peer's.
        std::string sdp = remote_sdp;
        if (sdp.empty()) {
          std::lock_guard lock(sdp_lock);
          sdp = local_sdp;
        }
        auto index = call::mline_index_for(sdp, s.candidate);
        const std::string candidate = text_of(s.candidate, "candidate");
        if (index && !candidate.empty())
          g_signal_emit_by_name(webrtc, "add-ice-candidate", static_cast<guint>(*index), candidate.c_str());
        break;
      }
      case call::SignalKind::renegotiate:
        if (options.host) make_offer();
        break;
    }
  }

  static void ignore_failure_bool(bool) {}

  void hold_candidates() {
    std::lock_guard lock(sdp_lock);
    describing = true;
  }

  // The description is out (or failed): the candidates gathered meanwhile follow it, in order.
  void release_candidates() {
    std::vector<std::pair<guint, std::string>> waiting;
    std::string sdp;
    {
      std::lock_guard lock(sdp_lock);
      describing = false;
      waiting = std::move(held);
      held.clear();
      sdp = local_sdp;
    }
    for (const auto& [mline, candidate] : waiting)
      if (auto payload = call::candidate_signal(candidate, static_cast<int>(mline), sdp))
        emit([&](CallEvents& e) { e.signal(*payload); });
  }

  // ---- the pipeline ----

  static void on_candidate(GstElement*, guint mline, gchar* candidate, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    std::string sdp;
    {
      std::lock_guard lock(self->sdp_lock);
      if (self->describing) {
        self->held.emplace_back(mline, candidate ? candidate : "");
        return;
      }
      sdp = self->local_sdp;
    }
    auto payload = call::candidate_signal(candidate ? candidate : "", static_cast<int>(mline), sdp);
    if (payload) self->emit([&](CallEvents& e) { e.signal(*payload); });
  }

  static void on_state(GObject* object, GParamSpec*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
    g_object_get(object, "connection-state", &state, nullptr);
    GEnumClass* names = static_cast<GEnumClass*>(g_type_class_ref(GST_TYPE_WEBRTC_PEER_CONNECTION_STATE));
    GEnumValue* value = g_enum_get_value(names, state);
    const std::string text = value ? value->value_nick : "new";
    g_type_class_unref(names);
    self->connected.store(state == GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED);
    self->emit([&](CallEvents& e) { e.state(text); });
    if (state == GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED) self->emit([](CallEvents& e) { e.keyframe_wanted(); });
  }

  static GstFlowReturn on_sample(GstAppSink* sink, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample) return GST_FLOW_OK;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
      const bool key = !GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT);
      self->emit([&](CallEvents& e) { e.frame(map.data, map.size, key); });
      gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
  }

  static GstPadProbeReturn on_sound(GstPad*, GstPadProbeInfo*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    const long long n = ++self->sound_pieces;
    self->emit([n](CallEvents& e) {
      if (e.sound) e.sound(n);
    });
    return GST_PAD_PROBE_OK;
  }

  // The other player's sound, decoded and played on the desktop's output (or nowhere, for the tests).
  GstElement* sound_branch() {
    const char* decode = "queue ! rtpopusdepay ! opusdec plc=true name=decode ! audioconvert ! audioresample ! ";
    GstElement* bin = gst_parse_bin_from_description(
        (std::string(decode) + (options.silent ? "fakesink sync=false async=false" : "autoaudiosink")).c_str(), TRUE,
        nullptr);
    // Without the desktop's sink (a plugin missing) the call goes on, silent.
    if (!bin)
      bin = gst_parse_bin_from_description((std::string(decode) + "fakesink sync=false async=false").c_str(), TRUE,
                                           nullptr);
    if (!bin) return nullptr;
    GstElement* decoder = gst_bin_get_by_name(GST_BIN(bin), "decode");
    GstPad* out = gst_element_get_static_pad(decoder, "src");
    gst_pad_add_probe(out, GST_PAD_PROBE_TYPE_BUFFER, &Impl::on_sound, this, nullptr);
    gst_object_unref(out);
    gst_object_unref(decoder);
    return bin;
  }

  // The other player's media: video decoded here and handed to the page as JPEG pictures, sound played
  // here. The page does not decode VP8 itself: WebKitGTK's GStreamer decoder in the page's process, beside
  // the camera's own picture, crashed or deadlocked that process within a minute of a call.
  static void on_pad(GstElement*, GstPad* pad, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps) caps = gst_pad_query_caps(pad, nullptr);
    const GstStructure* s = caps ? gst_caps_get_structure(caps, 0) : nullptr;
    const gchar* media = s ? gst_structure_get_string(s, "media") : nullptr;
    const bool video = media && g_str_equal(media, "video");
    const bool audio = media && g_str_equal(media, "audio");
    if (caps) gst_caps_unref(caps);
    GstElement* bin = nullptr;
    if (video) {
      bin = gst_parse_bin_from_description(
          "queue ! rtpvp8depay name=depay ! vp8dec ! videoconvert ! jpegenc quality=85 ! "
          "appsink name=frames emit-signals=false sync=false max-buffers=2 drop=true",
          TRUE, nullptr);
      GstElement* depay = gst_bin_get_by_name(GST_BIN(bin), "depay");
      GObjectClass* klass = G_OBJECT_GET_CLASS(depay);
      if (g_object_class_find_property(klass, "request-keyframe"))
        g_object_set(depay, "request-keyframe", TRUE, nullptr);
      if (g_object_class_find_property(klass, "wait-for-keyframe"))
        g_object_set(depay, "wait-for-keyframe", TRUE, nullptr);
      gst_object_unref(depay);
      GstElement* sink = gst_bin_get_by_name(GST_BIN(bin), "frames");
      GstAppSinkCallbacks callbacks{};
      callbacks.new_sample = &Impl::on_sample;
      gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, self, nullptr);
      gst_object_unref(sink);
    } else if (audio) {
      bin = self->sound_branch();
    } else {
      bin = gst_parse_bin_from_description("fakesink sync=false async=false", TRUE, nullptr);
    }
    if (!bin) return;
    gst_bin_add(GST_BIN(self->pipeline), bin);
    gst_element_sync_state_with_parent(bin);
    GstPad* sink_pad = gst_element_get_static_pad(bin, "sink");
    gst_pad_link(pad, sink_pad);
    gst_object_unref(sink_pad);
  }

  // A key-unit request from the other side's receiver travels up the sending branch.
  static GstPadProbeReturn on_upstream(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    const GstStructure* s = event ? gst_event_get_structure(event) : nullptr;
    if (s && gst_structure_has_name(s, "GstForceKeyUnit")) self->emit([](CallEvents& e) { e.keyframe_wanted(); });
    return GST_PAD_PROBE_OK;
  }

  static GstBusSyncReply on_bus(GstBus*, GstMessage* message, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
      GError* error = nullptr;
      gst_message_parse_error(message, &error, nullptr);
      const std::string text = error ? error->message : "pipeline error";
      if (error) g_error_free(error);
      self->emit([&](CallEvents& e) { e.failed(text); });
    }
    // A dropped message is the handler's to release: each holds its source, so one kept keeps the whole
    // pipeline alive (its ICE sockets and threads too) after the call has ended.
    gst_message_unref(message);
    return GST_BUS_DROP;
  }

  Status build() {
    GError* error = nullptr;
    pipeline = gst_parse_launch(
        "webrtcbin name=call bundle-policy=max-bundle "
        "appsrc name=camera is-live=true format=time do-timestamp=true max-bytes=4000000 "
        "caps=video/x-vp8 ! rtpvp8pay name=pay pt=96 picture-id-mode=15-bit mtu=1200 ! queue ! call.sink_0 "
        "appsrc name=microphone is-live=true format=time max-bytes=200000 "
        "caps=audio/x-opus,channel-mapping-family=0,channels=1,rate=48000 ! rtpopuspay name=soundpay pt=111 ! "
        "queue ! call.sink_1",
        &error);
    if (!pipeline) {
      std::string text = error ? error->message : "cannot make the call's pipeline";
      if (error) g_error_free(error);
      return AppError::message("the window's call cannot start: " + text);
    }
    if (error) g_error_free(error);
    webrtc = gst_bin_get_by_name(GST_BIN(pipeline), "call");
    source = gst_bin_get_by_name(GST_BIN(pipeline), "camera");
    payloader = gst_bin_get_by_name(GST_BIN(pipeline), "pay");
    microphone = gst_bin_get_by_name(GST_BIN(pipeline), "microphone");
    sound_payloader = gst_bin_get_by_name(GST_BIN(pipeline), "soundpay");

    for (const Json& server : options.ice_servers) {
      for (const std::string& url : server_urls(server)) {
        if (url.rfind("stun:", 0) == 0) {
          g_object_set(webrtc, "stun-server", uri_with_slashes(url, "").c_str(), nullptr);
        } else if (url.rfind("turn:", 0) == 0 || url.rfind("turns:", 0) == 0) {
          const std::string user = text_of(server, "username");
          const std::string info = escaped(user) + ":" + escaped(text_of(server, "credential"));
          gboolean added = FALSE;
          g_signal_emit_by_name(webrtc, "add-turn-server", uri_with_slashes(url, info).c_str(), &added);
        }
      }
    }
    if (options.loopback_only) {
      GstWebRTCICE* ice = nullptr;
      g_object_get(webrtc, "ice-agent", &ice, nullptr);
      if (ice) {
        gboolean added = FALSE;
        g_signal_emit_by_name(ice, "add-local-ip-address", "127.0.0.1", &added);
        gst_object_unref(ice);
      }
    }

    // The codecs are fixed when each line is made: an offer of a line without them fails.
    for (const auto& [pad_name, caps_text] : {std::pair{"sink_0", kVideoCaps}, std::pair{"sink_1", kAudioCaps}}) {
      GstPad* pad = gst_element_get_static_pad(webrtc, pad_name);
      GstWebRTCRTPTransceiver* line = nullptr;
      if (pad) g_object_get(pad, "transceiver", &line, nullptr);
      if (pad) gst_object_unref(pad);
      if (!line) return AppError::message("the window's call cannot start: no media line for " + std::string(pad_name));
      GstCaps* caps = gst_caps_from_string(caps_text);
      g_object_set(line, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV, "codec-preferences", caps,
                   nullptr);
      gst_caps_unref(caps);
      gst_object_unref(line);
    }

    g_signal_connect(webrtc, "on-ice-candidate", G_CALLBACK(&Impl::on_candidate), this);
    g_signal_connect(webrtc, "notify::connection-state", G_CALLBACK(&Impl::on_state), this);
    g_signal_connect(webrtc, "pad-added", G_CALLBACK(&Impl::on_pad), this);
    GstPad* pay_sink = gst_element_get_static_pad(payloader, "sink");
    gst_pad_add_probe(pay_sink, GST_PAD_PROBE_TYPE_EVENT_UPSTREAM, &Impl::on_upstream, this, nullptr);
    gst_object_unref(pay_sink);
    GstBus* bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, &Impl::on_bus, this, nullptr);
    gst_object_unref(bus);

    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
      return AppError::message("the window's call cannot start: its pipeline does not play");
    worker = std::thread([this] { run_worker(); });
    return {};
  }

  void shut_down() {
    {
      std::lock_guard lock(queue_lock);
      stopping = true;
      queue.clear();
    }
    queue_ready.notify_all();
    if (worker.joinable()) worker.join();
    {
      std::lock_guard lock(events_lock);
      silenced = true;
    }
    if (pipeline) {
      gst_element_set_state(pipeline, GST_STATE_NULL);
      GstBus* bus = gst_element_get_bus(pipeline);
      gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
      gst_object_unref(bus);
    }
    if (payloader) gst_object_unref(payloader);
    if (sound_payloader) gst_object_unref(sound_payloader);
    if (microphone) gst_object_unref(microphone);
    if (source) gst_object_unref(source);
    if (webrtc) gst_object_unref(webrtc);
    if (pipeline) gst_object_unref(pipeline);
    payloader = sound_payloader = microphone = source = webrtc = pipeline = nullptr;
  }
};

Result<std::unique_ptr<TableCall>> TableCall::start(CallOptions options, CallEvents events) {
  auto impl = std::make_shared<Impl>();
  impl->options = std::move(options);
  impl->events = std::move(events);
  if (auto built = impl->build(); !built.ok()) {
    impl->shut_down();
    return built.error();
  }
  return std::unique_ptr<TableCall>(new TableCall(std::move(impl)));
}

TableCall::TableCall(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

TableCall::~TableCall() { impl_->shut_down(); }

void TableCall::signal(std::string_view payload) {
  auto s = call::read_signal(payload);
  if (!s) return;
  Impl* impl = impl_.get();
  impl->post([impl, s = std::move(*s)] { impl->handle(s); });
}

void TableCall::set_sending(bool camera, bool microphone) {
  const bool camera_was = impl_->sending.exchange(camera);
  const bool microphone_was = impl_->speaking.exchange(microphone);
  if (camera_was == camera && microphone_was == microphone) return;
  Impl* impl = impl_.get();
  if (camera && !camera_was) impl->emit([](CallEvents& e) { e.keyframe_wanted(); });
  if (microphone && !microphone_was) {
    std::lock_guard lock(impl->sound_lock);
    impl->sound_based = false;
  }
  impl->post([impl] {
    if (impl->options.host) impl->make_offer();
    else impl->emit([](CallEvents& e) { e.signal(call::renegotiate_signal()); });
  });
}

void TableCall::push_frame(const std::uint8_t* data, std::size_t size, bool key) {
  if (!impl_->sending.load() || size == 0) return;
  impl_->pushed_at.store(since_epoch(std::chrono::steady_clock::now()));
  GstBuffer* buffer = gst_buffer_new_memdup(data, size);
  if (!key) GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT);
  gst_app_src_push_buffer(GST_APP_SRC(impl_->source), buffer);  // takes the buffer
}

void TableCall::push_sound(const std::uint8_t* data, std::size_t size, std::int64_t at) {
  Impl* impl = impl_.get();
  if (!impl->speaking.load() || size == 0 || at < 0) return;
  GstClock* clock = gst_element_get_clock(impl->pipeline);
  if (!clock) return;
  const GstClockTime now = gst_clock_get_time(clock) - gst_element_get_base_time(impl->pipeline);
  gst_object_unref(clock);
  const auto own = static_cast<GstClockTime>(at) * GST_USECOND;
  GstClockTime pts;
  {
    std::lock_guard lock(impl->sound_lock);
    // A packet before the last one (the page's encoder started again) starts a new timeline from now.
    if (!impl->sound_based || impl->sound_base + own <= impl->sound_last) {
      impl->sound_base = now > own ? now - own : 0;
      impl->sound_based = true;
    }
    pts = impl->sound_base + own;
    impl->sound_last = pts;
  }
  impl->pushed_at.store(since_epoch(std::chrono::steady_clock::now()));
  GstBuffer* buffer = gst_buffer_new_memdup(data, size);
  GST_BUFFER_PTS(buffer) = pts;
  gst_app_src_push_buffer(GST_APP_SRC(impl->microphone), buffer);  // takes the buffer
}

namespace {
int entries(const char* dir) {
  int n = 0;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec))
    ++n;
  return n;
}
}  // namespace

ProcessCensus process_census() { return {entries("/proc/self/task"), entries("/proc/self/fd")}; }

}  // namespace tcg::shell
