// ThreadSanitizer cannot see how ZeroMQ hands a message from its I/O
// thread to ours (lock-free queues in an uninstrumented library), so it
// reports the hand-over itself as a race. Every program that links the
// daemon's library gets this suppression; other builds get nothing.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() { return "race:libzmq.so\n"; }
#endif
