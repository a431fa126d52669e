/*
 * Turns edits under the data folder into live reloads. One half keeps an inotify watch per folder
 * and translates raw events into paths under the root; the other collects those paths between
 * frames, waits until writing has gone quiet and applies them as one batch. Control runs from
 * poll() through changed() to apply(), which reloads the data, rebuilds the running scene if the
 * result asks for it, and reports the outcome as one line. An event carries only a descriptor and
 * a name, so the map from descriptor to folder must follow folders as they appear, move or vanish.
 */
#include "platform/DataWatch.h"

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <unistd.h>

#include "platform/Data.h"
#include "platform/Engine.h"

#if defined(__linux__)
#include <sys/inotify.h>
#define TWOFOLD_HAS_INOTIFY 1
#endif

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------------------
// FileWatcher

FileWatcher::~FileWatcher() {
    // Closing the inotify descriptor drops its watches too, so folders_ needs no walk here.
    if (fd_ >= 0) ::close(fd_);
}

bool FileWatcher::open(const std::string& root, std::string* error) {
#ifdef TWOFOLD_HAS_INOTIFY
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        if (error) *error = root + " is no folder";
        return false;
    }
    // Non-blocking, so that changed() can read until the queue is empty and return; close-on-exec
    // keeps the descriptor out of programs started from here.
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) {
        if (error) *error = std::string("inotify: ") + std::strerror(errno);
        return false;
    }
    root_ = root;
    // No list is passed: files already there at the start are not changes.
    watchTree("", nullptr);
    return true;
#else
    if (error) *error = "watching files needs Linux";
    return false;
#endif
}

void FileWatcher::watchTree(const std::string& relative, std::vector<std::string>* found) {
#ifdef TWOFOLD_HAS_INOTIFY
    fs::path dir = relative.empty() ? fs::path(root_) : fs::path(root_) / relative;
    // IN_MODIFY reports the writes during a long save, which keeps pushing the settle time back.
    // Only the root asks about its own move or deletion, since a subfolder's shows up as an event
    // in its parent.
    int wd = inotify_add_watch(fd_, dir.c_str(),
                               IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE |
                                   (relative.empty() ? IN_MOVE_SELF | IN_DELETE_SELF : 0));
    if (wd < 0) return;
    // inotify returns the same descriptor for a folder it already watches, so a folder renamed
    // within the tree gets its new path here.
    folders_[wd] = relative;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(dir, ec)) {
        std::string name = relative.empty() ? e.path().filename().string() : relative + "/" + e.path().filename().string();
        std::error_code link;
        if (e.is_directory(ec) && !e.is_symlink(link)) watchTree(name, found);  // a linked folder may loop back
        else if (found) found->push_back(name);  // written before the folder's watch began
    }
#endif
}

std::vector<std::string> FileWatcher::changed() {
    std::vector<std::string> out;
#ifdef TWOFOLD_HAS_INOTIFY
    if (fd_ < 0) return out;
    alignas(inotify_event) char buf[8192];
    while (true) {
        ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n <= 0) break;  // EAGAIN: nothing more now
        for (char* p = buf; p < buf + n;) {
            auto* e = reinterpret_cast<inotify_event*>(p);
            // Moved on before any continue below; len counts the name with its padding, so p lands
            // on the next event.
            p += sizeof(inotify_event) + e->len;
            auto folder = folders_.find(e->wd);
            if (folder == folders_.end()) continue;
            if (e->mask & IN_IGNORED) {  // the folder is gone, and its watch with it
                if (folder->second.empty()) rootGone_ = true;
                folders_.erase(folder);
                continue;
            }
            if (folder->second.empty() && (e->mask & (IN_MOVE_SELF | IN_DELETE_SELF))) {
                // The root moved away (its watch would follow it) or is going: every watch of the old tree goes.
                for (auto& [wd, relative] : folders_) inotify_rm_watch(fd_, wd);
                folders_.clear();
                rootGone_ = true;
                // Leaves this buffer only. Events still queued for the old tree find no entry in
                // folders_ and are skipped.
                break;
            }
            if (e->len == 0) continue;
            std::string name = folder->second.empty() ? e->name : folder->second + "/" + e->name;
            if (e->mask & IN_ISDIR) {
                if (e->mask & (IN_CREATE | IN_MOVED_TO)) watchTree(name, &out);
                continue;
            }
            if (e->mask & IN_CREATE) continue;  // its write follows
            out.push_back(name);
        }
    }
    std::error_code ec;
    if (rootGone_ && fs::is_directory(root_, ec)) {
        // Copied back or made again: watched afresh, and what it holds is read again.
        rootGone_ = false;
        watchTree("", &out);
    }
#endif
    return out;
}

// ---------------------------------------------------------------------------------------------------------
// DataWatch

bool DataWatch::start(std::string* error) { return watcher_.open(engine_.data->root(), error); }

bool DataWatch::poll() {
    auto now = std::chrono::steady_clock::now();
    // Must come before rootGone() is read, because it both sets and clears that flag; a root that
    // goes and returns within one call is not announced.
    std::vector<std::string> changed = watcher_.changed();
    if (watcher_.rootGone() != rootGoneSaid_) {
        rootGoneSaid_ = watcher_.rootGone();
        say(rootGoneSaid_ ? engine_.data->root() + " is gone; the game keeps its data and watches for the folder to come back"
                          : engine_.data->root() + " is back; watching it again");
    }
    for (std::string& p : changed) {
        if (p.size() < 5 || p.compare(p.size() - 5, 5, ".json") != 0) continue;  // an editor's backup, a swap file
        // One save can report the same path several times; the set keeps it once.
        pending_.insert(std::move(p));
        lastChange_ = now;
    }
    // With writes at 0 and 40 ms, a poll at 90 ms still waits (50 < 60) and one at 100 ms applies
    // both.
    if (pending_.empty() || now - lastChange_ < kSettle) return false;
    std::vector<std::string> paths(pending_.begin(), pending_.end());
    // Emptied before applying, so files that are refused are not tried again until they are saved
    // again.
    pending_.clear();
    return apply(paths);
}

bool DataWatch::apply(const std::vector<std::string>& paths) {
    auto t0 = std::chrono::steady_clock::now();
    auto ms = [&] { return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count(); };
    std::string names;
    for (auto& p : paths) names += (names.empty() ? "" : ", ") + p;
    DataReport report;
    DataLibrary::ReloadResult result;
    if (!engine_.data->reload(paths, report, result)) {
        const auto& errors = report.errors();
        std::string line = errors.empty() ? names + ": could not be read" : errors.front().line();
        if (errors.size() > 1) line += " (and " + std::to_string(errors.size() - 1) + " more)";
        say(line + "; the game keeps the old data");
        return false;
    }
    double checked = ms();
    if (result.sceneChanged && engine_.scene()) {
        // A copy, because the load destroys the scene that owns the name and the messages below
        // still need it.
        std::string scene = engine_.scene()->name();
        if (!engine_.loadSceneNow(scene, &report)) {  // checked above; this would be a fault of the game's own
            say(names + ": scene " + scene + " could not be reloaded: " + (report.ok() ? "" : report.errors().front().line()));
            return false;
        }
        char buf[64];
        // If the check took 2.0 ms and the clock now reads 12.0, the scene is given as 10.0.
        std::snprintf(buf, sizeof buf, " (%.1f ms: data checked in %.1f, scene built in %.1f)", ms(), checked, ms() - checked);
        say(names + ": scene " + scene + " reloaded" + buf);
        return true;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, " (%.1f ms)", ms());
    say(names + (result.assetsChanged.empty() ? ": checked, not in use yet" : ": changed in place") + buf);
    return true;
}

void DataWatch::say(const std::string& text) {
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    // The remainder of the milliseconds since the epoch: 5250 gives 250.
    int millis = int(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm local{};
    localtime_r(&t, &local);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec, millis);
    lastLine_ = std::string(stamp) + " data: " + text;
    if (log) log(lastLine_);
    else std::fprintf(stderr, "%s\n", lastLine_.c_str());
}
