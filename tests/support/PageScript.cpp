#include "tests/support/PageScript.h"

#include <chrono>

#include <webkit2/webkit2.h>
#include <wx/webview.h>

namespace {

// Lives until the engine has answered, even when the caller gave up waiting.
struct CPendingScript {
    bool bDone = false;
    bool bAbandoned = false;
    bool bOk = false;
    std::string strValue;
};

void on_evaluated(GObject* source, GAsyncResult* result, gpointer data) {
    auto* pending = static_cast<CPendingScript*>(data);
    GError* error = nullptr;
    JSCValue* value =
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (value) {
        if (!jsc_value_is_undefined(value)) {
            char* text = jsc_value_to_string(value);
            pending->strValue = text ? text : "";
            pending->bOk = true;
            g_free(text);
        }
        g_object_unref(value);
    }
    if (error)
        g_error_free(error);
    if (pending->bAbandoned)
        delete pending;
    else
        pending->bDone = true;
}

} // namespace

bool RunPageScript(wxWebView* pView, const std::string& strScript, std::string* pResult,
                   int nTimeoutMs) {
    if (!pView)
        return false;
    auto* web = static_cast<WebKitWebView*>(pView->GetNativeBackend());
    if (!web || !WEBKIT_IS_WEB_VIEW(web))
        return false;
    auto* pending = new CPendingScript;
    GCancellable* cancel = g_cancellable_new();
    webkit_web_view_evaluate_javascript(web, strScript.c_str(),
                                        static_cast<gssize>(strScript.size()), nullptr, nullptr,
                                        cancel, on_evaluated, pending);
    // The same nested loop as the toolkit's own call, with a bound.
    GMainContext* context = g_main_context_default();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
    while (!pending->bDone && std::chrono::steady_clock::now() < deadline) {
        if (!g_main_context_iteration(context, FALSE))
            g_usleep(1000);
    }
    bool ok = false;
    if (pending->bDone) {
        ok = pending->bOk;
        if (ok && pResult)
            *pResult = std::move(pending->strValue);
        delete pending;
    } else {
        pending->bAbandoned = true;
        g_cancellable_cancel(cancel);
    }
    g_object_unref(cancel);
    return ok;
}
