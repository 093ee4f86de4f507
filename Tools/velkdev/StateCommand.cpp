// velkdev state SCRIPT.json: runs a script of operations on one state
// object and prints, per operation, its return value, the object's readable
// fields, the fields that notified and how many callbacks ran.

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Command.hpp"
#include "JsonValues.hpp"
#include "VelkCore/State/Library/FieldState.hpp"
#include "VelkCore/State/Library/FolderRelocationState.hpp"
#include "VelkCore/State/Library/IndexingState.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/State/Library/MapState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Support/State/NotificationRecorder.hpp"

namespace {

using velkdev::Json;
using velkdev::json::orNull;

// One operation's arguments, with errors that name what is wrong.
struct Op {
    // Borrowed, not copied: the JSON must outlive the Op. In runState it is an element of the list
    // being looped over.
    const Json& body;
    // The text under "op", which apply() matches against and error messages quote.
    std::string name;

    // A missing key throws with the operation and the key named, as in: select needs "id". A key
    // that is present but null passes and is left to the caller.
    const Json& at(const char* key) const {
        if (!body.contains(key)) throw std::invalid_argument(name + " needs \"" + key + "\"");
        return body.at(key);
    }
    // A value of the wrong type throws from the JSON library; runState catches that like the other
    // errors.
    template <class T>
    T get(const char* key) const {
        return at(key).get<T>();
    }
    // The key itself is required and only its value may be null: {"id": null} gives nullopt, while
    // leaving "id" out is an error. A script thus has to say outright that it clears something.
    template <class T>
    std::optional<T> optional(const char* key) const {
        const Json& value = at(key);
        if (value.is_null()) return std::nullopt;
        return value.get<T>();
    }
    // Going through a set sorts the ids and drops duplicates: [3, 1, 3] becomes {1, 3}. Operations
    // where order matters read a vector instead.
    std::set<std::int64_t> idSet(const char* key) const { return get<std::set<std::int64_t>>(key); }
};

// What every scripted object offers the driver.
struct Subject {
    // Needed because runState owns the subject through a pointer to this base.
    virtual ~Subject() = default;
    // The return value, or null for operations that return nothing.
    virtual Json apply(const Op& op) = 0;
    // Read after apply() has succeeded, so it shows the object as the operation left it.
    virtual Json state() const = 0;
    // Names paired with pointers into the live object. They hold only as long as that object does,
    // so the list is asked for again before each operation.
    virtual std::vector<std::pair<std::string_view, const velk::ObservedBase*>> observables() const = 0;
    // Set to 0 by runState before each operation and raised by the handlers that the library and
    // map subjects register. The other subjects register none, so theirs stays 0.
    int callbacks = 0;
};

// Marked noreturn so that a function returning a value may end with this call, as the relocation
// lambda does.
[[noreturn]] void unknown(const Op& op) { throw std::invalid_argument("unknown operation \"" + op.name + "\""); }

// Takes any range of ids and keeps its iteration order, so a set prints ascending and a vector
// prints as stored.
Json ids(const auto& list) { return Json(std::vector<std::int64_t>(list.begin(), list.end())); }

// ---- selection -------------------------------------------------------------

struct SelectionSubject : Subject {
    // Held by pointer, unlike in the other subjects, so that "init" can put a newly constructed
    // state in its place.
    std::unique_ptr<velk::SelectionState> object = std::make_unique<velk::SelectionState>();

    Json apply(const Op& op) override {
        // Refers to the object as it was on entry. Once "init" has replaced that object the
        // reference is dead, so that branch must not use it.
        auto& s = *object;
        if (op.name == "init") {
            // Both arguments are read before the old object is let go: a missing "selectedID"
            // throws and leaves the current selection in place.
            object = std::make_unique<velk::SelectionState>(op.idSet("ids"), op.optional<std::int64_t>("selectedID"));
        } else if (op.name == "setIDs" || op.name == "setSelection") {
            // Two operation names lead to the same call.
            s.setIDs(op.idSet("ids"));
        } else if (op.name == "keepOnly") {
            s.keepOnly(op.idSet("ids"));
        } else if (op.name == "remove") {
            s.remove(op.idSet("ids"));
        } else if (op.name == "select") {
            s.select(op.optional<std::int64_t>("id"));
        } else if (op.name == "setSelectedID") {
            s.setSelectedID(op.optional<std::int64_t>("id"));
        } else if (op.name == "setMapSelection") {
            s.setMapSelection(op.get<std::vector<std::int64_t>>("ids"));
        } else if (op.name == "invalidateDetail") {
            s.invalidateDetail();
        } else if (op.name == "actionTargets") {
            // Returns a value of its own, as "detail" does; the other branches fall through to the
            // null at the end.
            return ids(s.actionTargets());
        } else if (op.name == "detail") {
            // Resolves only the ids listed under "known", as bare records.
            const auto known = op.idSet("known");
            // The lookup answers nullopt for an id outside "known", which lets a script play out a
            // selected sound that has no record.
            const auto& detail = s.detail([&](std::int64_t id) -> std::optional<velk::SampleRecord> {
                if (!known.contains(id)) return std::nullopt;
                // Only the id carries information; the rest is filler, so just the ids and the
                // count are reported from the result.
                return velk::SampleRecord{.id = id, .rootID = 0, .rootPath = "", .relPath = "", .name = "",
                                          .ext = "", .duration = 0, .sampleRate = 0, .channels = 0, .size = 0,
                                          .mtime = 0, .status = velk::SampleStatus::ok, .useCount = 0, .cueCount = 0};
            });
            return Json{{"ids", ids(detail.selectedIDs())}, {"count", detail.summary.count}};
        } else {
            unknown(op);
        }
        return nullptr;
    }
    Json state() const override {
        const auto& s = *object;
        return Json{{"ids", ids(s.ids())},
                    {"revision", s.revision()},
                    {"selectedID", orNull(s.selectedID())},
                    {"mapSelection", ids(s.mapSelectionIDs())},
                    {"isEmpty", s.isEmpty()}};
    }
    std::vector<std::pair<std::string_view, const velk::ObservedBase*>> observables() const override {
        return object->observables();
    }
};

// ---- library ---------------------------------------------------------------

velk::DescriptorFilter descriptorFilter(const Json& body) {
    // Starts from a default filter and sets only what the body names. Nothing carries over from an
    // earlier setDescriptorFilter, so an operation without any of these keys applies the default
    // filter.
    velk::DescriptorFilter filter;
    // Reads a [min, max] pair in which null leaves an end open: "bpm": [90, null] gives a minimum
    // of 90 and no maximum. A missing key gives two open ends. Both elements must be there, since
    // at() throws on a shorter array.
    const auto range = [&](const char* key) -> std::pair<std::optional<double>, std::optional<double>> {
        if (!body.contains(key)) return {};
        const Json& pair = body.at(key);
        return {pair.at(0).is_null() ? std::nullopt : std::optional(pair.at(0).get<double>()),
                pair.at(1).is_null() ? std::nullopt : std::optional(pair.at(1).get<double>())};
    };
    if (body.contains("kind")) {
        // Built once, on first use. A new kind has to be added here before a script can name it.
        static const std::map<std::string, velk::DescriptorFilter::Kind> kinds{
            {"any", velk::DescriptorFilter::Kind::any},
            {"oneShot", velk::DescriptorFilter::Kind::oneShot},
            {"loop", velk::DescriptorFilter::Kind::loop},
            {"fieldRecording", velk::DescriptorFilter::Kind::fieldRecording},
            {"joined", velk::DescriptorFilter::Kind::joined}};
        const auto found = kinds.find(body.at("kind").get<std::string>());
        if (found == kinds.end()) throw std::invalid_argument("unknown kind");
        filter.setKind(found->second);
    }
    // The setter is called only if at least one end is given, so a missing key and [null, null]
    // both leave the default.
    if (auto [min, max] = range("bpm"); min || max) filter.setBPM(min, max);
    if (auto [min, max] = range("length"); min || max) filter.setLength(min, max);
    if (body.contains("tonic")) filter.setTonic(body.at("tonic").get<std::string>());
    if (body.contains("category")) filter.setCategory(body.at("category").get<std::string>());
    if (body.contains("moods")) filter.setMoods(body.at("moods").get<std::set<std::string>>());
    return filter;
}

// Holds its state by value, with handlers that point back at this subject. It therefore has to
// stay at one address, which it does behind the unique_ptr from makeSubject.
struct LibrarySubject : Subject {
    velk::LibraryState object;

    LibrarySubject() {
        // Both handlers raise the same counter, so "callbacks" tells how many ran but not which.
        object.onInputsChanged([this] { ++callbacks; });
        object.onViewModeChanged([this](velk::ViewMode, velk::ViewMode) { ++callbacks; });
    }

    Json apply(const Op& op) override {
        auto& s = object;
        if (op.name == "setSort") {
            const auto column = velk::sortColumnFrom(op.get<std::string>("column"));
            // Names are checked before the setter is reached, so an unknown column leaves the sort
            // as it was.
            if (!column) throw std::invalid_argument("unknown sort column");
            // Ascending when the key is left out; the direction of the current sort is not kept.
            s.setSort(velk::LibrarySortChoice{*column, op.body.value("ascending", true)});
        } else if (op.name == "setShuffleSeed") {
            // The seed is read as unsigned 64-bit, and an explicit null is passed on as no seed.
            s.setShuffleSeed(op.optional<std::uint64_t>("seed"));
        } else if (op.name == "setFolderSelection") {
            s.setFolderSelection(op.optional<std::string>("folder"));
        } else if (op.name == "setDescriptorFilter") {
            s.setDescriptorFilter(descriptorFilter(op.body));
        } else if (op.name == "setViewMode") {
            const auto mode = velk::viewModeFrom(op.get<std::string>("mode"));
            if (!mode) throw std::invalid_argument("unknown view mode");
            s.setViewMode(*mode);
        } else if (op.name == "setInputs") {
            // The inputs as they are: observers hear of it, no callback runs.
            s.setInputs(s.inputs());
        } else if (op.name == "setSearchText") {
            // Changes the text inside the current search mode instead of building a new one.
            s.modifySearch([&](velk::SearchMode& search) { search.setText(op.get<std::string>("text")); });
        } else if (op.name == "setTextSearchAvailable") {
            s.setTextSearchAvailable(op.get<bool>("value"));
        } else if (op.name == "setSearchCaptions") {
            s.setSearchCaptions(op.get<std::vector<std::string>>("captions"));
        } else if (op.name == "setSearchFocusRequests") {
            s.setSearchFocusRequests(op.get<std::int64_t>("value"));
        } else if (op.name == "bumpSearchFocus") {
            s.bumpSearchFocus();
        } else {
            unknown(op);
        }
        return nullptr;
    }
    Json state() const override {
        const auto& s = object;
        return Json{{"smart", velk::toString(s.smartFilterValue())},
                    {"sort", Json{{"column", velk::toString(s.sortChoice().column)},
                                  {"ascending", s.sortChoice().ascending}}},
                    {"shuffleSeed", orNull(s.shuffleSeedValue())},
                    {"folderSelection", orNull(s.folderSelectionValue())},
                    {"descriptorFilterActive", s.descriptorFilterIsActive()},
                    {"viewMode", velk::toString(s.viewMode())},
                    {"searchText", s.searchTextValue()},
                    {"textSearchAvailable", s.textSearchAvailable()},
                    {"searchCaptions", s.searchCaptions()},
                    {"searchFocusRequests", s.searchFocusRequests()}};
    }
    std::vector<std::pair<std::string_view, const velk::ObservedBase*>> observables() const override {
        return object.observables();
    }
};

// ---- indexing --------------------------------------------------------------

Json scanJson(const std::optional<velk::IndexingSchedule::Scan>& scan) {
    // Null means there is no scan, while "none" means there is one and it holds None. Scripts can
    // tell the two apart: an empty optional prints null, and a scan of roots 2 and 5 prints
    // {"roots": [2, 5]}.
    if (!scan) return nullptr;
    if (std::holds_alternative<velk::IndexingSchedule::Scan::All>(scan->value)) return "all";
    if (std::holds_alternative<velk::IndexingSchedule::Scan::None>(scan->value)) return "none";
    // Assumes the one alternative left is Roots; std::get throws if the variant holds something
    // else.
    return Json{{"roots", ids(std::get<velk::IndexingSchedule::Scan::Roots>(scan->value).ids)}};
}

// Used both ways: state() prints these names, and "setPhase" finds a phase by comparing against
// them, so changing a name also changes what scripts must write.
const char* phaseName(velk::IndexingSchedule::Phase phase) {
    switch (phase) {
        case velk::IndexingSchedule::Phase::idle: return "idle";
        case velk::IndexingSchedule::Phase::indexing: return "indexing";
        case velk::IndexingSchedule::Phase::layout: return "layout";
        case velk::IndexingSchedule::Phase::listening: return "listening";
    }
    // Reached only by a value outside the enumerators.
    return "";
}

// Several operations here return something: an answer, a token check or a scan. Those return from
// inside their branch, and the rest end at the shared null.
struct IndexingSubject : Subject {
    velk::IndexingState object;

    Json apply(const Op& op) override {
        auto& s = object;
        if (op.name == "requestIndexing") {
            // Any answer other than startNow is printed as "queued".
            return s.requestIndexing() == velk::IndexingSchedule::Answer::startNow ? "startNow" : "queued";
        } else if (op.name == "beginPass") {
            return s.beginPass();
        } else if (op.name == "takeScan") {
            return scanJson(s.takeScan());
        } else if (op.name == "finish") {
            // The token comes from the script, so an outdated one can be tried on purpose. An
            // accepted finish prints {"finished": ...}, with null inside when no scan follows; any
            // other outcome prints "ignored".
            const auto finish = s.finish(op.get<std::int64_t>("token"));
            if (const auto* done = std::get_if<velk::IndexingState::Finished>(&finish))
                return Json{{"finished", scanJson(done->scan)}};
            return "ignored";
        } else if (op.name == "isCurrent") {
            return s.isCurrent(op.get<std::int64_t>("token"));
        } else if (op.name == "setProgress") {
            // The key is required, and null clears the progress.
            const Json& p = op.at("progress");
            if (p.is_null()) {
                s.setProgress(std::nullopt);
            } else {
                // Missing counts become 0, not their earlier values: {"total": 10, "done": 3} sets
                // failed to 0 and an empty name. The typed zeros matter, because value() returns
                // the type of its default and a plain 0 would read the counts as int.
                s.setProgress(velk::IndexProgress{p.value("total", std::int64_t{0}), p.value("done", std::int64_t{0}),
                                                  p.value("failed", std::int64_t{0}),
                                                  p.value("currentName", std::string())});
            }
        } else if (op.name == "setPhase") {
            const std::string name = op.get<std::string>("phase");
            // Tries each listed phase by its printed name. A new phase must be added to this list
            // as well as to phaseName, or scripts cannot set it.
            for (auto phase : {velk::IndexingSchedule::Phase::idle, velk::IndexingSchedule::Phase::indexing,
                               velk::IndexingSchedule::Phase::layout, velk::IndexingSchedule::Phase::listening}) {
                if (name == phaseName(phase)) {
                    // Writes the phase alone, so a waiting scan stays in the schedule.
                    s.modifySchedule([&](velk::IndexingSchedule& schedule) { schedule.phase = phase; });
                    return nullptr;
                }
            }
            throw std::invalid_argument("unknown phase");
        } else {
            unknown(op);
        }
        return nullptr;
    }
    Json state() const override {
        const auto& s = object;
        Json progress = nullptr;
        if (const auto& p = s.progress())
            progress = Json{{"total", p->total}, {"done", p->done}, {"failed", p->failed}, {"currentName", p->currentName}};
        return Json{{"phase", phaseName(s.phase())},
                    {"waitingScan", scanJson(s.schedule().waitingScan)},
                    {"progress", progress},
                    {"passToken", s.passToken()},
                    {"isBusy", s.isBusy()},
                    {"isIndexing", s.isIndexing()}};
    }
    std::vector<std::pair<std::string_view, const velk::ObservedBase*>> observables() const override {
        return object.observables();
    }
};

// ---- map -------------------------------------------------------------------

velk::MapProperty mapProperty(const Json& text) {
    // A value that is not a string throws from the JSON library, and a string that names no
    // property throws here.
    const auto property = velk::mapPropertyFrom(text.get<std::string>());
    if (!property) throw std::invalid_argument("unknown map property");
    return *property;
}

// Like the library subject, it must stay where it was built, since its handlers capture this.
struct MapSubject : Subject {
    velk::MapState object;

    // One counter serves all three handlers; an operation that sets off two of them prints 2.
    MapSubject() {
        object.onColorModeChanged([this] { ++callbacks; });
        object.onAxesChanged([this] { ++callbacks; });
        object.onSimilarSoundsWeightsChanged([this] { ++callbacks; });
    }

    Json apply(const Op& op) override {
        auto& s = object;
        if (op.name == "setColorMode") {
            const auto mode = velk::mapColorModeFrom(op.get<std::string>("mode"));
            if (!mode) throw std::invalid_argument("unknown colour mode");
            s.setColorMode(*mode);
        } else if (op.name == "setAxes") {
            // Only an explicit "axes": null clears the axes. Otherwise "x" and "y" are read from
            // the operation itself and both are required, so there is no way to set just one.
            if (op.body.contains("axes") && op.body.at("axes").is_null()) {
                s.setAxes(std::nullopt);
            } else {
                s.setAxes(velk::MapState::Axes{mapProperty(op.at("x")), mapProperty(op.at("y"))});
            }
        } else if (op.name == "setSimilarSoundsWeights") {
            // Starts from the current weights so that missing keys keep their values: {"pitch":
            // 0.5} changes the pitch and leaves the other four. All five go to the setter in one
            // call.
            velk::SimilarSoundsWeights w = s.similarSoundsWeights();
            w.overall = op.body.value("overall", w.overall);
            w.brightness = op.body.value("brightness", w.brightness);
            w.pitch = op.body.value("pitch", w.pitch);
            w.level = op.body.value("level", w.level);
            w.length = op.body.value("length", w.length);
            s.setSimilarSoundsWeights(w);
        } else if (op.name == "setUnavailable") {
            // With "rows": null the set is cleared and "count" is not read; with a list, "count"
            // is required too.
            if (op.at("rows").is_null()) {
                s.setUnavailable(std::nullopt);
            } else {
                s.setUnavailable(velk::BitSet::withRows(op.get<std::int64_t>("count"),
                                                        op.get<std::vector<std::int32_t>>("rows")));
            }
        } else if (op.name == "setSweep") {
            // Read as a vector, so the order and any duplicates in the script reach the setter.
            s.setSweep(op.get<std::vector<std::int64_t>>("ids"));
        } else if (op.name == "keepSweep") {
            // Collected before the call so that the test on each id is a plain set lookup.
            const auto keep = op.idSet("keep");
            s.keepSweep([&](std::int64_t id) { return keep.contains(id); });
        } else if (op.name == "clearLayout") {
            // Scripts can remove a layout but have no operation that supplies one.
            s.setLayout(std::nullopt);
        } else {
            unknown(op);
        }
        return nullptr;
    }
    Json state() const override {
        const auto& s = object;
        const auto& w = s.similarSoundsWeights();
        Json axes = nullptr;
        if (const auto& a = s.axes()) axes = Json{{"x", velk::toString(a->x)}, {"y", velk::toString(a->y)}};
        Json unavailable = nullptr;
        if (const auto& u = s.unavailable()) {
            unavailable = Json::array();
            // Prints the set's rows as ascending numbers instead of bits: of 5 rows with 1 and 3
            // set, it prints [1, 3]. An empty set prints [], and no set at all prints null.
            for (std::int64_t row = 0; row < u->count; ++row)
                if ((*u)[row]) unavailable.push_back(row);
        }
        return Json{{"colorMode", velk::toString(s.colorMode())},
                    {"axes", axes},
                    {"similarSoundsWeights", Json{{"overall", w.overall},
                                           {"brightness", w.brightness},
                                           {"pitch", w.pitch},
                                           {"level", w.level},
                                           {"length", w.length}}},
                    {"unavailable", unavailable},
                    {"sweep", s.sweep()},
                    {"hasLayout", s.layout().has_value()}};
    }
    std::vector<std::pair<std::string_view, const velk::ObservedBase*>> observables() const override {
        return object.observables();
    }
};

// ---- field -----------------------------------------------------------------

struct FieldSubject : Subject {
    velk::FieldState object;

    Json apply(const Op& op) override {
        if (op.name == "speciesChanged") {
            object.speciesChanged();
        } else if (op.name == "tagsChanged") {
            object.tagsChanged();
        } else if (op.name == "placesChanged") {
            object.placesChanged();
        } else if (op.name == "setRevision") {
            // Replaces all three counters. A missing one becomes 0 instead of keeping its value,
            // unlike the map's weights: {"species": 4} gives 4, 0 and 0.
            object.setRevision(velk::FieldRevision{op.body.value("species", std::int64_t{0}),
                                                   op.body.value("tags", std::int64_t{0}),
                                                   op.body.value("places", std::int64_t{0})});
        } else {
            unknown(op);
        }
        return nullptr;
    }
    Json state() const override {
        const auto& r = object.revision();
        return Json{{"species", r.species}, {"tags", r.tags}, {"places", r.places}};
    }
    std::vector<std::pair<std::string_view, const velk::ObservedBase*>> observables() const override {
        return object.observables();
    }
};

// ---- relocation ------------------------------------------------------------

velk::RelocationTarget target(const Json& j) {
    // Here a missing "expectedRootID" and a null one mean the same, which is why Op::optional,
    // strict about missing keys, is not used. The path is required.
    return velk::RelocationTarget{j.contains("expectedRootID") && !j.at("expectedRootID").is_null()
                                      ? std::optional(j.at("expectedRootID").get<std::int64_t>())
                                      : std::nullopt,
                                  j.at("path").get<std::string>()};
}

// Only the root's id is required; counts default to 0 and texts to empty, so a script can name
// just what its case is about.
velk::RelocationCandidate candidate(const Json& j) {
    return velk::RelocationCandidate{j.at("rootID").get<std::int64_t>(), j.value("prefix", std::string()),
                                     j.value("oldPath", std::string()), j.value("storedCount", std::int64_t{0}),
                                     j.value("matchedCount", std::int64_t{0})};
}

// Builds the problem that the two failure operations report. "detail" is optional and reaches only
// insideLibrary, oldFolderStillHasSounds and storeFailure; with the other names it is ignored.
velk::RelocationProblem problem(const Op& op) {
    const std::string name = op.get<std::string>("problem");
    const std::string detail = op.body.value("detail", std::string());
    using P = velk::RelocationProblem;
    if (name == "notAFolder") return P::notAFolder();
    if (name == "alreadyInLibrary") return P::alreadyInLibrary();
    if (name == "insideLibrary") return P::insideLibrary(detail);
    if (name == "oldFolderStillHasSounds") return P::oldFolderStillHasSounds(detail);
    if (name == "nothingMatches") return P::nothingMatches();
    if (name == "unreadableFolder") return P::unreadableFolder();
    if (name == "storedFolderMissing") return P::storedFolderMissing();
    if (name == "storeFailure") return P::storeFailure(detail);
    throw std::invalid_argument("unknown problem");
}

Json targetJson(const velk::RelocationTarget& t) {
    return Json{{"expectedRootID", orNull(t.expectedRootID)}, {"path", t.path}};
}

// Writes the same keys that candidate() reads, so a printed candidate can be used as input in a
// script.
Json candidateJson(const velk::RelocationCandidate& c) {
    return Json{{"rootID", c.rootID},
                {"prefix", c.prefix},
                {"oldPath", c.oldPath},
                {"storedCount", c.storedCount},
                {"matchedCount", c.matchedCount}};
}

struct RelocationSubject : Subject {
    // The application model keeps the flow as one observed value, changed in
    // place once per operation.
    velk::Observed<velk::FolderRelocationState> object;

    Json apply(const Op& op) override {
        // The lambda's result becomes the operation's result. Its return type is spelled out
        // because the branches return different types, which would otherwise not agree on one. An
        // unknown operation throws from inside modify().
        return object.modify([&](velk::FolderRelocationState& s) -> Json {
            if (op.name == "open") {
                std::vector<velk::MissingFolder> missing;
                for (const Json& m : op.at("missing"))
                    missing.push_back(velk::MissingFolder{m.at("rootID").get<std::int64_t>(),
                                                          m.value("name", std::string()),
                                                          m.value("path", std::string()),
                                                          m.value("soundCount", std::int64_t{0})});
                // As in target(), missing and null both mean that no root is expected.
                const auto root = op.body.contains("expectedRootID") && !op.body.at("expectedRootID").is_null()
                                      ? std::optional(op.body.at("expectedRootID").get<std::int64_t>())
                                      : std::nullopt;
                return s.open(root, std::move(missing));
            }
            if (op.name == "close") return s.close();
            // The result is printed but not passed on to later operations. The script is fixed
            // text, so the tokens given to "identified" and the later steps must be written into
            // it beforehand.
            if (op.name == "choose") return orNull(s.choose(target(op.at("target"))));
            if (op.name == "identified") {
                std::vector<velk::RelocationCandidate> found;
                // Keeps the script's order of candidates.
                for (const Json& c : op.at("candidates")) found.push_back(candidate(c));
                return s.identified(found, op.get<std::int64_t>("token"));
            }
            if (op.name == "identificationFailed") return s.identificationFailed(problem(op), op.get<std::int64_t>("token"));
            if (op.name == "offer") return s.offer(candidate(op.at("candidate")));
            if (op.name == "beginApplying") return orNull(s.beginApplying());
            if (op.name == "applied") {
                // Both root ids are required, since a relocation may end under another root; the
                // rest falls back to empty or 0.
                const Json& r = op.at("result");
                return s.applied(
                    velk::RelocationResult{r.at("oldRootID").get<std::int64_t>(), r.at("rootID").get<std::int64_t>(),
                                           r.value("prefix", std::string()), r.value("name", std::string()),
                                           r.value("oldPath", std::string()), r.value("newPath", std::string()),
                                           r.value("soundCount", std::int64_t{0}),
                                           r.value("matchedCount", std::int64_t{0})},
                    op.get<std::int64_t>("token"));
            }
            if (op.name == "applyFailed") return s.applyFailed(problem(op), op.get<std::int64_t>("token"));
            // Does not return, so the lambda needs no value after it.
            unknown(op);
        });
    }
    Json state() const override {
        const auto& s = object.untracked();
        // Indexed by the position of the phase's variant alternative, so the order must match that
        // variant: index 0 prints "closed" and 3 prints "offering". An alternative added there
        // needs its name at the same place here, as the lookup has no bounds check.
        static const char* const names[] = {"closed",   "picking",  "identifying", "offering",
                                            "confirming", "applying", "failed",      "done"};
        Json missing = Json::array();
        for (const auto& m : s.missingFolders())
            missing.push_back(Json{{"rootID", m.rootID}, {"name", m.name}, {"path", m.path}, {"soundCount", m.soundCount}});
        // Null when the state offers no candidates at all, [] when it has a list that is empty.
        Json candidates = nullptr;
        if (const auto list = s.candidates()) {
            candidates = Json::array();
            for (const auto& c : *list) candidates.push_back(candidateJson(c));
        }
        Json plan = nullptr;
        if (const auto p = s.plan()) plan = Json{{"target", targetJson(p->target)}, {"candidate", candidateJson(p->candidate)}};
        // Hides the problem() function for the rest of this method.
        Json problem = nullptr;
        if (const auto p = s.problem()) problem = Json{{"message", p->what()}, {"detail", p->payload()}};
        Json previous = nullptr;
        if (const auto t = s.previousTarget()) previous = targetJson(*t);
        // Prints three of the result's fields; the others given to "applied" do not show up in the
        // output.
        Json result = nullptr;
        if (const auto r = s.result())
            result = Json{{"rootID", r->rootID}, {"newPath", r->newPath}, {"soundCount", r->soundCount}};
        return Json{{"phase", names[s.phase().index()]},
                    {"isOpen", s.isOpen()},
                    {"isApplying", s.isApplying()},
                    {"missingFolders", missing},
                    {"expectedRootID", orNull(s.expectedRootID())},
                    {"candidates", candidates},
                    {"plan", plan},
                    {"problem", problem},
                    {"previousTarget", previous},
                    {"result", result}};
    }
    std::vector<std::pair<std::string_view, const velk::ObservedBase*>> observables() const override {
        // The whole flow is one observed value, so "relocation" is the only name that can be
        // notified, whichever part changed.
        return {{"relocation", &object}};
    }
};

// The message at the end lists the accepted names by hand, so a new subject has to be added there
// as well as in a branch.
std::unique_ptr<Subject> makeSubject(const std::string& name) {
    if (name == "selection") return std::make_unique<SelectionSubject>();
    if (name == "library") return std::make_unique<LibrarySubject>();
    if (name == "indexing") return std::make_unique<IndexingSubject>();
    if (name == "map") return std::make_unique<MapSubject>();
    if (name == "field") return std::make_unique<FieldSubject>();
    if (name == "relocation") return std::make_unique<RelocationSubject>();
    throw std::invalid_argument("unknown object \"" + name +
                                "\" (selection, library, indexing, map, field or relocation)");
}

// Errors come in two grades. A wrong argument count, an unreadable file, bad JSON or an unknown
// object prints one error and ends with 1. An operation that fails prints its error and the script
// goes on, but the final status is 1.
int runState(const velkdev::Args& args) {
    if (args.size() != 1) {
        velkdev::printLine(Json{{"error", "usage: velkdev state SCRIPT.json"}});
        return 1;
    }
    // Declared outside the try block because the loop below needs both.
    Json script;
    std::unique_ptr<Subject> subject;
    try {
        std::ifstream in(args[0]);
        // Tested before parsing, so a missing file is reported as such and not as a syntax error.
        if (!in) throw std::runtime_error("cannot read " + args[0]);
        script = Json::parse(in);
        subject = makeSubject(script.at("object").get<std::string>());
    } catch (const std::exception& error) {
        velkdev::printLine(Json{{"error", error.what()}});
        return 1;
    }
    int status = 0;
    // value() returns a copy, which the loop keeps alive until it ends; the Op references point
    // into it. A script without "ops" runs nothing and returns 0.
    for (const Json& body : script.value("ops", Json::array())) {
        try {
            // A body without "op" throws here, before the subject is touched, and counts as a
            // failed operation.
            const Op op{body, body.at("op").get<std::string>()};
            // Recorded afresh each time: an "init" replaces the object.
            velk::NotificationRecorder notified(subject->observables());
            // Cleared for each operation, so the count printed belongs to this one alone.
            subject->callbacks = 0;
            // Run before the output is put together, because the state, the notified names and the
            // callbacks must be read after the change.
            Json result = subject->apply(op);
            velkdev::printLine(Json{{"op", op.name},
                                    {"result", std::move(result)},
                                    {"state", subject->state()},
                                    {"notified", notified.names()},
                                    {"callbacks", subject->callbacks}});
        } catch (const std::exception& error) {
            // A failed operation prints no state, and what it changed before throwing is not
            // undone; the next one carries on with the same subject.
            velkdev::printLine(Json{{"error", error.what()}});
            status = 1;
        }
    }
    // Stays 1 once an operation has failed, even if later ones succeed.
    return status;
}

VELKDEV_COMMAND("state", "SCRIPT.json",
                "run a script of operations on one state object and print each result, state and notification",
                runState);

}  // namespace
