// The sidebar after one keystroke of a search: its rows rebuilt and handed to
// the list view (10,000 folders open, 200 tags, categories and moods), beside
// building the same rows into a plain vector without the toolkit.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "ModelBenchLibrary.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryView.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkStudio/Composition/Library/SidebarValues.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarNesting.hpp"
#include "VelkStudio/Views/Library/SidebarView.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace {

constexpr int rootCount = 10;
constexpr int foldersPerRoot = 999;  // with the roots: 10,000 rows of folders

// Builds ten roots with 999 folders each, one level deep. Root 3 has the id "3|", and its folder
// 12 has the id "3|Folder 12/", so a child's id starts with its root's id and stays unique across
// roots.
std::vector<velk::FolderNode> folderTree() {
    std::vector<velk::FolderNode> roots;
    for (int r = 1; r <= rootCount; ++r) {
        const std::string prefix = std::to_string(r) + "|";
        velk::FolderNode root{prefix, "Library " + std::to_string(r), "", r, foldersPerRoot, 0, false, std::nullopt};
        std::vector<velk::FolderNode> children;
        for (int f = 0; f < foldersPerRoot; ++f) {
            const std::string path = "Folder " + std::to_string(f) + "/";
            // Folders 0, 7, 14 up to 994 get a count of 1 here, which is 143 of the 999 under each
            // root.
            const std::int64_t missing = f % 7 == 0 ? 1 : 0;
            const std::string name = "Folder " + std::to_string(f);
            children.push_back(velk::FolderNode{prefix + path, name, path, r, 1, missing, false, std::nullopt});
        }
        root.children = std::move(children);
        roots.push_back(std::move(root));
    }
    return roots;
}

// Counts start at 1, so no entry is empty: counts("tag ", 200) runs from "tag 0" with 1 to "tag
// 199" with 200.
std::vector<velk::LibraryCount> counts(const std::string& stem, int n) {
    std::vector<velk::LibraryCount> out;
    for (int i = 0; i < n; ++i) out.push_back({stem + std::to_string(i), i + 1});
    return out;
}

void BM_SidebarRowsPerKeystroke(benchmark::State& state) {
    // A QWidget needs an application object, and a process may have only one, so an instance that
    // is already there is reused. The platform variable is read while QApplication is constructed
    // and has to be set before it.
    if (!QCoreApplication::instance()) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // QApplication keeps references to argc and argv for its whole life, so they are static
        // rather than locals of this call.
        static int argc = 1;
        static char name[] = "VelkBenchmarks";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
    velk::ManualMainQueue queue;
    const auto model = velk::bench::makeModel(queue, velk::bench::runFolder() / "sidebar");
    const velk::AppEnvironment environment = velk::bench::environmentOf(*model);

    // The root records carry ids 1 to 10, the same numbers folderTree puts into its nodes.
    std::vector<velk::RootRecord> roots;
    for (int r = 1; r <= rootCount; ++r) roots.push_back(velk::RootRecord{r, "/bench/Library " + std::to_string(r)});
    velk::area<velk::LibraryDataCoordinator>(*model).setRoots(roots);
    const std::vector<velk::FolderNode> tree = folderTree();
    velk::area<velk::LibraryDataCoordinator>(*model).setFolderTree(tree);
    // The visible tree is the whole tree, so the search narrows no folder away and the row count
    // stays at its largest.
    velk::area<velk::LibraryDataCoordinator>(*model).setVisibleFolderTree(tree);
    velk::LibraryView view;
    view.tagCounts = counts("tag ", 200);
    view.categoryCounts = counts("Category ", 30);
    view.categoryCounts[10].name = "Field recording";
    view.moodCounts = counts("Mood ", 12);
    velk::area<velk::LibraryDataCoordinator>(*model).setLibraryView(view);

    std::unique_ptr<QWidget> parent = std::make_unique<QWidget>();
    velk::SidebarView* sidebar = velk::SidebarView::make(environment, queue, parent.get());
    // Each root is opened before the first render, so its 999 folders count as rows. That first
    // render stays outside the measure, and the timed ones refresh a list that is already filled.
    for (const auto& root : tree) sidebar->nesting().updateFolder(root.id, true);
    sidebar->renderNow();

    // A keystroke changes the counts the search narrows to.
    int keystroke = 0;
    const double viewSeconds = velk::bench::bestIterationSeconds(state, [&] {
        // Each keystroke raises the next tag's count, so the view differs from the one before it.
        // Keystroke 0 takes "tag 0" from 1 to 2, and keystroke 200 comes back to it.
        view.tagCounts[static_cast<std::size_t>(keystroke++ % 200)].count += 1;
        velk::area<velk::LibraryDataCoordinator>(*model).setLibraryView(view);
        sidebar->renderNow();
    });
    // These inputs are read once, ahead of the clock, so the plain figure covers the count change
    // and building the rows.
    const auto& layout = environment.sidebar.layout();
    const auto available = velk::area<velk::SidebarCoordinator>(*model).availableSidebarSections();
    const auto smart = velk::area<velk::SidebarCoordinator>(*model).visibleSmartFilters();
    std::size_t rowCount = 0;
    const double plainSeconds = velk::bench::bestSeconds(
            [&] {
                // The same edit as in the timed view, but made to the local copy alone: the rows
                // are built straight from it, and the model is not told.
                view.tagCounts[static_cast<std::size_t>(keystroke++ % 200)].count += 1;
                const auto rows = velk::sidebarRows(velk::SidebarInputs{
                        layout, available, smart, view.categoryCounts, view.moodCounts, view.tagCounts, tree,
                        sidebar->nesting().state(), roots});
                rowCount = rows.size();
                benchmark::DoNotOptimize(rows.data());
            },
            20);
    state.counters["rows"] = static_cast<double>(rowCount);
    state.counters["view_ms"] = viewSeconds * 1e3;
    state.counters["plain_ms"] = plainSeconds * 1e3;
    state.counters["ratio"] = viewSeconds / plainSeconds;
}
BENCHMARK(BM_SidebarRowsPerKeystroke)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
