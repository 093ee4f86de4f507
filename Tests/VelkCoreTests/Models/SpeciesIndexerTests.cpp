// The library's species pass end to end on the generated stand-ins, loaded
// the real way: places north and south, the default place, no place, a place
// model that fails at one place, a save that fails, cancelling, and the place
// test again after a recording moved.

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "../Storage/ReadTestSupport.hpp"
#include "ModelTestSupport.hpp"
#include "TestSupport/SoundFiles.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelLocator.hpp"
#include "VelkCore/Features/Recording/Species/SpeciesClassifier.hpp"
#include "VelkCore/Features/Recording/Species/SpeciesDetector.hpp"
#include "VelkCore/Features/Recording/Species/SpeciesIndexer.hpp"
#include "VelkCore/Features/Recording/Species/SpeciesLabels.hpp"
#include "VelkCore/Features/Recording/Species/SpeciesLocationFilter.hpp"
#include "VelkCore/Model/Records/Places.hpp"
#include "VelkCore/Storage/Store/Areas/Places/LibraryPlaces.hpp"
#include "VelkCore/Storage/Store/Areas/Places/LibrarySpecies.hpp"

namespace velk::test {
namespace {

// The stand-ins' species of a tone: 4 kHz lies in the sixth band (the common
// toad, possible only south of the equator), 5 kHz in the fifth (the tawny
// owl, only north of it).
constexpr double toadTone = 4000;
constexpr double owlTone = 5000;
const std::string toad = "Bufo bufo";
const std::string owl = "Strix aluco";

// The geo stand-in as a double that fails at one latitude.
class FailingPlaceModel final : public LoadedModel {
public:
    FailingPlaceModel(std::shared_ptr<const LoadedModel> real, float failingLatitude)
        : real_(std::move(real)), failing_(failingLatitude) {}
    const ModelIO& io() const override { return real_->io(); }
    MLComputeUnits computeUnits() const override { return real_->computeUnits(); }
    ModelPrediction predict(const std::vector<NamedArray>& inputs) const override {
        if (static_cast<const float*>(inputs.at(0).array.data)[0] == failing_)
            throw std::runtime_error("no answer at this place");
        return real_->predict(inputs);
    }

private:
    std::shared_ptr<const LoadedModel> real_;
    float failing_;
};

class SpeciesIndexerTest : public ::testing::Test, protected ReadStoreFixture {
protected:
    SpeciesIndexerTest() {
        copyTree(modelFixture("SpeciesHalf8.ptpackage"), folders.models() / "BirdNET3.ptpackage");
        copyTree(modelFixture("SpeciesGeo.ptpackage"), folders.models() / "BirdNET3Geo.ptpackage");
        for (const char* file : {"species_labels.txt", "species_geo_labels.txt"})
            fs::copy_file(modelFixture(file), folders.models() / file);
        fs::create_directories(sounds());
        addRoot(1, sounds().string());
        detector.emplace(SpeciesClassifier::load(), *SpeciesLabels::load(SpeciesLabels::detectorFile));
        filter = SpeciesLocationFilter::load();
    }

    fs::path sounds() const { return dir.path() / "sounds"; }

    // A field recording of 3-s tone stretches, with its own place when given.
    void addRecording(std::int64_t id, const std::vector<double>& tones,
                      std::optional<std::pair<double, double>> place = std::nullopt) {
        const double seconds = 3.0 * double(tones.size());
        std::vector<float> samples(static_cast<std::size_t>(seconds * 32000));
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const double hertz = tones[i / 96000];
            samples[i] = float(0.25 * std::sin(2 * std::numbers::pi * hertz * double(i) / 32000.0));
        }
        const std::string name = "r" + std::to_string(id) + ".wav";
        ASSERT_TRUE(writeSoundFile(sounds() / name, SoundFormat::wavFloat, 32000, 1, samples));
        addSample({.id = id, .relPath = name});
        db().run("UPDATE samples SET category_manual = 'Field recording', duration = ?, indexed_at = 50 WHERE id = ?",
                 {seconds, id});
        if (place) db().run("UPDATE samples SET latitude = ?, longitude = ? WHERE id = ?", {place->first, place->second, id});
    }

    struct StoredRow {
        double start;
        std::string scientific;
        std::int64_t allowed;
        bool operator==(const StoredRow&) const = default;
    };
    std::vector<StoredRow> rows(std::int64_t id) {
        return db().query("SELECT start, scientific, allowed FROM recording_species WHERE sample_id = ? "
                          "ORDER BY start, scientific",
                          {id}, [](Row& row) { return StoredRow{row.double_(0), row.text(1), row.int_(2)}; });
    }
    std::vector<std::int64_t> stale() {
        std::vector<std::int64_t> ids;
        for (const SpeciesJob& job : store->species().recordingsNeedingSpecies()) ids.push_back(job.id);
        return ids;
    }

    using Report = std::tuple<std::int64_t, std::int64_t, std::string>;
    std::vector<Report> reports;
    std::int64_t pass(const SpeciesLocationFilter* placeFilter, std::function<bool()> isCanceled = [] { return false; }) {
        std::mutex lock;
        return SpeciesIndexer::run(
            *store, *detector, placeFilter,
            [&](std::int64_t done, std::int64_t total, const std::string& name) {
                std::lock_guard guard(lock);
                reports.emplace_back(done, total, name);
            },
            isCanceled, 2);
    }

    ModelFolders folders;
    std::optional<SpeciesDetector> detector;
    std::shared_ptr<SpeciesLocationFilter> filter;
};

TEST_F(SpeciesIndexerTest, EachRecordingIsHeardWithTheSpeciesOfItsPlace) {
    addRecording(1, {owlTone, toadTone}, std::pair{50.0, 8.0});  // north: the toad is masked out
    addRecording(2, {toadTone, owlTone});                          // the default place, south
    store->places().setDefaultLocation(GeoPoint::make(-30, 20));
    EXPECT_EQ(pass(filter.get()), 2);
    EXPECT_EQ(rows(1), (std::vector<StoredRow>{{0, owl, 1}}));
    EXPECT_EQ(rows(2), (std::vector<StoredRow>{{0, toad, 1}}));
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports.front(), (Report{0, 2, "r1"}));
    EXPECT_EQ(std::get<0>(reports[1]), 1);
    EXPECT_EQ(std::get<0>(reports[2]), 2);
    EXPECT_EQ(reports.back(), (Report{2, 2, ""}));
    EXPECT_TRUE(stale().empty());

    // Without any place, nothing is masked and every row is allowed; the
    // recording that took the default place is heard again.
    store->places().setDefaultLocation(std::nullopt);
    addRecording(3, {owlTone, toadTone});
    EXPECT_EQ(stale(), (std::vector<std::int64_t>{2, 3}));
    reports.clear();
    EXPECT_EQ(pass(filter.get()), 2);
    EXPECT_EQ(rows(2), (std::vector<StoredRow>{{0, toad, 1}, {3, owl, 1}}));
    EXPECT_EQ(rows(3), (std::vector<StoredRow>{{0, owl, 1}, {3, toad, 1}}));

    // The northern recording moved south: its owl is no longer possible
    // there, and it is to be heard again.
    store->places().setLocation(GeoPoint::make(-30, 20), {1});
    SpeciesIndexer::refilter(*store, filter.get(), std::vector<std::int64_t>{1});
    EXPECT_EQ(rows(1), (std::vector<StoredRow>{{0, owl, 0}}));
    EXPECT_EQ(stale(), std::vector<std::int64_t>{1});
    // Every stored recording, without a filter: all allowed again.
    SpeciesIndexer::refilter(*store, nullptr, std::nullopt);
    EXPECT_EQ(rows(1), (std::vector<StoredRow>{{0, owl, 1}}));
}

TEST_F(SpeciesIndexerTest, NothingToHearOrCancelledBeforeTheStart) {
    EXPECT_EQ(pass(filter.get()), 0);
    EXPECT_EQ(reports, (std::vector<Report>{{0, 0, ""}}));

    for (std::int64_t id : {1, 2, 3}) addRecording(id, {toadTone});
    reports.clear();
    EXPECT_EQ(pass(filter.get(), [] { return true; }), 0);
    EXPECT_EQ(reports, (std::vector<Report>{{0, 3, ""}}));
    for (std::int64_t id : {1, 2, 3}) EXPECT_TRUE(rows(id).empty());
    EXPECT_EQ(stale(), (std::vector<std::int64_t>{1, 2, 3}));
}

TEST_F(SpeciesIndexerTest, APlaceWithoutAnAnswerGoesUnfiltered) {
    auto failing = std::make_shared<FailingPlaceModel>(ModelLocator::load("BirdNET3Geo", MLComputeUnits::cpuOnly), 50.0f);
    const SpeciesLocationFilter failingFilter(SpeciesLocationModel(failing),
                                              *SpeciesLabels::load(SpeciesLabels::geoFile));
    addRecording(1, {owlTone, toadTone}, std::pair{50.0, 8.0});
    addRecording(2, {owlTone, toadTone}, std::pair{51.0, 8.0});
    addRecording(3, {owlTone, toadTone}, std::pair{50.0, 8.0});
    EXPECT_EQ(pass(&failingFilter), 3);
    const std::vector<StoredRow> unfiltered = {{0, owl, 1}, {3, toad, 1}};
    EXPECT_EQ(rows(1), unfiltered);
    EXPECT_EQ(rows(2), (std::vector<StoredRow>{{0, owl, 1}}));
    EXPECT_EQ(rows(3), unfiltered);
}

TEST_F(SpeciesIndexerTest, ARecordingThatCannotBeSavedStaysStale) {
    for (std::int64_t id : {1, 2, 3}) addRecording(id, {toadTone});
    db().run("CREATE TRIGGER refuse_two BEFORE INSERT ON recording_species WHEN NEW.sample_id = 2 "
             "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_EQ(pass(filter.get()), 2);
    EXPECT_EQ(stale(), std::vector<std::int64_t>{2});
    EXPECT_EQ(reports.back(), (Report{2, 3, ""}));
    for (const Report& report : reports) EXPECT_NE(std::get<2>(report), "r2");
    EXPECT_EQ(rows(1), (std::vector<StoredRow>{{0, toad, 1}}));
}

}  // namespace
}  // namespace velk::test
