// Timed sequences: C++20 coroutines owned by the component that starts them.
//
//   Sequence HoleTimer::DigitalCounter() {
//       while (n > 0) { showSeconds(n--); co_await Wait(1.0f); }   // seconds of scaled game time
//       co_await NextFrame();                                      // one frame
//       co_await OtherSequence();                                  // nesting: resumes when the child ends
//   }
//   StartSequence(DigitalCounter());
//
// A sequence starts eagerly: calling the coroutine runs its first step at once, up to its first wait.
// Ownership: a Sequence owns its coroutine frame; an awaited child lives inside its parent's frame, so
// destroying a root destroys the whole chain and every local in it. The scheduler only touches roots and
// walks down to the waiting leaf, so no dangling handle is ever resumed. Stopping from inside a running
// sequence is safe: the set is only marked and cleared once the sequence has suspended.
#pragma once
#if __has_include(<coroutine>)
#include <coroutine>
#else
// The web build's library still has coroutines under their draft names only.
#include <experimental/coroutine>
namespace std {
using std::experimental::coroutine_handle;
using std::experimental::coroutine_traits;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace std
#endif
#include <cstdint>
#include <exception>
#include <utility>
#include <vector>

class SequenceScheduler;
class SequenceSet;

class Sequence {
public:
    struct promise_type;
    using handle = std::coroutine_handle<promise_type>;
    struct promise_type {
        enum class WaitKind : uint8_t { None, Time, Frame, Child } wait = WaitKind::None;
        double wakeAt = 0;
        uint64_t wakeFrame = 0;
        promise_type* child = nullptr;
        promise_type* parent = nullptr;
        std::coroutine_handle<> continuation;
        std::exception_ptr error;

        Sequence get_return_object() { return Sequence(handle::from_promise(*this)); }
        std::suspend_never initial_suspend() noexcept { return {}; }
        struct Final {
            bool await_ready() noexcept { return false; }
#ifdef __EMSCRIPTEN__
            // WebAssembly without tail calls cannot jump to a returned handle: the parent is resumed from
            // here, one call deeper, and nothing of this frame is touched after it.
            void await_suspend(handle h) noexcept {
                promise_type& p = h.promise();
                p.wait = WaitKind::None;
                if (p.parent) {
                    p.parent->child = nullptr;
                    p.parent->wait = WaitKind::None;
                    resumeParent(p.continuation);
                }
            }
#else
            std::coroutine_handle<> await_suspend(handle h) noexcept {
                promise_type& p = h.promise();
                p.wait = WaitKind::None;
                if (p.parent) {
                    p.parent->child = nullptr;
                    p.parent->wait = WaitKind::None;
                    return p.continuation;
                }
                return std::noop_coroutine();
            }
#endif
            void await_resume() noexcept {}
        };
        static void resumeParent(std::coroutine_handle<> parent) noexcept;
        Final final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };

    Sequence() = default;
    Sequence(Sequence&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Sequence& operator=(Sequence&& o) noexcept {
        if (this != &o) { reset(); h_ = std::exchange(o.h_, {}); }
        return *this;
    }
    ~Sequence() { reset(); }
    bool done() const { return !h_ || h_.done(); }
    void reset() {
        if (h_) { h_.destroy(); h_ = {}; }
    }

    struct ChildAwaiter {
        Sequence& child;
        bool await_ready() const noexcept { return child.done(); }
        void await_suspend(handle parent) noexcept {
            promise_type& c = child.h_.promise();
            c.parent = &parent.promise();
            c.continuation = parent;
            parent.promise().child = &c;
            parent.promise().wait = promise_type::WaitKind::Child;
        }
        void await_resume() {
            if (child.h_ && child.h_.promise().error) std::rethrow_exception(child.h_.promise().error);
        }
    };
    ChildAwaiter operator co_await() & noexcept { return {*this}; }
    ChildAwaiter operator co_await() && noexcept { return {*this}; }

private:
    explicit Sequence(handle h) : h_(h) {}
    friend class SequenceSet;
    handle h_;
};

// The process-wide clock that sequences wait on: scaled game seconds and the frame counter. The engine
// advances it once per frame and resumes due sequences at its fixed point of the frame.
class SequenceScheduler {
public:
    double time = 0;
    uint64_t frame = 0;
    static SequenceScheduler& instance();

    void add(SequenceSet* s);
    void remove(SequenceSet* s);
    void resumeDue();
    size_t setCount() const { return sets_.size(); }

private:
    std::vector<SequenceSet*> sets_;
    bool walking_ = false;
};

struct WaitSeconds {
    double seconds;
    bool await_ready() const noexcept { return false; }  // even 0 s waits for the next resume point
    void await_suspend(Sequence::handle h) const noexcept {
        auto& p = h.promise();
        p.wait = Sequence::promise_type::WaitKind::Time;
        p.wakeAt = SequenceScheduler::instance().time + seconds;
    }
    void await_resume() const noexcept {}
};

struct WaitFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::handle h) const noexcept {
        auto& p = h.promise();
        p.wait = Sequence::promise_type::WaitKind::Frame;
        p.wakeFrame = SequenceScheduler::instance().frame + 1;
    }
    void await_resume() const noexcept {}
};

inline WaitSeconds Wait(double seconds) { return {seconds}; }
inline WaitFrame NextFrame() { return {}; }

// The sequences one component owns.
class SequenceSet {
public:
    SequenceSet() = default;
    ~SequenceSet();
    SequenceSet(const SequenceSet&) = delete;
    SequenceSet& operator=(const SequenceSet&) = delete;

    void start(Sequence&& s);
    void stopAll();
    size_t size() const { return roots_.size(); }
    void resumeDue(const SequenceScheduler& sc);

private:
    friend class SequenceScheduler;
    std::vector<Sequence> roots_;
    bool running_ = false;
    bool stopRequested_ = false;
    bool registered_ = false;
};
