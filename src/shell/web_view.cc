/*
 * Builds the page's view and carries four flows between it and the application. Page loads on the
 * app scheme are answered from the embedded, Brotli-packed files. A posted message goes from the
 * main thread to the serial command worker, where held values are expanded before the command is
 * handled, and its reply returns to the main thread. Events travel the other way as a script call
 * into the page. The drag handlers turn GTK's file-drag signals into such events, sharing one
 * flag, while the load handler clears the held values through the same worker.
 */
#include "shell/web_view.h"

#include <brotli/decode.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "lib/bridge.h"
#include "lib/held_values.h"
#include "shell/dialog.h"
#include "shell/gtk_app.h"
#include "shell/main_thread.h"
#include "shell/web_extension_dir.h"

namespace qr::shell {
namespace {

// Shared by the view's signal handlers. `file_drag` belongs to the main thread and is true from
// the first motion of a file drag until its leave or drop; it decides between "enter" and "over".
// `app` is borrowed and must outlive the view.
struct ViewState {
  GtkApp* app;
  bool file_drag = false;
  HeldValues held{};  // used on the serial command worker only
};

// Appends the unpacked file to `out` in pieces of up to 64 KiB: 150 KiB of output arrives as 64,
// 64 and 22. On failure `out` may already hold a part of the file, so the caller must drop it.
bool decompress(const EmbeddedFile& f, std::string* out) {
  BrotliDecoderState* s = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (s == nullptr) return false;
  const uint8_t* next_in = f.data;
  size_t avail_in = f.size;
  // Set so that the loop is entered once; the decoder's own result decides from then on.
  BrotliDecoderResult r = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  char buf[64 * 1024];
  while (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    uint8_t* next_out = reinterpret_cast<uint8_t*>(buf);
    size_t avail_out = sizeof buf;
    r = BrotliDecoderDecompressStream(s, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    // `avail_out` is now the unused rest of the buffer: with 43,008 of 65,536 bytes left, 22,528
    // were written and are appended.
    out->append(buf, sizeof buf - avail_out);
  }
  BrotliDecoderDestroyInstance(s);
  // The whole input was offered at once, so a file cut short ends the loop asking for more input
  // and counts as a failure here.
  return r == BROTLI_DECODER_RESULT_SUCCESS;
}

// Answers one request for the page's scheme. `data` is the GtkApp given at registration, not the
// ViewState that the view's handlers get.
void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
  auto* app = static_cast<GtkApp*>(data);
  const EmbeddedFile* file =
      resolve_asset(app->context().assets.files, webkit_uri_scheme_request_get_path(request));
  auto body = std::make_unique<std::string>();
  // An unknown path and a file that will not unpack end in the same error; half-unpacked output is
  // freed with `body` and never reaches the page.
  if (file == nullptr || !decompress(*file, body.get())) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  gsize size = body->size();
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), size, [](gpointer p) { delete static_cast<std::string*>(p); }, body.get());
  // The GBytes points into the string without copying it and deletes it through its free function,
  // so the unique_ptr must let go or the string would be freed twice.
  body.release();
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_content_type(response, std::string(file->mime).c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", std::string(file->mime).c_str());
  // Matching the prefix also covers a type with parameters, such as "text/html; charset=utf-8".
  if (file->mime.starts_with("text/html")) {
    soup_message_headers_append(headers, "Content-Security-Policy",
                                app->context().page_csp.c_str());
  }
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  // The response takes over `headers`, so they are not released here, unlike the objects this
  // function still holds a reference to.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

// TRUE means the decision was made here; FALSE leaves it to WebKit's default. Page addresses take
// that second way, as do decisions about responses.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri == nullptr || !is_page_uri(uri)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

// Returning null tells WebKit that no view was made for the request, so no window opens.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// A page that starts again knows none of the numbers it gave: what the last one left is dropped
// before any message of the new one is read (both go through the serial worker, in order).
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // Later stages of the load must not release: by then the new page may already have posted values
  // of its own.
  if (event != WEBKIT_LOAD_STARTED) return;
  auto* state = static_cast<ViewState*>(data);
  state->app->run_serial([state] { state->held.release(); });
}

// One posted message: kept alive until its reply is sent on the main thread.
struct PendingReply {
  // Both pointers hold a reference taken in on_bridge_message and given back in send_reply; null
  // means the reply has gone out.
  WebKitScriptMessageReply* reply;
  JSCContext* context;
};

// Main thread only, since it touches WebKit and JavaScript objects. The first call answers and
// clears the pointers, which all copies of the shared_ptr see, so a second call does nothing.
void send_reply(const std::shared_ptr<PendingReply>& p, const std::string& envelope) {
  if (p->reply == nullptr) return;
  JSCValue* value = jsc_value_new_string(p->context, envelope.c_str());
  webkit_script_message_reply_return_value(p->reply, value);
  g_object_unref(value);
  webkit_script_message_reply_unref(p->reply);
  g_object_unref(p->context);
  p->reply = nullptr;
  p->context = nullptr;
}

// Checks the message on the main thread, then queues it; the handler returns before the command
// has run. The extra references taken here keep the reply and its context alive until then.
gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* value,
                           WebKitScriptMessageReply* reply, gpointer data) {
  auto* state = static_cast<ViewState*>(data);
  GtkApp* app = state->app;
  auto pending = std::make_shared<PendingReply>(
      PendingReply{webkit_script_message_reply_ref(reply),
                   JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))});
  // WebKitGTK does not tell which frame posted a message, so the commands rest on no foreign
  // script running in any frame of the view: navigation and new windows are locked to the
  // page's origin (on_decide_policy, on_create), and the page's policy admits scripts and frames
  // from that origin only and no inline script but the hashed theme script; a frame of our own
  // origin is served the same policy and holds nothing but our own files. The check below is a
  // backstop on top of those.
  WebKitWebView* view = app->web_view();
  const char* uri = view != nullptr ? webkit_web_view_get_uri(view) : nullptr;
  if (uri == nullptr || !is_page_uri(uri)) {
    send_reply(pending, bridge_reply(Err("bridge refused: not the application's page")));
    return TRUE;
  }
  if (!jsc_value_is_string(value)) {
    send_reply(pending, bridge_reply(Err("invalid bridge message: expected a JSON string")));
    return TRUE;
  }
  gchar* raw = jsc_value_to_string(value);
  std::string message(raw);
  g_free(raw);
  // `mutable` lets the job move the message into expand instead of copying a text that may be
  // large.
  app->run_serial([state, app, message = std::move(message), pending]() mutable {
    // Holds its own share of `pending`, so it can still be called after this job has ended, from
    // whichever thread finishes the command.
    auto reply_on_main = [pending](std::string envelope) {
      post_to_main([pending, envelope = std::move(envelope)] { send_reply(pending, envelope); });
    };
    // Expansion comes before the message is handled, so a message that cannot be expanded is
    // answered with the error and runs no command.
    Result<std::string> expanded = state->held.expand(std::move(message));
    if (!expanded) {
      reply_on_main(bridge_reply(Err(std::string(expanded.error()))));
      return;
    }
    handle_bridge_message(
        *app, *expanded, reply_on_main,
        [state, app](std::string_view name, const nlohmann::json& args, ReplyFn& r) {
          // Answered here because the held values belong to this view's state. The reply "null" is
          // JSON text for a result without a value.
          if (name == kHeldReleaseCommand) {
            state->held.release();
            r(std::string("null"));
            return true;
          }
          return handle_dialog_command(*app, name, args, r);
        });
  });
  // TRUE tells WebKit that the reply will be given by this code, even though it comes later.
  return TRUE;
}

// Atoms are interned, so equal names are equal pointers and no text is compared. A drag that
// offers no targets gives false.
bool offers_uri_list(GdkDragContext* context) {
  GdkAtom uri_list = gdk_atom_intern_static_string("text/uri-list");
  for (GList* t = gdk_drag_context_list_targets(context); t != nullptr; t = t->next) {
    if (GDK_POINTER_TO_ATOM(t->data) == uri_list) return true;
  }
  return false;
}

void emit_drag(ViewState* state, const char* type, const std::vector<std::string>& paths) {
  // Only a page that is gone fails to take it, and then no one is left to tell.
  (void)state->app->emit(kDragDropEvent, drag_drop_payload(type, paths));
}

// The first motion sends "enter" and the following ones "over". Returning FALSE for a drag without
// a URI list, such as selected text, leaves it to WebKit's own handling.
gboolean on_drag_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time,
                        gpointer data) {
  auto* state = static_cast<ViewState*>(data);
  if (!offers_uri_list(context)) return FALSE;
  emit_drag(state, state->file_drag ? "over" : "enter", {});
  state->file_drag = true;
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

// GTK also emits drag-leave just before drag-drop, so a completed drop reaches the page as
// "enter", "over", "leave", "drop"; "leave" alone does not mean the files went elsewhere.
void on_drag_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer data) {
  auto* state = static_cast<ViewState*>(data);
  if (!offers_uri_list(context)) return;
  if (state->file_drag) emit_drag(state, "leave", {});
  state->file_drag = false;
  // This signal has no return value to claim it with; stopping the emission is what keeps WebKit's
  // default handler from running.
  g_signal_stop_emission_by_name(widget, "drag-leave");
}

// Only asks for the list; the paths arrive later in on_drag_data_received, which also finishes the
// drag.
gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time,
                      gpointer) {
  if (!offers_uri_list(context)) return FALSE;
  gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
  return TRUE;
}

void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint,
                           GtkSelectionData* selection, guint, guint time, gpointer data) {
  if (gtk_selection_data_get_target(selection) != gdk_atom_intern_static_string("text/uri-list")) {
    return;
  }
  auto* state = static_cast<ViewState*>(data);
  const guchar* bytes = gtk_selection_data_get_data(selection);
  gint length = gtk_selection_data_get_length(selection);
  std::vector<std::string> paths;
  // A failed transfer has a negative length, which the cast to size_t would turn into a huge one.
  // The page then still gets its "drop", with no paths.
  if (bytes != nullptr && length > 0) {
    paths = paths_from_uri_list(
        std::string_view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)));
  }
  state->file_drag = false;
  emit_drag(state, "drop", paths);
  // Success is TRUE, but delete is FALSE: the source must keep its files, as they were only
  // offered for copying.
  gtk_drag_finish(context, TRUE, FALSE, time);
  g_signal_stop_emission_by_name(widget, "drag-data-received");
}

#ifdef QR_TEST_HOOKS
// Hands the driver the window's existing view instead of making one. `data` is the GtkApp here.
GtkWidget* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  return GTK_WIDGET(static_cast<GtkApp*>(data)->web_view());
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "qiyan-redaction");
  webkit_application_info_set_version(info, 0, 3, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), data);
}
#endif

}  // namespace

bool is_page_uri(std::string_view uri) { return uri.starts_with(kPageOrigin); }

// The context is set up fully before the view is made, and the view before its signals are
// connected. The result carries GTK's floating reference, which the container it is put into takes
// over.
WebKitWebView* create_main_view(GtkApp& app, bool automation, const std::string& executable) {
  std::string data_dir = std::string(g_get_user_data_dir()) + "/com.orvane.redaction";
  std::string cache_dir = std::string(g_get_user_cache_dir()) + "/com.orvane.redaction";
  // WebKit's own storage (the page's local storage, caches) is private like ~/.qredaction; a
  // folder an earlier version left readable to others is closed as well.
  for (const std::string& dir : {data_dir, cache_dir}) {
    // For a folder that already exists the call succeeds without changing its mode, hence the
    // separate chmod.
    if (g_mkdir_with_parents(dir.c_str(), 0700) == 0) chmod(dir.c_str(), 0700);
  }
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_register_uri_scheme(context, kPageScheme, serve_asset, &app, nullptr);
  // Must be set before the context starts a web process, or it has no effect on that process.
  if (std::filesystem::path dir = web_process_extension_dir(executable, QR_INSTALL_LIBDIR);
      !dir.empty()) {
    webkit_web_context_set_web_extensions_directory(context, dir.c_str());
  }
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
#ifdef QR_TEST_HOOKS
  if (automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &app);
  }
#else
  // Without the test hooks the argument is overridden, so the view below cannot be created under
  // automation.
  automation = false;
#endif

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  auto* state = new ViewState{&app};  // lives as long as the process
  // Connected before the handler is registered, so no message can arrive unheard. The detail after
  // "::" must equal the registered name.
  g_signal_connect(content, "script-message-with-reply-received::bridge",
                   G_CALLBACK(on_bridge_message), state);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bridge",
                                                                         nullptr);

  WebKitSettings* settings = webkit_settings_new_with_settings(
      "enable-developer-extras", FALSE, "javascript-can-open-windows-automatically", FALSE,
      "enable-write-console-messages-to-stdout", FALSE, nullptr);
  // The context, the content manager and the automation flag can be set at construction only, so
  // they are passed here and not through setters.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, "settings",
      settings, "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
  // The view holds its own references by now; these give back the ones from creation.
  g_object_unref(settings);
  g_object_unref(content);
  g_object_unref(context);

  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), state);
  g_signal_connect(view, "create", G_CALLBACK(on_create), state);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), state);
  // Connected handlers run before the widget's default ones, which is what lets these four claim a
  // file drag ahead of WebKit.
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), state);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_drag_leave), state);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), state);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data_received), state);
  return view;
}

// Does nothing while the view shows no address or one outside the page's origin.
void send_event(WebKitWebView* view, const std::string& name, const std::string& payload_json) {
  const char* uri = webkit_web_view_get_uri(view);
  if (uri == nullptr || !is_page_uri(uri)) return;
  GVariantBuilder args;
  // Each entry becomes a variable of the script under its key. The values are passed as data and
  // not pasted into the source, so quotes or script text in a payload cannot change the code that
  // runs.
  g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&args, "{sv}", "name", g_variant_new_string(name.c_str()));
  g_variant_builder_add(&args, "{sv}", "payload", g_variant_new_string(payload_json.c_str()));
  // With no callback the outcome is not reported, and an event sent before the page has defined
  // its handler is dropped. The call takes over the floating arguments.
  webkit_web_view_call_async_javascript_function(
      view,
      "if (typeof window.__appEvent === 'function') window.__appEvent(name, JSON.parse(payload));",
      -1, g_variant_builder_end(&args), nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace qr::shell
