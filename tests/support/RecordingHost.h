#pragma once

// A host for the document without a window: it records what the window would have been asked
// to do and answers the questions and file dialogs from a script, in order.

#include "bridge/MovieContract.h"
#include "data/DocumentWorkflow.h"

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

class CRecordingHost : public CDocumentHost {
public:
    enum class EKind { Prompt, Save, Open, NoData, Error, Replace };
    // One answer of the script: to the unsaved-changes question or the changed-on-disk one
    // (Yes / No), or a file dialog's choice (nothing: cancelled).
    struct CStep {
        EKind kind;
        EAnswer answer = EAnswer::Yes;
        std::optional<std::string> path = {};
    };
    // One thing shown: its kind and its text (the question, the error, the path a Save dialog
    // proposed).
    struct CShown {
        EKind kind;
        std::string text;
    };

    std::deque<CStep> script;
    std::vector<CShown> shown;
    // Dialogs the script had no answer for (cancelled).
    int unexpected = 0;
    std::map<std::string, std::string> vars; // the latest value of each movie variable
    int dataRequests = 0;                    // times the movie was asked for its data
    int newCalls = 0;                        // times it was told to start anew
    std::vector<std::string> loads;          // texts it was given to load
    std::vector<std::string> opened;         // addresses shown in the browser
    bool quit = false;

    std::vector<std::string> Errors() const {
        std::vector<std::string> out;
        for (const CShown& s : shown)
            if (s.kind == EKind::Error)
                out.push_back(s.text);
        return out;
    }
    int Count(EKind kind) const {
        int n = 0;
        for (const CShown& s : shown)
            n += s.kind == kind;
        return n;
    }

    void SetMovieVariable(const std::string& strName, const std::string& strValue) override {
        using namespace movie_contract;
        vars[strName] = strValue;
        if (strName == kVarSave && strValue == "1")
            ++dataRequests;
        if (strName == kVarNew && strValue == "1")
            ++newCalls;
        if (strName == kVarLoad)
            loads.push_back(strValue);
    }
    EAnswer AskSaveChanges(const std::string& strPrompt) override {
        shown.push_back({EKind::Prompt, strPrompt});
        const std::optional<CStep> step = Next(EKind::Prompt);
        return step ? step->answer : EAnswer::Cancel;
    }
    bool AskReplaceChangedFile(const std::string& strPrompt) override {
        shown.push_back({EKind::Replace, strPrompt});
        const std::optional<CStep> step = Next(EKind::Replace);
        return step && step->answer == EAnswer::Yes;
    }
    void ShowNoDataToSave() override { shown.push_back({EKind::NoData, ""}); }
    std::optional<std::string> AskSavePath(const std::string& strInitial) override {
        shown.push_back({EKind::Save, strInitial});
        const std::optional<CStep> step = Next(EKind::Save);
        return step ? step->path : std::nullopt;
    }
    std::optional<std::string> AskOpenPath() override {
        shown.push_back({EKind::Open, ""});
        const std::optional<CStep> step = Next(EKind::Open);
        return step ? step->path : std::nullopt;
    }
    void ShowError(const std::string& strText) override {
        shown.push_back({EKind::Error, strText});
    }
    void OpenUrl(const std::string& strUrl) override { opened.push_back(strUrl); }
    void Quit() override { quit = true; }

private:
    std::optional<CStep> Next(EKind kind) {
        if (script.empty() || script.front().kind != kind) {
            ++unexpected;
            return std::nullopt;
        }
        CStep step = script.front();
        script.pop_front();
        return step;
    }
};
