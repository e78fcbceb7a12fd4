// Large data files in the real window with the shipped movie, against a small saved selection,
// alternated: the time to open one named on the command line (until the commands are enabled
// and the movie has answered), to visit every step and the summary and make a choice, and to
// save it under a new name; and the resident memory of the whole process tree (this process
// and the web engine's) afterwards. Prints medians; no pass or fail.
//
//   BRENNIX_BENCH_RUNS=N build-bench-gui/tests/bench/brennix_bench_datafiles_gui
// (N runs of each file, default 3; a display is needed)
// Goals: every file opened, visited and saved within 1 s, the tree under 600 MB.

#include "tests/support/DataFileText.h"
#include "tests/support/MainWindowFixture.h"

#include "app/Resource.h"
#include "data/CryptUtil.h"
#include "tests/support/PageScript.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <map>
#include <unistd.h>
#include <wx/webview.h>

namespace {

int g_runs = 3;

// Resident memory (KiB) of a process and its descendants, from /proc.
long TreeRssKib(pid_t root) {
    std::multimap<pid_t, pid_t> children;
    std::map<pid_t, long> rss;
    if (DIR* d = ::opendir("/proc")) {
        while (dirent* e = ::readdir(d)) {
            const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
            if (pid <= 0)
                continue;
            std::ifstream status("/proc/" + std::string(e->d_name) + "/status");
            std::string line;
            pid_t ppid = 0;
            long kib = 0;
            while (std::getline(status, line)) {
                if (line.rfind("PPid:", 0) == 0)
                    ppid = static_cast<pid_t>(std::atoi(line.c_str() + 5));
                else if (line.rfind("VmRSS:", 0) == 0)
                    kib = std::atol(line.c_str() + 6);
            }
            children.emplace(ppid, pid);
            rss[pid] = kib;
        }
        ::closedir(d);
    }
    long sum = 0;
    std::vector<pid_t> todo{root};
    while (!todo.empty()) {
        const pid_t pid = todo.back();
        todo.pop_back();
        sum += rss[pid];
        auto [first, last] = children.equal_range(pid);
        for (auto it = first; it != last; ++it)
            todo.push_back(it->second);
    }
    return sum;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

struct SFigures {
    std::vector<double> open, visit, save;
    long maxTreeKib = 0;
};

class DataFilesGuiBench : public CMainWindowTest {
protected:
    void SetUp() override {
        CMainWindowTest::SetUp();
        std::filesystem::copy_file(BRENNIX_STAGE_DIR "/Brennix.html", m_dir / "Brennix.html",
                                   std::filesystem::copy_options::overwrite_existing);
    }

    bool Script(const std::string& script) {
        std::string ignored;
        return RunPageScript(m_dlg->GetPlayer().GetView(), script, &ignored, 60000);
    }

    // One run on one file; false when a step did not finish.
    bool Run(const std::string& path, const std::string& target, SFigures& out) {
        auto start = std::chrono::steady_clock::now();
        Start({path}, false);
        if (!PumpUntil(
                [&] { return CommandsEnabled(m_dlg) && !m_dlg->GetDocument().IsLoadPending(); },
                120000))
            return false;
        out.open.push_back(MsSince(start));

        start = std::chrono::steady_clock::now();
        for (const char* step :
             {"type", "size", "lead", "stroke", "motor", "mounting", "brake", "cable", "summary"}) {
            if (!Script(std::string("(document.querySelector('[data-focus=\"nav-") + step +
                        "\"]').click(),1)"))
                return false;
        }
        // A change, so that there is something to save whatever the file held.
        if (!Script("(BX.app.session.setNotes('benchmark ' + Date.now()),BX.app.ui.render(),1)"))
            return false;
        out.visit.push_back(MsSince(start));

        CDialogScript script;
        script.Add(CDialogScript::File(target));
        start = std::chrono::steady_clock::now();
        wxCommandEvent saveAs(wxEVT_MENU, WxCommandId(ID_MENU_FILE_SAVEAS));
        m_dlg->ProcessWindowEvent(saveAs);
        if (!PumpUntil([&] { return m_dlg->GetDocument().GetFilePath() == target; }, 120000))
            return false;
        out.save.push_back(MsSince(start));
        out.maxTreeKib = std::max(out.maxTreeKib, TreeRssKib(::getpid()));

        m_dlg->Close();
        return PumpUntil([&] { return Closed(); }, 60000);
    }
};

} // namespace

TEST_F(DataFilesGuiBench, OpenVisitAndSave) {
    const std::vector<std::pair<std::string, std::string>> files = {
        {"a saved selection (floor)",
         Catalog21("<choice step=\"type\" option=\"R\"/><choice step=\"size\" option=\"40\"/>",
                   "<requirement id=\"load\" unit=\"kg\">8</requirement>", "line 3")},
        {"100,000 steps that no longer exist",
         Catalog21(Repeated(100000, "<choice step=\"gone", "\" option=\"A\"/>"), "", "")},
        {"100,000 unknown requirements",
         Catalog21("", Repeated(100000, "<requirement id=\"q", "\">1</requirement>"), "")},
        {"one 4 MB value", Catalog21("", "", std::string(4000000, 'x'))},
    };
    std::vector<SFigures> figures(files.size());
    for (int run = 0; run < g_runs; ++run) {
        for (std::size_t i = 0; i < files.size(); ++i) {
            const std::string path = (m_dir / ("file" + std::to_string(i) + ".nsr")).string();
            CCryptUtil crypt;
            ASSERT_EQ(
                crypt.CreateDataFile(path, static_cast<uint32_t>(files[i].second.size()),
                                     reinterpret_cast<const uint8_t*>(files[i].second.data())),
                1);
            ASSERT_TRUE(Run(path, (m_dir / "saved.nsr").string(), figures[i])) << files[i].first;
        }
    }
    std::printf("medians of %d alternated runs; goals: open + visit + save under 1000 ms, "
                "tree under 600 MiB\n",
                g_runs);
    std::printf("%-36s %9s %9s %9s %9s\n", "file", "open ms", "visit ms", "save ms", "tree MiB");
    for (std::size_t i = 0; i < files.size(); ++i)
        std::printf("%-36s %9.0f %9.0f %9.0f %9.0f\n", files[i].first.c_str(),
                    Median(figures[i].open), Median(figures[i].visit), Median(figures[i].save),
                    static_cast<double>(figures[i].maxTreeKib) / 1024);
}

namespace {
const bool g_runsRead = [] {
    if (const char* runs = std::getenv("BRENNIX_BENCH_RUNS"))
        g_runs = std::max(1, std::atoi(runs));
    return true;
}();
} // namespace
