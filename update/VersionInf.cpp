#include "update/VersionInf.h"

#include "app/AppGlobals.h"
#include "app/ErrorLog.h"
#include "app/FileUtil.h"
#include "app/TextUtil.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include <curl/curl.h>

namespace {

constexpr const char* kLoadCall = "pDoc->load()";

// Reports the exception being handled under the routine's own label.
void log_current_exception(CSourceSite site, const char* label) noexcept {
    try {
        LogReportQuietly(g_ErrorLog, site, label, label, CurrentExceptionText());
    } catch (...) {
    }
}

// ---- Fetching -------------------------------------------------------------------------------

bool curl_ready() {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ready;
}

struct FetchSink {
    std::string* pOut;
};

std::size_t on_fetch_data(char* p, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<FetchSink*>(user);
    const std::size_t len = size * count;
    // A document over the cap (also one sent without a length) stops the transfer.
    if (len > kMaxInfoDocumentSize - sink->pOut->size())
        return 0;
    try {
        sink->pOut->append(p, len);
    } catch (...) {
        return 0; // never let an exception cross the library
    }
    return len;
}

bool fetch_address(const std::string& strUrl, std::chrono::milliseconds timeout,
                   std::string* pOut) {
    if (!curl_ready())
        return false;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl)
        return false;
    CURL* h = curl.get();
    const long ms = static_cast<long>(std::max<std::chrono::milliseconds::rep>(timeout.count(), 1));
    FetchSink sink{pOut};
    bool ok = curl_easy_setopt(h, CURLOPT_URL, strUrl.c_str()) == CURLE_OK;
#if LIBCURL_VERSION_NUM >= 0x075500
    ok = ok && curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https,file") == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
#else
    ok = ok && curl_easy_setopt(h, CURLOPT_PROTOCOLS,
                                static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS |
                                                  CURLPROTO_FILE)) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS,
                                static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS)) == CURLE_OK;
#endif
    ok = ok && curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L) == CURLE_OK;
    // Worker threads: no signals for time-outs (the resolver runs on its own thread).
    ok = ok && curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, ms) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, ms) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE,
                                static_cast<curl_off_t>(kMaxInfoDocumentSize)) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_USERAGENT, "Brennix") == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_fetch_data) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink) == CURLE_OK;
    if (!ok)
        return false;
    if (curl_easy_perform(h) != CURLE_OK)
        return false;
    long status = 0;
    if (curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK)
        return false;
    return status < 400; // file: gives 0
}

bool read_local_file(const std::string& strPath, std::string* pOut) {
    struct stat st {};
    CFd file(OpenRegularFile(strPath, &st));
    if (!file.IsOpen())
        return false;
    if (static_cast<unsigned long long>(st.st_size) > kMaxInfoDocumentSize) {
        errno = EFBIG;
        return false;
    }
    // One byte more than the size shows a file that grew meanwhile; it is then read on up to
    // one byte past the cap, so that it is still refused when it grew too far.
    pOut->resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t got = ReadFull(file.Get(), pOut->data(), pOut->size());
    if (got == pOut->size()) {
        pOut->resize(kMaxInfoDocumentSize + 1);
        got += ReadFull(file.Get(), pOut->data() + got, pOut->size() - got);
    }
    if (got < pOut->size() && errno != 0)
        return false;
    if (got > kMaxInfoDocumentSize) {
        errno = EFBIG;
        return false;
    }
    pOut->resize(got);
    return true;
}

// The local path a file: address names (on this machine only), decoded.
bool file_address_path(const std::string& strUrl, std::string* pPath) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
    if (!url || curl_url_set(url.get(), CURLUPART_URL, strUrl.c_str(), 0) != CURLUE_OK)
        return false;
    char* host = nullptr;
    if (curl_url_get(url.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK) {
        const bool local = host[0] == '\0' || ::strcasecmp(host, "localhost") == 0;
        curl_free(host);
        if (!local)
            return false;
    }
    char* path = nullptr;
    if (curl_url_get(url.get(), CURLUPART_PATH, &path, CURLU_URLDECODE) != CURLUE_OK)
        return false;
    *pPath = path;
    curl_free(path);
    return true;
}

bool load_text(const std::string& strPath, std::chrono::milliseconds timeout, std::string* pOut) {
    if (StartsWithNoCase(strPath, "file:")) {
        // Read here rather than by the fetcher, which would wait on a FIFO for ever.
        std::string local;
        return file_address_path(strPath, &local) && read_local_file(local, pOut);
    }
    return IsWebAddress(strPath) ? fetch_address(strPath, timeout, pOut)
                                 : read_local_file(strPath, pOut);
}

// ---- Parsing --------------------------------------------------------------------------------

// The nIndex-th (from 1) descendant element named strName, in document order.
pugi::xml_node nth_descendant(pugi::xml_node root, const std::string& strName, int nIndex) {
    if (nIndex < 1)
        return {};
    pugi::xpath_variable_set vars;
    vars.set("name", strName.c_str());
    vars.set("n", static_cast<double>(nIndex));
    const pugi::xpath_query query("(descendant::*[name() = $name])[$n]", &vars);
    return query.evaluate_node(root).node();
}

// All character data below elem (CDATA included), without leading and trailing white space.
std::string text_content(pugi::xml_node elem) {
    const std::string text = pugi::xpath_query("string(.)").evaluate_string(elem);
    constexpr const char* kSpace = " \t\r\n";
    const std::size_t first = text.find_first_not_of(kSpace);
    if (first == std::string::npos)
        return {};
    const std::size_t last = text.find_last_not_of(kSpace);
    return text.substr(first, last - first + 1);
}

// Every '&' in unescaped text must start one of the five predefined entities or a character
// reference; anything else names an entity that nothing declares.
bool references_ok(const char* s) {
    static constexpr const char* kNamed[] = {"amp;", "lt;", "gt;", "apos;", "quot;"};
    for (const char* p = std::strchr(s, '&'); p; p = std::strchr(p + 1, '&')) {
        const char* q = p + 1;
        if (*q == '#') {
            ++q;
            const bool hex = (*q == 'x');
            if (hex)
                ++q;
            const char* digits = q;
            while (hex ? std::isxdigit(static_cast<unsigned char>(*q))
                       : std::isdigit(static_cast<unsigned char>(*q)))
                ++q;
            if (q == digits || *q != ';')
                return false;
            continue;
        }
        bool known = false;
        for (const char* name : kNamed)
            known = known || std::strncmp(q, name, std::strlen(name)) == 0;
        if (!known)
            return false;
    }
    return true;
}

// What pugixml accepts beyond XML is refused here: more than one top-level element and entity
// references that nothing declares. A document type declaration is refused as a whole, so no DTD
// or entity (internal or external) is ever taken into account.
bool acceptable_structure(const pugi::xml_document& raw) {
    int elements = 0;
    for (pugi::xml_node n : raw.children()) {
        if (n.type() == pugi::node_doctype)
            return false;
        if (n.type() == pugi::node_element)
            ++elements;
    }
    if (elements != 1)
        return false;
    // Character data (CDATA is literal) and attribute values, escapes not yet undone.
    for (const pugi::xpath_node& n : raw.select_nodes("//text() | //@*")) {
        const char* value = n.attribute()                          ? n.attribute().value()
                            : n.node().type() == pugi::node_pcdata ? n.node().value()
                                                                   : "";
        if (!references_ok(value))
            return false;
    }
    return true;
}

bool parse_document(const std::string& text, pugi::xml_document* pDoc) {
    {
        pugi::xml_document raw;
        const unsigned rawFlags =
            (pugi::parse_default | pugi::parse_doctype) & ~pugi::parse_escapes;
        if (!raw.load_buffer(text.data(), text.size(), rawFlags, pugi::encoding_auto))
            return false;
        if (!acceptable_structure(raw))
            return false;
    }
    return static_cast<bool>(
        pDoc->load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_auto));
}

bool read_info(const std::string& strPath, VersionInf* pInf, std::chrono::milliseconds timeout,
               const char* label, const std::string& strLoadMessage) noexcept {
    try {
        if (pInf == nullptr)
            return false;
        pugi::xml_document doc;
        {
            std::string text;
            if (!load_text(strPath, timeout, &text) || !parse_document(text, &doc)) {
                LogReportQuietly(g_ErrorLog, BRX_SITE, label, kLoadCall, strLoadMessage);
                return false;
            }
        }
        const pugi::xml_node root = doc.document_element();
        if (std::strcmp(root.name(), "dataroot") != 0)
            return false;
        const pugi::xml_node info = nth_descendant(root, "VERSION_INFO", 1);
        if (!info)
            return true;
        pInf->strVersion = _GetText(info, "VERSION", 1);
        pInf->strUrlDownLoad = _GetText(info, "URL_DOWN_LOAD", 1);
        pInf->strUrlVersionCheck = _GetText(info, "URL_VERSION_CHECK", 1);
        pInf->strCopyright = _GetText(info, "COPYRIGHT", 1);
        return true;
    } catch (...) {
        log_current_exception(BRX_SITE, label);
        return false;
    }
}

} // namespace

std::string _GetText(pugi::xml_node pElem, std::string strTag, int nIndex) {
    try {
        const pugi::xml_node n = nth_descendant(pElem, strTag, nIndex);
        return n ? text_content(n) : std::string();
    } catch (...) {
        log_current_exception(BRX_SITE, "_GetText()");
        return {};
    }
}

bool _GetXmlInf(std::string strPath, VersionInf* pInf, std::chrono::milliseconds timeout) {
    return read_info(strPath, pInf, timeout, "_GetXmlInf()", "(#1005)");
}

bool _GetLocalVersionInf(VersionInf* pInf) {
    std::string strPath;
    std::string strMessage;
    try {
        strPath = ConfigDir() + "n_info.xml";
        strMessage = ComposeErrorMessage("(#1005)");
    } catch (...) {
        log_current_exception(BRX_SITE, "_GetLocalVersionInf()");
        return false;
    }
    return read_info(strPath, pInf, kDefaultFetchTimeout, "_GetLocalVersionInf()", strMessage);
}
