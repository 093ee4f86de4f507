#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Model/Records/Places.hpp"

namespace velk {

// One reading of where this computer is, as a location service reports it.
struct LocationFix {
    static constexpr int decimals = 4;

    double latitude;   // degrees
    double longitude;  // degrees
    double accuracy;   // metres; negative means the reading is invalid

    // The reading rounded to `decimals` places, or nothing when its accuracy
    // is negative or not finite, or the rounded point is out of range.
    std::optional<GeoPoint> place() const;

    bool operator==(const LocationFix&) const = default;
};

// Whether an editing map moves to a place that just changed: not when the
// change was the user's own click on it.
class PinFollow {
public:
    void clicked(const GeoPoint& spot) { clickedSpot_ = spot; }
    // The point to recentre on after the place became `after`, or nothing;
    // a remembered click holds back one recentring only.
    std::optional<GeoPoint> recenterTarget(const std::optional<GeoPoint>& after);

    bool operator==(const PinFollow&) const = default;

private:
    std::optional<GeoPoint> clickedSpot_;
};

// One answer of a place search, in the order the service gave them.
struct PlaceCandidate {
    std::optional<std::string> name;
    double latitude;
    double longitude;

    bool operator==(const PlaceCandidate&) const = default;
};

struct PlaceSearchOutcome {
    std::optional<GeoPoint> point;
    std::optional<std::string> note;

    bool operator==(const PlaceSearchOutcome&) const = default;
};

// Which typed text is searched, and what the search's note says.
namespace PlaceSearch {

// The text with blanks and line breaks trimmed from both ends; nothing when
// that leaves nothing.
std::optional<std::string> query(std::string_view from);
// "Searching…"
std::string searchingNote();
// Only the first candidate counts: its wrapped point, with "Found <name>."
// when it is named; else no point and "Nothing found for “<query>”.".
PlaceSearchOutcome outcome(std::string_view query, const std::vector<PlaceCandidate>& candidates);
// A search whose request failed: no point, "The place search could not be reached.".
PlaceSearchOutcome unreachable();

}  // namespace PlaceSearch

// A place edit held back until it is saved.
class DeferredPlace {
public:
    // What to write: nothing in `place` clears the stored place.
    struct Save {
        std::optional<GeoPoint> place;
        bool operator==(const Save&) const = default;
    };

    DeferredPlace() = default;
    explicit DeferredPlace(const std::optional<GeoPoint>& place) : place_(place) {}

    const std::optional<GeoPoint>& place() const { return place_; }
    bool hasPending() const { return hasPending_; }

    // Shows a place without marking it pending.
    void show(const std::optional<GeoPoint>& place);
    // The user chose a place (nothing: cleared it).
    void click(const std::optional<GeoPoint>& place);
    // The write a pending edit needs against the stored place, if any.
    std::optional<Save> flush(const std::optional<GeoPoint>& saved);
    // Sets the place at once; the write it needs against the stored place, if any.
    std::optional<Save> setNow(const std::optional<GeoPoint>& place, const std::optional<GeoPoint>& saved);

    bool operator==(const DeferredPlace&) const = default;

private:
    std::optional<GeoPoint> place_;
    bool hasPending_ = false;
};

}  // namespace velk
