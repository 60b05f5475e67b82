// Built into every program of a ThreadSanitizer build of the tests, and only there.
//
// Qt starts child processes with vfork semantics: glibc's clone() with CLONE_VM and
// CLONE_VFORK, the child running on the parent's memory until it execs. ThreadSanitizer's
// clone() interceptor takes every clone for a fork and does its after-fork bookkeeping for the
// child, which here lands in the parent: the starting thread stops recording its own lock and
// unlock operations (every later access of it under a lock is reported as a race), the process
// is marked as forked with threads running (its next new thread kills it), and the sanitizer's
// internal locks are released twice. This definition is found before the interceptor: a clone
// that shares the memory goes straight to glibc, any other to the interceptor as before.

#include <dlfcn.h>
#include <sys/types.h>

#include <cstdio>
#include <cstdlib>

namespace {

// glibc's clone() with every argument its flags may ask for (parent_tid, tls, child_tid), as
// the interceptor declares it; the caller passes them as variadic arguments.
using CloneFunction = int (*)(int (*)(void*), void*, int, void*, pid_t*, void*, pid_t*);

constexpr int kCloneSharesMemory = 0x00000100;  // CLONE_VM

CloneFunction resolve(void* handle, const char* where) {
    void* function = handle ? dlsym(handle, "clone") : nullptr;
    if (!function) {
        std::fprintf(stderr, "ThreadSanitizerClone: no clone() in %s\n", where);
        std::abort();
    }
    return reinterpret_cast<CloneFunction>(function);
}

}  // namespace

extern "C" int clone(int (*function)(void*), void* stack, int flags, void* argument, pid_t* parentTid, void* tls,
                     pid_t* childTid) {
    static const CloneFunction glibc = resolve(dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD), "libc.so.6");
    static const CloneFunction intercepted = resolve(RTLD_NEXT, "the sanitizer's runtime");
    return ((flags & kCloneSharesMemory) ? glibc : intercepted)(function, stack, flags, argument, parentTid, tls,
                                                                childTid);
}
