// The attributes of Clang's thread-safety analysis (-Wthread-safety), which
// checks at compile time that data marked as guarded by a mutex is touched
// only with that mutex held. Other compilers do not know them and would
// warn, so for them the macros are empty.
#pragma once

#if defined(__clang__)
#define ZABS_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define ZABS_THREAD_ATTRIBUTE(x)
#endif

// A type that is a lock (a mutex), or an object that holds one for its scope.
#define CAPABILITY(x) ZABS_THREAD_ATTRIBUTE(capability(x))
#define SCOPED_CAPABILITY ZABS_THREAD_ATTRIBUTE(scoped_lockable)
// Data that may be touched only with the named mutex held; for a pointer,
// the data it points to.
#define GUARDED_BY(x) ZABS_THREAD_ATTRIBUTE(guarded_by(x))
#define PT_GUARDED_BY(x) ZABS_THREAD_ATTRIBUTE(pt_guarded_by(x))
// A function to be called with the named mutexes held, or not held.
#define REQUIRES(...) ZABS_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) ZABS_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))
// A function that takes or releases the named mutexes (itself, for none).
#define ACQUIRE(...) ZABS_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define RELEASE(...) ZABS_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))
