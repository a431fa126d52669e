// Running out of memory ends the game the same way wherever it happens: the line "twofold: out of memory" and
// exit status 1. Much of what allocates is not ours and not C++: Bullet, Recast, SDL, the GL driver and the
// sound libraries take a null from malloc as memory to write to, and a std::bad_alloc thrown where nothing
// may throw (a destructor, a noexcept move, another thread) ends in an abort. So the executable's malloc,
// calloc, realloc and the aligned forms stand in for the C library's (the executable's definitions come
// before libc's for every library it loads, operator new included) and hand the work to the C library's own
// allocator; only a request it could not meet ends the game, at once, without unwinding anything. Every change
// to the save is its own commit or an all-or-nothing transaction, so the way out leaves nothing half-done.
//
// Only on glibc (whose allocator is reachable under its own names) and not under the sanitizers, which bring
// their own malloc.
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#if defined(__GLIBC__) && !defined(__EMSCRIPTEN__) && !defined(TWOFOLD_SANITIZED) && !defined(__SANITIZE_ADDRESS__)
#include <unistd.h>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
}

namespace {
[[noreturn]] void outOfMemory() {
    // write and _exit allocate nothing; stdio might.
    static const char line[] = "twofold: out of memory\n";
    ssize_t written = write(STDERR_FILENO, line, sizeof line - 1);
    (void)written;
    _exit(1);
}

// A null for a request of no bytes, or one refused for its arguments (an alignment that is no power of two)
// rather than for want of memory, goes back to the caller as the C library meant it.
inline void* met(void* p, bool wanted) {
    if (!p && wanted && errno == ENOMEM) outOfMemory();
    return p;
}
}  // namespace

extern "C" {
void* malloc(size_t n) { return met(__libc_malloc(n), n != 0); }
void* calloc(size_t count, size_t n) { return met(__libc_calloc(count, n), count != 0 && n != 0); }
void* realloc(void* p, size_t n) { return met(__libc_realloc(p, n), n != 0); }
void* memalign(size_t alignment, size_t n) { return met(__libc_memalign(alignment, n), n != 0); }
void* aligned_alloc(size_t alignment, size_t n) { return met(__libc_memalign(alignment, n), n != 0); }
int posix_memalign(void** out, size_t alignment, size_t n) {
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* p = met(__libc_memalign(alignment, n), n != 0);
    if (!p && n != 0) return ENOMEM;
    *out = p;
    return 0;
}
}
#endif
