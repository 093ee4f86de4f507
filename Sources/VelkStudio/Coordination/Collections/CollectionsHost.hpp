#pragma once

#include <string>

#include "VelkStudio/Coordination/Core/RecordEditHost.hpp"

namespace velk {

class AppServices;
class CollectionsState;
class SentenceWriter;

// What the collection actions need of the application model beyond the
// record edits every editing area shares. The model implements it
// (CollectionsLink.cpp); tests may give a double.
class CollectionsHost : public RecordEditHost {
public:
    virtual CollectionsState& collections() = 0;
    // The drags out of the list, the writer of suggested names.
    virtual AppServices& services() = 0;
    virtual void refilter() = 0;
    // Whether names may be asked of the language model now: its capability
    // is ready and this is no screenshot or test run.
    virtual bool canSuggestNames() const = 0;
    // The English name of the interface language.
    virtual std::string interfaceLanguage() const = 0;
};

}  // namespace velk
