#pragma once

// C libraries that only a later feature needs (the network, archives,
// picture formats, the sound system), opened at that feature's first use
// rather than linked: linked, each start would map and relocate them and
// what they bring before the window, though most starts never call them.
//
// A library lists its functions, X(name) for each, and declares its table
// with VELK_ON_USE_LIBRARY in a namespace of its own; calls are then written
// curl::curl_easy_init() and so on, once `calls()` has answered the table
// (null when the library or one of its functions is missing, `library().problem`
// saying which).

#include <string>
#include <utility>

namespace velk::onUse {

// One library being opened: never closed, since what it made may live as
// long as the process. `problem` is the user's sentence once something is
// missing; `what` names the library for a person ("The network library").
struct Opening {
    const char* soname = "";
    const char* what = "";
    void* handle = nullptr;
    std::string problem;
};

Opening open(const char* soname, const char* what);
// The function `symbol`, or null with the problem set (the first one kept).
void* find(Opening& library, const char* symbol);
// Once for each library that could not be opened.
void logProblem(const std::string& problem);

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
        if (!out.problem.empty()) logProblem(out.problem);
        return out;
    }();
    return loaded;
}

}  // namespace velk::onUse

// A table's member, its lookup, and the forwarder of the same name calling
// through the table. The names stand in parentheses where a call would
// follow: a library's header may define a function-like macro of the same
// name (libcurl's curl_easy_setopt).
#define VELK_ON_USE_POINTER(name) decltype(&::name) name = nullptr;
#define VELK_ON_USE_LOOKUP(name) into.name = reinterpret_cast<decltype(&::name)>(::velk::onUse::find(library, #name));
#define VELK_ON_USE_FORWARD(name)                                                                                   \
    template <class... Arguments>                                                                                   \
    auto(name)(Arguments && ... arguments) {                                                                        \
        return (calls()->name)(std::forward<Arguments>(arguments)...);                                              \
    }

// The table `Calls` of FUNCTIONS, `library()` opening SONAME once, `calls()`
// and the forwarders, in the namespace this is written in.
#define VELK_ON_USE_LIBRARY(FUNCTIONS, SONAME, WHAT)                                                                \
    struct Calls {                                                                                                  \
        FUNCTIONS(VELK_ON_USE_POINTER)                                                                              \
    };                                                                                                              \
    inline const ::velk::onUse::Loaded<Calls>& library() {                                                          \
        return ::velk::onUse::loadOnce<Calls>(SONAME, WHAT, [](::velk::onUse::Opening& library, Calls& into) {      \
            FUNCTIONS(VELK_ON_USE_LOOKUP)                                                                           \
        });                                                                                                         \
    }                                                                                                               \
    inline const Calls* calls() { return library().table(); }                                                       \
    FUNCTIONS(VELK_ON_USE_FORWARD)
