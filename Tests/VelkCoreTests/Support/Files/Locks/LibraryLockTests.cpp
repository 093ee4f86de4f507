// One library, one process: the second opener is refused with the holder's
// id, and a lock left by a process that is gone is taken over.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "TestSupport/TempDir.hpp"
#include "VelkCore/Support/Files/Locks/LibraryLock.hpp"

namespace velk {
namespace {

TEST(LibraryLock, ASecondOpenerIsRefusedUntilTheHolderLetsGo) {
    test::TempDir data("library-lock");
    // Neither a process id nor the 0 that a successful acquire reports, so the checks below prove
    // that the value was written.
    long holder = -1;
    std::optional<LibraryLock> first = LibraryLock::acquire(data.path(), &holder);
    ASSERT_TRUE(first);
    EXPECT_EQ(holder, 0);
    EXPECT_EQ(test::readFile(data / LibraryLock::fileName), std::to_string(::getpid()) + "\n");

    // Both attempts come from this one process, so the lock must also refuse its own holder.
    EXPECT_FALSE(LibraryLock::acquire(data.path(), &holder));
    EXPECT_EQ(holder, ::getpid());
    EXPECT_EQ(LibraryLock::openElsewhere(holder),
              "This library is already open in Tessmere (process " + std::to_string(::getpid()) +
                  "). Switch to that window, or quit it before opening the library here.");

    // Destroying the value lets the lock go. The lock taken on the next line is a temporary and
    // ends with that statement.
    first.reset();
    EXPECT_TRUE(LibraryLock::acquire(data.path(), &holder));
}

TEST(LibraryLock, TheLockOfAProcessThatIsGoneIsTakenOver) {
    test::TempDir data("library-lock-stale");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Holds the lock, says so and dies without letting go itself.
        const auto held = LibraryLock::acquire(data.path());
        // The child sends its result as one byte, since a check that failed in the child would not
        // count in the parent.
        const char mark = held ? 'y' : 'n';
        [[maybe_unused]] const ssize_t wrote = ::write(ready[1], &mark, 1);
        ::_exit(0);
    }
    ::close(ready[1]);
    // With the parent's write end closed, a child that dies early makes the read return 0 instead
    // of waiting forever.
    char mark = 0;
    ASSERT_EQ(::read(ready[0], &mark, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(mark, 'y');
    // An ended child keeps its process id until it is waited for, so the takeover is tried after
    // this.
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    EXPECT_EQ(test::readFile(data / LibraryLock::fileName), std::to_string(child) + "\n");

    long holder = -1;
    EXPECT_TRUE(LibraryLock::acquire(data.path(), &holder));
    EXPECT_EQ(test::readFile(data / LibraryLock::fileName), std::to_string(::getpid()) + "\n");
}

TEST(LibraryLock, ALinkAtTheLockNameIsNotFollowed) {
    test::TempDir data("library-lock-link");
    test::TempDir elsewhere("library-lock-target");
    test::writeFile(elsewhere / "precious.txt", "mine");
    std::filesystem::create_symlink(elsewhere / "precious.txt", data / LibraryLock::fileName);
    // Whether the lock is granted is left open; what counts is that the file behind the link keeps
    // its content.
    const auto lock = LibraryLock::acquire(data.path());
    EXPECT_EQ(test::readFile(elsewhere / "precious.txt"), "mine");
}

}  // namespace
}  // namespace velk
