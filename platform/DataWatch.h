// Live reload for designers: the data folder is watched while the game runs (the window's default in a
// development run, `--watch` anywhere), and a saved file takes effect between two frames.
//
//   FileWatcher  the files under a folder that changed (Linux inotify; elsewhere it reports that it cannot)
//   DataWatch    what a change does: a valid tuning asset changes in place, a template or scene reloads the
//                scene (the store is untouched, so play resumes from the saved state), invalid data keeps
//                the old data with one line naming the file and field. Nothing here writes to the save.
#pragma once
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

class Engine;

class FileWatcher {
public:
    FileWatcher() = default;
    ~FileWatcher();
    FileWatcher(const FileWatcher&) = delete;
    FileWatcher& operator=(const FileWatcher&) = delete;

    // Watches the folder and every folder under it (and those made later); false with a reason.
    bool open(const std::string& root, std::string* error = nullptr);
    bool isOpen() const { return fd_ >= 0; }
    // The files written, moved in, moved out or deleted since the last call: paths under the root, with '/'.
    // Never blocks.
    std::vector<std::string> changed();
    // True while the root folder is gone (deleted or moved away): changed() looks for it at each call and, once
    // a folder is there again, watches it afresh and reports every file in it.
    bool rootGone() const { return rootGone_; }

private:
    void watchTree(const std::string& relative, std::vector<std::string>* found);
    std::string root_;
    int fd_ = -1;
    std::map<int, std::string> folders_;  // watch descriptor -> folder under the root ("" for the root)
    bool rootGone_ = false;
};

class DataWatch {
public:
    explicit DataWatch(Engine& engine) : engine_(engine) {}
    bool start(std::string* error = nullptr);
    bool running() const { return watcher_.isOpen(); }

    // Between frames: changes that have settled (no write for kSettle, so an editor's save in several steps
    // is read once, whole) are applied. True when the data changed.
    bool poll();
    // Applies these changed files now (poll's second half; tests call it directly).
    bool apply(const std::vector<std::string>& paths);

    // Each outcome as one line, "HH:MM:SS.mmm data: ...". Default: stderr.
    std::function<void(const std::string&)> log;
    std::string lastLine() const { return lastLine_; }

    static constexpr std::chrono::milliseconds kSettle{60};

private:
    void say(const std::string& text);
    Engine& engine_;
    FileWatcher watcher_;
    std::set<std::string> pending_;
    std::chrono::steady_clock::time_point lastChange_{};
    std::string lastLine_;
    bool rootGoneSaid_ = false;
};
