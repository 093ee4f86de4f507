/*
 * Follows covers and descriptions from the action through to the store, the listed record and the
 * undo list. A cover choice is prepared by a job and applied from the library's queue, so a test
 * must settle before it reads the result. A new choice retires the one still under way, even one
 * for another collection. Descriptions are saved within the call and need no settling.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "CollectionsFixture.hpp"
#include "TestSupport/PictureFiles.hpp"
#include "VelkStudio/Coordination/Collections/CoverImage.hpp"
#include "VelkStudio/Composition/AppPlatform.hpp"

namespace velk {
namespace {

using test::Names;

struct CollectionCovers : test::CollectionsFixture {
    std::int64_t rain = 0;
    void SetUp() override {
        CollectionsFixture::SetUp();
        rain = made("Rain");
    }
    // A square JPEG of that side, in the library's folder.
    std::filesystem::path picture(const std::string& name, std::int64_t side) {
        const auto file = library.data / (name + ".jpg");
        const auto bytes = test::jpegBytes(test::gradientPicture(side, side));
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return file;
    }
    void settle() {
        actions().waitForWork();
        library.queue.runPending();
    }
    // The stored width tells which picture won, since the pictures competing in a test have
    // different sides, such as 300 and 200. An empty result means no cover.
    std::optional<std::int64_t> coverSide(std::int64_t id) {
        const auto cover = stored().collectionCover(id);
        return cover ? std::optional(cover->width) : std::nullopt;
    }
    // Hands out a copy of the record as listed now. It must be taken anew after each change, and
    // the id has to be listed, as the optional is not tested.
    CollectionRecord record(std::int64_t id) { return *state().collection(id); }
};

TEST_F(CollectionCovers, OnlyTheNewestChoiceIsStoredWithOneStep) {
    actions().startCoverEdit(record(rain), picture("first", 300));
    // The queue has not run since the first choice, so even a first job that has already finished
    // has not been applied.
    actions().startCoverEdit(record(rain), picture("second", 200));
    settle();
    EXPECT_EQ(coverSide(rain), 200);
    EXPECT_EQ(undoNames(), (Names{"New collection Rain", "Set cover for “Rain”"}));
    EXPECT_EQ(state().busyCoverCollectionID(), std::nullopt);
}

TEST_F(CollectionCovers, AReplacedChoiceEndsBeforeTheModelGoes) {
    // The first job is still decoding a large picture when a second choice,
    // which fails at once, replaces it. It posts to the model's queue when it
    // ends, so the model may not go before it does.
    actions().startCoverEdit(record(rain), picture("large", 4000));
    // The handle is copied before the second choice takes over the slot; afterwards the first job
    // could no longer be reached through it.
    const TaskHandle replaced = *area<AppServices>(*model).collectionCoverTask;
    const auto unreadable = library.data / "unreadable.jpg";
    std::ofstream(unreadable) << "not a picture";
    actions().startCoverEdit(record(rain), unreadable);

    const std::weak_ptr<AppModel> gone = library.model;
    // Drops the library's hold on the model. The expiry check proves that no other owner kept it
    // alive, so the job was waited for during the model's destruction and not later.
    library.model.reset();
    model = nullptr;
    ASSERT_TRUE(gone.expired());
    EXPECT_TRUE(replaced.isFinished());
}

TEST_F(CollectionCovers, AChoiceForAnotherCollectionRetiresTheFirst) {
    const std::int64_t wind = made("Wind");
    actions().startCoverEdit(record(rain), picture("old", 300));
    // Settling here gives Rain a stored cover of 300. The next choice for it, 200, is retired by
    // Wind's, so 300 must survive.
    settle();
    actions().startCoverEdit(record(rain), picture("new", 200));
    actions().startCoverEdit(record(wind), picture("wind", 250));
    settle();
    EXPECT_EQ(coverSide(rain), 300);
    EXPECT_EQ(coverSide(wind), 250);
    EXPECT_EQ(undoNames().back(), "Set cover for “Wind”");
    // Two creations and two covers; the retired choice leaves no step.
    EXPECT_EQ(undoNames().size(), 4u);
}

TEST_F(CollectionCovers, AnImageTooLargeSaysSoAndKeepsTheOldCover) {
    actions().startCoverEdit(record(rain), picture("old", 300));
    settle();
    const auto huge = library.data / "huge.jpg";
    std::ofstream(huge).put('x');
    // One byte over 40 MB, counted as 40 × 1024 × 1024 = 41,943,040. The file holds no picture at
    // all, so the message about size shows that the size is checked before any decoding.
    std::filesystem::resize_file(huge, 41'943'041);
    actions().startCoverEdit(record(rain), huge);
    settle();
    EXPECT_EQ(messages().errorMessage(),
              "That image is too large. Choose one under 12,000 pixels on a side and 40 MB.");
    EXPECT_EQ(messages().errorDetail(), std::nullopt);
    EXPECT_EQ(state().coverFailureCollectionID(), rain);
    EXPECT_EQ(coverSide(rain), 300);
}

TEST_F(CollectionCovers, UndoAndRedoOfSettingAndRemovingACover) {
    actions().removeCover(record(rain));
    EXPECT_EQ(undoNames().size(), 1u);  // no cover: nothing to remove

    actions().startCoverEdit(record(rain), picture("cover", 200));
    settle();
    undo().undoLastEdit();
    EXPECT_EQ(coverSide(rain), std::nullopt);
    // The listed record must follow the undo as well as the store, or the list would go on showing
    // a cover that is gone.
    EXPECT_FALSE(record(rain).hasCover());
    undo().redoLastEdit();
    EXPECT_EQ(coverSide(rain), 200);

    actions().removeCover(record(rain));
    EXPECT_EQ(undoNames().back(), "Remove cover from “Rain”");
    EXPECT_EQ(coverSide(rain), std::nullopt);
    undo().undoLastEdit();
    EXPECT_EQ(coverSide(rain), 200);
}

TEST_F(CollectionCovers, AThumbnailCountsOnlyForTheCoverTimeItWasDrawnFor) {
    library.platform->imageAnswers = {picture("cover", 200)};
    actions().chooseCoverImage(record(rain));
    ASSERT_EQ(library.platform->imagePanels.size(), 1u);
    EXPECT_EQ(library.platform->imagePanels[0],
              (ImagePanel{"Set Cover Image", "Choose the cover image for “Rain”.", "Use Image"}));
    settle();
    const auto thumbnail = actions().coverThumbnail(record(rain));
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->picture.width, CollectionCover::thumbnailSide);

    // The copy claims a cover time one later than the real one, as if the cover had changed since
    // the thumbnail was drawn.
    CollectionRecord changed = record(rain);
    *changed.coverUpdated += 1;
    EXPECT_FALSE(actions().coverThumbnail(changed));
    actions().loadCoverThumbnail(changed);
    EXPECT_TRUE(actions().coverThumbnail(changed));
    // Loading for the later time replaced the earlier thumbnail: a collection has one at a time,
    // and it answers for its own time alone.
    EXPECT_FALSE(actions().coverThumbnail(record(rain)));
}

// ---- Descriptions -----------------------------------------------------------------

TEST_F(CollectionCovers, DescriptionsRecordOnlyRealChanges) {
    actions().saveDescription("  Calm rain\n", record(rain));
    EXPECT_EQ(undoNames().back(), "Edit description of “Rain”");
    EXPECT_EQ(record(rain).description, "Calm rain");
    const std::size_t steps = undoNames().size();
    // Trimmed, this is the stored text again, so nothing is recorded.
    actions().saveDescription("\n\nCalm rain\n\n", record(rain));
    EXPECT_EQ(undoNames().size(), steps);

    actions().saveDescription("", record(rain));
    EXPECT_EQ(undoNames().back(), "Clear description of “Rain”");
    EXPECT_EQ(record(rain).description, std::nullopt);
    actions().saveDescription("", record(rain));
    actions().clearDescription(record(rain));
    // One step more, for the first clearing. The two calls after it find no description left and
    // record nothing.
    EXPECT_EQ(undoNames().size(), steps + 1);
    undo().undoLastEdit();
    EXPECT_EQ(record(rain).description, "Calm rain");
}

TEST_F(CollectionCovers, ADescriptionTheStoreRefusesLeavesNoStep) {
    refuse("keepDescriptions", "BEFORE UPDATE OF description ON collections");
    // The target is a copy of the record held by the state. Setting it first lets the last check
    // show that a refused text does not reach it either.
    state().setDescriptionTarget(record(rain));
    actions().saveDescription("Calm", record(rain));
    EXPECT_EQ(messages().errorMessage(), "The description could not be saved. The old description was kept.");
    EXPECT_EQ(undoNames(), Names{"New collection Rain"});
    EXPECT_EQ(record(rain).description, std::nullopt);
    EXPECT_EQ(state().descriptionTarget()->description, std::nullopt);
}

}  // namespace
}  // namespace velk
