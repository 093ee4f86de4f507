// Built into every program of a ThreadSanitizer build, so that tests, build
// tools and the programs themselves report the same way without an
// environment to remember. Each entry is a report proven to come from
// outside our code.
extern "C" const char* __tsan_default_suppressions();
extern "C" const char* __tsan_default_options();

// Qt starts QProcess children with a clone() that shares our memory, and
// libtsan's clone interceptor then runs its child-side set-up in our own
// process: it takes the program for a child forked from a threaded process
// and would end it at its next thread with status 66. Reports after such a
// start are not to be trusted (docs/ThreadSanitizer.md), so tests start
// their programs with posix_spawn. Our own tests that fork a writer are
// skipped in these builds.
extern "C" const char* __tsan_default_options() { return "die_after_fork=0"; }

extern "C" const char* __tsan_default_suppressions() {
    return
        // oneTBB's task objects (start_for, the task groups' function tasks,
        // their wait contexts) are made and destroyed by inlined header code
        // in memory that libtbb's own small-object pool hands from one worker
        // to the next. That pool, and the task dispatch between, live in
        // Debian's libtbb, which is not instrumented: the reuse looks like a
        // race on the object's vptr or fields. Matched on the top frame only,
        // so a race in our own loop bodies, which run below these frames, is
        // still reported.
        "race_top:oneapi/tbb/\n"
        // The nodes of parallel_for's split tree and wait tree, its stolen
        // flags and the task groups' contexts: made by one thread, counted
        // down or flagged by the workers, ordered by waits inside libtbb. The
        // functions named here call none of our code, so matching them
        // anywhere in a stack hides nothing of ours.
        "race:tbb::detail::d1::fold_tree\n"
        "race:tbb::detail::d1::node::node\n"
        "race:tbb::detail::d1::tree_node::tree_node\n"
        "race:tbb::detail::d1::wait_node::wait_node\n"
        "race:mark_task_stolen\n"
        // A stolen range task reads its parent node's count (an atomic
        // load), which the worker that split the range wrote when it made
        // the node (the atomic's plain initialisation); libtbb's spawn
        // orders the two. Its top frame is the standard library's atomic
        // load, so the top-frame match on oneTBB's headers misses it.
        // Where the load is inlined into the loop's own start_for, the
        // frame is named by the template alone, without its class.
        "race:tbb::detail::d1::dynamic_grainsize_mode*check_being_stolen\n"
        "race:check_being_stolen<tbb::detail::d1::start_for<\n"
        // A loop's range task made by the pool's allocation in memory another
        // worker's task of an earlier loop body read before libtbb took it
        // back: the task's constructor (our Spread, inlined into oneTBB's
        // new_object) is the top frame, so the top-frame match misses it.
        "race:new_object<tbb::detail::d1::start_for<\n"
        "race:tbb::detail::d1::task_group_context::task_group_context\n"
        "race:tbb::detail::d1::task_group_context::is_proxy\n"
        // Not matched, as no entry could be narrow: a parallel loop's wait
        // node lives in the caller's frame; the worker that ends the last
        // range reads its parent pointer, counts it down and releases its
        // wait context after the body's last mark, and the caller waits for
        // that inside libtbb. When the caller's stack later reuses those
        // bytes, the report has our code on one side and, on the other, a
        // worker whose stack is long gone ("failed to restore the stack"):
        // nothing names oneTBB, and matching the worker's creation in libtbb
        // would hide every race in a loop body as well.
        // libtbb's own memory (its arena and market bookkeeping) compared and
        // freed by its threads through the C library: both sides in libtbb.
        "called_from_lib:libtbb.so.12\n"
        // The dynamic loader's table of a thread's TLS blocks, grown when the
        // thread first uses a library opened after it started and freed when
        // it ends: the memory passes from an ended thread to a new one
        // through the loader's own calls into malloc, which order it. Both
        // sides are those calls in ld.so (seen in velkdev's windows).
        "race:_dl_deallocate_tls\n"
        "race:_dl_resize_dtv\n"
        // oneDNN, under libtorch's convolutions and matrix products, keeps
        // its primitives in a cache of its own, built and compared by the
        // threads of a parallel loop under its own locks; it is not
        // instrumented, and both sides are its calls into the C library.
        "called_from_lib:libdnnl.so.2\n"
        // libsndfile formats into its own global log buffer on every open,
        // from whichever thread opens; both writes are inside libsndfile.
        "called_from_lib:libsndfile.so.1\n"
        // Debian's Qt is not instrumented: its posted events, images, pixmap
        // and font caches and string data are allocated and freed by Qt on
        // the GUI thread, its thread pool and its D-Bus thread, ordered by
        // Qt's own futex-based locks, which ThreadSanitizer cannot see. Only
        // those allocations and frees are seen, so each such report has Qt's
        // allocator call on top of both stacks. The same holds for glib's
        // main loop under Qt's event dispatcher. Our own accesses to memory
        // Qt hands over are still checked against each other.
        "called_from_lib:libQt6Core.so.6\n"
        "called_from_lib:libQt6Gui.so.6\n"
        "called_from_lib:libglib-2.0.so.0\n"
        // Qt D-Bus's own thread frees the implicitly shared strings of the
        // replies and errors it hands to the calling thread once both have
        // let go; its reference counts are not instrumented, so the free
        // looks unordered with the caller's own release of its copy (the
        // eject's error on a missing system bus).
        "called_from_lib:libQt6DBus.so.6\n"
        // Qt D-Bus hands libdbus's connections and messages between its own
        // thread and the caller's under Qt's futex-based locks: libdbus's
        // copies into its message buffers (memmove, memset, sendmsg) and the
        // first lock of a connection's mutex look unordered, with libdbus's
        // frames on top of both stacks (the location tests, once their bus
        // no longer comes from QProcess).
        "called_from_lib:libdbus-1.so.3\n"
        // libdbus takes two locks of its own in either order (one of them in
        // dbus_connection_send_with_reply and _dbus_connection_lock), on Qt
        // D-Bus's thread; every frame of the cycle is in libdbus.
        "deadlock:libdbus-1.so.3\n";
}
