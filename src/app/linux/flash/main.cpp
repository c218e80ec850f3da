// lanternslide-flash: plays vector Flash movies for the player, with the Ruffle Flash player in
// a WebKitGTK web view, inside a window that the player names. The player starts it when a show
// of movies loads, writes commands on its standard input and reads its reports on descriptor 3
// (platform/flash_protocol.h says what both sides write).
//
// Usage: lanternslide-flash --window XID --ruffle FOLDER [--console on] [--sandbox off]
//
// What a movie may reach: the page, Ruffle's files and the current movie, all served by this
// program under its own URI scheme. Every other address goes to a proxy that is not there, the
// website data lives in memory only, and the web process runs in WebKit's sandbox where the
// system allows one.

#include <fcntl.h>
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/linux/flash/flash_swf.h"
#include "platform/flash_protocol.h"

namespace {

namespace protocol = lanternslide::platform::flash;
using lanternslide::flash::StageFacts;

constexpr const char* kScheme = "lanternslide";
constexpr const char* kOrigin = "lanternslide://flash/";
// Larger than any movie a show carries; a bigger file is not read.
constexpr std::uintmax_t kMaxMovieBytes = 512u << 20;

// The page: one Ruffle player filling the window. It reports through the "flash" message
// handler, one protocol line each message (the helper checks and passes them on).
//
// A movie must never run script in the page: Ruffle assigns a movie's "javascript:" addresses
// to the page's location and evaluates the name of an ExternalInterface call as script, and
// page script could post any report for any load. The page's policy therefore allows only the
// script files the scheme serves (the page's two below and Ruffle's), no inline script and no
// eval; WebAssembly may still be compiled. Ruffle's script access stays on, since FSCommands
// reach the page only with it, and the FSCommand handler gives a movie nothing but its own
// commands under its own load.
constexpr const char* kPage = R"html(<!DOCTYPE html>
<html><head><meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; script-src lanternslide://flash/setup.js lanternslide://flash/page.js lanternslide://flash/ruffle/ 'wasm-unsafe-eval'; connect-src lanternslide://flash/; img-src lanternslide://flash/ data:; media-src lanternslide://flash/; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'">
<style>
html, body { margin: 0; width: 100%; height: 100%; overflow: hidden; background: #000; cursor: none; }
#player { position: fixed; left: 0; top: 0; width: 100vw; height: 100vh; display: block; }
</style>
<script src="lanternslide://flash/setup.js"></script>
<script src="lanternslide://flash/ruffle/ruffle.js"></script>
</head><body>
<script src="lanternslide://flash/page.js"></script>
</body></html>
)html";

// Before Ruffle's script: its configuration.
constexpr const char* kSetupScript = R"js(
window.RufflePlayer = window.RufflePlayer || {};
const options = {
  publicPath: "lanternslide://flash/ruffle/",
  polyfills: false, autoplay: "on", unmuteOverlay: "hidden", splashScreen: false,
  preloader: false, contextMenu: "off", letterbox: "on", backgroundColor: null,
  allowScriptAccess: true, openUrlMode: "deny", allowFullscreen: false,
  showSwfDownload: false, warnOnUnsupportedContent: false, upgradeToHttps: false,
  socketProxy: [], logLevel: "error", preferredRenderer: "canvas", menu: false,
};
window.RufflePlayer.config = options;
)js";

// The player, its reports and the functions the helper calls.
constexpr const char* kPageScript = R"js(
const host = window.webkit.messageHandlers.flash;
let seq = 0, kind = "avm1", started = 0, rate = 0, timer = 0, warm = false;
// Only what changed is sent: the frame reporter speaks every frame.
let sentTotal = "", sentFrame = "";
function postChange(kind, value, last) {
  const line = kind + " " + seq + " " + value;
  if (line !== last) host.postMessage(line);
  return line;
}
const player = window.RufflePlayer.newest().createPlayer();
player.id = "player";
document.body.appendChild(player);
const ruffle = player.ruffle();
ruffle.addFSCommandHandler((command, args) => {
  const text = String(args ?? "");
  if (command === "lanternslide-frame") {
    const [current, total] = text.split("/").map(Number);
    if (Number.isInteger(current) && Number.isInteger(total) && total > 0) {
      sentTotal = postChange("total", total, sentTotal);
      sentFrame = postChange("frame", current, sentFrame);
    }
  } else {
    host.postMessage("command " + seq + " " + String(command) + "\t" + text);
  }
  return true;
});
player.addEventListener("loadedmetadata", () => {
  if (!warm) { warm = true; host.postMessage("warm"); return; }
  if (kind !== "avm2" || seq === 0) return;
  const meta = ruffle.metadata;
  rate = meta && meta.frameRate > 0 ? meta.frameRate : 12;
  if (meta && meta.numFrames > 0) host.postMessage("total " + seq + " " + meta.numFrames);
  started = performance.now();
  // ActionScript 3 movies tell no frame to the page: their frame is their time at their rate.
  const report = () => {
    host.postMessage("frame " + seq + " " + (1 + Math.floor((performance.now() - started) / 1000 * rate)));
  };
  clearInterval(timer);
  report();
  timer = setInterval(report, 100);
});
window.addEventListener("error", () => { if (seq > 0) host.postMessage("failed " + seq); });
function lanternslideLoad(newSeq, newKind, url) {
  clearInterval(timer);
  seq = newSeq; kind = newKind;
  ruffle.load(Object.assign({}, options, { url: url })).catch(() => host.postMessage("failed " + seq));
}
function lanternslidePause() { ruffle.suspend(); }
function lanternslideResume() { ruffle.resume(); }
function lanternslideStop() {
  clearInterval(timer);
  seq = 0; kind = "none";
  ruffle.load(Object.assign({}, options, { url: "lanternslide://flash/blank.swf" })).catch(() => {});
}
ruffle.load(Object.assign({}, options, { url: "lanternslide://flash/blank.swf" }))
  .catch(() => host.postMessage("failed 0"));
)js";

struct Helper {
  Window parent = 0;
  std::filesystem::path ruffleFolder;
  std::set<std::string> ruffleFiles;  // the names the scheme serves from that folder
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  int lastWidth = 0;
  int lastHeight = 0;
  // The movie of the current load, and the reporter that plays it.
  std::uint64_t seq = 0;
  std::vector<std::uint8_t> movie;
  std::vector<std::uint8_t> reporter;
  std::vector<std::uint8_t> blank = lanternslide::flash::BlankSwf();
  // Commands: a line too long for the protocol is dropped whole, never run cut short.
  lanternslide::platform::flash::LineSplitter input{protocol::kMaxCommandLine};
  bool console = false;
  bool sandbox = true;
  bool warm = false;
  std::vector<std::string> waiting;  // scripts for the page before it is warm
};

Helper helper;

void Report(const std::string& line) {
  std::string out = line.substr(0, protocol::kMaxLine);
  out.push_back('\n');
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = write(protocol::kReportDescriptor, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) std::_Exit(0);  // the player has gone
    done += static_cast<std::size_t>(n);
  }
}

// Control characters would break the line; a report is one line of printable text.
std::string Printable(std::string_view text) {
  std::string out(text.substr(0, protocol::kMaxLine));
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t') c = ' ';
  }
  return out;
}

void RunScript(const std::string& script) {
  // Until Ruffle has played its first movie the page's functions may not be there yet: the
  // commands wait, in order.
  if (!helper.warm) {
    helper.waiting.push_back(script);
    return;
  }
  webkit_web_view_evaluate_javascript(helper.view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

// ---- The URI scheme: the page, Ruffle's files, the current movie

void Serve(WebKitURISchemeRequest* request, GBytes* bytes, const char* type) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(g_bytes_get_size(bytes)),
                                   type);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void ServeVector(WebKitURISchemeRequest* request, const std::vector<std::uint8_t>& data) {
  Serve(request, g_bytes_new(data.data(), data.size()), "application/x-shockwave-flash");
}

void NotFound(WebKitURISchemeRequest* request) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void OnSchemeRequest(WebKitURISchemeRequest* request, gpointer) {
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  if (uri.rfind(kOrigin, 0) != 0) return NotFound(request);
  std::string name = uri.substr(std::strlen(kOrigin));
  name = name.substr(0, name.find_first_of("?#"));
  if (name == "index.html") {
    return Serve(request, g_bytes_new_static(kPage, std::strlen(kPage)), "text/html");
  }
  if (name == "setup.js" || name == "page.js") {
    const char* script = name == "setup.js" ? kSetupScript : kPageScript;
    return Serve(request, g_bytes_new_static(script, std::strlen(script)), "text/javascript");
  }
  if (name == "blank.swf") return ServeVector(request, helper.blank);
  const std::string current = std::to_string(helper.seq) + ".swf";
  if (helper.seq != 0 && name == "movie/" + current) return ServeVector(request, helper.movie);
  if (helper.seq != 0 && name == "reporter/" + current) {
    return ServeVector(request, helper.reporter);
  }
  if (name.rfind("ruffle/", 0) == 0 && helper.ruffleFiles.count(name.substr(7)) != 0) {
    const std::filesystem::path file = helper.ruffleFolder / name.substr(7);
    gchar* contents = nullptr;
    gsize size = 0;
    if (!g_file_get_contents(file.c_str(), &contents, &size, nullptr)) return NotFound(request);
    const bool wasm = file.extension() == ".wasm";
    return Serve(request, g_bytes_new_take(contents, size),
                 wasm ? "application/wasm" : "text/javascript");
  }
  NotFound(request);
}

// ---- Commands from the player

std::string NextWord(std::string_view& rest) {
  const std::size_t space = rest.find(' ');
  std::string word(rest.substr(0, space));
  rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
  return word;
}

template <typename Number>
bool ToNumber(const std::string& word, Number& out) {
  if (word.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(word.c_str(), &end, 10);
  if (errno != 0 || *end != '\0') return false;
  out = static_cast<Number>(value);
  return static_cast<long long>(out) == value;
}

void Load(std::string_view rest) {
  std::uint64_t seq = 0;
  const std::string seqWord = NextWord(rest);
  const std::string kind = NextWord(rest);
  StageFacts stage;
  std::uint32_t background = 0;
  bool ok = ToNumber(seqWord, seq) && seq > 0 && (kind == "avm1" || kind == "avm2") &&
            ToNumber(NextWord(rest), stage.xMin) && ToNumber(NextWord(rest), stage.xMax) &&
            ToNumber(NextWord(rest), stage.yMin) && ToNumber(NextWord(rest), stage.yMax) &&
            ToNumber(NextWord(rest), stage.frameRate256);
  const std::string color = NextWord(rest);
  ok = ok && color.size() == 6 &&
       color.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
  if (ok) background = static_cast<std::uint32_t>(std::strtoul(color.c_str(), nullptr, 16));
  stage.background = background;
  const std::filesystem::path file{std::string(rest)};
  if (!ok || rest.empty()) {
    if (seq > 0) Report("failed " + std::to_string(seq));
    return;
  }
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  std::vector<std::uint8_t> bytes;
  if (!error && size <= kMaxMovieBytes) {
    std::ifstream in(file, std::ios::binary);
    bytes.resize(static_cast<std::size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
      bytes.clear();
    }
  }
  if (bytes.empty()) {
    Report("failed " + std::to_string(seq));
    return;
  }
  helper.seq = seq;
  helper.movie = std::move(bytes);
  const std::string movieUrl = std::string(kOrigin) + "movie/" + std::to_string(seq) + ".swf";
  std::string url = movieUrl;
  if (kind == "avm1") {
    helper.reporter = lanternslide::flash::FrameReporterSwf(stage, movieUrl);
    url = std::string(kOrigin) + "reporter/" + std::to_string(seq) + ".swf";
  }
  RunScript("lanternslideLoad(" + std::to_string(seq) + ", \"" + kind + "\", \"" + url + "\");");
}

void Command(std::string_view line) {
  std::string_view rest = line;
  const std::string name = NextWord(rest);
  if (name == "load") {
    Load(rest);
  } else if (name == "pause") {
    RunScript("lanternslidePause();");
  } else if (name == "resume") {
    RunScript("lanternslideResume();");
  } else if (name == "stop") {
    helper.seq = 0;
    helper.movie.clear();
    helper.reporter.clear();
    RunScript("lanternslideStop();");
  }
}

gboolean OnInput(gint fd, GIOCondition, gpointer) {
  char buffer[4096];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return G_SOURCE_CONTINUE;
  if (n <= 0) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }
  helper.input.Feed(std::string_view(buffer, static_cast<std::size_t>(n)), Command);
  return G_SOURCE_CONTINUE;
}

// ---- Messages from the page

void OnPageMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  gchar* text = jsc_value_to_string(value);
  const std::string line = Printable(text);
  g_free(text);
  // Only what the protocol knows reaches the player; a report of a load that has gone since is
  // dropped by the player.
  const auto report = protocol::ParseReport(line);
  if (!report) return;
  Report(line);
  // Ruffle that cannot play even the blank movie will play nothing: the player sees the helper
  // end and counts every movie as ended at once.
  if (report->kind == protocol::Report::Kind::kFailed && report->seq == 0 && !helper.warm) {
    gtk_main_quit();
    return;
  }
  if (report->kind == protocol::Report::Kind::kWarm && !helper.warm) {
    helper.warm = true;
    for (const std::string& script : std::exchange(helper.waiting, {})) RunScript(script);
  }
}

// ---- The window inside the player's

// The player's window may change its size; the view follows it.
gboolean FollowParent(gpointer) {
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  Window root = 0;
  int x = 0;
  int y = 0;
  unsigned width = 0;
  unsigned height = 0;
  unsigned border = 0;
  unsigned depth = 0;
  gdk_x11_display_error_trap_push(gdk_display_get_default());
  const Status got =
      XGetGeometry(display, helper.parent, &root, &x, &y, &width, &height, &border, &depth);
  if (gdk_x11_display_error_trap_pop(gdk_display_get_default()) != 0 || got == 0) {
    // The player's window is gone: so is the show.
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }
  if (static_cast<int>(width) != helper.lastWidth ||
      static_cast<int>(height) != helper.lastHeight) {
    helper.lastWidth = static_cast<int>(width);
    helper.lastHeight = static_cast<int>(height);
    gtk_window_resize(GTK_WINDOW(helper.window), std::max(1, helper.lastWidth),
                      std::max(1, helper.lastHeight));
    GdkWindow* own = gtk_widget_get_window(helper.window);
    if (own != nullptr) {
      XMoveResizeWindow(display, gdk_x11_window_get_xid(own), 0, 0,
                        static_cast<unsigned>(std::max(1, helper.lastWidth)),
                        static_cast<unsigned>(std::max(1, helper.lastHeight)));
    }
  }
  return G_SOURCE_CONTINUE;
}

// Whether WebKit's sandbox can run here: bubblewrap must be installed and able to make the
// namespaces it asks for (unprivileged user namespaces, or root).
bool SandboxWorks() {
  gchar* bwrap = g_find_program_in_path("bwrap");
  if (bwrap == nullptr) return false;
  const gchar* argv[] = {bwrap,       "--unshare-all", "--die-with-parent", "--ro-bind", "/", "/",
                         "/bin/true", nullptr};
  gint status = 0;
  const gboolean ran = g_spawn_sync(
      nullptr, const_cast<gchar**>(argv), nullptr,
      static_cast<GSpawnFlags>(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
      nullptr, nullptr, nullptr, &status, nullptr);
  g_free(bwrap);
  return ran && g_spawn_check_wait_status(status, nullptr);
}

gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri != nullptr && std::string_view(uri) == std::string(kOrigin) + "index.html") {
      webkit_policy_decision_use(decision);
      return TRUE;
    }
  } else if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // Responses come only from the scheme: every other address failed on the way.
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // No other page, and no new window.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// The web process is gone (crashed or killed): nothing more can play in this program. It ends,
// and the player starts another for its next movie.
void OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
  std::fprintf(stderr, "lanternslide-flash: the web process %s\n",
               reason == WEBKIT_WEB_PROCESS_CRASHED                ? "crashed"
               : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "ran out of memory"
                                                                   : "was ended");
  if (helper.seq != 0) Report("failed " + std::to_string(helper.seq));
  gtk_main_quit();
}

// The processes whose parent is this one, from /proc.
std::vector<pid_t> Children() {
  std::vector<pid_t> children;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text;
    std::getline(stat, text);
    // "PID (NAME) STATE PPID ...": the name may hold anything, so it is skipped from its end.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    long parent = 0;
    if (std::sscanf(text.c_str() + close + 1, " %c %ld", &state, &parent) == 2 &&
        parent == getpid()) {
      children.push_back(static_cast<pid_t>(std::stol(name)));
    }
  }
  return children;
}

// WebKit's processes (and the sandbox's, which this program adopts as their subreaper) end with
// this one: asked first, then killed, and reaped either way.
void EndChildren() {
  for (int round = 0; round < 100; ++round) {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    const std::vector<pid_t> children = Children();
    if (children.empty()) return;
    if (round == 50) {
      for (pid_t child : children) kill(child, SIGKILL);
    }
    g_usleep(20000);
  }
}

int Usage() {
  std::fprintf(
      stderr,
      "usage: lanternslide-flash --window XID --ruffle FOLDER [--console on] [--sandbox off]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  // WebKit's processes come back to this one when their own parent goes first, so that none
  // outlives it (see EndChildren).
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view option = argv[i];
    if (option == "--window") {
      char* end = nullptr;
      helper.parent = static_cast<Window>(std::strtoul(argv[i + 1], &end, 0));
      if (*end != '\0') return Usage();
    } else if (option == "--ruffle") {
      helper.ruffleFolder = argv[i + 1];
    } else if (option == "--console") {
      helper.console = std::string_view(argv[i + 1]) == "on";
    } else if (option == "--sandbox") {
      helper.sandbox = std::string_view(argv[i + 1]) != "off";
    } else {
      return Usage();
    }
  }
  if (helper.parent == 0 || helper.ruffleFolder.empty() || argc % 2 == 0) return Usage();
  // The report descriptor must be open: without it nobody listens.
  if (fcntl(protocol::kReportDescriptor, F_GETFD) < 0) return Usage();

  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(helper.ruffleFolder, error)) {
    const std::string name = entry.path().filename().string();
    const std::string extension = entry.path().extension().string();
    if (entry.is_regular_file(error) && (extension == ".js" || extension == ".wasm")) {
      helper.ruffleFiles.insert(name);
    }
  }
  if (helper.ruffleFiles.count("ruffle.js") == 0) {
    std::fprintf(stderr, "lanternslide-flash: no Ruffle in %s\n", helper.ruffleFolder.c_str());
    return 3;
  }

  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(&argc, &argv)) return 4;

  // Website data in memory only; no address outside the scheme reaches the network.
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
  WebKitNetworkProxySettings* proxy =
      webkit_network_proxy_settings_new("http://127.0.0.1:9", nullptr);
  webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
                                                         proxy);
  webkit_network_proxy_settings_free(proxy);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  if (helper.sandbox && SandboxWorks()) webkit_web_context_set_sandbox_enabled(context, TRUE);
  // Ruffle asks the page for its locale; under the C locale WebKit would give it none it knows.
  const gchar* languages[] = {"en-US", nullptr};
  webkit_web_context_set_preferred_languages(context, languages);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(context, kScheme, OnSchemeRequest, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-received::flash", G_CALLBACK(OnPageMessage), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "flash");

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_enable_webaudio(settings, TRUE);
  webkit_settings_set_enable_html5_local_storage(settings, FALSE);
  webkit_settings_set_enable_html5_database(settings, FALSE);
  webkit_settings_set_enable_page_cache(settings, FALSE);
  webkit_settings_set_enable_media_stream(settings, FALSE);
  webkit_settings_set_enable_webrtc(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  // The web process draws into memory and this program puts it on the screen: in a window
  // inside another program's, GL compositing costs the X server more than the copy costs here,
  // and more memory.
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // The page's console on standard output, for whoever looks into a movie that does not play.
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, helper.console);

  helper.view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                   "user-content-manager", content, "settings", settings, nullptr));
  g_signal_connect(helper.view, "decide-policy", G_CALLBACK(OnDecidePolicy), nullptr);
  g_signal_connect(helper.view, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated),
                   nullptr);
  GdkRGBA black{0, 0, 0, 1};
  webkit_web_view_set_background_color(helper.view, &black);

  helper.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(helper.window), FALSE);
  gtk_container_add(GTK_CONTAINER(helper.window), GTK_WIDGET(helper.view));
  gtk_widget_realize(helper.window);
  // Into the player's window before it is mapped, so it never shows on the desktop.
  GdkDisplay* gdkDisplay = gdk_display_get_default();
  Display* display = GDK_DISPLAY_XDISPLAY(gdkDisplay);
  gdk_x11_display_error_trap_push(gdkDisplay);
  XReparentWindow(display, gdk_x11_window_get_xid(gtk_widget_get_window(helper.window)),
                  helper.parent, 0, 0);
  XSync(display, False);
  if (gdk_x11_display_error_trap_pop(gdkDisplay) != 0) {
    std::fprintf(stderr, "lanternslide-flash: no window %#lx\n", helper.parent);
    return 5;
  }
  FollowParent(nullptr);
  gtk_widget_show_all(helper.window);
  GdkCursor* blank = gdk_cursor_new_for_display(gdkDisplay, GDK_BLANK_CURSOR);
  gdk_window_set_cursor(gtk_widget_get_window(helper.window), blank);
  g_object_unref(blank);
  g_timeout_add(250, FollowParent, nullptr);

  g_unix_fd_add(STDIN_FILENO, G_IO_IN, OnInput, nullptr);
  // Asked to end (the kernel sends SIGTERM when the player dies): in order, WebKit's processes
  // with it.
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add(
        signal,
        [](gpointer) {
          gtk_main_quit();
          return G_SOURCE_REMOVE;
        },
        nullptr);
  }
  webkit_web_view_load_uri(helper.view, (std::string(kOrigin) + "index.html").c_str());
  Report("ready");
  gtk_main();

  gtk_widget_destroy(helper.window);
  g_object_unref(settings);
  g_object_unref(content);
  g_object_unref(context);
  g_object_unref(data);
  EndChildren();
  return 0;
}
