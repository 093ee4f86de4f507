#pragma once

// C libraries that only a later feature needs (the network, archives,
// picture formats, the sound system), opened at that feature's first use
// rather than linked: linked, each start would map and relocate them and
// what they bring before the window, though most starts never call them.
//
// A library's header lists its functions, X(name) for each, and declares
// its table and forwarders with the macros below; its .cpp answers
// `library()` with `onUse::loadOnce`. Calls are then written
// curl::curl_easy_init() and so on, after `available()` (or `problem()`)
// has said the table is there.

#include <string>
#include <utility>

namespace velk::onUse {

// One library being opened: never closed, since what it made may live as
// long as the process. `problem` is the user's sentence once something is
// missing.
struct Opening {
    void* handle = nullptr;
    std::string problem;
};

// `what` names the library for a person ("The network library").
Opening open(const char* soname, const char* what);
// The function `symbol`, or null with the problem set (the first one kept).
void* find(Opening& library, const char* symbol, const char* soname, const char* what);

template <class Calls>
struct Loaded {
    Calls calls;
    std::string problem;
    const Calls* table() const { return problem.empty() ? &calls : nullptr; }
};

// Opened once, by the first caller (the others wait for it).
template <class Calls>
const Loaded<Calls>& loadOnce(const char* soname, const char* what, void (*fill)(Opening&, Calls&)) {
    static const Loaded<Calls> loaded = [&] {
        Loaded<Calls> out;
        Opening library = open(soname, what);
        if (library.handle) fill(library, out.calls);
        out.problem = library.problem;
        return out;
    }();
    return loaded;
}

}  // namespace velk::onUse

// A table's member, and the forwarder of the same name calling through the
// table that `calls()` answers in the same namespace. The names stand in
// parentheses where a call would follow: a library's header may define a
// function-like macro of the same name (libcurl's curl_easy_setopt).
#define VELK_ON_USE_POINTER(name) decltype(&::name) name = nullptr;
#define VELK_ON_USE_FORWARD(name)                                                                                   \
    template <class... Arguments>                                                                                   \
    auto(name)(Arguments && ... arguments) {                                                                        \
        return (calls()->name)(std::forward<Arguments>(arguments)...);                                              \
    }
// Inside a fill function whose parameters are named `library` and `into`.
#define VELK_ON_USE_LOOKUP(name)                                                                                    \
    into.name = reinterpret_cast<decltype(&::name)>(::velk::onUse::find(library, #name, soname, what));
