/*
 * Checks how jobs are admitted and queued per drive. A request gets a rising ticket and either
 * starts or waits behind the job on the same drive; finish takes a ticket and a drive ID, and
 * returns the job that moves up or the jobs that were dropped. Tickets count from 1 in each new
 * DriveTasks, so the order of the request calls fixes the numbers the tests pass to finish.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "TestSupport/DriveFixtures.hpp"
#include "VelkCore/Features/Devices/Drives/DriveTasks.hpp"

namespace velk {
namespace {

using Started = DriveTasks::Started;
using Queued = DriveTasks::Queued;

DriveJob normalizing(const std::string& id) { return DriveJob::normalize(test::deviceDrive(id, "Card " + id)); }
DriveJob settingUp(const std::string& id) { return DriveJob::setUp(test::deviceDrive(id, "Card " + id)); }

TEST(DriveTasksTest, OneJobRunsPerDriveAndTheRestWaitInOrder) {
    DriveTasks tasks;
    EXPECT_EQ(tasks.request(normalizing("A")), DriveTasks::Admission(Started{1}));
    EXPECT_EQ(tasks.request(settingUp("A")), DriveTasks::Admission(Queued{2}));
    EXPECT_EQ(tasks.request(normalizing("B")), DriveTasks::Admission(Started{3}));

    // The copy shows that a refused finish has no side effect: the whole state must still compare
    // equal after both calls.
    const DriveTasks before = tasks;
    EXPECT_EQ(tasks.finish(2, "A", true), DriveTasks::Finished{});  // not the running ticket
    EXPECT_EQ(tasks.finish(1, "B", true), DriveTasks::Finished{});  // not that drive's
    EXPECT_EQ(tasks, before);

    EXPECT_EQ(tasks.finish(1, "A", true), (DriveTasks::Finished{DriveTasks::Entry{2, settingUp("A")}, {}}));
    EXPECT_TRUE(tasks.isBusy("A"));
    EXPECT_EQ(tasks.task("A"), DriveTask::settingUp);
    // Nothing waits behind the job that moved up.
    EXPECT_EQ(tasks.finish(2, "A", true), DriveTasks::Finished{});
    EXPECT_FALSE(tasks.isBusy("A"));
    EXPECT_EQ(tasks.task("A"), std::nullopt);
    EXPECT_TRUE(tasks.isBusy("B"));
}

TEST(DriveTasksTest, ADisconnectedDriveDropsItsWaitingJobs) {
    DriveTasks tasks;
    tasks.request(normalizing("A"));
    tasks.request(normalizing("A"));
    tasks.request(normalizing("B"));
    tasks.request(settingUp("A"));
    // With false as the last argument the queue of A is emptied: tickets 2 and 4 come back in
    // request order, and ticket 3 of B is untouched.
    EXPECT_EQ(tasks.finish(1, "A", false), (DriveTasks::Finished{std::nullopt, {normalizing("A"), settingUp("A")}}));
    EXPECT_FALSE(tasks.isBusy("A"));
    const auto next = tasks.request(normalizing("A"));
    ASSERT_TRUE(std::holds_alternative<Started>(next));
    // Dropped jobs have used up their tickets too, so a new one must not repeat any of 1 to 4.
    EXPECT_GE(std::get<Started>(next).ticket, 5);
    EXPECT_TRUE(tasks.isBusy("B"));
}

TEST(DriveTasksTest, WhatRunsWhere) {
    DriveTasks tasks;
    EXPECT_FALSE(tasks.isBusy("never"));
    EXPECT_EQ(tasks.task("never"), std::nullopt);
    tasks.request(settingUp("A"));
    tasks.request(normalizing("A"));
    tasks.request(normalizing("B"));
    // The normalizing job of A still waits behind its set-up, so A is not listed until finish
    // moves that job up.
    EXPECT_EQ(tasks.normalizingDrives(), std::set<std::string>{"B"});
    tasks.finish(1, "A", true);
    EXPECT_EQ(tasks.normalizingDrives(), (std::set<std::string>{"A", "B"}));
}

TEST(DriveTasksTest, AJobIsKeyedAndNamedByItsDrive) {
    const DriveJob job = settingUp("UUID-1");
    EXPECT_EQ(job.driveID(), "UUID-1");
    EXPECT_EQ(job.driveName(), "Card UUID-1");
    EXPECT_EQ(job.task(), DriveTask::settingUp);
    EXPECT_NE(job, normalizing("UUID-1"));
    DriveJob other = job;
    std::get<DriveJob::SetUp>(other.work).drive.device = DeviceProfile::er301();
    EXPECT_NE(job, other);
}

}  // namespace
}  // namespace velk
