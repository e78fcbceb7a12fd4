/*
 * Checks for updates on a detached worker thread while the calling side polls or waits up to a
 * deadline. Start creates a Shared record that the caller and the worker hold together. The worker
 * reads the local information, fetches the server's n_info.xml, compares versions, stores the
 * result in the record and marks it finished. IsDone and WaitFor take that result only if it
 * finished by the deadline; otherwise they report a time-out and drop their share, and the worker
 * frees the record when it ends. A process-wide worker count lets WaitForWorkers wait for
 * stragglers, and _SvrFileChkOutcome turns a result code into message text, caption, buttons and
 * icon.
 */
#include "update/SvrFileChk.h"

#include "app/AppGlobals.h"
#include "app/ErrorLog.h"
#include "app/ShownText.h"
#include "update/VersionInf.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr const char kTextNewest[] = BRX_TEXT("最新の選定システムを使用しています。");
constexpr const char kTextNoUpdateInfo[] =
    BRX_TEXT("サーバに接続できないか、または、アップデート情報がありません。");
constexpr const char kTextUpdateExists[] = BRX_TEXT("更新ファイルが存在します。\n更新しますか？");
constexpr const char kTextNoServer[] = BRX_TEXT(
    "更新サーバが設定されていません。\nこの選定システムはサーバ上の更新ファイルを確認できません。");
constexpr const char kCaptionUpdate[] = BRX_TEXT("更新");
constexpr const char kCaptionConfirm[] = BRX_TEXT("確認");

// Workers alive in this process. Never destroyed, so a worker that ends during process exit
// still finds it.
struct WorkerCount {
    std::mutex mtx;
    std::condition_variable cv;
    int n = 0;
};

WorkerCount& worker_count() {
    static WorkerCount* const p = new WorkerCount;
    return *p;
}

void worker_started() {
    WorkerCount& w = worker_count();
    std::lock_guard lock(w.mtx);
    ++w.n;
}

// The count drops under the lock, and waiters are woken after the lock is released.
void worker_ended() {
    WorkerCount& w = worker_count();
    {
        std::lock_guard lock(w.mtx);
        --w.n;
    }
    w.cv.notify_all();
}

// Time the server fetch may take: what is left of the bound and a little more. The bound, not
// the transfer's own time-out, decides a silent server's outcome (5); the worker left behind
// then ends soon after.
constexpr milliseconds kFetchMargin{1000};
// A time_point::max() deadline selects the default time-out. Otherwise, with 1.5 s left the fetch
// gets 1500 + 1000 = 2500 ms, and with the deadline already past it gets 0 + 1000 ms.
milliseconds fetch_timeout(Clock::time_point tpDeadline) {
    if (tpDeadline == Clock::time_point::max())
        return kDefaultFetchTimeout;
    // Rounds up, so 0.4 ms left counts as 1 ms.
    const auto left = std::chrono::ceil<milliseconds>(tpDeadline - Clock::now());
    return std::max(left, milliseconds(0)) + kFetchMargin;
}

} // namespace

// State shared by the waiting side and the worker; whoever ends last frees it.
struct CSvrFileCheck::Shared {
    std::mutex mtx;
    std::condition_variable cv;
    // A copy of the deadline for the worker, which never reads the caller's object.
    Clock::time_point tpDeadline;
    // Written by the worker alone until bFinished is set; read by the waiting side only after.
    SvrFileChkParam param;
    bool bFinished = false;
    // Set together with bFinished, so IsDone can tell whether the finish came after the deadline.
    Clock::time_point tpFinished;
};

// An empty text gives no pieces and an empty separator gives the whole text. Otherwise empty
// pieces are kept: "1.2.0" gives {"1","2","0"}, "1..2" gives {"1","","2"}, and "1." gives
// {"1",""}.
void _SplitString(std::string strText, std::string strSeparator, std::vector<std::string>* pOut) {
    pOut->clear();
    if (strText.empty())
        return;
    if (strSeparator.empty()) {
        pOut->push_back(std::move(strText));
        return;
    }
    std::size_t pos = 0;
    for (std::size_t found = strText.find(strSeparator, pos); found != std::string::npos;
         found = strText.find(strSeparator, pos)) {
        pOut->push_back(strText.substr(pos, found - pos));
        pos = found + strSeparator.size();
    }
    pOut->push_back(strText.substr(pos));
}

// Components are compared in turn, and only as many as the local version has. Local "2" against
// server "10" is padded to "02", which sorts lower, so the server is newer. Local "10" against
// server "9" is longer, so the server is not newer. Equal prefixes give false, so 1.2 against
// 1.2.1 is not newer.
bool _IsServerNewer(const std::vector<std::string>& local, const std::vector<std::string>& server) {
    for (std::size_t i = 0; i < local.size(); ++i) {
        if (i >= server.size())
            return false; // the server names fewer components: not newer
        const std::string& s = server[i];
        std::string l = local[i];
        if (l.size() > s.size())
            return false;
        l.insert(0, s.size() - l.size(), '0');
        const int cmp = l.compare(s); // byte order (char_traits compares as unsigned char)
        if (cmp < 0)
            return true;
        if (cmp > 0)
            return false;
    }
    return false;
}

bool _IsServerVersionNewer(const std::string& strLocalVersion,
                           const std::string& strServerVersion) {
    std::vector<std::string> local;
    std::vector<std::string> server;
    _SplitString(strLocalVersion, ".", &local);
    _SplitString(strServerVersion, ".", &server);
    return _IsServerNewer(local, server);
}

// A null pParam does nothing. Every failure sets SVRCHK_FAILED with a quiet log record. bLocalRead
// is set as soon as the local file is read, so its addresses are kept even if the fetch fails or
// no server is set.
void _SvrFileVersionCheck(SvrFileChkParam* pParam, Clock::time_point tpDeadline) {
    if (pParam == nullptr)
        return;
    try {
        VersionInf local;
        if (!_GetLocalVersionInf(&local)) {
            LogReportQuietly(g_ErrorLog, BRX_SITE, "_SvrFileVersionCheck()",
                             "_GetLocalVersionInf()", "(#1006)");
            pParam->nResult = SVRCHK_FAILED;
            return;
        }
        pParam->strUrlDownLoad = local.strUrlDownLoad;
        pParam->strUrlVersionCheck = local.strUrlVersionCheck;
        pParam->bLocalRead = true;
        if (local.strUrlVersionCheck.empty()) {
            // Built without an update server: nothing to ask, and nowhere to ask it.
            pParam->nResult = SVRCHK_NOSERVER;
            return;
        }

        VersionInf server;
        // The check address is joined directly with the file name, so it needs its own trailing
        // separator.
        if (!_GetXmlInf(local.strUrlVersionCheck + "n_info.xml", &server,
                        fetch_timeout(tpDeadline))) {
            LogReportQuietly(g_ErrorLog, BRX_SITE, "_SvrFileVersionCheck()", "_GetXmlInf()",
                             "XML情報取得（サーバ）に失敗しました。");
            pParam->nResult = SVRCHK_FAILED;
            return;
        }
        pParam->nResult = _IsServerVersionNewer(local.strVersion, server.strVersion)
                              ? SVRCHK_UPDATE
                              : SVRCHK_NEWEST;
    } catch (...) {
        // Logging has its own catch, so a throw while logging cannot escape the thread, which
        // would end the process through std::terminate.
        try {
            LogReportQuietly(g_ErrorLog, BRX_SITE, "_SvrFileVersionCheck()",
                             "CBrennixDlg::_SvrFileVersionCheck()", CurrentExceptionText());
        } catch (...) {
        }
        pParam->nResult = SVRCHK_FAILED;
    }
}

// Works only once; a second call returns false. The timeout is clamped to between 0 and 24 hours,
// so a negative value puts the deadline at now.
bool CSvrFileCheck::Start(milliseconds timeout) {
    if (m_bStarted)
        return false;
    m_bStarted = true;
    timeout = std::clamp(timeout, milliseconds(0), milliseconds(std::chrono::hours(24)));
    m_tpDeadline = Clock::now() + timeout;
    try {
        auto shared = std::make_shared<Shared>();
        shared->tpDeadline = m_tpDeadline;
        m_pShared = shared;
        // The count rises before the thread exists, so WaitForWorkers cannot see zero while a
        // thread is starting. If creating the thread throws, the count is restored and the
        // exception goes on to the outer handler.
        worker_started();
        try {
            // The lambda is mutable so it can move its captured pointer into s, which it can then
            // reset itself.
            std::thread([shared]() mutable {
                std::shared_ptr<Shared> s = std::move(shared);
                _SvrFileVersionCheck(&s->param, s->tpDeadline);
                {
                    std::lock_guard lock(s->mtx);
                    s->tpFinished = Clock::now();
                    s->bFinished = true;
                }
                s->cv.notify_all();
                s.reset(); // the last owner frees the record before the count drops
                worker_ended();
            }).detach();
        } catch (...) {
            worker_ended();
            throw;
        }
    } catch (...) {
        // No worker: the check failed.
        LogReportQuietly(g_ErrorLog, BRX_SITE, "_SvrFileVersionCheckThread()", "std::thread",
                         CurrentExceptionText());
        // With no worker, the result is settled at once, and IsDone returns true straight away.
        m_pShared.reset();
        m_param = SvrFileChkParam{};
        m_param.nResult = SVRCHK_FAILED;
        m_bDone = true;
    }
    // Returns true even when no worker could start; the failure is in the result.
    return true;
}

// A result is taken only if the worker finished at or before the deadline. A finish seen later
// still counts as a time-out. The globals change only for an in-time result whose local read
// succeeded.
bool CSvrFileCheck::IsDone() {
    if (m_bDone)
        return true;
    if (!m_bStarted || !m_pShared)
        return false;
    bool bInTime = false;
    {
        std::lock_guard lock(m_pShared->mtx);
        if (m_pShared->bFinished && m_pShared->tpFinished <= m_tpDeadline) {
            m_param = std::move(m_pShared->param);
            bInTime = true;
        }
    }
    if (bInTime) {
        if (m_param.bLocalRead) {
            g_strUrlDownLoad = m_param.strUrlDownLoad;
            g_strUrlVersionCheck = m_param.strUrlVersionCheck;
        }
    } else if (Clock::now() >= m_tpDeadline) {
        // Too late: whatever the worker still does is dropped with its record.
        m_param = SvrFileChkParam{};
        m_param.nResult = SVRCHK_TIMEOUT;
    } else {
        return false;
    }
    // Dropping the share leaves the record to the worker, which frees it if it is still running.
    m_pShared.reset();
    m_bDone = true;
    return true;
}

// Waits at most the smaller of ms and the time left; for example, ms 100 with 1500 ms left waits
// up to 100 ms. The predicate guards against spurious wake-ups. Before Start, the check returns
// false; after completion, it returns true.
bool CSvrFileCheck::WaitFor(milliseconds ms) {
    if (IsDone() || !m_pShared)
        return m_bDone;
    const Clock::time_point now = Clock::now();
    const milliseconds left = std::chrono::ceil<milliseconds>(m_tpDeadline - now);
    const Clock::time_point until = (ms < left) ? now + ms : m_tpDeadline;
    {
        std::unique_lock lock(m_pShared->mtx);
        m_pShared->cv.wait_until(lock, until, [this] { return m_pShared->bFinished; });
    }
    return IsDone();
}

// Returns true if the count reached zero within the timeout.
bool CSvrFileCheck::WaitForWorkers(milliseconds timeout) {
    WorkerCount& w = worker_count();
    std::unique_lock lock(w.mtx);
    return w.cv.wait_for(lock, timeout, [&w] { return w.n == 0; });
}

// FAILED alone asks for a log record and uses the confirm caption. TIMEOUT shows the same text
// with the update caption and no record. UPDATE alone asks Yes/No. Any other code returns a
// default-constructed outcome.
SvrFileChkOutcome _SvrFileChkOutcome(int nResult) {
    SvrFileChkOutcome o;
    switch (nResult) {
    case SVRCHK_NEWEST:
        o.bShow = true;
        o.strText = kTextNewest;
        o.strCaption = kCaptionUpdate;
        break;
    case SVRCHK_FAILED:
        o.bLogFailure = true;
        o.bShow = true;
        o.strText = kTextNoUpdateInfo;
        o.strCaption = kCaptionConfirm;
        o.icon = SvrFileChkIcon::Information;
        break;
    case SVRCHK_UPDATE:
        o.bShow = true;
        o.strText = kTextUpdateExists;
        o.strCaption = kCaptionUpdate;
        o.buttons = SvrFileChkButtons::YesNo;
        o.icon = SvrFileChkIcon::Warning;
        o.bAskUpdate = true;
        break;
    case SVRCHK_TIMEOUT:
        o.bShow = true;
        o.strText = kTextNoUpdateInfo;
        o.strCaption = kCaptionUpdate;
        break;
    case SVRCHK_NOSERVER:
        o.bShow = true;
        o.strText = kTextNoServer;
        o.strCaption = kCaptionUpdate;
        o.icon = SvrFileChkIcon::Information;
        break;
    default:
        break;
    }
    return o;
}

// Writes the window-level failure record whose text the tests find at the end of the last log
// line.
void LogSvrFileChkFailure() {
    LogReport(g_ErrorLog, BRX_SITE, "_SvrFileChk()", "_SvrFileVersionCheckThread()",
              kTextNoUpdateInfo);
}
