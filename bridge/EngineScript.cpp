/*
 * Runs a script in the WebKit engine behind a wxWebView and waits for its value by turning the
 * GLib main loop. The engine gets a heap-held shared_ptr to a CPending record, which on_finished
 * fills and frees. RunEngineScript polls that record, a one-shot timer flag and the caller's
 * giveUp test, and cancels the run when it stops waiting first.
 */
#include "bridge/EngineScript.h"

#include <memory>

#include <webkit2/webkit2.h>
#include <wx/webview.h>

namespace {

// Shared with the engine's callback: a run given up on leaves it to the callback, which may
// come much later or never.
struct CPending {
    bool bDone = false;
    CEngineAnswer answer;
};

void on_finished(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes ownership of the shared_ptr copy made for this run, so the record lives through this
    // callback even after RunEngineScript has returned.
    std::unique_ptr<std::shared_ptr<CPending>> holder(
        static_cast<std::shared_ptr<CPending>*>(data));
    CPending& pending = **holder;
    GError* error = nullptr;
    JSCValue* value =
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    // Starts as Failed: only a value that converts to text becomes Answered.
    pending.answer.state = CEngineAnswer::Failed;
    if (value) {
        pending.answer.bUndefined = jsc_value_is_undefined(value);
        if (char* text = jsc_value_to_string(value)) {
            pending.answer.strText = text;
            pending.answer.state = CEngineAnswer::Answered;
            g_free(text);
        }
        g_object_unref(value);
    } else if (error && error->message) {
        pending.answer.strText = error->message;
    }
    if (error)
        g_error_free(error);
    pending.bDone = true;
}

} // namespace

CEngineAnswer RunEngineScript(wxWebView* pView, const std::string& strScript,
                              std::chrono::milliseconds bound,
                              const std::function<bool()>& giveUp) {
    auto* web = pView ? static_cast<WebKitWebView*>(pView->GetNativeBackend()) : nullptr;
    if (!web || !WEBKIT_IS_WEB_VIEW(web))
        return {};
    auto pending = std::make_shared<CPending>();
    bool timedOut = false;
    GCancellable* cancel = g_cancellable_new();
    webkit_web_view_evaluate_javascript(
        web, strScript.data(), static_cast<gssize>(strScript.size()), nullptr, nullptr, cancel,
        on_finished, new std::shared_ptr<CPending>(pending));
    GSource* timer = g_timeout_source_new(static_cast<guint>(bound.count()));
    g_source_set_callback(
        timer,
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &timedOut, nullptr);
    g_source_attach(timer, nullptr);
    bool gaveUp = false;
    while (!pending->bDone && !timedOut && !(gaveUp = giveUp && giveUp()))
        g_main_context_iteration(nullptr, TRUE);
    g_source_destroy(timer);
    g_source_unref(timer);
    if (!pending->bDone)
        g_cancellable_cancel(cancel);
    g_object_unref(cancel);
    // When the answer arrived in the same iteration as the bound or giveUp, the answer still wins.
    if (pending->bDone)
        return pending->answer;
    CEngineAnswer answer;
    answer.state = gaveUp ? CEngineAnswer::GaveUp : CEngineAnswer::TimedOut;
    return answer;
}
